#pragma once

#include <vector>


// Coordinates of one cell of a multidimensional spectrum: the allele count of every deme and the
// stride of every deme in the flat cell vector (last deme fastest).
class TSFSCoord {
public:
  std::vector<int> coords;       // count of each deme
  std::vector<int> multipliers;  // stride of each deme
  int numDemes = 0;
  int lastValidDeme = -1;        // last deme with samples, -1 when none

  // Zeroed counts and the strides of these sample sizes.
  void initDadiLike(const std::vector<int>& sampleSizes);
  // Count of the last deme with samples (its stride is 1). Requires one such deme.
  int& lastCoord() { return coords[lastValidDeme]; }
  // Flat index: sum over all demes of count x stride (0 without demes).
  int index() const;
};
