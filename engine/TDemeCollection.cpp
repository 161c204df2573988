// Set-up of a deme collection, the reset before every tree, and the migration rates and growth of
// the model in force.

#include "engine/TDemeCollection.h"

#include <cmath>
#include <iostream>
#include <new>

#include "engine/errorMessage.h"

// Most of a tree's length lies where few lineages are left, and so do most first recombinations:
// checkpoints down to 2 lineages let even the replays of a small sample skip nearly all the
// records below them.
int TDemeCollection::replayCheckpointMinLineages = 2;

int TDemeCollection::countMatches(int count, const char* what) const {
  if (count == demography.numDemes()) return 1;
  std::cerr << "TDemeCollection: " << count << " " << what << " given for " << demography.numDemes() << " demes"
            << std::endl;
  return 0;
}

// Keeps the matrix list; numDemes = the size of its first matrix; every matrix must be allocated
// with that size. Demes take their default values (existing lineage lists and loci stay); each
// deme's initial emigration rate comes from the first matrix. A matrix with a non-zero diagonal
// sets demography.diagonalIgnored (the run warns about it): the diagonal is not a rate.
int TDemeCollection::create_demes(const MY_TArrayAsVector<TMigrationMatrix>* matrices) {
  if (!matrices || matrices->count < 1) {
    std::cerr << "TDemeCollection::create_demes(): no migration matrix" << std::endl;
    return 0;
  }
  int n = (*matrices)[0].size;
  if (n < 1) {
    std::cerr << "TDemeCollection::create_demes(): the first migration matrix has no deme" << std::endl;
    return 0;
  }
  bool diagonalSet = false;
  for (int m = 0; m < matrices->count; ++m) {
    const TMigrationMatrix& matrix = (*matrices)[m];
    if (!matrix.rows || matrix.size != n) {
      std::cerr << "TDemeCollection::create_demes(): migration matrix " << m << " is not a " << n << " x " << n
                << " matrix" << std::endl;
      return 0;
    }
    diagonalSet = diagonalSet || matrix.hasNonZeroDiagonal();
  }
  demography.diagonalIgnored = diagonalSet;
  demography.migrMatrices = matrices;
  demography.demes.assign(static_cast<std::size_t>(n), TDemeParameters{});
  for (int d = 0; d < n; ++d) {
    demography.demes[static_cast<std::size_t>(d)].initEmigrationRate = (*matrices)[0].rowSumOffDiagonal(d);
  }
  genealogy.createDemes(demography);
  store.setNumDemes(n);
  return n;
}

// Sizes in gene copies, also the CT sizes; 0 when the count differs or a size is negative.
int TDemeCollection::initialize_deme_size(const MY_TArrayAsVector<long>& sizes) {
  if (!countMatches(sizes.count, "deme sizes")) return 0;
  for (int d = 0; d < sizes.count; ++d) {
    if (sizes[d] < 0) {
      std::cerr << "TDemeCollection: deme " << d << " has a negative size (" << sizes[d] << ")" << std::endl;
      return 0;
    }
  }
  demography.applyDemeSizes(sizes);
  for (int d = 0; d < genealogy.numDemes; ++d) genealogy.demes[d].CTsize = demography.demes[d].initCTsize;
  return 1;
}

// Growth rates, the genealogy's growth flag and the demography's initIsGrowthRate. 0 on a count
// mismatch (growth flags then false).
int TDemeCollection::initialize_growth_rates(const MY_TArrayAsVector<double>& rates) {
  genealogy.isGrowing = false;
  demography.initIsGrowthRate = false;
  if (!countMatches(rates.count, "growth rates")) return 0;
  demography.applyGrowthRates(rates);
  applyGrowthRates(rates);
  demography.initIsGrowthRate = genealogy.isGrowing;
  return 1;
}

void TDemeCollection::applyGrowthRates(const MY_TArrayAsVector<double>& rates) {
  genealogy.isGrowing = false;
  for (int d = 0; d < genealogy.numDemes; ++d) {
    if (genealogy.demes[d].set_growth_rate(rates[d])) genealogy.isGrowing = true;
  }
}

// Sample sizes (and lineage counts). 0 on a count mismatch or a negative size.
int TDemeCollection::initialize_samp_size(const MY_TArrayAsVector<int>& sizes) {
  if (!countMatches(sizes.count, "sample sizes")) return 0;
  for (int d = 0; d < sizes.count; ++d) {
    if (sizes[d] < 0) {
      std::cerr << "TDemeCollection: deme " << d << " has a negative sample size (" << sizes[d] << ")" << std::endl;
      return 0;
    }
  }
  for (int d = 0; d < sizes.count; ++d) {
    demography.demes[static_cast<std::size_t>(d)].sampleSize = sizes[d];
    genealogy.demes[d].numLineages = sizes[d];
  }
  return 1;
}

