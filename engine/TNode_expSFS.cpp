// Passes of a gene tree that add its branches to the expected spectra.

#include <algorithm>

#include "engine/TDemeCollection.h"
#include "engine/TNode.h"
#include "engine/TTree.h"
#include "engine/expectedSFS.h"

namespace {

// A node missing either child counts as a tip, so a node with only one child is treated as a tip
// here.
inline bool isTip(const TNode* node) { return !node->desc1 || !node->desc2; }

inline double branchLength(const TNode* node) { return node->ancestor->time - node->time; }

}  // namespace

// An internal node's counts are the sums of its children's counts, so the children must be set
// before their parent. The recursive passes below do this by visiting children first.
void TNode::setSampledCounts(int numCounts) {
  if (isTip(this)) {
    // A tip counts in the deme where it was sampled, wherever its lineage has migrated since.
    // Only this function writes a tip's counts, so counts already set stay right.
    if (numSampledDesc == 1 && demeCounts[samplingDeme] == 1) return;
    // Zeroes every deme before setting the sampling deme, so a tip that was reused keeps no stale
    // count from another deme.
    numSampledDesc = 1;
    std::fill(demeCounts, demeCounts + numCounts, 0);
    demeCounts[samplingDeme] = 1;
    return;
  }
  // Example: desc1 has counts {1,0} and desc2 has {1,1}; this node gets {2,1} and numSampledDesc
  // 3.
  numSampledDesc = desc1->numSampledDesc + desc2->numSampledDesc;
  for (int d = 0; d < numCounts; ++d) demeCounts[d] = desc1->demeCounts[d] + desc2->demeCounts[d];
}

void TNode::updateExpSFSFromAncestor(TDemeCollection* coll) {
  // This runs on a parent as it is joined to its two children. Tip children get their counts here,
  // but internal children must already hold theirs, because setSampledCounts on this node only
  // sums them.
  TNode* a = desc1;
  TNode* b = desc2;
  const int counts = coll->genealogy.tree.demeCountsSize;
  if (isTip(a)) a->setSampledCounts(counts);
  if (isTip(b)) b->setSampledCounts(counts);
  setSampledCounts(counts);
  // Each child's branch runs from the child's time up to this node's time.
  double lenA = time - a->time;
  double lenB = time - b->time;
  // For the joint spectra, each child's branch is added in its own call.
  if (!coll->switches->isMultiSFS) {
    if (coll->switches->compDAF && coll->expDAF()) {
      updateJointDSFS(a, lenA, coll);
      updateJointDSFS(b, lenB, coll);
    }
    if (coll->switches->compMAF && coll->expMAF()) {
      updateJointMSFS(a, lenA, coll);
      updateJointMSFS(b, lenB, coll);
    }
    return;
  }
  // For the multi-deme derived spectrum, both branches go in one call; the minor spectrum still
  // takes them one at a time.
  if (coll->switches->compDAF && coll->expDSFS()) updateMultiDSFS(a, b, lenA, lenB, coll);
  if (coll->switches->compMAF && coll->expMSFS()) {
    updateMultiMSFS(a, lenA, coll);
    updateMultiMSFS(b, lenB, coll);
  }
}

void TNode::updateExpAFSfromNodeForDNASNPs(TDemeCollection* coll) {
  // Children are visited first so that the counts summed at the next step are already final.
  if (!isTip(this)) {
    desc1->updateExpAFSfromNodeForDNASNPs(coll);
    desc2->updateExpAFSfromNodeForDNASNPs(coll);
  }
  setSampledCounts(coll->genealogy.tree.demeCountsSize);
  // The root has no branch above it: only its counts are set.
  if (!ancestor) return;
  double len = branchLength(this);
  if (coll->switches->compDAF && coll->expDAF()) updateJointDSFS(this, len, coll);
  if (coll->switches->compMAF && coll->expMAF()) updateJointMSFS(this, len, coll);
}

