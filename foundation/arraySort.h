#pragma once

// Ordering used by the sorting containers. A record type that sorts by one of its fields
// declares, next to its definition,
//     inline double sortKey(const TRecord& r) { return r.time; }
// and is then compared by that key; any other type is compared with operator<.
template <class T>
concept HasSortKey = requires(const T& item) { sortKey(item); };

template <class T>
inline bool sortLess(const T& a, const T& b) {
  if constexpr (HasSortKey<T>) {
    return sortKey(a) < sortKey(b);
  } else {
    return a < b;
  }
}
