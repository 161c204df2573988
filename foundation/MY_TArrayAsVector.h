#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "foundation/arraySlots.h"
#include "foundation/arraySort.h"

// Growable array of values: `limit` slots allocated, the first `count` in use; a full `Add` grows
// the array by `delta` (at least 1), or doubles it when that is more (grownLimit), so that a list
// of any length costs time linear in its items. Every slot holds a value-initialised T. No index
// checks: slot i is valid for i below `limit`. Allocation failures are caught: the operation
// returns 0 and the array keeps its contents.
template <class T>
class MY_TArrayAsVector {
public:
  T* data;           // owned
  int limit;         // slots allocated
  int initialLimit;  // limit given at construction
  int count;         // slots in use, from 0
  int secondCount;   // spare counter, zeroed and copied with count
  int delta;         // least growth step of Add

  // n + 1 slots (one more than asked).
  MY_TArrayAsVector(const int& n, const int& growth)
      : data(nullptr), limit(0), initialLimit(0), count(0), secondCount(0), delta(growth) {
    allocateInitial(n < 0 ? 1 : n + 1);
  }
  MY_TArrayAsVector() : data(nullptr), limit(0), initialLimit(0), count(0), secondCount(0), delta(10) {
    allocateInitial(11);
  }
  // Deep copy (element by element).
  MY_TArrayAsVector(const MY_TArrayAsVector& other)
      : data(nullptr), limit(0), initialLimit(other.limit), count(0), secondCount(0), delta(other.delta) {
    *this = other;
  }
  ~MY_TArrayAsVector() { delete[] data; }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }

  // Appends item; returns the new count, or 0 when growing failed (contents kept).
  int Add(const T& item) {
    if (count >= limit) {
      T copy = item;  // item may live in the storage about to be replaced
      const int grown = grownLimit(limit, delta, static_cast<long long>(count) + 1);
      if (!grown || !Resize(grown)) return 0;
      data[count] = std::move(copy);
    } else {
      data[count] = item;
    }
    return ++count;
  }

  // Room for n items, the items kept: a limit below n grows as Add grows it, to n at least.
  // Returns 1, or 0 on failure (array unchanged).
  [[nodiscard]] int Reserve(long long n) {
    if (n <= limit) return 1;
    const int grown = grownLimit(limit, delta, n);
    return grown && Resize(grown) ? 1 : 0;
  }

  // Empties the array, keeping its slots.
  void Flush() {
    count = 0;
    secondCount = 0;
  }

  // Exactly n fresh slots (no extra one), count 0; returns 1, or 0 on failure (array unchanged).
  [[nodiscard]] int Reallocate(const int& n) {
    int size = n < 0 ? 0 : n;
    T* fresh = nullptr;
    try {
      fresh = new T[size]();
    } catch (...) {
      return 0;
    }
    delete[] data;
    data = fresh;
    limit = size;
    count = 0;
    secondCount = 0;
    return 1;
  }

  // n slots, the first min(n, limit) items carried over; the count is cut to n when above it.
  // Returns n, or 0 on failure (array unchanged).
  [[nodiscard]] int Resize(const int& n) {
    if (n < 0) return 0;
    T* fresh = nullptr;
    try {
      fresh = new T[n]();
      int keep = n < limit ? n : limit;
      for (int i = 0; i < keep; ++i) {
        if constexpr (std::is_nothrow_move_assignable_v<T>) {
          fresh[i] = std::move(data[i]);
        } else {
          fresh[i] = data[i];
        }
      }
    } catch (...) {
      delete[] fresh;
      return 0;
    }
    delete[] data;
    data = fresh;
    limit = n;
    if (count > n) count = n;
    return n;
  }

  // Same result as Resize: items are always assigned one by one.
  [[nodiscard]] int ResizeCarefully(const int& n) { return Resize(n); }

  // Copy of all limit slots with count, second counter and delta (not the initial limit).
  void directMemCopy(const MY_TArrayAsVector& other) { *this = other; }

  // Deep copy of all limit slots; self-assignment is a no-op; on failure the array is unchanged.
  MY_TArrayAsVector& operator=(const MY_TArrayAsVector& other) {
    if (this == &other) return *this;
    if constexpr (std::is_nothrow_copy_assignable_v<T>) {
      if (data && limit == other.limit) {
        for (int i = 0; i < limit; ++i) data[i] = other.data[i];
        count = other.count;
        secondCount = other.secondCount;
        delta = other.delta;
        return *this;
      }
    }
    T* fresh = copiedSlots(other.data, other.limit, other.limit);
    if (!fresh) return *this;
    delete[] data;
    data = fresh;
    limit = other.limit;
    count = other.count;
    secondCount = other.secondCount;
    delta = other.delta;
    return *this;
  }

  // Sorts the first count items ascending: the smallest moves to slot 0, the rest are heap
  // sorted behind it. Items compare with sortLess (a sortKey or operator<).
  void quickSortArray() {
    if (count < 2) return;
    int smallest = 0;
    for (int i = 1; i < count; ++i) {
      if (sortLess(data[i], data[smallest])) smallest = i;
    }
    if (smallest != 0) std::swap(data[0], data[smallest]);
    if (count - 1 >= 2) heapsort(count - 1, data);
  }

  // Heap sort of a[1] to a[n] ascending (1-based; a[0] untouched).
  static void heapsort(int n, T* a) {
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
      T r;
      if (l > 1) {
        r = a[--l];
      } else {
        r = a[ir];
        a[ir] = a[1];
        if (--ir == 1) {
          a[1] = r;
          return;
        }
      }
      int i = l;
      int j = l + l;
      while (j <= ir) {
        if (j < ir && sortLess(a[j], a[j + 1])) ++j;
        if (sortLess(r, a[j])) {
          a[i] = a[j];
          i = j;
          j += j;
        } else {
          break;
        }
      }
      a[i] = r;
    }
  }

private:
  void allocateInitial(int n) {
    try {
      data = new T[n]();
      limit = n;
    } catch (...) {
      data = nullptr;
      limit = 0;
    }
    initialLimit = n;
  }
};
