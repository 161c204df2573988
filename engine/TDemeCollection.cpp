#include "engine/TDemeCollection.h"

#include <cmath>
#include <iostream>
#include <new>

std::vector<double> TDemeCollection::invNChoose2;
bool TDemeCollection::initIsGrowthRate = false;
bool TDemeCollection::isFreqDataType = false;
long TDemeCollection::maxTreeSteps = 100000000;
MY_TArrayAsVector<TPolymSiteInfo>* TDemeCollection::polSitesInfo = nullptr;

namespace {
// The diagonal warning is given once per process.
bool diagonalWarningGiven = false;
}  // namespace

TDemeCollection::~TDemeCollection() {
  if (tempFilesFlag) (void)removeTempFiles();  // reported by removeTempFiles; a destructor cannot fail
  delete[] demes;
  delete secondTree;
  delete currentEventLog;
  delete previousEventLog;
}

int TDemeCollection::countMatches(int count, const char* what) const {
  if (count == numDemes) return 1;
  std::cerr << "TDemeCollection: " << count << " " << what << " given for " << numDemes << " demes" << std::endl;
  return 0;
}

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
  if (diagonalSet && !diagonalWarningGiven) {
    diagonalWarningGiven = true;
    std::cerr << "WARNING: a migration matrix has non-zero entries on its diagonal; they are not migration "
                 "rates and are ignored"
              << std::endl;
  }
  migrMatrices = matrices;
  if (n != numDemes) {
    delete[] demes;
    demes = new TDeme[n];
    numDemes = n;
  }
  const TDeme defaults;
  for (int d = 0; d < numDemes; ++d) {
    demes[d] = defaults;
    demes[d].demeID = d;
    demes[d].initEmigrationRate = (*matrices)[0].rowSumOffDiagonal(d);
  }
  activeDemes.assign(numDemes, -1);
  numActiveDemes = 0;
  curMigrMatrix = 0;
  return numDemes;
}

int TDemeCollection::initialize_deme_size(const MY_TArrayAsVector<long>& sizes) {
  if (!countMatches(sizes.count, "deme sizes")) return 0;
  for (int d = 0; d < numDemes; ++d) {
    if (sizes[d] < 0) {
      std::cerr << "TDemeCollection: deme " << d << " has a negative size (" << sizes[d] << ")" << std::endl;
      return 0;
    }
  }
  applyDemeSizes(sizes);
  return 1;
}

void TDemeCollection::applyDemeSizes(const MY_TArrayAsVector<long>& sizes) {
  for (int d = 0; d < numDemes; ++d) {
    demes[d].demeSize = static_cast<double>(sizes[d]);
    demes[d].initCTsize = demes[d].demeSize / CTTimeUnit;
    demes[d].CTsize = demes[d].initCTsize;
  }
}

int TDemeCollection::initialize_growth_rates(const MY_TArrayAsVector<double>& rates) {
  isGrowing = false;
  initIsGrowthRate = false;
  if (!countMatches(rates.count, "growth rates")) return 0;
  applyGrowthRates(rates);
  initIsGrowthRate = isGrowing;
  return 1;
}

void TDemeCollection::applyGrowthRates(const MY_TArrayAsVector<double>& rates) {
  isGrowing = false;
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].set_growth_rate(rates[d])) isGrowing = true;
  }
}

int TDemeCollection::initialize_samp_size(const MY_TArrayAsVector<int>& sizes) {
  if (!countMatches(sizes.count, "sample sizes")) return 0;
  for (int d = 0; d < numDemes; ++d) {
    if (sizes[d] < 0) {
      std::cerr << "TDemeCollection: deme " << d << " has a negative sample size (" << sizes[d] << ")" << std::endl;
      return 0;
    }
  }
  for (int d = 0; d < numDemes; ++d) {
    demes[d].sampleSize = sizes[d];
    demes[d].numLineages = sizes[d];
  }
  return 1;
}

int TDemeCollection::initialize_sample_ages(const MY_TArrayAsVector<double>& ages) {
  if (!countMatches(ages.count, "sample ages")) return 0;
  for (int d = 0; d < numDemes; ++d) {
    if (!std::isfinite(ages[d]) || ages[d] < 0.0) {
      std::cerr << "TDemeCollection: the sample of deme " << d << " has age " << ages[d]
                << "; ages are whole generations before the present, 0 or more" << std::endl;
      return 0;
    }
  }
  for (int d = 0; d < numDemes; ++d) demes[d].sampleAge = ages[d];
  return 1;
}

int TDemeCollection::initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs) {
  if (!countMatches(coefs.count, "inbreeding coefficients")) return 0;
  for (int d = 0; d < numDemes; ++d) demes[d].inbreedingCoef = coefs[d];
  return 1;
}

int TDemeCollection::create_lineagesNoRec(const MY_TArrayAsVector<int>& sizes, int const& markers) {
  return createLineages(sizes, markers, false);
}

int TDemeCollection::create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sizes, int const& markers) {
  return createLineages(sizes, markers, true);
}

