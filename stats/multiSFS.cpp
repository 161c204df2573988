/*
 * Holds the joint spectrum of all demes in one flat vector of cells and prepares it for scoring.
 * createSFSdadiLike sizes and zeroes the cells from the per-deme sample sizes, and a layout it
 * refuses stays refused; operator+= sums spectra of the same layout.
 * setSFSRelativeValuesAndComputeMinSFS converts expected absolute values into relative ones once,
 * then fills empty cells with a small value and renormalises them. setExpJointAFStoObs turns
 * observed counts into frequencies instead.
 */
#include "stats/multiSFS.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>

#include "stats/TObsAFS.h"

multiSFS::multiSFS(bool isMAF_) : AFS(false) {
  isMAF = isMAF_;
  multiFileTag = isMAF ? "_MSFS" : "_DSFS";
}

multiSFS::multiSFS(const std::vector<int>& demeSampleSizes, bool isMAF_) : multiSFS(isMAF_) {
  (void)createSFSdadiLike(demeSampleSizes);  // a refused layout sets creationFailed
}

bool multiSFS::createSFSdadiLike(const std::vector<int>& demeSampleSizes) {
  // Once refused, every later call fails, even for smaller sizes.
  if (creationFailed) return false;
  // Calling again with the same sizes keeps the existing cells as they are, without zeroing them.
  if (sfsCreated && sampleSizes == demeSampleSizes) return true;
  numDemes = static_cast<int>(demeSampleSizes.size());
  sampleSizes = demeSampleSizes;
  totSampleSize = 0;
  numSampledDemes = 0;
  validDemes.clear();
  // The cell count is multiplied in long double so that a large layout cannot overflow before the
  // check; sizes {10, 10, 10} give 11 x 11 x 11 = 1331 cells.
  long double product = 1;
  for (int d = 0; d < numDemes; ++d) {
    assert(sampleSizes[d] >= 0);
    totSampleSize += sampleSizes[d];
    if (sampleSizes[d] != 0) {
      ++numSampledDemes;
      validDemes.push_back(d);
    }
    product *= sampleSizes[d] + 1;
  }
  minSFSEntry = unsetMinSFS;
  totTreeLength = 0;
  if (product > maxSFSEntries) {
    char text[64];
    std::snprintf(text, sizeof text, product < 1e18L ? "%.0Lf" : "%Lg", product);
    std::cerr << "multiSFS::createSFSdadiLike(): Unable to create multiJointSFS as totSFSEntries (" << text
              << ") is out of bounds [1;1e6]\n";
    creationFailed = true;
    sfsEntries.clear();
    totSFSEntries = 0;
    sfsCreated = false;
    return false;
  }
  totSFSEntries = static_cast<int>(product);
  sfsEntries.assign(totSFSEntries, 0.0);
  multiFileTag = isMAF ? "_MSFS" : "_DSFS";
  sfsCreated = true;
  return true;
}

void multiSFS::resetSFS() {
  std::fill(sfsEntries.begin(), sfsEntries.end(), 0.0);
  totTreeLength = 0;
  minSFSEntry = unsetMinSFS;
}

multiSFS& multiSFS::operator+=(const multiSFS& other) {
  if (sfsEntries.empty()) return *this = other;
  if (other.sfsEntries.empty()) return *this;
  assert(sfsEntries.size() == other.sfsEntries.size());
  for (std::size_t k = 0; k < sfsEntries.size(); ++k) sfsEntries[k] += other.sfsEntries[k];
  totTreeLength += other.totTreeLength;
  return *this;
}

