// Copies of the records of a gene tree that no caller in the program makes (the live copies are
// TNode::copyNode and TGenealogy's assignment): kept for completeness, tested on their own.

#include "engine/TNode.h"
#include "engine/TNodeArray.h"
#include "engine/TTree.h"

TNode::TNode(const TNode& other) { *this = other; }

TNode& TNode::operator=(const TNode& other) {
  if (this == &other) return *this;
  copyScalars(other);
  delete[] demeCounts;
  demeCounts = nullptr;
  if (other.demeCounts) {
    demeCounts = new int[numPop > 0 ? numPop : 1]();
    std::copy(other.demeCounts, other.demeCounts + numPop, demeCounts);
  }
  return *this;
}

TNodeArray::TNodeArray(const TNodeArray& other) { *this = other; }

int TVecNodes::copyVecTreeForRecs(const TVecNodes& src, const TTree& tree) {
  if (this == &src) return 1;
  if (src.used > capacity) {
    deleteArray();
    try {
      nodes = new TNode[src.used];
    } catch (const std::bad_alloc&) {
      return 0;
    }
    capacity = src.used;
  }
  try {
    for (int i = 0; i < src.used; ++i) {
      nodes[i] = src.nodes[i];
      nodes[i].copyNodePointers(src.nodes[i], tree);
    }
  } catch (const std::bad_alloc&) {
    deleteArray();
    return 0;
  }
  used = src.used;
  return 1;
}

TTree::TTree(const TTree& other) {
  candidates.ownsElements = false;
  *this = other;
}
