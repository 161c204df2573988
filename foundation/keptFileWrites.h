#pragma once

// Writes that the run's threads make to files a stop that cannot wait cuts back (the tree files).
// Such a stop runs on the thread that handles the stop signals while other threads may be
// writing: it closes the way in and waits for the writes under way, so that no thread writes
// past the place where a file is cut. The stop's side is lock-free and async-signal-safe.

namespace keptFileWrites {

// Before a write: false once a stop closed the way (write nothing, the process is ending).
[[nodiscard]] bool enter() noexcept;
// After the write that enter allowed.
void leave() noexcept;
// From a signal handler: no write starts any more.
void close() noexcept;
// From a signal handler, after close(): returns once the writes under way are done (but for one
// this thread was making when the signal came), or once the monotonic clock (CLOCK_MONOTONIC, in
// microseconds) reaches `deadlineMicros`, however long the pauses between its looks take. True
// when no write is under way.
bool waitUntil(long deadlineMicros) noexcept;
// The monotonic clock, in microseconds.
[[nodiscard]] long monotonicMicros() noexcept;

}  // namespace keptFileWrites
