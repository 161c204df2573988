#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/TFileList.h"
#include "stats/AFS.h"
class TObsAFS;
class TSFSCoord;

// Joint spectrum of all demes at once: one flat vector of cells, one per combination of allele
// counts over the demes, row-major with the last deme fastest (demes without samples count 0).
// The AFS part carries the sample sizes, tree length, simulation count, flags and file tags.
class multiSFS : public AFS {
public:
  static constexpr double maxSFSEntries = 1e6;  // largest accepted cell count

  std::vector<double> sfsEntries;  // the cells; empty until the layout exists
  int totSFSEntries = 0;           // product over demes of (n_d + 1)
  double minSFSEntry = unsetMinSFS;  // smallest positive cell after relative values
  bool creationFailed = false;     // the layout was refused (too many cells); stays refused
  bool sfsCreated = false;
  std::vector<int> validDemes;     // demes with samples, ascending

  explicit multiSFS(bool isMAF);
  // Also builds the layout; check creationFailed.
  multiSFS(const std::vector<int>& sampleSizes, bool isMAF);

  // Builds the zeroed flat layout for these sample sizes; false with a message when the cell
  // count is above 1e6 (the object then stays refused). Nothing when it exists for these sizes.
  [[nodiscard]] bool createSFSdadiLike(const std::vector<int>& demeSampleSizes);
  // Zeroes every cell and the tree length; minSFSEntry unset.
  void resetSFS();
  // Cell of a coordinate, over the demes with samples; add 1 / 0.5 to the cell of a coordinate,
  // over all its demes. No caller in the program (dormant/AFS_dormant.cpp): the live path indexes
  // sfsEntries from per-deme counts (engine/TDemeCollection_expectedSFS.cpp, _obsSFS.cpp).
  double& SFS(const TSFSCoord& c);
  void incSFS(const TSFSCoord& c);
  void incSFSHalf(const TSFSCoord& c);
  // Adds the cells and the tree length (numSims not added); an empty left side becomes a copy.
  multiSFS& operator+=(const multiSFS& other);

  // Relative values, zero fill of empty cells and renormalisation for the likelihood. The observed
  // spectrum (the first observation of obs of this spectrum's allele kind) gives the valid cells
  // (count > 0 and >= sw.minValidSFSEntry) that are filled and renormalised, and its other
  // non-empty cells add to invalidExpSum; without one, the valid cells of the last file obs read
  // are used, if any (TObsAFS::validSFSEntries), else every cell but cell 0 is filled. Returns 0
  // with a message, cells unchanged, when the tree length is 0 without SNP ascertainment (no
  // genealogy was added).
  [[nodiscard]] int setSFSRelativeValuesAndComputeMinSFS(const TObsAFS* obs, bool snpAscertainment,
                                                         const TSpectrumSwitches& sw);
  // Observed counts to frequencies, for the maximum observed likelihood. Without
  // sw.includeMonoSites cell 0 is left out (0), as the per-deme spectra do.
  void setExpJointAFStoObs(const TSpectrumSwitches& sw);
  // Every cell divided by 1 - cell 0, then cell 0 := 0 (nothing when cell 0 is 1). No caller in
  // the program (dormant/AFS_dormant.cpp).
  void rescaleSFSIfNoMonomorphicSites();

  // log10 composite likelihood of obs (counts) under these relative values (AFS_likelihood.cpp). The
  // valid cells (count > 0 and >= sw.minValidSFSEntry) and totals are those of obs itself;
  // listed cells left empty take the zero fill; the other observed cells are scored together by
  // their summed expectation. Without sw.includeMonoSites the polymorphic cells are
  // renormalised to sum 1 (this spectrum is left unchanged).
  double computeLhood(const multiSFS& obs, const TSpectrumSwitches& sw) const;
  // Why computeLhood(obs) gave a value that is not a finite number, as a message says it.
  std::string whyLikelihoodNotFinite(const multiSFS& obs, const TSpectrumSwitches& sw) const;
  // True when the tree length and every cell are finite numbers.
  bool isFinite() const;

  // One observation from stream position pos (at pos 0 the count line and the line of deme count
  // and sample sizes, which must match this layout); pos is set after it. Returns 0 with a message
  // naming the file when the layout differs or the observation is short or unparsable.
  [[nodiscard]] int readObsSFS(std::istream& is, long& pos, const std::string& fileName, int obs);

  // Writes the multidimensional file (or its dadi line); returns 0 with a message naming the
  // file when a cell is not finite or the file cannot be opened or written. With `folded` a
  // derived spectrum takes the minor-allele name. When `written` is given, the path is appended.
  [[nodiscard]] int printSFS(const char* dir, const char* genericName, int header, bool counts, int numObs, bool unused,
               int oneObs, bool append, int numMultiMut, bool dadi, const std::string& sfx, bool folded,
               TFileList* written = nullptr) const;
};
