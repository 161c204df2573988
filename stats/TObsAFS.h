#pragma once

#include <string>
#include <vector>

#include "stats/AFS.h"
#include "stats/multiSFS.h"

// Observed spectra read from observed-SFS files, one element per observed data set.
//
// File names: prefix + tag + deme indices + sfx + ".obs", sfx being AFS::ascertainmentSuffix(...).
// Every reader rebuilds its target array from the file (growing it as observations are read) and
// returns false with a message on the error stream when a file is missing, its observation count
// is not an integer of at least 1, a row is short or unparsable, or (multidimensional) its layout
// differs from the model's sample sizes.
class TObsAFS {
public:
  std::vector<AFS> MAF;        // minor-allele observations (built as derived-allele AFS objects)
  std::vector<AFS> DAF;        // derived-allele observations
  std::vector<multiSFS> DSFS;  // derived multidimensional observations
  std::vector<multiSFS> MSFS;  // minor multidimensional observations
  int numObs = 0;              // observations of the last file read

  // Per-deme files (one sampled deme) or pair files (several). The observation count is taken
  // from the first sampled deme's file, else from the first pair's file.
  [[nodiscard]] bool readObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx);
  // Reads numObs observations of the per-deme or pair files into the minor or derived array.
  [[nodiscard]] bool readObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx);
  // The pooled file; when it is missing its name is also left in "where.ami" (current directory).
  [[nodiscard]] bool readPooledObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx);
  [[nodiscard]] bool readPooledObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                             const std::string& sfx);
  // The multidimensional file; also sets multiSFS::validSFSEntries and the totals.
  [[nodiscard]] bool readObsMultiSFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF, const std::string& sfx);

  // File names of the observed spectra.
  static std::string popFileName(const char* prefix, bool isMAF, int deme, const std::string& sfx);
  static std::string pairFileName(const char* prefix, bool isMAF, int i, int j, const std::string& sfx);
  static std::string pooledFileName(const char* prefix, bool isMAF, const std::string& sfx);
  static std::string multiFileName(const char* prefix, bool isMAF, const std::string& sfx);
  // The per-deme or pair file readObsAFS takes the observation count from: the first sampled
  // deme's file, or, when that cannot be opened and two or more demes are sampled, the first
  // pair's file. Derived spectra under folding take the minor-allele names.
  static std::string countFileName(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                   const std::string& sfx);
};
