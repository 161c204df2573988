/*
 * Continuous-time steps of one deme's lineages within a tree: waiting times to the next
 * coalescence, with or without exponential growth; coalescence of a random pair and migration of a
 * random lineage; reactivation of ancient samples; and coalescence of the two gene copies of
 * inbred sampled individuals. Every step edits the deme's VNL list and the genealogy held by the
 * collection, and can log itself to the genealogy's event log. The FreqData and inbreeding
 * variants also keep genealogy.totalMigrationRate equal to the sum of numLineages times
 * emigrationRate over the active demes, as sumMigrationRates computes it, by changing it one
 * lineage at a time.
 */
#include <cmath>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"

// Turns a unit-rate exponential draw E into a waiting time; -1 means no coalescence happens. With
// constant size the wait is E * sizeNow * invPairs, e.g. E = 0.5, size 2 and three lineages
// (invPairs = 1/3) give 1/3. With growth rate r, the integrated hazard is set equal to E and
// solved for u: r = 1, size 1, invPairs 1 and E = 0.5 give x = 0.5 and u = -ln 0.5 ≈ 0.693.
double TDeme::coalescenceWaitCT(double E, double sizeNow, double ctGrowthRate, double invPairs) {
  // The negated test also rejects a NaN size.
  if (!(sizeNow > 0.0)) return -1.0;
  if (ctGrowthRate == 0.0) return E * sizeNow * invPairs;
  // Hazard integrated over [0, u]: (1 - exp(-r u)) / (r sizeNow invPairs); solve for E.
  double x = E * ctGrowthRate * sizeNow * invPairs;
  // For r > 0 the integrated hazard never exceeds 1 / (r sizeNow invPairs), so when x >= 1 the
  // draw E is never reached.
  if (x >= 1.0) return -1.0;
  // log1p keeps precision when x is small; for r < 0, x is negative and the wait is still
  // positive.
  return -std::log1p(-x) / ctGrowthRate;
}

// Size at time t, grown exponentially from CTsize as last set at lastUpdateTime; e.g. CTsize 2,
// rate 0.1 and t - lastUpdateTime = 10 give 2e ≈ 5.44.
double TDeme::sizeAtCT(double t) const {
  if (!isGrowing || t == lastUpdateTime) return CTsize;
  return CTsize * std::exp(CTgrowthRate * (t - lastUpdateTime));
}

// A deme that is not growing passes a rate of 0, so whatever CTgrowthRate holds is ignored.
double TDeme::coalescenceWaitCT(double E, double t, double invPairs) const {
  return coalescenceWaitCT(E, sizeAtCT(t), isGrowing ? CTgrowthRate : 0.0, invPairs);
}

namespace {

// Kept out of the coalescence, whose own code stays small: only first trees of chromosomes log.
[[gnu::noinline]] void logCoalescence(TGenealogy& g, double t, int deme, int i, int j) {
  g.logStep(TTinyEvent::coalescence(t, deme, i, j));
}

}  // namespace

// The new node replaces lineage i in slot i and lineage j is then removed, so the pair becomes one
// lineage. A null node returns before VNL is touched.
TNode* TDeme::coalesceLineages(TDemeCollection& coll, double t, int i, int j, bool record) {
  TGenealogy& g = coll.genealogy;
  TNode* node = g.newInternalNode(VNL[i], VNL[j], *this, t, "TDeme::implementCoalEventCT() : ");
  if (!node) return nullptr;
  VNL[i] = node;
  node->posInVNL = i;
  VNL.removeAt(j, &TNode::posInVNL);
  if (record) logCoalescence(g, t, demeID, i, j);
  return node;
}

namespace {

bool sizeIsZero(const TDeme& deme) {
  if (deme.CTsize > 0.0) return false;
  writeErrorMessage([&](std::ostream& os) {
    os << "TDeme::implementCoalEventCT() : deme size of population " << deme.demeID << " is zero !" << std::endl;
  });
  return true;
}

}  // namespace

