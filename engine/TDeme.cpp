#include "engine/TDeme.h"

#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/TTree.h"

TDeme::TDeme() {
  (void)loci.Reallocate(10);  // room to start with; Add grows it
  loci.delta = 100;
}

TDeme::~TDeme() {
  delete slotsToFill;
  delete slotsToRemove;
  delete selectedIndividuals;
  delete SMCList;
  delete SMC2List;
}

TDeme& TDeme::operator=(const TDeme& other) {
  if (this == &other) return *this;
  growthRate = other.growthRate;
  demeSize = other.demeSize;
  bound1 = other.bound1;
  bound2 = other.bound2;
  sampleSize = other.sampleSize;
  numLineages = other.numLineages;
  demeID = other.demeID;
  spareWord = other.spareWord;
  isGrowing = other.isGrowing;
  activeIndex = other.activeIndex;
  sampleAge = other.sampleAge;
  inbreedingCoef = other.inbreedingCoef;
  VNLR = other.VNLR;
  recombinantPool = other.recombinantPool;
  CTgrowthRate = other.CTgrowthRate;
  emigrationRate = other.emigrationRate;
  initEmigrationRate = other.initEmigrationRate;
  CTsize = other.CTsize;
  initCTsize = other.initCTsize;
  lastUpdateTime = other.lastUpdateTime;
  numRecombinantLineages = other.numRecombinantLineages;
  return *this;
}

bool TDeme::set_growth_rate(double const& r) {
  growthRate = r;
  CTgrowthRate = r * TDemeCollection::CTTimeUnit;
  isGrowing = r != 0.0;
  return isGrowing;
}

int TDeme::copy_node_pointers(TTree& tree, int& next) {
  sampledNodes.clear();
  bool presentDay = sampleAge == 0.0;
  if (sampleSize == 0) {
    if (presentDay) VNL.clear();
    return 1;
  }
  if (next < 0 || next + sampleSize > tree.nodes.used) {
    std::cerr << "\n Error in function copy_node_pointers: GeneTree does not contain any node" << std::endl;
    return 0;
  }
  sampledNodes.reserve(sampleSize);
  // Ancient tips enter at the activation time: the age truncated to whole generations.
  double tipTime = presentDay ? 0.0 : static_cast<double>(static_cast<int64_t>(sampleAge)) / TDemeCollection::CTTimeUnit;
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

void TDeme::reset(bool recombining) {
  if (sampleAge == 0.0) {
    numLineages = sampleSize;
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
  if (recombining) {
    recombinantPool.clear();
    if (SMCList) SMCList->clear();
    if (SMC2List) SMC2List->clear();
  }
  bound1 = 1;
  bound2 = 2000000000;
  numRecombinantLineages = 0;
}

void TDeme::addDemeToActiveList(TDemeCollection& coll) {
  if (activeIndex != -1) return;
  activeIndex = coll.numActiveDemes++;
  coll.activeDemes[activeIndex] = demeID;
}

void TDeme::removeDemeFromActiveList(TDemeCollection& coll) {
  if (activeIndex == -1) return;
  int last = --coll.numActiveDemes;
  int moved = coll.activeDemes[last];
  coll.activeDemes[activeIndex] = moved;
  coll.demes[moved].activeIndex = activeIndex;
  coll.activeDemes[last] = -1;
  activeIndex = -1;
}

bool TDeme::updateMigrProbaToOtherDemes(TDemeCollection const& coll) {
  if (!coll.migrationOn) return false;
  emigrationRate = coll.currentMatrix().rowSumOffDiagonal(demeID);
  return emigrationRate > 0.0;
}

std::ostream& operator<<(std::ostream& os, const TDeme& deme) {
  os << "\n#Deme size   : " << deme.demeSize << "\n#Sample size : " << deme.sampleSize
     << "\n#Growth rate : " << deme.growthRate << "\n";
  return os;
}
