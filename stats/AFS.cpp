/*
 * Builds the spectrum table, by rank among the demes with samples or as one pooled vector, then
 * adds spectra into it, turns absolute values into relative ones and conditions or folds them. The
 * table must be built first, by createArrays or createPooledArray.
 * setAFSRelativeValuesAndComputeMinSFS works only while absoluteValues is set. It clears that flag
 * and refills minSFS, so later calls return at once. Every change to the values clears
 * polymConditioned, so the likelihood code conditions the spectrum again.
 */
#include "stats/AFS.h"

#include <cassert>
#include <iostream>


bool AFS::includeMonoSites = true;
double AFS::minValidSFSEntry = 1.0;

namespace {

// Multiplies every cell of a block by f and returns the smallest positive result (unset if none).
double scaleBlock(SFSMatrix& m, long double f) {
  // A block with no positive cell, such as one of all zeros, reports the unset value.
  double smallest = AFS::unsetMinSFS;
  for (auto& row : m)
    for (double& cell : row) {
      cell = static_cast<double>(cell * f);
      if (cell > 0.0 && cell < smallest) smallest = cell;
    }
  return smallest;
}

long double blockSum(const SFSMatrix& m) {
  long double s = 0;
  for (const auto& row : m)
    for (double cell : row) s += cell;
  return s;
}

// Divides every cell but the monomorphic one ([0][0]) by c; nothing when c is 0.
void divideAllButMonomorphic(SFSMatrix& m, long double c) {
  if (c == 0) return;
  const long double f = 1.0L / c;
  for (std::size_t a = 0; a < m.size(); ++a)
    for (std::size_t b = 0; b < m[a].size(); ++b)
      if (a != 0 || b != 0) m[a][b] = static_cast<double>(m[a][b] * f);
}

// Counts to frequencies, [0][0] being the monomorphic cell (kept or dropped by includeMonoSites).
void countsToFrequencies(SFSMatrix& m, bool includeMonoSites) {
  long double s = blockSum(m);
  // The monomorphic cell is left out of the denominator. For example, cells {6, 2, 2} without it
  // give s = 4 and the frequencies {0, 0.5, 0.5}.
  if (!includeMonoSites) s -= m[0][0];
  if (s == 0) {
    // With nothing to divide by, only the monomorphic cell is cleared; the other cells stay as
    // they are.
    if (!includeMonoSites) m[0][0] = 0.0;
    return;
  }
  scaleBlock(m, 1.0L / s);
  if (!includeMonoSites) m[0][0] = 0.0;
}

}  // namespace

AFS::AFS(bool isMAF_) : isMAF(isMAF_) { setFileTags(); }

// isMAF is set before operator= copies the rest, so the copy's minSFS ends up empty as well.
AFS::AFS(const AFS& other) : isMAF(other.isMAF) { *this = other; }

void AFS::setFileTags() {
  popFileTag = isMAF ? "_MAFpop" : "_DAFpop";
  jointFileTag = isMAF ? "_jointMAFpop" : "_jointDAFpop";
  multiFileTag = isMAF ? "_MSFS" : "_DSFS";
}

AFS& AFS::operator=(const AFS& other) {
  // Without this guard, self-assignment would clear the object's own minimum table.
  if (this == &other) return *this;
  jointAFS = other.jointAFS;
  blockIndex = other.blockIndex;
  sampledDemes = other.sampledDemes;
  totTreeLength = other.totTreeLength;
  numDemes = other.numDemes;
  numSampledDemes = other.numSampledDemes;
  sampleSizes = other.sampleSizes;
  totSampleSize = other.totSampleSize;
  isMAF = other.isMAF;
  popFileTag = other.popFileTag;
  jointFileTag = other.jointFileTag;
  multiFileTag = other.multiFileTag;
  numSims = other.numSims;
  mutRate = other.mutRate;
  absoluteValues = other.absoluteValues;
  minSFS.clear();  // copies carry no minimum table
  invalidExpSum = other.invalidExpSum;
  arraysCreated = other.arraysCreated;
  pooledLayout = other.pooledLayout;
  polymConditioned = other.polymConditioned;
  return *this;
}

