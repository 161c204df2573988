// Likelihoods of AFS and of its multidimensional form multiSFS: composite log10 likelihoods of
// observed spectra (counts) under expected spectra (relative values). Every site is an
// independent draw among the cells; rare observed cells are lumped, empty expected cells take a
// small zero fill, and monomorphic sites are scored through the probability that a site carries
// no mutation.

#include <cassert>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>

#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

// x log10(y), with 0 log 0 = 0: cells that hold no site add nothing whatever their expectation.
double xlog10(double x, double y) { return x == 0.0 ? 0.0 : x * std::log10(y); }

// Cells of one vector or matrix: observed counts at or above the minimum are scored one by one
// (the monomorphic cell [0][0] is left to the monomorphic term); the others are lumped into one
// term with their summed expectation. `total` receives the sum of the observed cells.
double cellTerm(const SFSMatrix& e, const SFSMatrix& o, double zeroFill, double minValidSFSEntry, double& total) {
  assert(e.size() == o.size());
  double sum = 0.0;
  double lumpedCount = 0.0;
  double lumpedExpectation = 0.0;
  total = 0.0;
  for (std::size_t a = 0; a < o.size(); ++a) {
    assert(e[a].size() == o[a].size());
    for (std::size_t b = 0; b < o[a].size(); ++b) {
      const double count = o[a][b];
      const double expected = e[a][b];
      total += count;
      if (count >= minValidSFSEntry) {
        if (a != 0 || b != 0) sum += xlog10(count, expected > 0.0 ? expected : zeroFill);
      } else {
        lumpedCount += count;
        lumpedExpectation += expected == 0.0 ? zeroFill : expected;
      }
    }
  }
  if (lumpedExpectation != 0.0) sum += xlog10(lumpedCount, lumpedExpectation);
  return sum;
}

// Probability that a site is monomorphic: no mutation on a tree of the mean length (p0), or a
// mutation on a branch of the monomorphic cell; without a tree length, that cell alone.
double monomorphicProbability(const AFS& expected, double monomorphicCell) {
  if (expected.totTreeLength == 0 || expected.numSims <= 0) return monomorphicCell;
  const double meanLength = static_cast<double>(expected.totTreeLength / expected.numSims);
  const double p0 = std::exp(-meanLength * AFS::CTTimeUnit * expected.mutRate);
  return (1.0 - p0) * monomorphicCell + p0;
}

double monomorphicTerm(double pMono, double monomorphicCount, double total, bool includeMonoSites) {
  if (!includeMonoSites || !(monomorphicCount > 0.0)) return 0.0;
  return xlog10(monomorphicCount, pMono) + xlog10(total - monomorphicCount, 1.0 - pMono);
}

}  // namespace

void AFS::conditionForLikelihood(bool folded) {
  if (polymConditioned || empty()) return;
  // With several sampled demes only the pair matrices are scored, so only they are conditioned:
  // the per-deme vectors keep their relative values, and the spectrum files written after the
  // likelihoods hold the same per-deme values whether observed spectra were scored or not.
  if (numSampledDemes > 1) {
    if (folded) fold2POPAFS();
    rescalePairsForPolymorphicSites(folded);
  } else if (folded) {
    fold1POPAFS();
    rescaleSFSForPolymorphicSitesWithFoldedSFS(false);
  } else {
    rescaleSFSForPolymorphicSites(false);
  }
  polymConditioned = true;
}

double AFS::computePopLogLHood(const AFS& obs, int deme, bool lump, const TSpectrumSwitches& sw) const {
  const SFSMatrix& e = block(deme, deme);
  const SFSMatrix& o = obs.block(deme, deme);
  double total = 0.0;
  double sum = 0.0;
  if (lump) {
    sum = cellTerm(e, o, 1e-10, sw.minValidSFSEntry, total);
  } else {
    for (double count : o[0]) total += count;
  }
  return sum + monomorphicTerm(monomorphicProbability(*this, e[0][0]), o[0][0], total, sw.includeMonoSites);
}

double AFS::computePopPairLogLHood(const AFS& obs, int i, int j, bool lump, const TSpectrumSwitches& sw) const {
  const SFSMatrix& e = block(i, j);
  const SFSMatrix& o = obs.block(i, j);
  double minimum = 0.0;
  const double zeroFill = minimumOf(i, j, minimum) ? std::min(1e-8, minimum / 100.0) : 1e-10;
  double total = 0.0;
  double sum = 0.0;
  if (lump) {
    sum = cellTerm(e, o, zeroFill, sw.minValidSFSEntry, total);
  } else {
    for (const auto& row : o)
      for (double count : row) total += count;
  }
  return sum + monomorphicTerm(monomorphicProbability(*this, e[0][0]), o[0][0], total, sw.includeMonoSites);
}

double AFS::computeTotLogLHood(const AFS& obs, const TSpectrumSwitches& sw) {
  if (empty() || obs.empty()) return 0.0;
  conditionForLikelihood(sw.foldedSFS);
  const std::vector<std::pair<int, int>> demes = sampledBlocks(false);
  if (demes.empty()) return 0.0;
  if (demes.size() == 1) return computePopLogLHood(obs, demes[0].first, true, sw);
  double sum = 0.0;
  for (const auto& [i, j] : sampledBlocks(true)) sum += computePopPairLogLHood(obs, i, j, true, sw);
  return sum;
}

