#pragma once

#include "engine/TNode.h"

// List of node pointers: the lineages of a deme. It never owns the nodes. An entry is dropped
// by moving the last entry into its slot, so the order of entries is not kept; the moved node's
// stored position is updated when a position field is given.
class TNodeArray {
public:
  int capacity = 0;
  TNode** items = nullptr;  // owned slot array (capacity slots, nulled on creation)
  int lastIndex = -1;       // index of the last entry, -1 when empty

  TNodeArray() = default;
  // As operator=; no caller in the program (dormant/TTree_dormantCopies.cpp).
  TNodeArray(const TNodeArray& other);
  // Copies the entries; the slot array is replaced only when this one is too small.
  TNodeArray& operator=(const TNodeArray& other);
  ~TNodeArray() { delete[] items; }

  int size() const { return lastIndex + 1; }
  TNode*& operator[](int i) { return items[i]; }
  TNode* operator[](int i) const { return items[i]; }

  // Appends the node; returns its index. A full list grows to 2 x capacity + 1 slots.
  int Add(TNode* node) {
    if (lastIndex + 1 >= capacity) grow(2 * capacity + 1);
    items[++lastIndex] = node;
    return lastIndex;
  }
  // Appends the node and records its index in the node's position field.
  int Add(TNode* node, int TNode::*position) {
    int at = Add(node);
    node->*position = at;
    return at;
  }

  // Drops entry i: the last entry moves into slot i (its position field, when given, follows)
  // and the last slot is cleared. Returns the node that was at i.
  TNode* removeAt(int i, int TNode::*position = nullptr) {
    TNode* removed = items[i];
    if (i != lastIndex) {
      TNode* moved = items[lastIndex];
      items[i] = moved;
      if (position) moved->*position = i;
    }
    items[lastIndex--] = nullptr;
    return removed;
  }

  // Nulls every used slot; keeps the slot array.
  void clear() {
    for (int i = 0; i <= lastIndex; ++i) items[i] = nullptr;
    lastIndex = -1;
  }

  // Makes room for n entries without dropping any; never shrinks.
  void reserve(int n) {
    if (n > capacity) grow(n);
  }

private:
  void grow(int newCapacity);
};
