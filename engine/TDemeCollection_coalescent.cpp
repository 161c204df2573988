#include <cfloat>
#include <cmath>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "engine/randomDraws.h"
#include "foundation/GlobalRandom.h"

namespace {



void writeNotConverged() {
  writeErrorMessage([](std::ostream& os) { os << "Simulations did not converge. MRCA not found!" << std::endl; });
}

// A deme size or a time that is no longer a finite number where it is used fails the genealogy:
// its branch lengths would not be numbers.
void writeSizeNotFinite(const TDeme& deme, double t) {
  writeErrorMessage([&](std::ostream& os) {
    os << "The size of deme " << deme.demeID << " is not a finite number at generation "
       << static_cast<long long>(t * TDemeCollection::CTTimeUnit) << ", where " << deme.numLineages
       << " lineages may coalesce: the genealogy fails (check the deme sizes, growth rates and events)"
       << std::endl;
  });
}

void writeTimeNotFinite() {
  writeErrorMessage([](std::ostream& os) {
    os << "The time of the genealogy is not a finite number: the genealogy fails (check the deme sizes, growth "
          "rates and events)"
       << std::endl;
  });
}

}  // namespace

int TDemeCollection::adjustDemeSizesCT(double const& t) {
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    if (deme.isGrowing) {
      deme.CTsize *= std::exp((t - deme.lastUpdateTime) * deme.CTgrowthRate);
      if (deme.CTsize <= 0.0) {
        deme.CTsize = 1.0 / CTTimeUnit;
        writeErrorMessage([&](std::ostream& os) {
          os << "TDemeCollection::adjustDemeSizesCT: Sample size set to 1 in deme " << d << " at time "
             << static_cast<long>(t * CTTimeUnit) << " as it was shrinking to zero!\n"
             << "Check your par file...!!!\n";
        });
      }
    }
    deme.lastUpdateTime = t;
  }
  return 1;
}

double TDemeCollection::sumMigrationRates() const {
  double sum = 0.0;
  for (int k = 0; k < numActiveDemes; ++k) {
    const TDeme& deme = demes[activeDemes[k]];
    sum += deme.numLineages * deme.emigrationRate;
  }
  return sum;
}

int TDemeCollection::implementEventCTForFreqData(int const& index, double t, bool record) {
  int done = implementEventCT(index, t, record);
  if (migrationOn) {
    computeMigrProbaPerActiveDemeForFreqData();
  } else {
    totalMigrationRate = 0.0;
  }
  return done;
}

int TDemeCollection::startTreeCT(bool freqData) {
  if (!randomGenerator) {
    writeErrorMessage([](std::ostream& os) { os << "TDemeCollection: no random generator to build a tree" << std::endl; });
    return 0;
  }
  if (!eventsRescaledCT) rescaleEventsCT();
  curMigrMatrix = 0;
  migrationOn = true;
  tree.root = nullptr;
  tree.newNodeCount = 0;
  tree.numMarkers = static_cast<int>(numMarkers);
  zeroSizeWarningGiven = false;
  lineagesInVNLR = false;
  clearActiveList();
  totalLineages = 0;
  linRemaining = 0;
  waitingAncientLineages = 0;
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    deme.lastUpdateTime = 0.0;
    deme.CTsize = deme.initCTsize;
    if (deme.sampleAge == 0.0) {
      if (deme.numLineages != deme.VNL.size()) {
        writeErrorMessage([&](std::ostream& os) {
          os << "TDemeCollection: deme " << d << " counts " << deme.numLineages << " lineages but holds "
             << deme.VNL.size() << "; its sample was not restored before the tree" << std::endl;
        });
        return 0;
      }
      if (deme.numLineages > 0) deme.addDemeToActiveList(*this);
      linRemaining += deme.numLineages;
    } else {
      // An ancient sample waits for its activation event, whatever count the caller left.
      deme.numLineages = 0;
      deme.VNL.clear();
      waitingAncientLineages += deme.sampledNodes.size();
    }
  }
  totalLineages = linRemaining + waitingAncientLineages;
  if (totalLineages >= static_cast<int>(invNChoose2.size())) {
    writeErrorMessage([&](std::ostream& os) {
      os << "TDemeCollection: the table of coalescence rates (calcInvNChoose2) does not cover " << totalLineages
         << " lineages" << std::endl;
    });
    return 0;
  }
  checkIfGrowthRate();
  // Present-day samples of inbred individuals coalesce at time 0.
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    if (deme.sampleAge == 0.0 && deme.inbreedingCoef > 0.0 && deme.numLineages > 0) deme.implementInbreeding(*this, 0.0);
  }
  if (freqData) {
    setInitMigrProbaPerActiveDeme();
  } else {
    migrationPossible = computeMigrProbaPerActiveDeme() != 0;
  }
  return 1;
}