void AFS::createArrays(const std::vector<int>& demeSampleSizes) {
  // A per-deme layout for the same sample sizes is reused with its cells untouched; resetArrays is
  // what zeroes them. A pooled layout is always replaced.
  if (arraysCreated && !pooledLayout && sampleSizes == demeSampleSizes) return;
  numDemes = static_cast<int>(demeSampleSizes.size());
  sampleSizes = demeSampleSizes;
  totSampleSize = 0;
  blockIndex.assign(numDemes, -1);
  sampledDemes.clear();
  for (int d = 0; d < numDemes; ++d) {
    assert(sampleSizes[d] >= 0);
    totSampleSize += sampleSizes[d];
    if (sampleSizes[d] == 0) continue;
    // For example, sample sizes {3, 0, 5} give blockIndex {0, -1, 1} and sampledDemes {0, 2}.
    blockIndex[d] = static_cast<int>(sampledDemes.size());
    sampledDemes.push_back(d);
  }
  numSampledDemes = static_cast<int>(sampledDemes.size());
  // Blocks of the sampled demes only: memory grows with their number and sample sizes, not with
  // the number of demes.
  jointAFS.assign(numSampledDemes, {});
  minSFS.assign(numSampledDemes, {});
  for (int r = 0; r < numSampledDemes; ++r) {
    const int ni = sampleSizes[sampledDemes[r]];
    // Rank r holds r + 1 blocks. With ranks 0 (n = 3) and 1 (n = 5), [1][0] is 6 rows by 4 columns
    // and [1][1] is one row of 6 cells.
    jointAFS[r].resize(r + 1);
    minSFS[r].assign(r + 1, unsetMinSFS);
    for (int q = 0; q < r; ++q)
      jointAFS[r][q].assign(ni + 1, std::vector<double>(sampleSizes[sampledDemes[q]] + 1, 0.0));
    jointAFS[r][r].assign(1, std::vector<double>(ni + 1, 0.0));
  }
  totTreeLength = 0;
  arraysCreated = true;
  pooledLayout = false;
  polymConditioned = false;
}

void AFS::createPooledArray(const std::vector<int>& demeSampleSizes) {
  int total = 0;
  for (int n : demeSampleSizes) {
    assert(n >= 0);
    total += n;
  }
  numDemes = 1;
  sampleSizes.assign(1, total);
  totSampleSize = total;
  // With a total of 0 the table still holds its one vector of one cell, but no deme counts as
  // sampled.
  numSampledDemes = total > 0 ? 1 : 0;
  blockIndex.assign(1, 0);
  sampledDemes.assign(1, 0);
  jointAFS.assign(1, std::vector<SFSMatrix>(1, SFSMatrix(1, std::vector<double>(total + 1, 0.0))));
  minSFS.assign(1, std::vector<double>(1, unsetMinSFS));
  totTreeLength = 0;
  // Keeping arraysCreated false means a later createArrays never takes the pooled table for a
  // built per-deme layout.
  arraysCreated = false;
  pooledLayout = true;
  polymConditioned = false;
}

void AFS::resetArrays() {
  minSFS.assign(jointAFS.size(), {});
  for (std::size_t i = 0; i < jointAFS.size(); ++i) {
    minSFS[i].assign(jointAFS[i].size(), unsetMinSFS);
    for (auto& block : jointAFS[i])
      for (auto& row : block) std::fill(row.begin(), row.end(), 0.0);
  }
  totTreeLength = 0;
  polymConditioned = false;
}

AFS& AFS::operator+=(const AFS& other) {
  // An empty left side becomes a copy, which carries no minimum table.
  if (empty()) return *this = other;
  if (other.empty()) return *this;
  assert(sampleSizes == other.sampleSizes && pooledLayout == other.pooledLayout);
  for (std::size_t i = 0; i < jointAFS.size(); ++i)
    for (std::size_t j = 0; j < jointAFS[i].size(); ++j)
      for (std::size_t a = 0; a < jointAFS[i][j].size(); ++a) {
        auto& row = jointAFS[i][j][a];
        const auto& src = other.jointAFS[i][j][a];
        for (std::size_t b = 0; b < row.size(); ++b) row[b] += src[b];
      }
  totTreeLength += other.totTreeLength;
  polymConditioned = false;
  return *this;
}

int AFS::setAFSRelativeValuesAndComputeMinSFS(bool snpAscertainment) {
  // Values that are already relative, or an empty table, count as success with nothing changed.
  if (!absoluteValues || empty()) return 1;
  if (!snpAscertainment && totTreeLength == 0) {
    std::cerr << "AFS::setAFSRelativeValuesAndComputeMinSFS(): the total tree length is 0 (no genealogy "
                 "was added to the spectrum); relative values cannot be computed\n";
    return 0;
  }
  // The table is rebuilt before scaling, so blocks that are skipped keep the unset value.
  minSFS.assign(jointAFS.size(), {});
  for (std::size_t i = 0; i < jointAFS.size(); ++i) minSFS[i].assign(jointAFS[i].size(), unsetMinSFS);

  for (std::size_t i = 0; i < jointAFS.size(); ++i) {
    if (!snpAscertainment) {
      const long double f = 1.0L / totTreeLength;
      for (std::size_t j = 0; j < jointAFS[i].size(); ++j) minSFS[i][j] = scaleBlock(jointAFS[i][j], f);
      continue;
    }
    // Under SNP ascertainment each deme is scaled by its own vector's sum; its pair matrices take
    // the same factor unless they are empty. A deme whose vector is empty is left as it is.
    const long double s = blockSum(jointAFS[i][i]);
    if (s == 0) continue;
    const long double f = 1.0L / s;
    minSFS[i][i] = scaleBlock(jointAFS[i][i], f);
    for (std::size_t j = 0; j < i; ++j)
      if (blockSum(jointAFS[i][j]) != 0) minSFS[i][j] = scaleBlock(jointAFS[i][j], f);
  }
  absoluteValues = false;
  polymConditioned = false;
  return 1;
}

