#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "foundation/arraySlots.h"
#include "foundation/arraySort.h"

// Growable array of values kept in ascending order on insertion (a full Add grows it as
// MY_TArrayAsVector does: by delta, or doubled when that is more); items with equal keys stay in
// their order of arrival. Items compare with sortLess (a sortKey or operator<). No index checks.
// Allocation failures are caught: Add returns -1 and the array keeps its contents.
template <class T>
class MY_TSArrayAsVector {
public:
  T* data;           // owned
  int limit;         // slots allocated
  int count;         // slots in use, from 0
  int initialLimit;  // limit given at construction
  int secondCount;   // spare counter, zeroed and copied with count
  int delta;         // least growth step of Add

  // n + 1 value-initialised slots.
  MY_TSArrayAsVector(const int& n, const int& growth)
      : data(nullptr), limit(0), count(0), initialLimit(n < 0 ? 1 : n + 1), secondCount(0), delta(growth) {
    try {
      data = new T[initialLimit]();
      limit = initialLimit;
    } catch (...) {
      data = nullptr;
    }
  }
  MY_TSArrayAsVector() : MY_TSArrayAsVector(10, 10) {}
  MY_TSArrayAsVector(const MY_TSArrayAsVector& other)
      : data(nullptr), limit(0), count(0), initialLimit(other.limit), secondCount(0), delta(other.delta) {
    *this = other;
  }
  ~MY_TSArrayAsVector() { delete[] data; }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }

  // Inserts item after every item whose key is not greater; returns its index, or -1 when
  // growing failed (contents kept, item not stored).
  int Add(const T& item) {
    if (count >= limit) {
      const int grown = grownLimit(limit, delta, static_cast<long long>(count) + 1);
      if (!grown) return -1;
      T* fresh = nullptr;
      try {
        fresh = new T[grown]();
        for (int i = 0; i < count; ++i) fresh[i] = data[i];
        fresh[count] = item;
      } catch (...) {
        delete[] fresh;
        return -1;
      }
      delete[] data;
      data = fresh;
      limit = grown;
    } else {
      data[count] = item;
    }
    int i = count++;
    while (i > 0 && sortLess(data[i], data[i - 1])) {
      std::swap(data[i], data[i - 1]);
      --i;
    }
    return i;
  }

  // Empties the array, keeping its slots.
  void Flush() {
    count = 0;
    secondCount = 0;
  }

  // Deep copy; self-assignment is a no-op; on failure the array is unchanged.
  MY_TSArrayAsVector& operator=(const MY_TSArrayAsVector& other) {
    if (this == &other) return *this;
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
};
