// Coalescences of recombinant lineages under the sequentially Markov approximations (strict SMC and
// SMC2), which no run reaches: the partners are read from VNL, the outcomes are the live ones.

#include <cassert>
#include <cmath>
#include <iostream>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"

namespace {

// The refusals of every coalescence of a recombinant lineage; true when refused.
bool refuseRecombinantCoalescence(const TDeme& deme, long partners) {
  // Refused when the deme has no recombinant lineage, or fewer than two lineages counting the
  // partners.
  if (deme.numRecombinantLineages < 1 || deme.numRecombinantLineages + partners < 2) {
    std::cerr << "implementCoalEventRecCT() : Less than 2 lineages in deme, coalescent event not possible..."
              << std::endl;
    return true;
  }
  // The negated test also refuses a NaN size.
  if (!(deme.CTsize > 0.0)) {
    std::cerr << "implementCoalEventRecCT() : deme size of population " << deme.demeID << " is zero !" << std::endl;
    return true;
  }
  return false;
}

}  // namespace

// Counts the possible pairs: pairs among the nR recombinant lineages, plus each recombinant
// lineage with each partner. Partners are the non-recombinant lineages and, when discarded is set,
// the weights of invalid lineages. Example with nR 2, 3 normal lineages and no discarded ones: 1 +
// 6 = 7.
long TDeme::smcCoalescencePairs(bool discarded) const {
  const long nR = numRecombinantLineages;
  long partners = numLineages - numRecombinantLineages;
  if (discarded) {
    for (int i = 0; i < VNL.size(); ++i) {
      if (VNL[i]->invalid && VNL[i]->recWorkIndex > 0) partners += VNL[i]->recWorkIndex;
    }
  }
  return nR * (nR - 1) / 2 + nR * partners;
}

// Rebuilds SMCList from the valid lineages and SMC2List from the invalid lineages with positive
// weight, and returns the sum of those weights. Both lists are created on first use and kept by
// the deme.
long TDeme::fillSMCLists() {
  if (!SMCList) SMCList = new TNodeArray;
  if (!SMC2List) SMC2List = new TNodeArray;
  SMCList->clear();
  SMC2List->clear();
  long weights = 0;
  for (int i = 0; i < VNL.size(); ++i) {
    TNode* lineage = VNL[i];
    if (!lineage->invalid) {
      SMCList->Add(lineage);
    } else if (lineage->recWorkIndex > 0) {
      SMC2List->Add(lineage);
      weights += lineage->recWorkIndex;
    }
  }
  assert(SMCList->size() == numLineages - numRecombinantLineages);
  return weights;
}

int TDeme::implementCoalEventRecCTUnderStrictSMC(TDemeCollection& coll, double const& time) {
  fillSMCLists();
  const int nR = numRecombinantLineages;
  const long nSMC = SMCList->size();
  if (refuseRecombinantCoalescence(*this, nSMC)) return 0;
  int i = 0;
  int j = 0;
  // Index j below nR names a recombinant partner; otherwise SMCList entry j - nR is used.
  drawRecombinantPair(*coll.randomGenerator, nSMC, i, j);
  if (j < nR) {
    if (!coll.coalRecombRecomb(recombinantPool[i], recombinantPool[j], j, demeID, time)) return 0;
  } else if (!coll.coalNormalRecomb(recombinantPool[i], (*SMCList)[j - nR], demeID, time)) {
    return 0;
  }
  // The recombinant lineage i leaves the pool only after its coalescence succeeds.
  recombinantPool.removeAt(i);
  --numRecombinantLineages;
  --coll.genealogy.numRecombinantLineages;
  return 1;
}

int TDeme::implementCoalEventRecCTSMC2(TDemeCollection& coll, double const& time) {
  const long weights = fillSMCLists();
  const int nR = numRecombinantLineages;
  const long nSMC = SMCList->size();
  if (refuseRecombinantCoalescence(*this, nSMC + weights)) return 0;
  int i = 0;
  int j = 0;
  drawRecombinantPair(*coll.randomGenerator, nSMC + weights, i, j);
  if (j < nR) {
    if (!coll.coalRecombRecomb(recombinantPool[i], recombinantPool[j], j, demeID, time)) return 0;
  } else if (j - nR < nSMC) {
    if (!coll.coalNormalRecomb(recombinantPool[i], (*SMCList)[static_cast<int>(j - nR)], demeID, time)) return 0;
  } else {
    // The discarded lineage that holds unit j - nR - nSMC of the weights.
    long unit = j - nR - nSMC;
    int g = 0;
    while (unit >= (*SMC2List)[g]->recWorkIndex) unit -= (*SMC2List)[g++]->recWorkIndex;
    TNode* ghost = (*SMC2List)[g];
    const double k = ghost->recWorkIndex;
    // With k 2 and elapsed time equal to CTsize, rejoin = 1 - 0.5·e^-1 ≈ 0.82. With k 1, rejoin is
    // always 1.
    const double rejoin = 1.0 - (k - 1.0) / k * std::exp(-(time - ghost->recWorkTime1) / CTsize);
    // Draw: does the recombinant lineage rejoin the discarded lineage?
    if (!(coll.randomGenerator->NormalizedFlatDistributionValue() < rejoin)) {
      // A refused rejoin lowers the ghost's weight by one and returns 2, leaving the recombinant
      // lineage in the pool.
      --ghost->recWorkIndex;
      return 2;
    }
    coll.coalRecombDiscarded(recombinantPool[i], ghost, demeID, time);
  }
  recombinantPool.removeAt(i);
  --numRecombinantLineages;
  --coll.genealogy.numRecombinantLineages;
  return 1;
}