int TDemeCollection::createLineages(const MY_TArrayAsVector<int>& sizes, int markers, bool keepSizesOnMismatch) {
  numMarkers = markers;
  if (sizes.count == numDemes) {
    if (!initialize_samp_size(sizes)) return 0;
  } else if (!keepSizesOnMismatch) {
    (void)countMatches(sizes.count, "sample sizes");  // prints the message
    return 0;
  }
  long long sum = 0;
  for (int d = 0; d < numDemes; ++d) {
    demes[d].numLineages = demes[d].sampleSize;
    sum += demes[d].sampleSize;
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
  if (!tree.allocate_tree(total)) return 0;
  clearActiveList();
  int next = 0;
  for (int d = 0; d < numDemes; ++d) {
    // A deme can hold every lineage: size its list once, here.
    demes[d].VNL.reserve(total);
    if (!demes[d].copy_node_pointers(tree, next)) return 0;
  }
  tree.newNodeCount = 0;
  tree.root = nullptr;
  totalLineages = total;
  presentDayLineages = count_initially_active_lineages();
  linRemaining = presentDayLineages;
  return 1;
}

void TDemeCollection::calcInvNChoose2(int const& n) {
  const long long top = n > 0 ? 2LL * n : 1;
  invNChoose2.assign(static_cast<std::size_t>(top) + 1, 0.0);
  for (long long k = 2; k <= top; ++k) invNChoose2[k] = 2.0 / (static_cast<double>(k) * static_cast<double>(k - 1));
}

void TDemeCollection::reset(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates) {
  if (sizes.count == numDemes) applyDemeSizes(sizes);
  if (rates.count == numDemes) applyGrowthRates(rates);
  tree.newNodeCount = 0;
  tree.root = nullptr;
  linRemaining = presentDayLineages;
  if (recombining) {
    tree.recCounter1 = 0;
    tree.recCounter2 = 0;
    tree.resetNodesStatus();
    numRecombinantLineages = 0;
  }
  for (int d = 0; d < numDemes; ++d) demes[d].reset(recombining);
  curMigrMatrix = 0;
  migrationOn = true;
}

void TDemeCollection::clearActiveList() {
  for (int d = 0; d < numDemes; ++d) demes[d].activeIndex = -1;
  for (int& slot : activeDemes) slot = -1;
  numActiveDemes = 0;
}

int TDemeCollection::count_initially_active_lineages() const {
  int sum = 0;
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].sampleAge == 0.0) sum += demes[d].numLineages;
  }
  return sum;
}

int TDemeCollection::count_all_lineages() const {
  int sum = 0;
  for (int d = 0; d < numDemes; ++d) sum += demes[d].numLineages;
  return sum;
}

int TDemeCollection::checkIfGrowthRate() {
  isGrowing = false;
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].isGrowing) isGrowing = true;
  }
  return isGrowing;
}

int TDemeCollection::computeMigrProbaPerActiveDeme() {
  if (!migrationOn || numActiveDemes == 0) return 0;
  const TMigrationMatrix& matrix = currentMatrix();
  int positive = 0;
  for (int k = 0; k < numActiveDemes; ++k) {
    TDeme& deme = demes[activeDemes[k]];
    deme.emigrationRate = matrix.rowSumOffDiagonal(deme.demeID);
    if (deme.emigrationRate > 0.0) positive = 1;
  }
  return positive;
}

int TDemeCollection::computeMigrProbaPerActiveDemeForFreqData() {
  totalMigrationRate = 0.0;
  int positive = computeMigrProbaPerActiveDeme();
  if (!migrationOn) return 0;
  for (int k = 0; k < numActiveDemes; ++k) {
    const TDeme& deme = demes[activeDemes[k]];
    totalMigrationRate += deme.numLineages * deme.emigrationRate;
  }
  return positive;
}

bool TDemeCollection::setInitMigrProbaPerActiveDeme() {
  if (migrationOn) {
    totalMigrationRate = 0.0;
    for (int k = 0; k < numActiveDemes; ++k) {
      TDeme& deme = demes[activeDemes[k]];
      deme.emigrationRate = deme.initEmigrationRate;
      totalMigrationRate += deme.numLineages * deme.emigrationRate;
    }
  }
  return migrationPossible;
}

int TDemeCollection::computeMigrProbaForAllDemes() {
  if (!migrationOn || numDemes == 0) return 0;
  const TMigrationMatrix& matrix = currentMatrix();
  int positive = 0;
  for (int d = 0; d < numDemes; ++d) {
    demes[d].emigrationRate = matrix.rowSumOffDiagonal(d);
    if (demes[d].emigrationRate > 0.0) positive = 1;
  }
  return positive;
}

int TDemeCollection::ReserveLoci(int n) {
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].sampleSize > 0 && !demes[d].loci.Reallocate(n)) {
      std::cerr << "TDemeCollection::ReserveLoci(): memory error !" << std::endl;
      return 0;
    }
  }
  return 1;
}

void TDemeCollection::flushLoci() {
  for (int d = 0; d < numDemes; ++d) demes[d].loci.FlushFast();
}

std::ostream& operator<<(std::ostream& os, const TDemeCollection& coll) {
  for (int d = 0; d < coll.numDemes; ++d) {
    os << "\nDeme #" << d + 1 << "\n----------\n\n" << coll.demes[d] << "\n---------------------------------------\n";
  }
  for (int m = 0; coll.migrMatrices && m < coll.migrMatrices->count; ++m) {
    os << "\nMIGRATION MATRIX " << m << "\n=================\n" << (*coll.migrMatrices)[m] << "\n";
  }
  os << "\nHISTORICAL EVENTS" << "\n=================\n";
  for (int e = 0; e < coll.events.count; ++e) {
    os << "\nEvent #" << e + 1 << "\n----------\n\n" << coll.events[e] << "\n---------------------------------------\n";
  }
  return os;
}