// Returns 1 when a pair coalesced and 0 otherwise. Two lineages always form the pair (0, 1)
// without any draw. With more, i and j are uniform indices; e.g. n = 3 and draws 0.4 and 0.5 give
// i = j = 1, and a redraw of 0.9 gives j = 2.
int TDeme::implementCoalEventCT(TDemeCollection& coll, double const& t, bool record) {
  int n = numLineages;
  if (n < 2) return 0;
  if (sizeIsZero(*this)) return 0;
  int i = 0;
  int j = 1;
  if (n > 2) {
    GlobalRandom& random = *coll.randomGenerator;
    // Draws: the first lineage, then the second, drawn again while it equals the first.
    i = static_cast<int>(random.NormalizedFlatDistributionValue() * n);
    j = static_cast<int>(random.NormalizedFlatDistributionValue() * n);
    for (int redraw = 0; j == i && redraw < 1000; ++redraw) {
      j = static_cast<int>(random.NormalizedFlatDistributionValue() * n);
    }
    // After 1000 equal redraws the step does nothing and returns 0.
    if (j == i) return 0;
  }
  return coalesceLineages(coll, t, i, j, record) ? 1 : 0;
}

// Returns the destination deme, -1 when the deme holds no lineage, or the drawn value unchanged
// when it is negative or this deme, in which case nothing moves. The destination is active before
// the migrant is added. Its migration probabilities are only refreshed when it was empty.
int TDeme::implementMigrEventCT(TDemeCollection& coll, double const& t, bool record) {
  if (numLineages < 1) return -1;
  GlobalRandom& random = *coll.randomGenerator;
  // Draw: the destination, by its share of this deme's emigration rate.
  int dest = coll.currentMatrix().destinationForDraw(demeID, random.NormalizedFlatDistributionValue() * emigrationRate);
  if (dest < 0 || dest == demeID) return dest;
  // Draw: the migrant (none needed for a single lineage).
  int n = numLineages;
  int at = n == 1 ? 0 : static_cast<int>(random.NormalizedFlatDistributionValue() * n);
  TNode* migrant = VNL.removeAt(at, &TNode::posInVNL);
  // The source leaves the active list as soon as its last lineage is gone.
  if (--numLineages == 0) removeDemeFromActiveList(coll);
  TDeme& to = coll.genealogy.demes[dest];
  bool wasEmpty = to.numLineages == 0;
  if (wasEmpty) to.addDemeToActiveList(coll);
  migrant->deme = dest;
  to.VNL.Add(migrant, &TNode::posInVNL);
  ++to.numLineages;
  if (wasEmpty && coll.genealogy.migrationOn) to.updateMigrProbaToOtherDemes(coll);
  // at is the migrant's index in the source's VNL at the moment of the draw.
  if (record) coll.genealogy.logStep(TTinyEvent::migration(t, demeID, dest, at));
  return dest;
}

// A coalescence removes one lineage of this deme, so the total loses one emigrationRate.
int TDeme::implementCoalEventCTForFreqData(TDemeCollection& coll, double const& t, bool record) {
  int done = implementCoalEventCT(coll, t, record);
  if (done) coll.genealogy.totalMigrationRate -= emigrationRate;
  return done;
}

// One lineage moves from this deme to dest; e.g. rates 0.2 here and 0.5 there raise the total by
// 0.3.
int TDeme::implementMigrEventCTForFreqData(TDemeCollection& coll, double const& t, bool record) {
  int dest = implementMigrEventCT(coll, t, record);
  if (dest >= 0 && dest != demeID) {
    coll.genealogy.totalMigrationRate += coll.genealogy.demes[dest].emigrationRate - emigrationRate;
  }
  return dest;
}

// Adds the deme's sampled tips back as free lineages with cleared links and returns 1. It returns
// 0 at the first tip found outside its sampling deme. Tips added before that stay added and are
// still subtracted from waitingAncientLineages.
int TDeme::reactivateLineages(double const& t, TDemeCollection* coll) {
  TGenealogy& g = coll->genealogy;
  int added = 0;
  int result = 1;
  for (int k = 0; k < sampledNodes.size(); ++k) {
    TNode* tip = sampledNodes[k];
    if (tip->deme != tip->samplingDeme) {
      writeErrorMessage([&](std::ostream& os) {
        os << "Nodes from deme " << tip->samplingDeme
           << " have been moved before they were sampled... which is forbidden." << std::endl;
      });
      result = 0;
      break;
    }
    tip->desc1 = nullptr;
    tip->desc2 = nullptr;
    tip->ancestor = nullptr;
    VNL.Add(tip, &TNode::posInVNL);
    ++numLineages;
    ++g.linRemaining;
    ++added;
    // Only tips sampled exactly at t join VNLR.
    if (g.recombining && tip->samplingTime == t) VNLR.Add(tip, &TNode::posInVNLR);
  }
  g.waitingAncientLineages -= added;
  // The common ancestor of the lineages before them is no longer the tree's root.
  if (added > 0) g.tree.root = nullptr;
  return result;
}