// Sample ages in generations. 0 on a count mismatch or an age that is negative or not finite.
int TDemeCollection::initialize_sample_ages(const MY_TArrayAsVector<double>& ages) {
  if (!countMatches(ages.count, "sample ages")) return 0;
  for (int d = 0; d < ages.count; ++d) {
    if (!std::isfinite(ages[d]) || ages[d] < 0.0) {
      std::cerr << "TDemeCollection: the sample of deme " << d << " has age " << ages[d]
                << "; ages are whole generations before the present, 0 or more" << std::endl;
      return 0;
    }
  }
  for (int d = 0; d < ages.count; ++d) demography.demes[static_cast<std::size_t>(d)].sampleAge = ages[d];
  return 1;
}

int TDemeCollection::initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs) {
  if (!countMatches(coefs.count, "inbreeding coefficients")) return 0;
  for (int d = 0; d < coefs.count; ++d) demography.demes[static_cast<std::size_t>(d)].inbreedingCoef = coefs[d];
  return 1;
}

int TDemeCollection::create_lineagesNoRec(const MY_TArrayAsVector<int>& sizes, int const& markers) {
  return createLineages(sizes, markers, false);
}

int TDemeCollection::create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sizes, int const& markers) {
  return createLineages(sizes, markers, true);
}

// Sets the sample sizes, allocates the tree (2n - 1 records for the n sampled gene copies) and
// hands each deme its tips, deme 0 first. 0 with a message on a count mismatch, an empty sample or
// a memory failure.
int TDemeCollection::createLineages(const MY_TArrayAsVector<int>& sizes, int markers, bool keepSizesOnMismatch) {
  TGenealogy& g = genealogy;
  const int numDemes = demography.numDemes();
  g.numMarkers = markers;
  g.numReplayCheckpoints = 0;  // the tree is made again
  if (sizes.count == numDemes) {
    if (!initialize_samp_size(sizes)) return 0;
  } else if (!keepSizesOnMismatch) {
    (void)countMatches(sizes.count, "sample sizes");  // prints the message
    return 0;
  }
  long long sum = 0;
  for (int d = 0; d < numDemes; ++d) {
    g.demes[d].numLineages = demography.demes[static_cast<std::size_t>(d)].sampleSize;
    sum += g.demes[d].numLineages;
  }
  if (sum == 0) {
    std::cerr << "TDemeCollection::create_lineagesNoRec() : Tree is empty " << std::endl;
    return 0;
  }
  if (sum > TTree::maxTips) {
    std::cerr << "TDemeCollection::create_lineagesNoRec() : " << sum << " sampled gene copies, more than the "
              << TTree::maxTips << " a tree can hold" << std::endl;
    return 0;
  }
  const int total = static_cast<int>(sum);
  if (!g.tree.allocate_tree(total, numDemes)) return 0;
  g.clearActiveList();
  int next = 0;
  for (int d = 0; d < numDemes; ++d) {
    // A deme can hold every lineage: size its list once, here.
    g.demes[d].VNL.reserve(total);
    if (!g.demes[d].copy_node_pointers(demography.demes[static_cast<std::size_t>(d)], g.tree, next)) return 0;
  }
  g.tree.newNodeCount = 0;
  g.tree.root = nullptr;
  g.totalLineages = total;
  g.presentDayLineages = count_initially_active_lineages();
  g.linRemaining = g.presentDayLineages;
  return 1;
}

// invNChoose2 with entries 0..2n: 0, 0, then 2 / (k (k - 1)).
void TDemeCollection::calcInvNChoose2(int const& n) {
  const long long top = n > 0 ? 2LL * n : 1;
  std::vector<double>& table = demography.invNChoose2;
  table.assign(static_cast<std::size_t>(top) + 1, 0.0);
  for (long long k = 2; k <= top; ++k) table[k] = 2.0 / (static_cast<double>(k) * static_cast<double>(k - 1));
}

// The genealogy's tree counters and every deme back to the sample; the sizes and growth rates,
// when their counts match numDemes, are the model's again.
void TDemeCollection::reset(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates) {
  resetGenealogy(sizes, rates, true);
}

