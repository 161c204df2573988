#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stats/AFS.h"
#include "stats/TSpectrumSwitches.h"
#include "stats/multiSFS.h"

// Observed spectra read from observed-SFS files, one element per observed data set.
//
// File names: prefix + tag + deme indices + sfx + ".obs", sfx being AFS::ascertainmentSuffix(...).
// Every reader rebuilds its target array from the file (growing it as observations are read) and
// returns false with a message on the error stream when a file is missing, its observation count
// is not an integer of at least 1, a row is short or unparsable, or (multidimensional) its layout
// differs from the model's sample sizes. Under sw.foldedSFS derived observations are folded as
// read and take the minor-allele names.
class TObsAFS {
public:
  std::vector<AFS> MAF;        // minor-allele observations (built as derived-allele AFS objects)
  std::vector<AFS> DAF;        // derived-allele observations
  std::vector<multiSFS> DSFS;  // derived multidimensional observations
  std::vector<multiSFS> MSFS;  // minor multidimensional observations
  int numObs = 0;              // observations of the last file read
  // Valid cells of the last multidimensional observation read (ascending indices of the cells
  // whose count is > 0 and >= the minimum count), absent before a read and after
  // clearValidSFSEntries; with the sum of that observation's cells and of its cells not valid.
  std::optional<std::vector<int>> validSFSEntries;
  double totNumObsSites = 0.0;
  double totInvalidObsSites = 0.0;
  // The files each list was read from, with the demes each holds (i == j: one deme; -1: every
  // deme, pooled or multidimensional); for the messages of layoutMismatch.
  struct SourceFile {
    std::string name;
    int i = -1;
    int j = -1;
  };
  std::vector<SourceFile> minorFiles;
  std::vector<SourceFile> derivedFiles;

  // Per-deme files (one sampled deme) or pair files (several). The observation count is taken
  // from the first sampled deme's file, else from the first pair's file.
  [[nodiscard]] bool readObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx,
                                const TSpectrumSwitches& sw);
  // Reads numObs observations of the per-deme or pair files into the minor or derived array.
  [[nodiscard]] bool readObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                     const std::string& sfx, const TSpectrumSwitches& sw);
  // The pooled file; when it is missing its name is also left in "where.ami" (current directory).
  [[nodiscard]] bool readPooledObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx);
  [[nodiscard]] bool readPooledObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                             const std::string& sfx);
  // The multidimensional file; also sets validSFSEntries and the totals from each observation
  // read, with a warning from the second one on.
  [[nodiscard]] bool readObsMultiSFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx,
                                     const TSpectrumSwitches& sw);
  // Why the observations read cannot be scored under a model that samples modelSizes[d] gene
  // copies of deme d: the first file whose demes or sample sizes differ, the deme and both
  // sizes, as a clause ("the observed spectrum \"f\" holds 20 gene copies of deme 0 where the
  // model samples 30"). Empty when every observation fits the model.
  std::string layoutMismatch(const std::vector<int>& modelSizes) const;
  // Forgets the valid cells and totals (the end of every run).
  void clearValidSFSEntries();

  // File names of the observed spectra.
  static std::string popFileName(const char* prefix, bool isMAF, int deme, const std::string& sfx);
  static std::string pairFileName(const char* prefix, bool isMAF, int i, int j, const std::string& sfx);
  static std::string pooledFileName(const char* prefix, bool isMAF, const std::string& sfx);
  static std::string multiFileName(const char* prefix, bool isMAF, const std::string& sfx);
  // The per-deme or pair file readObsAFS takes the observation count from: the first sampled
  // deme's file, or, when that cannot be opened and two or more demes are sampled, the first
  // pair's file. Derived spectra under folding (`folded`) take the minor-allele names.
  static std::string countFileName(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                   const std::string& sfx, bool folded);
  // The files readObsJointAFS reads: the per-deme file of the one sampled deme, or the pair file
  // of every two sampled demes (i > j, i increasing, then j).
  static std::vector<std::string> jointFileNames(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                                 const std::string& sfx, bool folded);

private:
  // The valid cells and totals of one multidimensional observation just read.
  void noteValidCells(const multiSFS& observation, double minValidSFSEntry);
};
