#include "foundation/keptFileWrites.h"

#include <time.h>

#include <atomic>

namespace keptFileWrites {

namespace {

std::atomic<int> writers{0};
std::atomic<bool> closed{false};
// This thread is between enter and leave. Set after it is counted: a stop that comes in between
// waits for this thread's write until its time is up, never lets another thread's write go on.
thread_local bool inside = false;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace

bool enter() noexcept {
  writers.fetch_add(1);
  if (closed.load()) {
    writers.fetch_sub(1);
    return false;
  }
  inside = true;
  return true;
}

void leave() noexcept {
  inside = false;
  writers.fetch_sub(1);
}

void close() noexcept { closed.store(true); }

long monotonicMicros() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000000L + static_cast<long>(now.tv_nsec / 1000);
}

bool waitUntil(long deadlineMicros) noexcept {
  const int self = inside ? 1 : 0;
  const timespec step = {0, 100000};
  // The clock, not the number of pauses, bounds the wait: a pause may last far longer than asked
  // on a loaded machine.
  while (writers.load() > self) {
    if (monotonicMicros() >= deadlineMicros) return false;
    ::nanosleep(&step, nullptr);
  }
  return true;
}

}  // namespace keptFileWrites
