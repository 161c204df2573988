#pragma once

#include <atomic>

// A stop asked for by a signal (SIGINT, SIGTERM). The handler only notes the signal; the loops that
// can run long (the data sets and chromosomes of a data run, the trees and the walk along a
// chromosome, the laying of mutations, the writing of a project file, the genealogies of expected
// spectra, the evaluations of an estimation) look at the note and wind down as after a failure,
// removing what they had begun, without a failure message. Every function here may be called from
// a signal handler and from any thread.

namespace interruptionDetail {
// A lock-free atomic may be written from a signal handler and read by every thread.
inline std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace interruptionDetail

// Notes `signal` as the reason to stop; the first signal noted is kept.
void requestInterruption(int signal) noexcept;
// The signal that asked the run to stop, or 0.
[[nodiscard]] int interruptionSignal() noexcept;
// Whether a stop was asked: one relaxed load, cheap enough for the innermost loops.
[[nodiscard]] inline bool stopRequested() noexcept {
  return interruptionDetail::stopSignal.load(std::memory_order_relaxed) != 0;
}
