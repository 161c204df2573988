#include "foundation/interruption.h"

#include <atomic>

namespace {

// A lock-free atomic may be written from a signal handler and read by every thread.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void requestInterruption(int signal) noexcept {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

int interruptionSignal() noexcept { return stopSignal.load(); }