void AFS::rescaleSFSForPolymorphicSites(bool vectorsOnly) {
  for (std::size_t d = 0; d < jointAFS.size(); ++d) {
    // For example, {0.9, 0.06, 0.04} is divided by 0.1 and gives {0.9, 0.6, 0.4}; the monomorphic
    // cell keeps its value.
    divideAllButMonomorphic(jointAFS[d][d], 1.0L - jointAFS[d][d][0][0]);
    if (vectorsOnly) continue;
    for (std::size_t j = 0; j < d; ++j) divideAllButMonomorphic(jointAFS[d][j], 1.0L - jointAFS[d][j][0][0]);
  }
}

void AFS::rescaleSFSForPolymorphicSitesWithFoldedSFS(bool vectorsOnly) {
  for (std::size_t d = 0; d < jointAFS.size(); ++d) {
    for (std::size_t j = 0; j <= d; ++j) {
      if (j != d && vectorsOnly) continue;
      SFSMatrix& m = jointAFS[d][j];
      // For folded spectra the denominator is the sum of the polymorphic cells, not 1 minus the
      // monomorphic one.
      divideAllButMonomorphic(m, blockSum(m) - m[0][0]);
    }
  }
}

void AFS::rescalePairsForPolymorphicSites(bool folded) {
  for (std::size_t i = 0; i < jointAFS.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      SFSMatrix& m = jointAFS[i][j];
      divideAllButMonomorphic(m, folded ? blockSum(m) - m[0][0] : 1.0L - m[0][0]);
    }
}

void AFS::fold1POPAFS() {
  for (std::size_t d = 0; d < jointAFS.size(); ++d) {
    std::vector<double>& v = jointAFS[d][d][0];
    const int n = static_cast<int>(v.size()) - 1;
    // For n = 4: v0 += v4, v1 += v3, v2 stays, and v3 and v4 become 0. For n = 3: v0 += v3, then
    // the odd case adds v2 into v1, and v2 and v3 become 0.
    const int h = n / 2;
    for (int k = 0; k < h; ++k) v[k] += v[n - k];
    if (n % 2 == 1) v[h] += v[h + 1];
    for (int k = h + 1; k <= n; ++k) v[k] = 0.0;
  }
}

void AFS::fold2POPAFS() {
  // Cell (a, b) and its complement (ni - a, nj - b) are merged into the one with the smaller
  // a + b; on the middle anti-diagonal (2(a + b) = ni + nj) both take their mean.
  for (std::size_t i = 0; i < jointAFS.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      SFSMatrix& m = jointAFS[i][j];
      // The sizes are taken from the matrix itself: ni + 1 rows and nj + 1 columns.
      const int ni = static_cast<int>(m.size()) - 1;
      const int nj = static_cast<int>(m[0].size()) - 1;
      const int total = ni + nj;
      for (int a = 0; a <= ni; ++a)
        for (int b = 0; b <= nj; ++b) {
          const int twice = 2 * (a + b);
          double& cell = m[a][b];
          double& complement = m[ni - a][nj - b];
          // The complement has 2(a + b) > total, so when the loop reaches it later it is left
          // alone; each pair is merged once.
          if (twice < total) {
            cell += complement;
            complement = 0.0;
          } else if (twice == total && a < ni - a) {
            const double mean = 0.5 * (cell + complement);
            cell = mean;
            complement = mean;
          }
        }
    }
}

void AFS::setExpJointAFStoObs(const TSpectrumSwitches& sw) {
  if (empty()) return;
  // This branch also covers a pooled layout with samples, since numSampledDemes is 1 there.
  if (numSampledDemes == 1) {
    countsToFrequencies(jointAFS[0][0], sw.includeMonoSites);
    return;
  }
  for (std::size_t i = 0; i < jointAFS.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) countsToFrequencies(jointAFS[i][j], sw.includeMonoSites);
}

bool AFS::minimumOf(int i, int j, double& minimum) const {
  const int r = blockIndex[i];
  const int q = blockIndex[j];
  // This returns false for a deme without samples (rank -1) and when the minimum table is empty,
  // as it is in copies.
  if (r < 0 || q < 0 || r >= static_cast<int>(minSFS.size()) || q >= static_cast<int>(minSFS[r].size())) return false;
  minimum = minSFS[r][q];
  return true;
}
