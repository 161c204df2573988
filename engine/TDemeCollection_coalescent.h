#pragma once

// The body of the continuous-time builders of TDemeCollection, a template over the FREQ builder
// (freqData) and the expected final waits of the dormant two-tree path (expectedWaits): the engine
// instantiates the live builders (TDemeCollection_coalescent.cpp), the dormant library the other.

#include <cfloat>
#include <cmath>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "engine/randomDraws.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"

namespace coalescentMessages {

// A tree of data that cannot complete fails its data set, which says so here; the genealogies of
// expected spectra that fail are counted by their driver, which says it once for the run.
template <bool freqData>
void writeNotConverged() {
  if constexpr (!freqData) {
    writeErrorMessage([](std::ostream& os) { os << "Simulations did not converge. MRCA not found!" << std::endl; });
  }
}

// A deme size or a time that is no longer a finite number where it is used fails the genealogy:
// its branch lengths would not be numbers.
inline void writeSizeNotFinite(const TDeme& deme, double t) {
  writeErrorMessage([&](std::ostream& os) {
    os << "The size of deme " << deme.demeID << " is not a finite number at generation "
       << static_cast<long long>(t * TDemeCollection::CTTimeUnit) << ", where " << deme.numLineages
       << " lineages may coalesce: the genealogy fails (check the deme sizes, growth rates and events)"
       << std::endl;
  });
}

inline void writeTimeNotFinite() {
  writeErrorMessage([](std::ostream& os) {
    os << "The time of the genealogy is not a finite number: the genealogy fails (check the deme sizes, growth "
          "rates and events)"
       << std::endl;
  });
}

}  // namespace coalescentMessages

