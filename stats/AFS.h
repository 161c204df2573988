#pragma once

#include <cassert>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TFileList.h"
#include "foundation/TOutputFile.h"
#include "stats/TSpectrumSwitches.h"

// Cells of one joint two-deme spectrum: row a = copies of the allele in the first deme,
// column b = copies in the second deme.
using SFSMatrix = std::vector<std::vector<double>>;


// Site counts of one simulated data set, as the site-count file reports them.
struct TSiteCounts {
  long numSimulatedSites = 0;  // 64 bits: a data set may hold more than 2^31 sites
  int numPolymSites = 0;  // sites the spectra draw from: polymorphic, or ascertained under SNP ascertainment
  int numMultiAllelicSites = 0;
  int numNoDerivedSites = 0;
  int numNoAncestralSites = 0;
};

// Site frequency spectra of one set-up: a vector per deme and a joint matrix per pair of demes,
// or (pooled layout) one vector over all sampled gene copies. Holds expected spectra (summed
// branch lengths, later relative values) as well as observed counts.
class AFS {
public:
  // Value of an unset minimum cell (the largest single-precision value).
  static constexpr double unsetMinSFS = 3.4028234663852886e38;

  // ---- Fields ---------------------------------------------------------------------------------
  // Lower-triangular table over the demes with samples, in deme order: with r and s their ranks
  // among the sampled demes (blockIndex), [r][r] holds one row, the vector of n + 1 cells of the
  // deme of rank r; [r][s] (s < r) the matrix of the two demes, one row per count in the deme of
  // rank r. Demes without samples take no storage, so a model of many demes of which few are
  // sampled costs little. Pooled: only [0][0]. Empty when the layout has not been built. Reach
  // the blocks by deme with popAFS, pairAFS and block.
  std::vector<std::vector<SFSMatrix>> jointAFS;
  // Per deme of the layout: its rank among the demes with samples (the index of its blocks in
  // jointAFS), -1 for a deme without samples. Pooled: {0}.
  std::vector<int> blockIndex;
  // The demes with samples, ascending: the deme of each rank.
  std::vector<int> sampledDemes;
  long double totTreeLength = 0;  // summed tree lengths of an expected spectrum, 0 for counts
  int numDemes = 0;               // demes of the layout, sampled or not (1 when pooled)
  int numSampledDemes = 0;        // demes whose sample size is not 0
  std::vector<int> sampleSizes;   // n_i per deme (pooled: the total)
  int totSampleSize = 0;
  bool isMAF;                     // minor-allele spectrum when true, derived-allele when false
  std::string popFileTag;         // "_MAFpop" / "_DAFpop"
  std::string jointFileTag;       // "_jointMAFpop" / "_jointDAFpop"
  std::string multiFileTag;       // "_MSFS" / "_DSFS"
  int numSims = 0;                // simulations summed into totTreeLength
  // Mutation rate per generation of the first linkage block, under which an expected spectrum's
  // mean tree length gives the probability of a monomorphic site; set with numSims.
  double mutRate = 0.0;
  bool absoluteValues = true;     // cells hold branch lengths or counts, not yet relative values
  // Smallest positive cell per block after relative values, laid out as jointAFS (by rank);
  // empty (absent) in copies and before the layout exists.
  std::vector<std::vector<double>> minSFS;
  double invalidExpSum = 0;       // used by the multidimensional spectrum only
  bool arraysCreated = false;     // the per-deme and pair layout has been built
  bool pooledLayout = false;      // the layout is the pooled vector
  // The relative values have been conditioned on polymorphic sites for the likelihood; they are
  // conditioned once, whatever the number of observations scored. Cleared when values change.
  bool polymConditioned = false;

  // Generations per unit of totTreeLength: tree lengths are summed in the coalescent's
  // continuous-time unit (TDemeCollection::CTTimeUnit is this value).
  static constexpr double CTTimeUnit = 1000000.0;

  // ---- The command line's spectrum switches (-0, -C) ---------------------------------------------
  // Written by main before the runs (guarded), read by the run layer alone, which hands each run's
  // values to this code as a TSpectrumSwitches.
  static bool includeMonoSites;    // keep the monomorphic cell in likelihoods and frequencies
  static double minValidSFSEntry;  // observed cells below it are lumped / not valid
  static constexpr bool foldedSFS = false;  // fold spectra before printing and likelihoods: no option sets it

  // ---- Set-up, copies and sums (AFS.cpp) -------------------------------------------------------
  explicit AFS(bool isMAF);
  AFS(const AFS& other);  // deep copy without minimum table, as operator=
  AFS(AFS&&) noexcept = default;
  AFS& operator=(const AFS& other);
  AFS& operator=(AFS&&) noexcept = default;
  ~AFS() = default;

