#pragma once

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
