#pragma once

// The body of the replay of TDemeCollection, a template over its variants (TReplayVariant): the
// engine instantiates the live replay (TDemeCollection_replay.cpp), the dormant library the
// sequentially Markov variants and the second tree of the two-tree path.

#include <cmath>
#include <memory>
#include <utility>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "engine/randomDraws.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"

namespace replayDraws {

// What the recombinant lineages do next, with its waiting time.
struct NewEvent {
  double wait = noStep;
  TDeme* coalescing = nullptr;  // the deme of a coalescence; null for a migration
  double migrationRate = 0.0;   // sum of recombinant lineages x emigration rate over active demes
  bool migrate = false;
};

}  // namespace replayDraws

template <TReplayVariant V>
int TDemeCollection::replayTree(const char* who) {
  if (!genealogy.currentEventLog) {
    writeErrorMessage([who](std::ostream& os) { os << who << "no recorded tree to replay" << std::endl; });
    return 0;
  }
  // The history of the tree just built: its records before the first recombination stay as the
  // new tree's, the others are read from a copy (the previous log) while the new ones follow them.
  MY_TArrayAsVector<TTinyEvent>& log = *genealogy.currentEventLog;
  const int numRecords = log.count;
  int lastCoalescence = -1;  // the previous tree's root
  for (int i = numRecords - 1; i >= 0 && lastCoalescence < 0; --i) {
    if (log[i].type == TINY_COALESCENCE) lastCoalescence = i;
  }
  const int numLocations = genealogy.tree.recLocations ? genealogy.tree.numRecLocations : 0;
  const double firstRecombination = numLocations > 0 ? (*genealogy.tree.recLocations)[0].time : noStep;
  // The live replay starts from the last checkpoint below the first recombination; those above
  // it do not hold for the new history.
  constexpr bool live = V.partners == anyVNLPartner && !V.skipGhostLocations;
  const TGenealogy::ReplayCheckpoint* from = nullptr;
  if constexpr (live) {
    int keep = 0;
    while (keep < genealogy.numReplayCheckpoints &&
           genealogy.replayCheckpoints[static_cast<std::size_t>(keep)].lastTime < firstRecombination) {
      ++keep;
    }
    genealogy.numReplayCheckpoints = keep;
    if (keep > 0) from = &genealogy.replayCheckpoints[static_cast<std::size_t>(keep - 1)];
  } else {
    genealogy.numReplayCheckpoints = 0;
  }
  if (!startTree(TreeStart::Replay, from)) return 0;
  ++genealogy.recReplays;
  if (from) ++genealogy.recReplaysFromCheckpoint;
  GlobalRandom& random = *randomGenerator;
  double t = 0.0;
  const int kept = fastForwardReplay(firstRecombination, lastCoalescence, t, from,
                                     live && genealogy.tree.n >= 2L * replayCheckpointMinLineages);
  // The nodes made so far stand as they stood, with their branches; later ones may not.
  const int remade = genealogy.tree.newNodeCount;
  genealogy.tree.dropLengthSumsFrom(genealogy.tree.n + remade);
  if (!genealogy.previousEventLog) {
    genealogy.previousEventLog = std::make_unique<MY_TArrayAsVector<TTinyEvent>>(1000, 5000);
  }
  MY_TArrayAsVector<TTinyEvent>& previous = *genealogy.previousEventLog;
  previous.Flush();
  if (!previous.Reserve(numRecords - kept)) {
    writeErrorMessage([who](std::ostream& os) { os << who << "memory error: no room for the records" << std::endl; });
    return 0;
  }
  for (int i = kept; i < numRecords; ++i) previous[i - kept] = log[i];
  previous.count = numRecords - kept;
  log.count = kept;
  // Record i of the tree just built (i >= kept) is previous[i - kept].
  auto recordAt = [&previous, kept](int i) -> const TTinyEvent& { return previous[i - kept]; };
  int record = kept;
  int location = 0;
  long steps = 0;
  bool failed = false;
  while (genealogy.linRemaining >= 2 || genealogy.waitingAncientLineages > 0) {
    if (genealogy.stepObserver) genealogy.stepObserver(*this, genealogy.stepObserverContext);
    // A stop asked for by a signal ends the replay as a failure (said by the run, not here).
    if (++steps > demography.maxTreeSteps || ((steps & 1023) == 0 && stopRequested())) {
      failed = true;
      break;
    }
    const double E = record < numRecords ? recordAt(record).time : noStep;
    double R;
    if constexpr (V.skipGhostLocations) {
      R = skipNextInvalidRecEvent(location);
    } else {
      R = location < numLocations ? (*genealogy.tree.recLocations)[location].time : noStep;
    }
    replayDraws::NewEvent next;
    if (genealogy.numRecombinantLineages > 0) {
      // Draw: the migration time of the recombinant lineages.
      if (genealogy.migrationOn) {
        for (int k = 0; k < genealogy.numActiveDemes; ++k) {
          const TDeme& deme = genealogy.demes[genealogy.activeDemes[static_cast<size_t>(k)]];
          next.migrationRate += deme.numRecombinantLineages * deme.emigrationRate;
        }
        if (next.migrationRate > 0.0) {
          const double wait = -std::log(nonzeroUniform(random)) / next.migrationRate;
          if (wait < noStep) {
            next.wait = wait;
            next.migrate = true;
          }
        }
      }
      // Draws: a coalescence time per active deme where a recombinant lineage has a partner.
      for (int k = 0; k < genealogy.numActiveDemes; ++k) {
        TDeme& deme = genealogy.demes[genealogy.activeDemes[static_cast<size_t>(k)]];
        long pairs;
        if constexpr (V.partners == anyVNLPartner) {
          pairs = deme.recCoalescencePairs();
        } else {
          pairs = deme.smcCoalescencePairs(V.partners == SMC2Partners);
        }
        if (pairs <= 0 || !(deme.CTsize > 0.0)) continue;
        const double wait = TDeme::coalescenceWaitCT(-std::log(nonzeroUniform(random)), deme.sizeAtCT(t),
                                                     deme.isGrowing ? deme.CTgrowthRate : 0.0,
                                                     1.0 / static_cast<double>(pairs));
        if (wait >= 0.0 && wait < next.wait) {
          next.wait = wait;
          next.coalescing = &deme;
          next.migrate = false;
        }
      }
    }
    const double N = next.wait < noStep ? t + next.wait : noStep;
    if (E == noStep && R == noStep && N == noStep) {
      failed = true;  // nothing left can join the lineages
      break;
    }
    if (E <= N || R <= N) {
      if (E < R) {
        // The recorded history; a recombination at the same time comes first.
        t = E;
        const TTinyEvent& e = recordAt(record);
        int done = 1;
        switch (e.type) {
          case TINY_COALESCENCE:
            if (genealogy.isGrowing) adjustDemeSizesCT(t);
            if constexpr (V.partners == SMC2Partners) mergeGhostsOfRecord(e, record == lastCoalescence);
            done = replayCoalEventCT(e, record == lastCoalescence) >= 0;
            break;
          case TINY_MIGRATION:
            if (genealogy.isGrowing) adjustDemeSizesCT(t);
            done = replayMigrEventCT(e) >= 0;
            break;
          case TINY_HISTORICAL:
            adjustDemeSizesCT(t);  // also restarts the growth of every deme from t
            done = replayHistEventCT(e);
            genealogy.migrationPossible = genealogy.migrationOn && computeMigrProbaPerActiveDeme();
            break;
          default:
            writeErrorMessage([who](std::ostream& os) { os << who << "Unhandled tiny Event type ..." << std::endl; });
            done = 0;
        }
        ++record;
        if (!done) {
          failed = true;
          break;
        }
      } else {
        t = R;
        TRecLocation& loc = (*genealogy.tree.recLocations)[location++];
        TNode* carrier = loc.branch ? loc.branch->node : nullptr;
        // A ghost or a lineage already cut carries nothing below this point any more.
        if (carrier && !carrier->invalid && !carrier->recombinant) {
          int cut;
          if constexpr (V.partners == SMC2Partners) {
            cut = implementRecombEventSMC2(carrier, R, loc);
          } else {
            cut = implementRecombEvent(carrier, R, loc);
          }
          if (cut < -1) {
            failed = true;
            break;
          }
        }
      }
    } else {
      t = N;
      if (genealogy.isGrowing) adjustDemeSizesCT(t);
      if (next.coalescing) {
        int joined;
        if constexpr (V.partners == anyVNLPartner) {
          joined = next.coalescing->implementCoalEventRecCT(*this, t);
        } else if constexpr (V.partners == strictSMCPartners) {
          joined = next.coalescing->implementCoalEventRecCTUnderStrictSMC(*this, t);
        } else {
          joined = next.coalescing->implementCoalEventRecCTSMC2(*this, t);
        }
        if (!joined) {
          failed = true;
          break;
        }
      } else {
        // Draw: the source deme, by its share of the recombinant lineages' migration rate; demes
        // without recombinant lineages or without emigration have no share.
        const double target = nonzeroUniform(random) * next.migrationRate;
        double sum = 0.0;
        TDeme* source = nullptr;
        for (int k = 0; k < genealogy.numActiveDemes; ++k) {
          TDeme& deme = genealogy.demes[genealogy.activeDemes[static_cast<size_t>(k)]];
          const double share = deme.numRecombinantLineages * deme.emigrationRate;
          if (!(share > 0.0)) continue;
          source = &deme;  // the last deme with a share takes what rounding leaves over
          sum += share;
          if (sum >= target) break;
        }
        if (source) source->implementMigrEventRecCT(*this, t);
      }
    }
  }
  if (genealogy.stepObserver) genealogy.stepObserver(*this, genealogy.stepObserverContext);
  // Historical events not reached stay in the log for later, deeper trees.
  for (int i = record; i < numRecords; ++i) {
    if (recordAt(i).type == TINY_HISTORICAL) genealogy.logStep(recordAt(i));
  }
  // A branch changes with its node or its ancestor: the sums hold below the first such record.
  TTree& tree = genealogy.tree;
  for (int k = tree.n + remade; k < tree.n + tree.newNodeCount; ++k) {
    const TNode& node = tree.node(k);
    if (node.desc1) tree.dropLengthSumsFrom(node.desc1->pos);
    if (node.desc2) tree.dropLengthSumsFrom(node.desc2->pos);
  }
  if (failed || genealogy.linRemaining != 1 || !genealogy.tree.root) {
    const int left = genealogy.linRemaining;
    writeErrorMessage([&](std::ostream& os) {
      os << who << "Coalescent process did not converge: " << left << " lineages remaining" << std::endl;
    });
    return 0;
  }
  return 1;
}
