// Steps of the recombinant lineages of a replay: coalescences and migrations drawn afresh.

#include <iostream>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"

// Pairs holding at least one recombinant lineage: those among recombinants plus recombinant-normal
// pairs, e.g. nR = 2 and nN = 3 give 1 + 6 = 7.
long TDeme::recCoalescencePairs() const {
  const long nR = numRecombinantLineages;
  const long nN = VNL.size();
  return nR * (nR - 1) / 2 + nN * nR;
}

// Maps one uniform draw to a pair. Indices below nR are recombinants, and j >= nR stands for
// normal lineage j - nR.
void TDeme::drawRecombinantPair(GlobalRandom& random, long partners, int& i, int& j) const {
  const long nR = numRecombinantLineages;
  const long recPairs = nR * (nR - 1) / 2;
  const long pairs = recPairs + partners * nR;
  // Draw: one of the unordered pairs that hold a recombinant lineage, all equally likely.
  long k = static_cast<long>(random.NormalizedFlatDistributionValue() * static_cast<double>(pairs));
  // A draw of exactly 1 would give index pairs, so it is clamped to the last pair.
  if (k >= pairs) k = pairs - 1;
  if (k < recPairs) {
    // Pairs (i, j), i < j, numbered j = 1, 2, ... in turn.
    long second = 1;
    // E.g. k = 2: subtracting 1 leaves k = 1 with second = 2, giving the pair (1, 2) after (0, 1)
    // and (0, 2).
    while (k >= second) {
      k -= second;
      ++second;
    }
    i = static_cast<int>(k);
    j = static_cast<int>(second);
  } else {
    k -= recPairs;
    // E.g. nR = 2, partners 3 and k = 4: k becomes 3, so i = 1 and j = 2, the first normal
    // lineage.
    i = static_cast<int>(k / partners);
    j = static_cast<int>(nR + k % partners);
  }
}

// Needs at least one recombinant and two lineages in all. An invalid normal partner takes the
// discarded path. Only on success is recombinant i removed from the pool, and both recombinant
// counts drop by one.
int TDeme::implementCoalEventRecCT(TDemeCollection& coll, double const& time) {
  const int nR = numRecombinantLineages;
  const int nN = VNL.size();
  if (nR + nN < 2 || nR < 1) {
    std::cerr << "implementCoalEventRecCT() : Less than 2 lineages in deme, coalescent event not possible..."
              << std::endl;
    return 0;
  }
  if (!(CTsize > 0.0)) {
    std::cerr << "implementCoalEventRecCT() : deme size of population " << demeID << " is zero !" << std::endl;
    return 0;
  }
  int i = 0;
  int j = 0;
  drawRecombinantPair(*coll.randomGenerator, nN, i, j);
  if (j < nR) {
    if (!coll.coalRecombRecomb(recombinantPool[i], recombinantPool[j], j, demeID, time)) return 0;
  } else {
    TNode* partner = VNL[j - nR];
    if (partner->invalid) {
      coll.coalRecombDiscarded(recombinantPool[i], partner, demeID, time);
    } else if (!coll.coalNormalRecomb(recombinantPool[i], partner, demeID, time)) {
      return 0;
    }
  }
  recombinantPool.removeAt(i);
  --numRecombinantLineages;
  --coll.genealogy.numRecombinantLineages;
  return 1;
}

// Returns the destination, or -1 when no other deme is drawn.
int TDeme::implementMigrEventRecCT(TDemeCollection& coll, double const& time) {
  // Draw: the destination, by its share of this deme's emigration rate.
  const int dest = coll.currentMatrix().destinationForDraw(
      demeID, coll.randomGenerator->NormalizedFlatDistributionValue() * emigrationRate);
  if (dest < 0 || dest == demeID) {
    std::cerr << "TDeme::implementMigrEventRecCT(): sink deme not found for recombining migrant" << std::endl;
    return -1;
  }
  implementMigrEventToSinkRecCT(coll.genealogy.demes[dest], coll, time);
  return dest;
}

// Moves one recombinant lineage to sink and returns its former VNLR position, or -1 when sink is
// this deme or none is held. Sink emptiness is read before the move, so a newly active sink gets
// its migration probabilities refreshed.
int TDeme::migrateRec(TDeme& sink, TDemeCollection* coll) {
  if (&sink == this || numRecombinantLineages < 1) return -1;
  const int nR = numRecombinantLineages;
  // Draw: the migrant among the recombinant lineages (none needed for one).
  int at = nR >= 2 ? static_cast<int>(coll->randomGenerator->NormalizedFlatDistributionValue() * nR) : 0;
  if (at >= nR) at = nR - 1;
  TNode* migrant = recombinantPool.removeAt(at);
  const int former = migrant->posInVNLR;
  VNLR.removeAt(former, &TNode::posInVNLR);
  --numRecombinantLineages;
  --numLineages;
  const bool sinkWasEmpty = !sink.holdsReplayLineages();
  if (!holdsReplayLineages()) removeDemeFromActiveList(*coll);
  if (sinkWasEmpty) {
    sink.addDemeToActiveList(*coll);
    if (coll->genealogy.migrationOn) sink.updateMigrProbaToOtherDemes(*coll);
  }
  migrant->deme = sink.demeID;
  sink.recombinantPool.Add(migrant);
  sink.VNLR.Add(migrant, &TNode::posInVNLR);
  ++sink.numRecombinantLineages;
  ++sink.numLineages;
  return former;
}

// Expected-spectra replays record no steps, so only other runs log the migration.
int TDeme::implementMigrEventToSinkRecCT(TDeme& sink, TDemeCollection& coll, double const& time) {
  const int former = migrateRec(sink, &coll);
  if (former < 0) return 0;
  if (!coll.demography.isFreqDataType) {
    coll.genealogy.logStep(TTinyEvent::migration(time, demeID, sink.demeID, former));
  }
  return 1;
}