void TNode::updateExpSFS(TDemeCollection* coll) {
  if (!isTip(this)) {
    desc1->updateExpSFS(coll);
    desc2->updateExpSFS(coll);
  }
  setSampledCounts(coll->genealogy.tree.demeCountsSize);
  if (!ancestor) return;
  double len = branchLength(this);
  if (coll->switches->compDAF && coll->expDSFS()) updateMultiDSFS(this, len, coll);
  if (coll->switches->compMAF && coll->expMSFS()) updateMultiMSFS(this, len, coll);
}

void TNode::updatePooledExpSFS(TDemeCollection* coll) {
  if (!isTip(this)) {
    desc1->updatePooledExpSFS(coll);
    desc2->updatePooledExpSFS(coll);
  }
  setSampledCounts(coll->genealogy.tree.demeCountsSize);
  // Same post-order as the other passes; each branch goes to the pooled spectrum.
  if (ancestor) updatePooledExpSFSBranch(this, branchLength(this), coll);
}

// Only sums branch lengths into totTreeLength; no spectrum cell is touched. The sampled counts are
// set along the way as a side effect.
void TNode::calcCurrentPopTreeSizesAndDescNodeCounts(TDemeCollection* coll) {
  if (!isTip(this)) {
    desc1->calcCurrentPopTreeSizesAndDescNodeCounts(coll);
    desc2->calcCurrentPopTreeSizesAndDescNodeCounts(coll);
  }
  setSampledCounts(coll->genealogy.tree.demeCountsSize);
  if (!ancestor) return;
  const double len = branchLength(this);
  if (coll->switches->compDAF && coll->expDAF()) coll->expDAF()->totTreeLength += len;
  if (coll->switches->compMAF && coll->expMAF()) coll->expMAF()->totTreeLength += len;
}

void TNode::calcCurrentTotTreeSizeAndDescNodeCountsmultiSFS(TDemeCollection* coll) {
  if (!isTip(this)) {
    desc1->calcCurrentTotTreeSizeAndDescNodeCountsmultiSFS(coll);
    desc2->calcCurrentTotTreeSizeAndDescNodeCountsmultiSFS(coll);
  }
  setSampledCounts(coll->genealogy.tree.demeCountsSize);
  if (!ancestor) return;
  const double len = branchLength(this);
  // The same sum as the pass above, but into the multi-deme spectra.
  if (coll->switches->compDAF && coll->expDSFS()) coll->expDSFS()->totTreeLength += len;
  if (coll->switches->compMAF && coll->expMSFS()) coll->expMSFS()->totTreeLength += len;
}

namespace {

// Visits the ascertained branches below `node` (children whose ascScore is not 0), each
// visited node but the top one adding its branch with `add`.
void walkAscertained(TNode* node, bool top, TDemeCollection* coll, void (*add)(TNode*, double, TDemeCollection*)) {
  // A child whose ascScore is 0 is not entered, so its whole subtree adds nothing.
  if (node->desc1 && node->desc1->ascScore) walkAscertained(node->desc1, false, coll, add);
  if (node->desc2 && node->desc2->ascScore) walkAscertained(node->desc2, false, coll, add);
  // With top set, the starting node's own branch is skipped and only the branches beneath it are
  // added.
  if (!top && node->ancestor) add(node, node->ancestor->time - node->time, coll);
}

}  // namespace

void TNode::updateExpAFSfromNodeAscForDNASNPsNew(bool top, TDemeCollection* coll) {
  walkAscertained(this, top, coll, addAscertainedBranchToJointSFS);
}

void TNode::updateExpSFSAscNew(bool top, TDemeCollection* coll) {
  walkAscertained(this, top, coll, addAscertainedBranchToMultiSFS);
}

void TNode::updatePooledExpSFSAsc(bool top, TDemeCollection* coll) {
  walkAscertained(this, top, coll, addAscertainedBranchToPooledSFS);
}

void TTree::updateExpAFSForDNASNPs(TNode* root, TDemeCollection* coll) {
  // A null root is a no-op. Pooled spectra take precedence over multi-deme spectra, and the joint
  // pass is used when neither is set.
  if (!root) return;
  if (coll->switches->computePooledSFS) {
    root->updatePooledExpSFS(coll);
  } else if (coll->switches->isMultiSFS) {
    root->updateExpSFS(coll);
  } else {
    root->updateExpAFSfromNodeForDNASNPs(coll);
  }
}