int multiSFS::setSFSRelativeValuesAndComputeMinSFS(const TObsAFS* obs, bool snpAscertainment,
                                                   const TSpectrumSwitches& sw) {
  invalidExpSum = 0;
  if (sfsEntries.empty()) return 1;
  long double z = 0;
  // The conversion runs only once, because absoluteValues is cleared below and later calls reuse
  // the stored minSFSEntry. With SNP ascertainment the cells are divided by their own sum,
  // otherwise by the total tree length.
  if (absoluteValues) {
    long double divisor = totTreeLength;
    if (snpAscertainment) {
      divisor = 0;
      for (double cell : sfsEntries) divisor += cell;
    } else if (divisor == 0) {
      std::cerr << "multiSFS::setSFSRelativeValuesAndComputeMinSFS(): the total tree length is 0 (no "
                   "genealogy was added to the spectrum); relative values cannot be computed\n";
      return 0;
    }
    minSFSEntry = unsetMinSFS;
    if (divisor != 0) {
      const long double f = 1.0L / divisor;
      for (double& cell : sfsEntries) {
        cell = static_cast<double>(cell * f);
        if (cell > 0.0 && cell < minSFSEntry) minSFSEntry = cell;
      }
      z = minSFSEntry / 100.0L;
    } else {
      // When every cell is zero under ascertainment, z is large and the fill becomes 1e-8.
      z = 3.4028234663852885e36L;
    }
    absoluteValues = false;
  } else {
    z = minSFSEntry / 100.0L;
  }
  // The fill is the smaller of 1e-8 and a hundredth of the smallest positive cell; a smallest cell
  // of 2e-7 gives a fill of 2e-9.
  const double fill = static_cast<double>(std::min(1e-8L, z));

  // The observation that decides the valid cells: the first one of this spectrum's allele kind.
  const multiSFS* observed = nullptr;
  if (obs != nullptr) {
    const std::vector<multiSFS>& sameKind = isMAF ? obs->MSFS : obs->DSFS;
    if (!sameKind.empty()) observed = &sameKind.front();
  }
  if (observed != nullptr && observed->sfsEntries.size() != sfsEntries.size()) observed = nullptr;
  // Its valid cells (count > 0 and >= minValidSFSEntry) are taken from it, so every run scoring
  // the same observations fills the same cells, also after the list read from the file is gone;
  // without an observation, the list of the last file read, if any.
  std::vector<int> observedValid;
  if (observed != nullptr) {
    for (int k = 0; k < totSFSEntries; ++k) {
      const double count = observed->sfsEntries[k];
      if (count >= sw.minValidSFSEntry && count > 0.0) observedValid.push_back(k);
    }
  }
  const std::vector<int>* listed = observed != nullptr                        ? &observedValid
                                   : obs != nullptr && obs->validSFSEntries ? &*obs->validSFSEntries
                                                                            : nullptr;

  if (!listed) {
    int filled = 0;
    // Cell 0, where every deme has count 0, is never filled.
    for (std::size_t k = 1; k < sfsEntries.size(); ++k)
      if (sfsEntries[k] == 0.0) {
        sfsEntries[k] = fill;
        ++filled;
      }
    // The added mass (filled x fill) is divided out; three cells filled with 1e-8 divide every
    // cell by 1 + 3e-8.
    const long double f = 1.0L / (1.0L + filled * static_cast<long double>(fill));
    for (double& cell : sfsEntries) cell = static_cast<double>(cell * f);
    return 1;
  }

  const std::vector<int>& valid = *listed;
  int filled = 0;
  for (int k : valid)
    if (k != 0 && k < totSFSEntries && sfsEntries[k] == 0.0) {
      sfsEntries[k] = fill;
      ++filled;
    }
  const long double f = 1.0L / (1.0L + filled * static_cast<long double>(fill));
  // Listed cells are renormalised; unlisted cells seen in the observation add their expected mass
  // to invalidExpSum, up to the last cell.
  std::size_t p = 0;
  // This walk needs valid to be ascending, because p only moves forward past listed indices below
  // k. Unlisted cells keep their value unscaled.
  for (std::size_t k = 0; k < sfsEntries.size(); ++k) {
    while (p < valid.size() && valid[p] < static_cast<int>(k)) ++p;
    if (p < valid.size() && valid[p] == static_cast<int>(k))
      sfsEntries[k] = static_cast<double>(sfsEntries[k] * f);
    else if (observed != nullptr && observed->sfsEntries[k] != 0.0)
      invalidExpSum += sfsEntries[k];
  }
  return 1;
}

void multiSFS::setExpJointAFStoObs(const TSpectrumSwitches& sw) {
  if (sfsEntries.empty()) return;
  const double c0 = sfsEntries[0];
  long double s = 0;
  // The sum covers only the polymorphic cells; cell 0 is scaled on its own below.
  for (std::size_t k = 1; k < sfsEntries.size(); ++k) s += sfsEntries[k];
  invalidExpSum = 0;
  if (s != 0) {
    for (std::size_t k = 1; k < sfsEntries.size(); ++k) {
      // The threshold is tested on the raw count, before dividing. Counts {90, 6, 3, 1} with
      // minValidSFSEntry 2 give cells 0.6, 0.3 and 0.1, invalidExpSum 0.1, and cell 0 = 90/100 =
      // 0.9.
      if (sfsEntries[k] < sw.minValidSFSEntry) invalidExpSum += sfsEntries[k];
      sfsEntries[k] = static_cast<double>(sfsEntries[k] / s);
    }
    invalidExpSum = static_cast<double>(invalidExpSum / s);
  }
  // Cell 0 becomes the share of monomorphic sites among all sites; an all-zero spectrum keeps its
  // cell 0.
  if (s + c0 != 0) sfsEntries[0] = static_cast<double>(c0 / (s + c0));
  // Without monomorphic sites cell 0 takes no part, so the polymorphic cells keep summing to 1.
  if (!sw.includeMonoSites) sfsEntries[0] = 0.0;
}