void TDemeCollection::resetGenealogy(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates,
                                     bool sampleLists) {
  TGenealogy& g = genealogy;
  if (sizes.count == demography.numDemes()) {
    demography.applyDemeSizes(sizes);
    for (int d = 0; d < g.numDemes; ++d) g.demes[d].CTsize = demography.demes[static_cast<std::size_t>(d)].initCTsize;
  }
  if (rates.count == demography.numDemes()) {
    demography.applyGrowthRates(rates);
    applyGrowthRates(rates);
  }
  g.tree.newNodeCount = 0;
  g.tree.root = nullptr;
  g.linRemaining = g.presentDayLineages;
  if (g.recombining) {
    g.tree.recCounter1 = 0;
    g.tree.recCounter2 = 0;
    // From a checkpoint, only the lineages it restores carry flags that matter.
    if (sampleLists) g.tree.resetNodesStatus();
    g.numRecombinantLineages = 0;
  }
  for (int d = 0; d < g.numDemes; ++d) {
    g.demes[d].reset(demography.demes[static_cast<std::size_t>(d)], g.recombining, sampleLists);
  }
  g.curMigrMatrix = 0;
  g.migrationOn = true;
}

int TDemeCollection::count_initially_active_lineages() const {
  int sum = 0;
  for (int d = 0; d < genealogy.numDemes; ++d) {
    if (demography.demes[static_cast<std::size_t>(d)].presentDay()) sum += genealogy.demes[d].numLineages;
  }
  return sum;
}

int TDemeCollection::count_all_lineages() const {
  int sum = 0;
  for (int d = 0; d < genealogy.numDemes; ++d) sum += genealogy.demes[d].numLineages;
  return sum;
}

int TDemeCollection::checkIfGrowthRate() {
  TGenealogy& g = genealogy;
  g.isGrowing = false;
  for (int d = 0; d < g.numDemes; ++d) {
    if (g.demes[d].isGrowing) g.isGrowing = true;
  }
  return g.isGrowing;
}

int TDemeCollection::computeMigrProbaPerActiveDeme() {
  TGenealogy& g = genealogy;
  if (!g.migrationOn || g.numActiveDemes == 0) return 0;
  const TMigrationMatrix& matrix = currentMatrix();
  int positive = 0;
  for (int k = 0; k < g.numActiveDemes; ++k) {
    TDeme& deme = g.demes[g.activeDemes[static_cast<std::size_t>(k)]];
    deme.emigrationRate = matrix.rowSumOffDiagonal(deme.demeID);
    if (deme.emigrationRate > 0.0) positive = 1;
  }
  return positive;
}

int TDemeCollection::computeMigrProbaPerActiveDemeForFreqData() {
  TGenealogy& g = genealogy;
  g.totalMigrationRate = 0.0;
  int positive = computeMigrProbaPerActiveDeme();
  if (!g.migrationOn) return 0;
  g.totalMigrationRate = g.sumMigrationRates();
  return positive;
}

bool TDemeCollection::setInitMigrProbaPerActiveDeme() {
  TGenealogy& g = genealogy;
  if (g.migrationOn) {
    g.totalMigrationRate = 0.0;
    for (int k = 0; k < g.numActiveDemes; ++k) {
      TDeme& deme = g.demes[g.activeDemes[static_cast<std::size_t>(k)]];
      deme.emigrationRate = demography.demes[static_cast<std::size_t>(deme.demeID)].initEmigrationRate;
      g.totalMigrationRate += deme.numLineages * deme.emigrationRate;
    }
  }
  return g.migrationPossible;
}

int TDemeCollection::computeMigrProbaForAllDemes() {
  TGenealogy& g = genealogy;
  if (!g.migrationOn || g.numDemes == 0) return 0;
  const TMigrationMatrix& matrix = currentMatrix();
  int positive = 0;
  for (int d = 0; d < g.numDemes; ++d) {
    g.demes[d].emigrationRate = matrix.rowSumOffDiagonal(d);
    if (g.demes[d].emigrationRate > 0.0) positive = 1;
  }
  return positive;
}

// Grows every growing deme from its last update time to CT time t (a shrinking size that reaches
// 0 becomes one gene copy, with a warning); every deme's last update time becomes t.
int TDemeCollection::adjustDemeSizesCT(double const& t) {
  TGenealogy& g = genealogy;
  for (int d = 0; d < g.numDemes; ++d) {
    TDeme& deme = g.demes[d];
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

int TDemeCollection::ReserveLoci(int n) {
  for (int d = 0; d < demography.numDemes(); ++d) {
    if (demography.demes[static_cast<std::size_t>(d)].sampleSize > 0 &&
        !store.loci[static_cast<std::size_t>(d)].Reallocate(n)) {
      std::cerr << "TDemeCollection::ReserveLoci(): memory error !" << std::endl;
      return 0;
    }
  }
  return 1;
}

void TDemeCollection::flushLoci() { store.flushLoci(); }
