/*
 * Keeps one deme's lineages during a coalescent run: its sampled tips, the lineage lists VNL and
 * VNLR, its growth and emigration rates, and its place in the genealogy's list of active demes.
 * copy_node_pointers takes the deme's tips as consecutive nodes of the tree's node array and
 * advances a shared cursor, so demes called in turn get disjoint nodes. reset then returns those
 * tips to their deme before each tree: present-day samples become lineages at once, ancient ones
 * do not. addDemeToActiveList and removeDemeFromActiveList keep activeIndex and activeDemes in
 * step.
 */
#include "engine/TDeme.h"

#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/TTree.h"

TDeme::~TDeme() {
  // The deme owns these five; operator= leaves them untouched, so each deme keeps its own.
  delete slotsToFill;
  delete slotsToRemove;
  delete selectedIndividuals;
  delete SMCList;
  delete SMC2List;
}

TDeme& TDeme::operator=(const TDeme& other) {
  if (this == &other) return *this;
  growthRate = other.growthRate;
  bound1 = other.bound1;
  bound2 = other.bound2;
  numLineages = other.numLineages;
  demeID = other.demeID;
  spareWord = other.spareWord;
  isGrowing = other.isGrowing;
  activeIndex = other.activeIndex;
  VNLR = other.VNLR;
  recombinantPool = other.recombinantPool;
  CTgrowthRate = other.CTgrowthRate;
  emigrationRate = other.emigrationRate;
  CTsize = other.CTsize;
  lastUpdateTime = other.lastUpdateTime;
  numRecombinantLineages = other.numRecombinantLineages;
  return *this;
}

bool TDeme::set_growth_rate(double const& r) {
  growthRate = r;
  // A zero rate marks the deme as not growing; the other rate is r scaled by CTTimeUnit.
  CTgrowthRate = r * TDemeCollection::CTTimeUnit;
  isGrowing = r != 0.0;
  return isGrowing;
}

int TDeme::copy_node_pointers(const TDemeParameters& p, TTree& tree, int& next) {
  sampledNodes.clear();
  const int sampleSize = p.sampleSize;
  const bool presentDay = p.presentDay();
  // A deme without a sample takes no nodes and leaves next unchanged.
  if (sampleSize == 0) {
    if (presentDay) VNL.clear();
    return 1;
  }
  // With next 10 and a sample of 5 the tree needs at least 15 used nodes, and next ends at 15.
  if (next < 0 || next + sampleSize > tree.nodes.used) {
    std::cerr << "\n Error in function copy_node_pointers: GeneTree does not contain any node" << std::endl;
    return 0;
  }
  sampledNodes.reserve(sampleSize);
  // Ancient tips enter at the activation time: the age truncated to whole generations.
  double tipTime =
      presentDay ? 0.0 : static_cast<double>(static_cast<int64_t>(p.sampleAge)) / TDemeCollection::CTTimeUnit;
  // Each tip is cut loose from any earlier tree and stamped with this deme; an ancient age of 12.7
  // becomes 12 before scaling.
  for (int k = 0; k < sampleSize; ++k) {
    TNode* tip = &tree.nodes.nodes[next++];
    tip->samplingDeme = demeID;
    tip->deme = demeID;
    tip->time = tipTime;
    tip->samplingTime = tipTime;
    tip->desc1 = nullptr;
    tip->desc2 = nullptr;
    tip->ancestor = nullptr;
    sampledNodes.Add(tip);
  }
  VNL.clear();
  if (presentDay) {
    VNL = sampledNodes;
    for (int i = 0; i <= VNL.lastIndex; ++i) VNL[i]->posInVNL = i;
  }
  return 1;
}

void TDeme::reset(const TDemeParameters& p, bool recombining, bool sampleLists) {
  // Present-day demes without sample lists are emptied; with them every tip is a lineage again;
  // ancient samples only go back to their deme, leaving no lineages.
  if (p.presentDay() && !sampleLists) {
    numLineages = 0;
    VNL.clear();
    if (recombining) VNLR.clear();
  } else if (p.presentDay()) {
    numLineages = p.sampleSize;
    VNL = sampledNodes;
    for (int i = 0; i <= VNL.lastIndex; ++i) {
      TNode* tip = VNL[i];
      tip->deme = tip->samplingDeme;
      tip->posInVNL = i;
      tip->ancestor = nullptr;  // the last tree's ancestor is not this tree's
    }
    if (recombining) {
      VNLR = sampledNodes;
      for (int i = 0; i <= VNLR.lastIndex; ++i) {
        // Descendant links are cleared only when recombining, through VNLR.
        VNLR[i]->desc1 = nullptr;
        VNLR[i]->desc2 = nullptr;
        VNLR[i]->posInVNLR = i;
      }
    }
  } else {
    for (int i = 0; i <= sampledNodes.lastIndex; ++i) {
      sampledNodes[i]->deme = sampledNodes[i]->samplingDeme;
      sampledNodes[i]->ancestor = nullptr;
    }
    numLineages = 0;
    VNL.clear();
    if (recombining) VNLR.clear();
  }
  if (recombining) recombinantPool.clear();
  bound1 = 1;
  bound2 = 2000000000;
  numRecombinantLineages = 0;
}

void TDeme::addDemeToActiveList(TDemeCollection& coll) {
  // An active deme is not added twice; a new one takes the slot at numActiveDemes.
  if (activeIndex != -1) return;
  TGenealogy& g = coll.genealogy;
  activeIndex = g.numActiveDemes++;
  g.activeDemes[static_cast<std::size_t>(activeIndex)] = demeID;
}

void TDeme::removeDemeFromActiveList(TDemeCollection& coll) {
  if (activeIndex == -1) return;
  TGenealogy& g = coll.genealogy;
  // The last active deme moves into the freed slot: removing index 1 of [4,7,2] gives [4,2], deme
  // 2 at index 1 and slot 2 set to -1.
  const int last = --g.numActiveDemes;
  const int moved = g.activeDemes[static_cast<std::size_t>(last)];
  g.activeDemes[static_cast<std::size_t>(activeIndex)] = moved;
  g.demes[moved].activeIndex = activeIndex;
  g.activeDemes[static_cast<std::size_t>(last)] = -1;
  activeIndex = -1;
}

bool TDeme::updateMigrProbaToOtherDemes(TDemeCollection const& coll) {
  // Without migration the rate stays as it was; otherwise it is this deme's off-diagonal row sum.
  if (!coll.genealogy.migrationOn) return false;
  emigrationRate = coll.currentMatrix().rowSumOffDiagonal(demeID);
  return emigrationRate > 0.0;
}