template <bool freqData>
int TDemeCollection::buildTreeCT() {
  if (!startTreeCT(freqData)) return 0;
  GlobalRandom& random = *randomGenerator;
  // The first tree of a recombining chromosome logs every step for the replays of later trees.
  const bool record = recordingTree;
  double t = 0.0;
  int nextEvent = 0;
  const long stepLimit = freqData ? maxFreqDataSteps : maxTreeSteps;
  long steps = 0;
  while (totalLineages >= 2) {
    if (stepObserver) stepObserver(*this, stepObserverContext);
    if (++steps > stepLimit) {
      int left = totalLineages;
      writeErrorMessage([&](std::ostream& os) {
        os << "Simulations did not converge. MRCA not found! (" << left << " lineages remaining)" << std::endl;
      });
      return freqData ? -(maxFreqDataSteps + 1) : 0;
    }
    if constexpr (freqData) {
      // One constant-size deme left with everything: the expected waits replace the draws.
      if (numActiveDemes == 1 && nextEvent >= events.count &&
          (!(migrationOn && totalMigrationRate > 0.0) || expectedFinalWaits)) {
        TDeme& deme = demes[activeDemes[0]];
        if (!deme.isGrowing && deme.CTsize > 0.0 && deme.numLineages >= 2) {
          if (!std::isfinite(deme.CTsize)) {
            writeSizeNotFinite(deme, t);
            return -static_cast<int>(steps);
          }
          t += deme.CTsize * invNChoose2[deme.numLineages];
          if (!std::isfinite(t)) {
            writeTimeNotFinite();
            return -static_cast<int>(steps);
          }
          if (!deme.implementCoalEventCTForFreqData(*this, t, record)) return -static_cast<int>(steps);
          continue;
        }
        // The expected-waits first tree of the two-tree path: a growing deme too.
        if (expectedFinalWaits && deme.isGrowing && deme.numLineages >= 2) {
          const double wait = deme.coalescenceWaitCT(1.0, t, deme.numLineages);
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
    if (freqData ? migrationOn : migrationPossible) {
      totalRate = freqData ? totalMigrationRate : sumMigrationRates();
      if (totalRate > 0.0) {
        double wait = -std::log(nonzeroUniform(random)) / totalRate;
        if (wait < noStep) {
          best = wait;
          migrate = true;
        }
      }
    }
    // Coalescence candidates, in active-list order; a tie keeps the earlier candidate.
    for (int k = 0; k < numActiveDemes; ++k) {
      TDeme& deme = demes[activeDemes[k]];
      if (deme.numLineages < 2) continue;
      if (!std::isfinite(deme.CTsize)) {
        writeSizeNotFinite(deme, t);
        return freqData ? -static_cast<int>(steps) : 0;
      }
      if (!(deme.CTsize > 0.0)) {
        if (!zeroSizeWarningGiven) {
          zeroSizeWarningGiven = true;
          writeErrorMessage([&](std::ostream& os) {
            os << "WARNING: deme " << deme.demeID << " has size 0 and holds " << deme.numLineages
               << " lineages, which cannot coalesce there" << std::endl;
          });
        }
        continue;
      }
      // Draw: this deme's coalescence waiting time.
      double wait = deme.coalescenceWaitCT(-std::log(nonzeroUniform(random)), t, deme.numLineages);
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
          writeNotConverged();
          return freqData ? -static_cast<int>(steps) : 0;
        }
      }
      if constexpr (!freqData) migrationPossible = migrationOn && computeMigrProbaPerActiveDeme();
      continue;
    }
    if (!migrate && !coalescing) {
      writeNotConverged();
      return freqData ? -static_cast<int>(steps) : 0;
    }

    t += best;
    if (!std::isfinite(t)) {
      writeTimeNotFinite();
      return freqData ? -static_cast<int>(steps) : 0;
    }
    if (isGrowing) adjustDemeSizesCT(t);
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
    for (int k = 0; k < numActiveDemes; ++k) {
      TDeme& deme = demes[activeDemes[k]];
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
  if (stepObserver) stepObserver(*this, stepObserverContext);
  if (!tree.root) {
    writeNotConverged();
    return freqData ? -static_cast<int>(steps) : 0;
  }
  // Events beyond the root stay in the log: later trees along the chromosome may reach them.
  if (record) {
    for (; nextEvent < events.count; ++nextEvent) logTinyEvent(TTinyEvent::historical(events[nextEvent].CTtime, nextEvent));
  }
  return 1;
}

int TDemeCollection::buildTreeNoRecContinousTime() { return buildTreeCT<false>(); }

int TDemeCollection::buildTreeNoRecContinousTimeForFreqData() { return buildTreeCT<true>(); }
