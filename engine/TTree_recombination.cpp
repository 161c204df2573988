// Placement of recombinations on the branches of a tree.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"

int TTree::locateRecombinationsOnTreeC(int nRec, double treeLength, TDemeCollection* coll) {
  if (!recLocations) recLocations = new MY_TArrayAsVector<TRecLocation>(nRec > 0 ? nRec : 1, 100);
  recLocations->Flush();
  recDrawnPositions.clear();
  numRecLocations = 0;
  if (nRec <= 0 || !root) return 0;
  GlobalRandom& random = *coll->randomGenerator;
  // Draws: nRec positions along the branches laid end to end.
  for (int i = 0; i < nRec; ++i) recDrawnPositions.push_back(random.NormalizedFlatDistributionValue() * treeLength);
  std::sort(recDrawnPositions.begin(), recDrawnPositions.end());
  if (coll->genealogy.recBranches.size() < static_cast<size_t>(2 * n)) coll->createRecBranchArray();
  if (!lengthSumsKept) lengthSumsValid = 0;
  double acc = 0.0;
  int next = 0;
  int branchesHit = 0;
  root->findRecTimesC(acc, recDrawnPositions, *recLocations, nRec, next, coll, branchesHit);
  TRecLocation* first = &(*recLocations)[0];
  std::sort(first, first + recLocations->count,
            [](const TRecLocation& a, const TRecLocation& b) { return a.time < b.time; });
  numRecLocations = recLocations->count;
  return numRecLocations;
}

void TNode::findRecTimesC(double& acc, const std::vector<double>& positions, MY_TArrayAsVector<TRecLocation>& locations,
                          int nRec, int& next, TDemeCollection* coll, int& branchesHit) {
  // The nodes of a tree are the records of its node vector, tips first and internal nodes in the
  // order they were made: one pass over the slots reaches every branch below this root. The pass
  // is the tree's summed lengths, searched for each position.
  TTree& tree = coll->genealogy.tree;
  const int used = tree.n + tree.newNodeCount;
  const int limit = std::min(nRec, static_cast<int>(positions.size()));
  int from = 0;  // first slot the next position may fall on
  while (next < limit) {
    const int k = tree.slotBeyondLength(positions[static_cast<size_t>(next)], from);
    if (k >= used) {
      acc = used > 0 ? tree.lengthSums[static_cast<size_t>(used - 1)] : 0.0;
      return;
    }
    TNode& node = tree.nodes.nodes[k];
    const double length = node.ancestor->time - node.time;
    acc = tree.lengthSums[static_cast<size_t>(k)];
    // The branch takes a location: its record names the node. Other branches need none: a replay
    // hands each internal node's branch to its lineage when it remakes that node.
    node.recordIndex = k;
    TRecBranch& record = coll->genealogy.recBranches[static_cast<size_t>(k)];
    record.node = &node;
    record.index = k;
    record.time = node.time > 0.0 ? node.time : FLT_MAX;
    ++branchesHit;
    while (next < limit && acc > positions[static_cast<size_t>(next)]) {
      TRecLocation loc;
      loc.time = node.time + positions[static_cast<size_t>(next)] - (acc - length);
      loc.nodeTime = node.time;
      loc.branch = &record;
      ++next;
      if (loc.time < 0.0) {
        std::cerr << "findRecTimes(): Adding recombination at negative time" << std::endl;
        break;
      }
      // Rounding may put a point a hair outside its branch: keep it on the branch, strictly above
      // the node, so that the replay makes the node before it meets the point.
      loc.time = std::clamp(loc.time, std::nextafter(node.time, node.ancestor->time), node.ancestor->time);
      locations.Add(loc);
    }
    from = k + 1;
  }
}

int TTree::slotBeyondLength(double x, int from) {
  const int used = n + newNodeCount;
  if (static_cast<int>(lengthSums.size()) < used) lengthSums.resize(static_cast<size_t>(used));
  if (lengthSumsValid > used) lengthSumsValid = used;
  // Sum on until the lengths pass x.
  double sum = lengthSumsValid > 0 ? lengthSums[static_cast<size_t>(lengthSumsValid - 1)] : 0.0;
  while (lengthSumsValid < used && !(sum > x)) {
    const TNode& node = nodes.nodes[lengthSumsValid];
    if (node.ancestor) sum += node.ancestor->time - node.time;
    lengthSums[static_cast<size_t>(lengthSumsValid++)] = sum;
  }
  // Past the sums summed, none is beyond x.
  if (from >= lengthSumsValid) return used;
  const auto end = lengthSums.begin() + lengthSumsValid;
  const auto found = std::upper_bound(lengthSums.begin() + from, end, x);
  return found == end ? used : static_cast<int>(found - lengthSums.begin());
}

double TTree::summedLength() {
  const int used = n + newNodeCount;
  if (used == 0) return 0.0;
  if (!lengthSumsKept) lengthSumsValid = 0;
  slotBeyondLength(std::numeric_limits<double>::infinity(), used);
  return lengthSums[static_cast<size_t>(used - 1)];
}

double TTree::totalLengthCT() const {
  double sum = 0.0;
  const int used = n + newNodeCount;
  for (int k = 0; k < used; ++k) {
    const TNode& node = nodes.nodes[k];
    if (node.ancestor) sum += node.ancestor->time - node.time;
  }
  return sum;
}
