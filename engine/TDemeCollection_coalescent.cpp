// The continuous-time coalescent: the start of every tree and the builders without recombination
// (their body is in TDemeCollection_coalescent.h).

#include "engine/TDemeCollection_coalescent.h"

int TDemeCollection::startTree(TreeStart start, const TGenealogy::ReplayCheckpoint* from) {
  TGenealogy& g = genealogy;
  const bool replay = start == TreeStart::Replay;
  if (!replay) from = nullptr;
  if (!randomGenerator || (replay && !g.currentEventLog)) {
    writeErrorMessage([replay](std::ostream& os) {
      os << (replay ? "TDemeCollection::replayBuildTreeWithRecs: no recorded tree to replay"
                    : "TDemeCollection: no random generator to build a tree")
         << std::endl;
    });
    return 0;
  }
  if (replay) {
    // The sample again, and the growth rates the first tree of the chromosome started from.
    g.recombining = true;
    for (int d = 0; d < g.numDemes && d < static_cast<int>(g.recStartGrowthRates.size()); ++d) {
      g.demes[d].set_growth_rate(g.recStartGrowthRates[static_cast<std::size_t>(d)]);
    }
    static const MY_TArrayAsVector<long> keepSizes(0, 1);
    static const MY_TArrayAsVector<double> keepRates(0, 1);
    resetGenealogy(keepSizes, keepRates, from == nullptr);
    if (from) restoreCheckpointLineages(*from);
  }
  if (!demography.eventsRescaledCT) demography.rescaleEventsCT();
  g.curMigrMatrix = 0;
  g.migrationOn = true;
  g.tree.root = nullptr;
  g.tree.newNodeCount = 0;
  g.tree.numMarkers = static_cast<int>(g.numMarkers);
  g.zeroSizeWarningGiven = false;
  g.lineagesInVNLR = replay;
  g.ghostsUsed = 0;
  g.recCoalescencesReplayed = 0;
  g.recTreeChanged = false;
  g.recTreeLength = 0.0;
  g.clearActiveList();
  g.totalLineages = 0;
  g.linRemaining = 0;
  g.waitingAncientLineages = 0;
  for (int d = 0; d < g.numDemes; ++d) {
    TDeme& deme = g.demes[d];
    const TDemeParameters& p = demography.demes[static_cast<std::size_t>(d)];
    deme.lastUpdateTime = 0.0;
    deme.CTsize = p.initCTsize;
    if (p.presentDay()) {
      if (deme.numLineages != deme.VNL.size()) {
        writeErrorMessage([&](std::ostream& os) {
          os << "TDemeCollection: deme " << d << " counts " << deme.numLineages << " lineages but holds "
             << deme.VNL.size() << "; its sample was not restored before the tree" << std::endl;
        });
        return 0;
      }
      if (deme.numLineages > 0) deme.addDemeToActiveList(*this);
      g.linRemaining += deme.numLineages;
    } else {
      // An ancient sample waits for its activation event, whatever count the caller left; from a
      // checkpoint, its deme holds the lineages that migrated into it before, and its tips, which
      // enter later, are made ready as the sample's are.
      if (from) {
        g.linRemaining += deme.numLineages;
        for (int k = 0; k < deme.sampledNodes.size(); ++k) {
          TNode& tip = *deme.sampledNodes[k];
          tip.recordIndex = tip.pos;
          tip.invalid = false;
          tip.recombinant = false;
        }
      } else {
        deme.numLineages = 0;
        deme.VNL.clear();
      }
      g.waitingAncientLineages += deme.sampledNodes.size();
    }
  }
  g.totalLineages = g.linRemaining + g.waitingAncientLineages;
  if (g.totalLineages >= static_cast<int>(demography.invNChoose2.size())) {
    writeErrorMessage([&](std::ostream& os) {
      os << "TDemeCollection: the table of coalescence rates (calcInvNChoose2) does not cover " << g.totalLineages
         << " lineages" << std::endl;
    });
    return 0;
  }
  // A replay follows the branches of the previous tree: each tip carries its own.
  if (replay && !from) {
    for (int k = 0; k < g.tree.n; ++k) g.tree.node(k).recordIndex = k;
  }
  checkIfGrowthRate();
  if (!replay) {
    // Present-day samples of inbred individuals coalesce at time 0 (a replay replays those
    // coalescences from the log).
    for (int d = 0; d < g.numDemes; ++d) {
      const TDemeParameters& p = demography.demes[static_cast<std::size_t>(d)];
      TDeme& deme = g.demes[d];
      if (p.presentDay() && p.inbreedingCoef > 0.0 && deme.numLineages > 0) deme.implementInbreeding(*this, 0.0);
    }
  }
  if (start == TreeStart::FreqCoalescent) {
    setInitMigrProbaPerActiveDeme();
  } else {
    g.migrationPossible = computeMigrProbaPerActiveDeme() != 0;
  }
  if (from) {
    // Where the replay of the records before the checkpoint left the counters and the demes.
    g.tree.newNodeCount = from->nodesMade;
    g.recCoalescencesReplayed = from->nodesMade;
    g.recTreeLength = from->treeLength;
    g.migrationPossible = from->migrationPossible;
    g.clearActiveList();
    for (int d : from->activeDemes) g.demes[d].addDemeToActiveList(*this);
    for (int d = 0; d < g.numDemes; ++d) g.demes[d].emigrationRate = from->emigrationRates[static_cast<std::size_t>(d)];
  }
  return 1;
}

int TDemeCollection::buildTreeNoRecContinousTime() { return buildTreeCT<false, false>(); }

int TDemeCollection::buildTreeNoRecContinousTimeForFreqData() { return buildTreeCT<true, false>(); }
