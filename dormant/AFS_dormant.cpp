// The functions of the spectrum classes that the program does not call: kept for completeness,
// tested on their own.

#include <map>
#include <vector>

#include "dormant/TSFSCoord.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

void AFS::resetPooledArray() { resetArrays(); }

void AFS::deleteJointAFS() {
  jointAFS.clear();
  blockIndex.clear();
  sampledDemes.clear();
  minSFS.clear();
  arraysCreated = false;
  pooledLayout = false;
}

void AFS::deleteVectors() {
  deleteJointAFS();
  sampleSizes.clear();
}

// Multiplies by the reciprocal, computed once in long double, instead of dividing each cell by d.
// With d = 4, f = 0.25 and a cell of 8 becomes 2. A d of zero leaves every block unchanged.
void AFS::rescaleSFS(const double& d) {
  if (d == 0) return;
  const long double f = 1.0L / d;
  for (auto& blockRow : jointAFS)
    for (auto& block : blockRow)
      for (auto& row : block)
        for (double& cell : row) cell = static_cast<double>(cell * f);
}

// Sums coordinate times multiplier only over the demes listed in validDemes, so demes left out of
// that list add nothing. TSFSCoord::index sums over every deme instead.
double& multiSFS::SFS(const TSFSCoord& c) {
  int idx = 0;
  for (int v : validDemes) idx += c.coords[v] * c.multipliers[v];
  return sfsEntries[idx];
}

void multiSFS::incSFS(const TSFSCoord& c) { sfsEntries[c.index()] += 1.0; }

void multiSFS::incSFSHalf(const TSFSCoord& c) { sfsEntries[c.index()] += 0.5; }

// Divides every entry by one minus the first entry, then zeroes the first. With entries {0.5,
// 0.25, 0.25}, c = 0.5 and the result is {0, 0.5, 0.5}. It returns untouched when empty or when
// the first entry is exactly 1.
void multiSFS::rescaleSFSIfNoMonomorphicSites() {
  if (sfsEntries.empty()) return;
  const long double c = 1.0L - sfsEntries[0];
  if (c == 0) return;
  for (double& cell : sfsEntries) cell = static_cast<double>(cell / c);
  sfsEntries[0] = 0.0;
}

// Numbers every coordinate vector in order, with the last deme of non-zero size varying fastest.
// Demes of size zero are skipped and keep the coordinate they were passed. coord is passed by
// value, so each branch works on its own copy. With sizes {1, 0, 2}, six vectors get 0 to 5.
void addSFSIndex(int deme, int numDemes, const std::vector<int>& sampleSizes,
                 std::map<std::vector<int>, int, index_cmp_t>& map, int& counter, std::vector<int> coord) {
  if (deme >= numDemes) return;
  int lastValid = -1;
  for (int d = 0; d < numDemes; ++d)
    if (sampleSizes[d] != 0) lastValid = d;
  if (sampleSizes[deme] == 0) {
    addSFSIndex(deme + 1, numDemes, sampleSizes, map, counter, coord);
    return;
  }
  for (int k = 0; k <= sampleSizes[deme]; ++k) {
    coord[deme] = k;
    if (deme == lastValid)
      map[coord] = counter++;
    else
      addSFSIndex(deme + 1, numDemes, sampleSizes, map, counter, coord);
  }
}

void TSFSCoord::initDadiLike(const std::vector<int>& sampleSizes) {
  numDemes = static_cast<int>(sampleSizes.size());
  coords.assign(numDemes, 0);
  multipliers.assign(numDemes, 0);
  lastValidDeme = -1;
  if (numDemes == 0) return;
  // Row-major strides: the stride of deme d is the product of (size + 1) over all later demes.
  // With sizes {2, 3} the multipliers are {4, 1}, so coordinates (1, 2) give index 6.
  multipliers[numDemes - 1] = 1;
  for (int d = numDemes - 2; d >= 0; --d) multipliers[d] = multipliers[d + 1] * (sampleSizes[d + 1] + 1);
  for (int d = 0; d < numDemes; ++d)
    if (sampleSizes[d] != 0) lastValidDeme = d;
}

int TSFSCoord::index() const {
  int idx = 0;
  for (int d = 0; d < numDemes; ++d) idx += coords[d] * multipliers[d];
  return idx;
}
