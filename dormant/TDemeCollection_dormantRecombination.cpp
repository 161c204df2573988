// Forms of the recombination road that no run reaches: the first and second trees of the two-tree
// path, and the sequentially Markov approximations of the replay. They share the live builders and
// the live replay, which differ for them only where TReplayVariant says.

#include <cfloat>
#include <new>

#include "engine/TDemeCollection_coalescent.h"
#include "engine/TDemeCollection_replay.h"

namespace {

// The carrier of a location's branch is a ghost: the recombination no longer cuts anything.
bool onGhostBranch(const TRecLocation& loc) {
  const TNode* carrier = loc.branch ? loc.branch->node : nullptr;
  return carrier && carrier->invalid;
}

}  // namespace

int TDemeCollection::buildRandomFirstTreeForRecCTFast() {
  return buildRecordedTree(&TDemeCollection::buildTreeNoRecContinousTimeForFreqData);
}

int TDemeCollection::buildExpectedFirstTreeForRecCTFast() {
  return buildRecordedTree(&TDemeCollection::buildTreeCT<true, true>);
}

int TDemeCollection::copyTreeToSecondTree() {
  try {
    if (!genealogy.secondTree) genealogy.secondTree = std::make_unique<TTree>();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  TTree& copy = *genealogy.secondTree;
  // The shape of the tree only (times, demes, links): storage is made once, then reused.
  if (copy.nodes.used != genealogy.tree.nodes.used && !copy.nodes.allocate(genealogy.tree.nodes.used, 0)) return 0;
  auto sameSlot = [&copy](const TNode* node) { return node ? &copy.nodes.nodes[node->pos] : nullptr; };
  for (int i = 0; i < genealogy.tree.nodes.used; ++i) {
    const TNode& from = genealogy.tree.nodes.nodes[i];
    TNode& to = copy.nodes.nodes[i];
    to.time = from.time;
    to.deme = from.deme;
    to.samplingDeme = from.samplingDeme;
    to.desc1 = sameSlot(from.desc1);
    to.desc2 = sameSlot(from.desc2);
    to.ancestor = sameSlot(from.ancestor);
  }
  copy.n = genealogy.tree.n;
  copy.numMarkers = genealogy.tree.numMarkers;
  copy.newNodeCount = genealogy.tree.newNodeCount;
  copy.root = sameSlot(genealogy.tree.root);
  genealogy.firstTreeLength = genealogy.tree.totalLengthCT();
  return 1;
}

bool TDemeCollection::implementRecombinationsOnSecondTree(int nRec, double treeLength) {
  if (nRec <= 0) return true;
  genealogy.tree.locateRecombinationsOnTreeC(nRec, treeLength, this);
  return switches->SMC2 ? replayBuildTreeWithRecsOn2ndTreeSMC2() : replayBuildTreeWithRecsOn2ndTreeNew();
}

bool TDemeCollection::replayBuildTreeWithRecsOn2ndTreeNew() {
  const char* who = "TDemeCollection::replayBuildTreeWithRecsOn2ndTreeNew: ";
  constexpr TReplayVariant second{true, anyVNLPartner};
  constexpr TReplayVariant strictSMC{true, strictSMCPartners};
  return (switches->pureSMC ? replayTree<strictSMC>(who) : replayTree<second>(who)) == 1;
}

bool TDemeCollection::replayBuildTreeWithRecsOn2ndTreeSMC2() {
  constexpr TReplayVariant smc2{true, SMC2Partners};
  return replayTree<smc2>("TDemeCollection::replayBuildTreeWithRecsOn2ndTreeSMC2: ") == 1;
}

int TDemeCollection::implementRecombEventSMC2(TNode* recNode, double const& time, TRecLocation& loc) {
  TDeme& deme = genealogy.demes[recNode->deme];
  const int slot = recNode->posInVNL;
  const int result = implementRecombEvent(recNode, time, loc);
  if (result >= -1 && slot >= 0 && slot <= deme.VNL.lastIndex) {
    TNode* ghost = deme.VNL[slot];
    ghost->recWorkIndex = 1;
    ghost->recWorkTime1 = time;
  }
  return result;
}

void TDemeCollection::mergeDiscardedLineages(TNode* survivor, TNode* dropped, double time) {
  survivor->recWorkIndex += dropped->recWorkIndex;
  survivor->recWorkTime1 = time;
  dropped->recWorkIndex = 0;
}

void TDemeCollection::mergeGhostsOfRecord(const TTinyEvent& e, bool lastRecord) {
  if (lastRecord || e.deme < 0 || e.deme >= genealogy.numDemes) return;
  const TNodeArray& vnl = genealogy.demes[e.deme].VNL;
  if (e.pos1 < 0 || e.pos2 < 0 || e.pos1 > vnl.lastIndex || e.pos2 > vnl.lastIndex || e.pos1 == e.pos2) return;
  TNode* a = vnl[e.pos1];
  TNode* b = vnl[e.pos2];
  // A record that does not fit the lists is refused by replayCoalEventCT: nothing to merge.
  if (a->posInVNL != e.pos1 || b->posInVNL != e.pos2) return;
  if (a->invalid && b->invalid) mergeDiscardedLineages(a, b, e.time);
}

int TDemeCollection::transferRemainingNormalLineageToRecombinantPool() {
  for (int k = 0; k < genealogy.numActiveDemes; ++k) {
    const TNodeArray& vnl = genealogy.demes[genealogy.activeDemes[static_cast<size_t>(k)]].VNL;
    for (int i = 0; i < vnl.size(); ++i) {
      if (!vnl[i]->invalid) return transferLineageToRecombinantPool(vnl[i]);
    }
  }
  return -1;
}

double TDemeCollection::skipNextInvalidRecEvent(int& i) const {
  const int count = genealogy.tree.recLocations ? genealogy.tree.numRecLocations : 0;
  if (i < 0) i = 0;
  while (i < count && onGhostBranch((*genealogy.tree.recLocations)[i])) ++i;
  return i < count ? (*genealogy.tree.recLocations)[i].time : FLT_MAX;
}

double TDemeCollection::computeTimeToNextRelevantRecEvent(int i) const { return skipNextInvalidRecEvent(i); }
