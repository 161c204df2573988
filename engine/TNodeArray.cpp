/*
 * Copy assignment and growth of the node-pointer list: assignment reserves the other list's
 * capacity, copies its entries and nulls slots it no longer uses; growth moves entries into a
 * larger, zeroed array.
 */
#include "engine/TNodeArray.h"

TNodeArray& TNodeArray::operator=(const TNodeArray& other) {
  if (this == &other) return *this;
  reserve(other.capacity);
  int used = other.size();
  for (int i = 0; i < used; ++i) items[i] = other.items[i];
  for (int i = used; i <= lastIndex; ++i) items[i] = nullptr;
  lastIndex = other.lastIndex;
  return *this;
}

void TNodeArray::grow(int newCapacity) {
  TNode** fresh = new TNode*[newCapacity]();
  for (int i = 0; i <= lastIndex; ++i) fresh[i] = items[i];
  delete[] items;
  items = fresh;
  capacity = newCapacity;
}