double multiSFS::computeLhood(const multiSFS& obs, const TSpectrumSwitches& sw) const {
  const std::vector<double>& e = sfsEntries;
  const std::vector<double>& o = obs.sfsEntries;
  if (e.empty() || e.size() != o.size()) {
    std::cerr << "multiSFS::computeLhood(): the observed spectrum has " << o.size() << " cells, the expected one "
              << e.size() << std::endl;
    return std::numeric_limits<double>::quiet_NaN();
  }
  // Without monomorphic sites the polymorphic cells are renormalised to sum 1.
  double scale = 1.0;
  if (!sw.includeMonoSites && e[0] != 1.0) scale = 1.0 / (1.0 - e[0]);
  const double zeroFill = std::min(1e-8, minSFSEntry / 100.0);
  double sum = 0.0;
  double invalidExpected = 0.0;
  double invalidObserved = 0.0;
  double totalObserved = 0.0;
  for (std::size_t k = 0; k < o.size(); ++k) {
    const double count = o[k];
    totalObserved += count;
    if (k == 0 && !sw.includeMonoSites) continue;
    if (count > 0.0 && count >= sw.minValidSFSEntry) {
      const double expected = e[k] * scale;
      if (k != 0) sum += xlog10(count, expected > 0.0 ? expected : zeroFill);
    } else {
      invalidObserved += count;
      if (count != 0.0) invalidExpected += e[k] * scale;
    }
  }
  if (invalidExpected != 0.0) sum += xlog10(invalidObserved, invalidExpected);
  if (sw.includeMonoSites && o[0] > 0.0) {
    const double pMono = totTreeLength != 0 && numSims > 0 ? monomorphicProbability(*this, 0.0) : e[0];
    sum += xlog10(o[0], pMono) + xlog10(totalObserved - o[0], 1.0 - pMono);
  }
  return sum;
}

// ---- Likelihoods that are not finite numbers ----

namespace {

const char* const expectedNotFinite =
    "the expected spectrum is not a finite number (its tree lengths overflow: check the deme sizes, growth rates "
    "and event times)";
const char* const countsTooLarge = "the observed counts add up to more than a double can hold";
const char* const noMonomorphicSite =
    "no site is expected to be monomorphic (the mean tree length times the mutation rate is too large), yet the "
    "data set holds monomorphic sites";
const char* const onlyMonomorphicSites =
    "every site is expected to be monomorphic, yet the data set holds polymorphic sites";
const char* const termsOverflow = "its terms overflow: the observed counts are too large";

// The reason given by the monomorphic term, or null when that term is finite.
const char* monomorphicReason(double pMono, double monomorphicCount, double total, bool includeMonoSites) {
  if (!includeMonoSites || !(monomorphicCount > 0.0)) return nullptr;
  if (!(pMono > 0.0)) return noMonomorphicSite;
  if (!(pMono < 1.0) && total - monomorphicCount > 0.0) return onlyMonomorphicSites;
  return nullptr;
}

bool allFinite(const std::vector<double>& cells) {
  for (double cell : cells)
    if (!std::isfinite(cell)) return false;
  return true;
}

}  // namespace

bool AFS::isFinite() const {
  if (!std::isfinite(static_cast<double>(totTreeLength))) return false;
  for (const auto& row : jointAFS)
    for (const SFSMatrix& block : row)
      for (const auto& cells : block)
        if (!allFinite(cells)) return false;
  return true;
}

bool multiSFS::isFinite() const {
  return std::isfinite(static_cast<double>(totTreeLength)) && allFinite(sfsEntries);
}

std::string AFS::whyLikelihoodNotFinite(const AFS& obs, const TSpectrumSwitches& sw) const {
  if (!isFinite()) return expectedNotFinite;
  std::vector<std::pair<int, int>> blocks = sampledBlocks(false);
  if (blocks.size() > 1) blocks = sampledBlocks(true);
  for (const auto& [i, j] : blocks) {
    const SFSMatrix& e = block(i, j);
    const SFSMatrix& o = obs.block(i, j);
    double total = 0.0;
    for (const auto& row : o)
      for (double count : row) total += count;
    if (!std::isfinite(total)) return countsTooLarge;
    if (const char* why =
            monomorphicReason(monomorphicProbability(*this, e[0][0]), o[0][0], total, sw.includeMonoSites)) {
      return why;
    }
  }
  return termsOverflow;
}

std::string multiSFS::whyLikelihoodNotFinite(const multiSFS& obs, const TSpectrumSwitches& sw) const {
  if (!isFinite()) return expectedNotFinite;
  if (sfsEntries.empty() || sfsEntries.size() != obs.sfsEntries.size()) {
    return "the observed spectrum has " + std::to_string(obs.sfsEntries.size()) + " cells, the expected one " +
           std::to_string(sfsEntries.size());
  }
  double total = 0.0;
  for (double count : obs.sfsEntries) total += count;
  if (!std::isfinite(total)) return countsTooLarge;
  const double pMono = totTreeLength != 0 && numSims > 0 ? monomorphicProbability(*this, 0.0) : sfsEntries[0];
  if (const char* why = monomorphicReason(pMono, obs.sfsEntries[0], total, sw.includeMonoSites)) return why;
  return termsOverflow;
}
