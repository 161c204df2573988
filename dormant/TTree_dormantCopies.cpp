// Copies of the records of a gene tree that no caller in the program makes (the live copies are
// TNode::copyNode and TGenealogy's assignment): kept for completeness, tested on their own.

#include "engine/TNode.h"
#include "engine/TNodeArray.h"
#include "engine/TTree.h"

void TNode::copyDeep(const TNode& other, int numDemeCounts) {
  if (this == &other) return;
  copyScalars(other);
  delete[] demeCounts;
  demeCounts = nullptr;
  if (other.demeCounts) {
    demeCounts = new int[numDemeCounts > 0 ? numDemeCounts : 1]();
    std::copy(other.demeCounts, other.demeCounts + numDemeCounts, demeCounts);
  }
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
      nodes[i].copyDeep(src.nodes[i], tree.demeCountsSize);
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
