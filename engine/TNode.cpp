/*
 * Node routines for gene trees: copying a node into another tree by slot, recursive tip counts,
 * branch-length sums and ascertainment walks. A branch's length is the parent's time minus the
 * child's time. copyNode points a copy's links at the nodes of the same slots in the destination
 * tree, which must already hold them. Each walk recurses once per level, so the stack depth
 * follows the tree depth.
 */
#include "engine/TNode.h"

#include <algorithm>
#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/TTree.h"
#include "foundation/GlobalRandom.h"
#include "foundation/MY_TArrayAsVector.h"


TNode::~TNode() { delete[] demeCounts; }

// The raw links are copied too, and copyNode overwrites them afterwards. demeCounts is left out
// because it is owned.
void TNode::copyScalars(const TNode& other) {
  time = other.time;
  desc1 = other.desc1;
  desc2 = other.desc2;
  ancestor = other.ancestor;
  numDesc = other.numDesc;
  numSampledDesc = other.numSampledDesc;
  numMutations = other.numMutations;
  samplingDeme = other.samplingDeme;
  deme = other.deme;
  pos = other.pos;
  recordIndex = other.recordIndex;
  posInVNL = other.posInVNL;
  posInVNLR = other.posInVNLR;
  invalid = other.invalid;
  recombinant = other.recombinant;
  samplingTime = other.samplingTime;
  ascScore = other.ascScore;
  recWorkIndex = other.recWorkIndex;
  recWorkTime1 = other.recWorkTime1;
  recWorkTime2 = other.recWorkTime2;
  numLeftDesc = other.numLeftDesc;
  numRightDesc = other.numRightDesc;
  columnState = other.columnState;
  columnMark = other.columnMark;
}

// Node of tree at the slot of src (null when src is null or the slot is missing).
static TNode* sameSlotIn(const TTree& tree, const TNode* src) {
  // A slot at or beyond nodes.used gives null rather than a node outside the used part.
  if (!src || src->pos < 0 || src->pos >= tree.nodes.used) return nullptr;
  return &tree.nodes.nodes[src->pos];
}

void TNode::copyNodePointers(const TNode& src, const TTree& tree) {
  desc1 = sameSlotIn(tree, src.desc1);
  desc2 = sameSlotIn(tree, src.desc2);
  ancestor = sameSlotIn(tree, src.ancestor);
}

void TNode::copyNode(const TNode& src, const TTree& tree) {
  // A self-copy skips this block so that its own demeCounts is not freed, but its links are still
  // re-targeted within tree.
  if (this != &src) {
    copyScalars(src);
    // The owned counts are dropped; sharing src's pointer would delete it twice.
    delete[] demeCounts;
    demeCounts = nullptr;
  }
  copyNodePointers(src, tree);
}

int TNode::countDescNew() {
  numLeftDesc = 0;
  numRightDesc = 0;
  // A tip counts itself, and its left and right counts stay 0.
  if (!desc1 && !desc2) {
    numDesc = 1;
    return numDesc;
  }
  if (desc1) numLeftDesc = desc1->countDescNew();
  if (desc2) numRightDesc = desc2->countDescNew();
  numDesc = numLeftDesc + numRightDesc;
  return numDesc;
}

double TNode::calcTreeSizeC() {
  double ownBranch = ancestor ? ancestor->time - time : 0.0;
  // A node with a single descendant is treated as a tip: only its own branch counts.
  if (!desc1 || !desc2) return ownBranch;
  if (desc1 == this || desc2 == this) {
    std::cerr << "TNode::calcTreeSizeC(): descendent node is equal to parental node" << std::endl;
    return -1.0;
  }
  return desc1->calcTreeSizeC() + desc2->calcTreeSizeC() + ownBranch;
}

void TNode::computeWholeTreelength(TDemeCollection* coll) {
  if (desc1) {
    // Each branch is added once, from its upper end. The sum in coll is only added to, so the
    // caller must zero it first.
    coll->genealogy.wholeTreeLength += time - desc1->time;
    desc1->computeWholeTreelength(coll);
  }
  if (desc2) {
    coll->genealogy.wholeTreeLength += time - desc2->time;
    desc2->computeWholeTreelength(coll);
  }
}

void TNode::computeAscertainedTreelength(TDemeCollection* coll) {
  // Descent stops at a branch whose score is 0, so nodes below it are not visited.
  if (desc1 && desc1->ascScore) {
    coll->genealogy.ascertainedTreeLength += time - desc1->time;
    desc1->computeAscertainedTreelength(coll);
  }
  if (desc2 && desc2->ascScore) {
    coll->genealogy.ascertainedTreeLength += time - desc2->time;
    desc2->computeAscertainedTreelength(coll);
  }
}

void TNode::resetBranchAscertainmentScores() {
  ascScore = 0;  // the root too: its record may hold the score of an earlier tree
  if (desc1) {
    desc1->ascScore = 0;
    desc1->resetBranchAscertainmentScores();
  }
  if (desc2) {
    desc2->ascScore = 0;
    desc2->resetBranchAscertainmentScores();
  }
}

void TNode::locateRootNodeForAscertainedSNP(double const& target, double& acc, TNode*& found,
                                             TDemeCollection* coll) {
  if (!desc1 || !desc2) return;
  TNode* first = desc1;
  TNode* second = desc2;
  // Draw: which side is visited first.
  if (coll->randomGenerator->NormalizedFlatDistributionValue() < 0.5) std::swap(first, second);
  if (first->ascScore) {
    acc += time - first->time;
    // With target 5 and branch lengths of 3 and then 4, acc goes 3 and then 7, so found is the
    // node below the second branch.
    if (acc >= target) {
      found = first;
      return;
    }
    first->locateRootNodeForAscertainedSNP(target, acc, found, coll);
    // found is only ever set, never cleared, so it must be null on entry. Once it is set, the
    // second side is skipped and acc stops growing.
    if (found) return;
  }
  if (second->ascScore) {
    acc += time - second->time;
    if (acc >= target) {
      found = second;
      return;
    }
    second->locateRootNodeForAscertainedSNP(target, acc, found, coll);
  }
}

