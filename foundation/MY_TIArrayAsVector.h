#pragma once

#include <new>

#include "foundation/arraySlots.h"

// Growable array of pointers to T; a full Add grows it as MY_TArrayAsVector does (by delta, or
// doubled when that is more). With ownsElements true (the default) the array deletes the
// objects its first count slots point to (deleteArray, FlushFast, destructor); with it false the
// objects belong to someone else. No index checks. Allocation failures are caught: the operation
// returns 0 and the array keeps its contents.
template <class T>
class MY_TIArrayAsVector {
public:
  T** data;          // owned slot array; the objects are owned only when ownsElements
  int limit;         // slots allocated
  int count;         // slots in use, from 0
  int initialLimit;  // limit given at construction
  int secondCount;   // spare counter, zeroed and copied with count
  int delta;         // least growth step of Add
  bool ownsElements;

  MY_TIArrayAsVector()
      : data(nullptr), limit(0), count(0), initialLimit(11), secondCount(0), delta(10), ownsElements(true) {
    try {
      data = new T*[11]();
      limit = 11;
    } catch (...) {
      data = nullptr;
    }
  }
  // Copy: deep when the source owns its elements, the same pointers when it does not.
  MY_TIArrayAsVector(const MY_TIArrayAsVector& other)
      : data(nullptr), limit(0), count(0), initialLimit(other.limit), secondCount(0), delta(other.delta),
        ownsElements(other.ownsElements) {
    *this = other;
  }
  ~MY_TIArrayAsVector() { deleteArray(); }

  T*& operator[](int i) { return data[i]; }
  T* operator[](int i) const { return data[i]; }

  // Stores the pointer (taking ownership when owning); returns the new count, or 0 when growing
  // failed (contents kept, item not stored).
  int Add(T* item) {
    if (count >= limit) {
      const int grown = grownLimit(limit, delta, static_cast<long long>(count) + 1);
      if (!grown) return 0;
      T** fresh = nullptr;
      try {
        fresh = new T*[grown]();
      } catch (...) {
        return 0;
      }
      for (int i = 0; i < limit; ++i) fresh[i] = data[i];
      delete[] data;
      data = fresh;
      limit = grown;
    }
    data[count] = item;
    return ++count;
  }

  // deleteArray, then n null slots; returns 1, or 0 when the slots cannot be allocated.
  [[nodiscard]] int Reallocate(const int& n) {
    deleteArray();
    int size = n < 0 ? 0 : n;
    try {
      data = new T*[size]();
    } catch (...) {
      return 0;
    }
    limit = size;
    return 1;
  }

  // Deletes the elements when owning, then frees the slot array.
  void deleteArray() {
    FlushFast();
    delete[] data;
    data = nullptr;
    limit = 0;
  }

  // Deletes the elements when owning and nulls their slots; keeps the slot array.
  void FlushFast() {
    if (ownsElements && data) {
      for (int i = 0; i < count; ++i) {
        delete data[i];
        data[i] = nullptr;
      }
    }
    count = 0;
    secondCount = 0;
  }

  // Copies count, limit, second counter and delta (not the owns flag). When this array owns its
  // elements each source element is copied into a new object; otherwise the pointers are
  // copied. Self-assignment is a no-op; on failure the array is unchanged.
  MY_TIArrayAsVector& operator=(const MY_TIArrayAsVector& other) {
    if (this == &other) return *this;
    T** fresh = nullptr;
    int made = 0;
    try {
      fresh = new T*[other.limit]();
      for (; made < other.count; ++made) {
        T* source = other.data[made];
        if (!ownsElements || !source) {
          fresh[made] = source;
        } else {
          fresh[made] = new T;
          *fresh[made] = *source;
        }
      }
    } catch (...) {
      if (fresh && ownsElements) {
        for (int i = 0; i <= made && i < other.count; ++i) {
          if (fresh[i] != other.data[i]) delete fresh[i];
        }
      }
      delete[] fresh;
      return *this;
    }
    deleteArray();
    data = fresh;
    limit = other.limit;
    count = other.count;
    secondCount = other.secondCount;
    delta = other.delta;
    return *this;
  }
};
