#pragma once

// Replaces the global operator new and delete of the program that includes this header (in
// exactly one source file) by malloc and free with a count of allocations, so that a test or a
// benchmark can show that a loop allocates nothing, or make one allocation fail. Left out under AddressSanitizer, which
// supplies its own. Further source files of the same program that only read the count define
// LORVANE_COUNT_ALLOCATIONS_ONLY before including it.

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define LORVANE_COUNTING_ALLOCATOR 0
#else
#define LORVANE_COUNTING_ALLOCATOR 1
#endif

inline std::atomic<long> allocationCount{0};
// When 0 or more: that many further allocations succeed, the next one fails (once), as when memory
// runs out.
inline std::atomic<long> allocationsBeforeFailure{-1};

#if LORVANE_COUNTING_ALLOCATOR && !defined(LORVANE_COUNT_ALLOCATIONS_ONLY)
inline bool failThisAllocation() {
  return allocationsBeforeFailure.load() >= 0 && allocationsBeforeFailure.fetch_sub(1) == 0;
}
void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (failThisAllocation()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (failThisAllocation()) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
