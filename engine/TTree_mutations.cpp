// Tree-wide passes of the mutation models: mutation counts and the length-weighted choice of a
// branch for an SNP.

#include <cassert>
#include <iostream>
#include <new>

#include "engine/TDemeCollection.h"
#include "engine/TTree.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"

void TTree::resetMutationCounts() {
  if (mutatedSlotsOverflow) {
    for (int i = 0; i < nodes.used; ++i) nodes.nodes[i].numMutations = 0;
  } else {
    for (int slot : mutatedSlots) {
      if (slot >= 0 && slot < nodes.used) nodes.nodes[slot].numMutations = 0;
    }
  }
  mutatedSlots.clear();
  mutatedSlotsOverflow = false;
  reserveMutatedSlots();
}

void TTree::reserveMutatedSlots() {
  if (mutatedSlots.capacity() >= static_cast<std::size_t>(nodes.used)) return;
  try {
    mutatedSlots.reserve(static_cast<std::size_t>(nodes.used));
  } catch (const std::bad_alloc&) {
  }
}

void TTree::clearCandidates() {
  assert(!candidates.ownsElements);
  candidates.FlushFast();
  candidateLengths.Flush();
}

void TTree::getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& cands,
                                        MY_TArrayAsVector<double>& lengths, double& total, double const& minFreq) {
  if (!node) return;
  // The root has no branch to carry a mutation.
  if (node->ancestor && static_cast<double>(node->numDesc) / static_cast<double>(n) >= minFreq) {
    const double length = (node->ancestor->time - node->time) * TDemeCollection::CTTimeUnit;
    cands.Add(node);
    lengths.Add(length);
    total += length;
  }
  getListofMatchingNodesNoRec(node->desc1, cands, lengths, total, minFreq);
  getListofMatchingNodesNoRec(node->desc2, cands, lengths, total, minFreq);
}

TNode* TTree::chooseCandidate(double u) const {
  double sum = 0.0;
  TNode* last = nullptr;
  for (int i = 0; i < candidates.count; ++i) {
    const double length = candidateLengths[i];
    if (!(length > 0.0)) continue;
    last = candidates[i];
    sum += length;
    if (sum >= u) return last;
  }
  return last;
}

TNode* TTree::getRootNodeForMutation(double const& minFreq, TDemeCollection* coll) {
  return chooseBranchForMutation(minFreq, false, 0, coll);
}

TNode* TTree::getRootNodeForMutation(double const& minFreq, long pos, TDemeCollection* coll) {
  return chooseBranchForMutation(minFreq, true, pos, coll);
}

void TTree::getListofMatchingNodesRec(TNode* node, long, MY_TIArrayAsVector<TNode>& cands,
                                      MY_TArrayAsVector<double>& lengths, double& total, double const& minFreq) {
  // The replay leaves the tree of the marker in the node records: the lists read as without
  // recombination.
  getListofMatchingNodesNoRec(node, cands, lengths, total, minFreq);
}

TNode* TTree::chooseBranchForMutation(double minFreq, bool recombining, long pos, TDemeCollection* coll) {
  if (candidates.count == 0) {
    // Room for every branch, so that no list grows during the walk.
    const int room = 2 * n - 1;
    if ((candidates.limit < room && !candidates.Reallocate(room)) ||
        (candidateLengths.limit < room && !candidateLengths.Reallocate(room))) {
      coll->genealogy.outOfMemory = true;  // the chromosome's report names where
      clearCandidates();
      return nullptr;
    }
    clearCandidates();
    double total = 0.0;
    if (recombining) {
      getListofMatchingNodesRec(root, pos, candidates, candidateLengths, total, minFreq);
    } else {
      getListofMatchingNodesNoRec(root, candidates, candidateLengths, total, minFreq);
    }
    if (total != 0.0) {
      const double scale = 1.0 / total;
      for (int i = 0; i < candidateLengths.count; ++i) candidateLengths[i] *= scale;
    }
  }
  // Draw: where on the candidates' summed length the mutation falls.
  const double u = coll->randomGenerator->NormalizedFlatDistributionValue();
  return chooseCandidate(u);
}
