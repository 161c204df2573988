#pragma once

// A stop asked for by a signal (SIGINT, SIGTERM). The handler only notes the signal; the loops that
// can stop between two steps (the data sets and the chromosomes of a data run) look at the note and
// wind down as after a failure, removing what they had begun. Every function here may be called
// from a signal handler and from any thread.

// Notes `signal` as the reason to stop; the first signal noted is kept.
void requestInterruption(int signal) noexcept;
// The signal that asked the run to stop, or 0.
[[nodiscard]] int interruptionSignal() noexcept;
