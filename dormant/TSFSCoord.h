#pragma once

#include <map>
#include <vector>

// No caller in the program: the live code indexes the cells of a multidimensional spectrum from
// per-deme counts. Kept with the other dormant code and tested on its own.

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

// Lexicographic order of coordinate vectors.
struct index_cmp_t {
  bool operator()(const std::vector<int>& a, const std::vector<int>& b) const { return a < b; }
};

// Enters every coordinate vector of the demes from `deme` on (coord holding the earlier ones) into
// the map with consecutive values from counter: the row-major index over the demes with samples.
void addSFSIndex(int deme, int numDemes, const std::vector<int>& sampleSizes,
                 std::map<std::vector<int>, int, index_cmp_t>& map, int& counter, std::vector<int> coord);
