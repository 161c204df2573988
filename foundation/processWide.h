#pragma once

// Process-wide variables (the switches main settles from the command line, the console flag) are
// read by every batch of a parallel region and written only outside one, by the thread that runs
// the program. Every writer goes through setProcessWide, or checks ASSERT_NOT_IN_PARALLEL() itself
// before it writes: wherever assertions are kept (LORVANE_KEEP_ASSERTS, the Release-with-assertions
// and sanitizer builds), a write from inside a parallel region stops the program at the writer
// instead of racing with the readers.

#include <cassert>
#include <utility>

#include <omp.h>

#define ASSERT_NOT_IN_PARALLEL() \
  assert(!omp_in_parallel() && "a process-wide variable is written inside a parallel region")

// variable = value, outside every parallel region.
template <class T, class V>
void setProcessWide(T& variable, V&& value) {
  ASSERT_NOT_IN_PARALLEL();
  variable = std::forward<V>(value);
}