// Gene copies 2k and 2k + 1 form individual k, and each individual is selected with probability F.
// False means no selection: F <= 0 or an odd sample. E.g. 6 copies make 3 individuals; with F =
// 0.25, draws 0.1, 0.6 and 0.2 select individuals 0 and 2.
bool TDeme::selectInbredIndividuals(TDemeCollection& coll) {
  const double inbreedingCoef = coll.demography.demes[static_cast<std::size_t>(demeID)].inbreedingCoef;
  if (inbreedingCoef <= 0.0) return false;
  int copies = sampledNodes.size();
  if (copies % 2 != 0) {
    writeErrorMessage([&](std::ostream& os) {
      os << "Impossible to simulate inbreeding with odd number of genes in sample" << demeID << std::endl;
    });
    return false;
  }
  int individuals = copies / 2;
  // Allocated once per deme and flushed on each call.
  if (!selectedIndividuals) selectedIndividuals = new MY_TArrayAsVector<int>(individuals + 1, 10);
  selectedIndividuals->Flush();
  GlobalRandom& random = *coll.randomGenerator;
  for (int k = 0; k < individuals; ++k) {
    // Draw: is individual k's pair of gene copies identical by descent?
    if (random.NormalizedFlatDistributionValue() <= inbreedingCoef) selectedIndividuals->Add(k);
  }
  return true;
}

int TDeme::implementInbreeding(TDemeCollection& coll, double const& t) {
  if (!selectInbredIndividuals(coll)) return 0;
  return implementMultipLeCoalEventsCTForInbreeding(coll, t, *selectedIndividuals);
}

// For each selected individual, coalesces its two copies through the given member step and returns
// how many were joined. Positions are read afresh for each individual because earlier coalescences
// change VNL.
int TDeme::coalesceIndividuals(TDemeCollection& coll, double const& t, const MY_TArrayAsVector<int>& individuals,
                               TwoGenes coalesce, bool record) {
  auto isLineageHere = [this](const TNode* node) {
    // A lineage counts as present only when its recorded slot is in range and still holds it; a
    // tip already joined fails this test.
    return node->posInVNL >= 0 && node->posInVNL <= VNL.lastIndex && VNL[node->posInVNL] == node;
  };
  int done = 0;
  for (int s = 0; s < individuals.count; ++s) {
    int k = individuals[s];
    if (k < 0 || 2 * k + 1 >= sampledNodes.size()) continue;
    TNode* first = sampledNodes[2 * k];
    TNode* second = sampledNodes[2 * k + 1];
    if (!isLineageHere(first) || !isLineageHere(second)) continue;
    done += (this->*coalesce)(coll, t, first->posInVNL, second->posInVNL, record);
  }
  return done;
}

int TDeme::implementMultipLeCoalEventsCTForInbreeding(TDemeCollection& coll, double const& t,
                                                      const MY_TArrayAsVector<int>& individuals) {
  return coalesceIndividuals(coll, t, individuals, &TDeme::implementCoalEventCTOfTwoGenesForInbreeding,
                             coll.genealogy.recordingTree);
}

int TDeme::implementCoalEventCTOfTwoGenesForInbreeding(TDemeCollection& coll, double const& t, int i, int j,
                                                       bool record) {
  if (numLineages < 2) return 0;
  if (sizeIsZero(*this)) return 0;
  // Indices are checked against numLineages, not VNL's own bound.
  if (i == j || i < 0 || j < 0 || i >= numLineages || j >= numLineages) return 0;
  if (!coalesceLineages(coll, t, i, j, record)) return 0;
  // Same one-lineage bookkeeping as implementCoalEventCTForFreqData, skipped when the rate is not
  // positive.
  if (emigrationRate > 0.0) coll.genealogy.totalMigrationRate -= emigrationRate;
  return 1;
}
