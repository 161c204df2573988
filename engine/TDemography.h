#pragma once

// The demographic model of a run as the deme collection holds it: one record per deme, the
// migration matrices and the sorted historical events. Set up once per run (the set-up steps of
// TDemeCollection, create_demes to initialize_inbreeding_coefficients), read by every tree and
// copied by value into every batch; nothing of a tree or of a data set lives here.

#include <vector>

#include "engine/THistoricalEvent.h"
#include "engine/TMigrationMatrix.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"

// One deme of the model, as the parameter file gives it. Sizes in continuous-time (CT) units are
// gene copies / TDemeCollection::CTTimeUnit.
struct TDemeParameters {
  double demeSize = 1.0;            // gene copies
  int sampleSize = 0;               // sampled gene copies
  double sampleAge = 0.0;           // generations; 0 for a present-day sample
  double inbreedingCoef = 0.0;      // F of the sampled individuals
  double growthRate = 0.0;          // per generation, at time 0 (events change a tree's own)
  double initEmigrationRate = 0.0;  // row sum of the first matrix without the diagonal
  double initCTsize = 1.0;          // size every tree starts from, CT units

  bool presentDay() const { return sampleAge == 0.0; }
};

class TDemography {
public:
  std::vector<TDemeParameters> demes;
  MY_TSArrayAsVector<THistoricalEvent> events{0, 10};                 // sorted by time, equal times in arrival order
  const MY_TArrayAsVector<TMigrationMatrix>* migrMatrices = nullptr;  // not owned: the run's matrices
  int numIndependentChroms = 0;                                       // chromosomes of a data set
  bool eventsRescaledCT = false;                                      // every event's CTtime is its time in CT units
  bool initIsGrowthRate = false;  // some deme grows at the start (initialize_growth_rates)
  bool diagonalIgnored = false;   // some migration matrix has entries on its diagonal (create_demes ignores them)
  // The run simulates expected spectra (FREQ): replays record no steps. Set by the run.
  bool isFreqDataType = false;
  // Entry k = 1 / C(k, 2), k up to twice the sample (TDemeCollection::calcInvNChoose2): the rate
  // of every coalescence waiting time.
  std::vector<double> invNChoose2;
  // Steps of the full-data builder and of a replay before they give up (lineages that keep
  // migrating where none can coalesce); tests lower it.
  long maxTreeSteps = 100000000;

  int numDemes() const { return static_cast<int>(demes.size()); }
  const TMigrationMatrix& matrix(int m) const { return (*migrMatrices)[m]; }
  // Sample size of every deme, in deme order.
  std::vector<int> sampleSizes() const;
  // Demes whose sample size is not 0.
  int numSampledDemes() const;
  // Sizes in gene copies and CT units, one per deme (the count already checked).
  void applyDemeSizes(const MY_TArrayAsVector<long>& sizes);
  // Growth rates at time 0, one per deme (the count already checked).
  void applyGrowthRates(const MY_TArrayAsVector<double>& rates);
  // CTtime of every event = time / CTTimeUnit; eventsRescaledCT becomes true.
  void rescaleEventsCT();
};