  // Builds the per-deme and pair layout for these sample sizes, zeroed. Does nothing when that
  // layout already exists for the same sample sizes.
  void createArrays(const std::vector<int>& demeSampleSizes);
  // Builds the pooled layout (one vector over the sum of the sample sizes), zeroed; always rebuilds.
  void createPooledArray(const std::vector<int>& demeSampleSizes);
  // Zero every cell and the tree length; minimum entries unset. numSims and absoluteValues kept.
  void resetArrays();
  // The same for a pooled layout; no caller in the program (dormant/AFS_dormant.cpp), the live
  // path is resetArrays.
  void resetPooledArray();
  // Frees the table and the minimum table; the layout must be built again before use. No caller
  // in the program (dormant/AFS_dormant.cpp).
  void deleteJointAFS();
  // deleteJointAFS and the sample sizes. No caller in the program (dormant/AFS_dormant.cpp).
  void deleteVectors();
  // Adds the other spectrum cell by cell and its tree length (numSims not added); an empty left
  // side becomes a copy. Both sides must have the same layout.
  AFS& operator+=(const AFS& other);

  bool empty() const { return jointAFS.empty(); }
  // (d, d) for every deme with samples, or (i, j), i > j, for every pair of them, in file order.
  std::vector<std::pair<int, int>> sampledBlocks(bool pairs) const;
  // Vector of a deme with samples.
  std::vector<double>& popAFS(int deme) { return block(deme, deme)[0]; }
  const std::vector<double>& popAFS(int deme) const { return block(deme, deme)[0]; }
  // Matrix of demes i > j, both with samples.
  SFSMatrix& pairAFS(int i, int j) { return block(i, j); }
  const SFSMatrix& pairAFS(int i, int j) const { return block(i, j); }
  // Block of demes i >= j with samples: deme i's one-row vector block when i == j.
  SFSMatrix& block(int i, int j) { return jointAFS[rankOf(i)][rankOf(j)]; }
  const SFSMatrix& block(int i, int j) const { return jointAFS[rankOf(i)][rankOf(j)]; }
  // The minimum table's entry for the block of demes i >= j; false when there is no table.
  bool minimumOf(int i, int j, double& minimum) const;

  // Turns absolute values into relative ones (divided by the tree length, or under SNP
  // ascertainment by each deme's own sum) and fills minSFS. Returns 0 with a message, cells
  // unchanged, when the tree length is 0 without SNP ascertainment (no genealogy was added).
  [[nodiscard]] int setAFSRelativeValuesAndComputeMinSFS(bool snpAscertainment);
  // Conditions on polymorphic sites: cells other than the monomorphic one divided by 1 - that cell.
  void rescaleSFSForPolymorphicSites(bool vectorsOnly);
  // Same for folded spectra: cells other than the monomorphic one divided by their own sum.
  void rescaleSFSForPolymorphicSitesWithFoldedSFS(bool vectorsOnly);
  // The pair matrices alone, by either rule (folded: their own polymorphic sum).
  void rescalePairsForPolymorphicSites(bool folded);
  // Folds every deme's vector (cell k takes cell n - k) / every pair matrix (a cell takes its
  // complement (n_i - a, n_j - b)); total mass is kept and folding twice changes nothing.
  void fold1POPAFS();
  void fold2POPAFS();
  // Observed counts to frequencies (one sampled deme: its vector; several: every pair matrix).
  void setExpJointAFStoObs(const TSpectrumSwitches& sw);
  // Every cell multiplied by 1/d; nothing when d is 0. No caller in the program
  // (dormant/AFS_dormant.cpp).
  void rescaleSFS(const double& d);

  // ---- Likelihoods of observations under this expected spectrum (AFS_likelihood.cpp) ----------------
  // log10 composite likelihood of obs (counts) under these relative values. Conditions this
  // spectrum on polymorphic sites first, once: the blocks scored (one sampled deme: its vector;
  // several: the pair matrices, the per-deme vectors left as they are). The result is that
  // deme's term, or the sum over the sampled pairs. Observed cells below minValidSFSEntry are lumped; empty expected
  // cells take the zero fill. -infinity when the observation is impossible under the spectrum.
  double computeTotLogLHood(const AFS& obs, const TSpectrumSwitches& sw);
  // The one-deme term (lump false: the monomorphic term only).
  double computePopLogLHood(const AFS& obs, int deme, bool lump, const TSpectrumSwitches& sw) const;
  // The pair term of demes i > j (the larger index first).
  double computePopPairLogLHood(const AFS& obs, int i, int j, bool lump, const TSpectrumSwitches& sw) const;
  // Conditions on polymorphic sites (or folds and conditions when `folded`), once, the blocks the
  // likelihood scores.
  void conditionForLikelihood(bool folded);
  // Why computeTotLogLHood(obs) gave a value that is not a finite number, as a message says it:
  // the expected spectrum is not finite, the observed counts overflow, or the observation has
  // probability 0 (monomorphic or polymorphic sites where none are expected). Call it after
  // computeTotLogLHood.
  std::string whyLikelihoodNotFinite(const AFS& obs, const TSpectrumSwitches& sw) const;

