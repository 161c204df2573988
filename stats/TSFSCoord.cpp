/*
 * Builds per-deme strides from sample sizes and turns a coordinate into its flat cell index.
 */
#include "stats/TSFSCoord.h"


void TSFSCoord::initDadiLike(const std::vector<int>& sampleSizes) {
  numDemes = static_cast<int>(sampleSizes.size());
  coords.assign(numDemes, 0);
  multipliers.assign(numDemes, 0);
  lastValidDeme = -1;
  if (numDemes == 0) return;
  multipliers[numDemes - 1] = 1;
  // Sizes {2, 3} give strides {4, 1}, so coordinate {1, 2} maps to index 1 x 4 + 2 = 6.
  for (int d = numDemes - 2; d >= 0; --d) multipliers[d] = multipliers[d + 1] * (sampleSizes[d + 1] + 1);
  for (int d = 0; d < numDemes; ++d)
    if (sampleSizes[d] != 0) lastValidDeme = d;
}

int TSFSCoord::index() const {
  int idx = 0;
  for (int d = 0; d < numDemes; ++d) idx += coords[d] * multipliers[d];
  return idx;
}

