#pragma once

#include <climits>

// The limit a full array grows to: the old limit plus its growth step, or twice the old limit when
// that is more, so that filling an array one item at a time costs time linear in its items however
// small its step; at least `needed`. INT_MAX at most; 0 when the array cannot grow to `needed`.
inline int grownLimit(int limit, int step, long long needed) {
  const long long old = limit > 0 ? limit : 0;
  long long grown = old + (step > 0 ? step : 1);
  if (2 * old > grown) grown = 2 * old;
  if (needed > grown) grown = needed;
  if (grown > INT_MAX) grown = INT_MAX;
  return grown >= needed ? static_cast<int>(grown) : 0;
}

// Fresh storage of `size` default items whose first `keep` items are assigned from `src`.
// Returns null, with nothing left allocated, when memory or an item's assignment fails, so
// callers can keep their old storage.
template <class T>
T* copiedSlots(const T* src, int keep, int size) noexcept {
  T* fresh = nullptr;
  try {
    fresh = new T[size]();
    for (int i = 0; i < keep; ++i) fresh[i] = src[i];
  } catch (...) {
    delete[] fresh;
    return nullptr;
  }
  return fresh;
}