  // True when the tree length and every cell are finite numbers.
  bool isFinite() const;

  // ---- Observations from files (AFS_readers.cpp) -----------------------------------------------
  // Each reads one observation from stream position pos (skipping the count and label lines when
  // pos is 0) and sets pos after it. They return 0 with a message naming the file, the
  // observation (from 1) and the row when a line is short or holds something that is not a number.
  [[nodiscard]] int readObsPopAFS(std::istream& is, int deme, long& pos, const std::string& fileName, int obs);
  [[nodiscard]] int readObsPopPairAFS(std::istream& is, int i, int j, long& pos, const std::string& fileName, int obs);
  [[nodiscard]] int readPooledObsPopAFS(std::istream& is, long& pos, int n, const std::string& fileName, int obs);

  // ---- Spectrum files (AFS_files.cpp) ----------------------------------------------------------
  // Name suffix of spectrum files: "-asc" and the panel size under SNP ascertainment, else "".
  static std::string ascertainmentSuffix(bool snpAscertainment, int ascertainedSize);
  // Counts: integral values with 0 decimals, others with 1. Relative: 6 significant digits (the
  // text of printf's "%.0f", "%.1f" and "%g"). The text goes at p; returns its end. Needs
  // cellTextRoom characters.
  static char* writeCount(char* p, double value);
  static char* writeRelative(char* p, double value);
  static constexpr std::size_t cellTextRoom = 320;

  // The file writers return 1, or 0 with a message naming the file when a cell is not finite
  // or the file cannot be opened, written or closed. sfx is ascertainmentSuffix(...). With
  // `folded` the spectra are folded first and take the minor-allele names. When `written` is
  // given, the path of every file opened is appended to it.
  [[nodiscard]] int printAllPopAFS(const char* dir, const char* genericName, int header, bool counts, int numObs,
                     bool relative, int oneObs, bool append, int numMultiMut, const std::string& sfx, bool folded,
                     TFileList* written = nullptr);
  [[nodiscard]] int printAllPairwiseAFS(const char* dir, const char* genericName, int header, bool counts, int numObs,
                          bool relative, int oneObs, bool append, int numMultiMut, const std::string& sfx,
                          bool folded, TFileList* written = nullptr);
  [[nodiscard]] int printAllPopAFS4dadi(const char* dir, const char* genericName, int unused1, bool counts, int unused2,
                          bool relative, bool append, const std::string& sfx,
                          TFileList* written = nullptr);
  [[nodiscard]] int printAllPairwiseAFS4dadi(const char* dir, const char* genericName, int unused1, bool counts,
                               int unused2, bool relative, bool append, const std::string& sfx,
                               TFileList* written = nullptr);
  // Per-deme layout (i == j) or pair layout (i > j) to a stream; 0 (nothing written) when a cell
  // is not finite.
  [[nodiscard]] int printJointAFS(std::ostream& os, int i, int j, int numMultiMut, int header, bool counts, bool relative) const;
  [[nodiscard]] int printJointAFS4dadi(std::ostream& os, int i, int j, int unused, bool counts, bool relative) const;
  // The site-count file.
  [[nodiscard]] static int printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                       int oneObs, bool append, const TSiteCounts& sites, const std::string& sfx,
                                       TFileList* written = nullptr);

protected:
  // Rank of a deme with samples among them (its index in jointAFS).
  int rankOf(int deme) const {
    assert(deme >= 0 && deme < static_cast<int>(blockIndex.size()) && blockIndex[deme] >= 0);
    return blockIndex[deme];
  }
  // Sets the three file tags from isMAF.
  void setFileTags();
  // True when every cell of vector / matrix [i][j] is finite.
  bool cellsFinite(int i, int j) const;
  // One file per sampled deme or pair, in the per-deme / pair layout or as a dadi line.
  [[nodiscard]] int writeBlockFiles(bool pairs, bool dadi, const char* dir, const char* genericName, int header, bool counts,
                      int numObs, bool relative, int oneObs, bool append, int numMultiMut,
                      const std::string& sfx, TFileList* written) const;
};

// Opens a spectrum file (appending or truncating); 0 with a message naming the path and the
// system's reason on failure.
[[nodiscard]] int openSFSOutputFile(TOutputFile& file, const std::string& path, bool append);
// Closes it; 0 with a message naming the path and the system's reason when a write or the close
// failed.
[[nodiscard]] int closeSFSOutputFile(TOutputFile& file, const std::string& path);