template <bool freqData, bool expectedWaits>
int TDemeCollection::buildTreeCT() {
  if (!startTree(freqData ? TreeStart::FreqCoalescent : TreeStart::Coalescent)) return 0;
  GlobalRandom& random = *randomGenerator;
  TGenealogy& g = genealogy;
  const MY_TSArrayAsVector<THistoricalEvent>& events = demography.events;
  // The first tree of a recombining chromosome logs every step for the replays of later trees.
  const bool record = g.recordingTree;
  double t = 0.0;
  int nextEvent = 0;
  const long stepLimit = freqData ? maxFreqDataSteps : demography.maxTreeSteps;
  const double* const invPairs = demography.invNChoose2.data();  // 1 / C(k, 2), covering every lineage count
  long steps = 0;
  while (g.totalLineages >= 2) {
    if (g.stepObserver) g.stepObserver(*this, g.stepObserverContext);
    // A stop asked for by a signal ends the tree as a failure (said by the run, not here).
    if ((steps & 63) == 0 && stopRequested()) return freqData ? -static_cast<int>(steps) - 1 : 0;
    if (++steps > stepLimit) {
      if constexpr (!freqData) {
        int left = g.totalLineages;
        writeErrorMessage([&](std::ostream& os) {
          os << "Simulations did not converge. MRCA not found! (" << left << " lineages remaining)" << std::endl;
        });
      }
      return freqData ? -(maxFreqDataSteps + 1) : 0;
    }
    if constexpr (freqData) {
      // One constant-size deme left with everything: the expected waits replace the draws.
      if (g.numActiveDemes == 1 && nextEvent >= events.count &&
          (!(g.migrationOn && g.totalMigrationRate > 0.0) || expectedWaits)) {
        TDeme& deme = g.demes[g.activeDemes[0]];
        if (!deme.isGrowing && deme.CTsize > 0.0 && deme.numLineages >= 2) {
          if (!std::isfinite(deme.CTsize)) {
            coalescentMessages::writeSizeNotFinite(deme, t);
            return -static_cast<int>(steps);
          }
          t += deme.CTsize * invPairs[deme.numLineages];
          if (!std::isfinite(t)) {
            coalescentMessages::writeTimeNotFinite();
            return -static_cast<int>(steps);
          }
          if (!deme.implementCoalEventCTForFreqData(*this, t, record)) return -static_cast<int>(steps);
          continue;
        }
        // The expected-waits first tree of the two-tree path: a growing deme too.
        if (expectedWaits && deme.isGrowing && deme.numLineages >= 2) {
          const double wait = deme.coalescenceWaitCT(1.0, t, invPairs[deme.numLineages]);
          if (wait >= 0.0 && std::isfinite(t + wait)) {
            t += wait;
            adjustDemeSizesCT(t);
            if (!deme.implementCoalEventCTForFreqData(*this, t, record)) return -static_cast<int>(steps);
            continue;
          }
        }
      }
    }

    // Migration candidate. Draw: its waiting time.
    double best = noStep;
    bool migrate = false;
    TDeme* coalescing = nullptr;
    double totalRate = 0.0;
    if (freqData ? g.migrationOn : g.migrationPossible) {
      totalRate = freqData ? g.totalMigrationRate : g.sumMigrationRates();
      if (totalRate > 0.0) {
        double wait = -std::log(nonzeroUniform(random)) / totalRate;
        if (wait < noStep) {
          best = wait;
          migrate = true;
        }
      }
    }
    // Coalescence candidates, in active-list order; a tie keeps the earlier candidate.
    for (int k = 0; k < g.numActiveDemes; ++k) {
      TDeme& deme = g.demes[g.activeDemes[static_cast<std::size_t>(k)]];
      if (deme.numLineages < 2) continue;
      if (!std::isfinite(deme.CTsize)) {
        coalescentMessages::writeSizeNotFinite(deme, t);
        return freqData ? -static_cast<int>(steps) : 0;
      }
      if (!(deme.CTsize > 0.0)) {
        // Counted once per tree; the run says it once for all its trees.
        if (!g.zeroSizeWarningGiven) {
          g.zeroSizeWarningGiven = true;
          ++numZeroSizeTrees;
          if (zeroSizeDeme < 0) zeroSizeDeme = deme.demeID;
        }
        continue;
      }
      // Draw: this deme's coalescence waiting time.
      double wait = deme.coalescenceWaitCT(-std::log(nonzeroUniform(random)), t, invPairs[deme.numLineages]);
      if (wait >= 0.0 && wait < best) {
        best = wait;
        coalescing = &deme;
        migrate = false;
      }
    }

    // A historical event due before the drawn step replaces it.
    if (nextEvent < events.count && t + best > events[nextEvent].CTtime) {
      t = events[nextEvent].CTtime;
      adjustDemeSizesCT(t);  // also restarts the growth of every deme from t
      for (; nextEvent < events.count && events[nextEvent].CTtime == t; ++nextEvent) {
        int applied = freqData ? implementEventCTForFreqData(nextEvent, t, record) : implementEventCT(nextEvent, t, record);
        if (!applied) {
          coalescentMessages::writeNotConverged<freqData>();
          return freqData ? -static_cast<int>(steps) : 0;
        }
      }
      if constexpr (!freqData) g.migrationPossible = g.migrationOn && computeMigrProbaPerActiveDeme();
      continue;
    }
    if (!migrate && !coalescing) {
      coalescentMessages::writeNotConverged<freqData>();
      return freqData ? -static_cast<int>(steps) : 0;
    }

    t += best;
    if (!std::isfinite(t)) {
      coalescentMessages::writeTimeNotFinite();
      return freqData ? -static_cast<int>(steps) : 0;
    }
    if (g.isGrowing) adjustDemeSizesCT(t);
    if (coalescing) {
      // A coalescence that cannot be made (reported by the deme) fails the tree.
      const int joined = freqData ? coalescing->implementCoalEventCTForFreqData(*this, t, record)
                                  : coalescing->implementCoalEventCT(*this, t, record);
      if (!joined) return freqData ? -static_cast<int>(steps) : 0;
      continue;
    }
    // Draw: the source deme, by its share of the total migration rate.
    double target = random.NormalizedFlatDistributionValue() * totalRate;
    double sum = 0.0;
    for (int k = 0; k < g.numActiveDemes; ++k) {
      TDeme& deme = g.demes[g.activeDemes[static_cast<std::size_t>(k)]];
      sum += deme.numLineages * deme.emigrationRate;
      if (sum > target) {
        if constexpr (freqData) {
          deme.implementMigrEventCTForFreqData(*this, t, record);
        } else {
          deme.implementMigrEventCT(*this, t, record);
        }
        break;
      }
    }
  }
  if (g.stepObserver) g.stepObserver(*this, g.stepObserverContext);
  if (!g.tree.root) {
    coalescentMessages::writeNotConverged<freqData>();
    return freqData ? -static_cast<int>(steps) : 0;
  }
  // Events beyond the root stay in the log: later trees along the chromosome may reach them.
  if (record) {
    for (; nextEvent < events.count; ++nextEvent) {
      g.logStep(TTinyEvent::historical(events[nextEvent].CTtime, nextEvent));
    }
  }
  return 1;
}
