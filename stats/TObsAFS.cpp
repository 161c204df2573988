/*
 * Builds the names of observed-SFS files and reads their observations into the per-deme or pair,
 * pooled, or multidimensional arrays of TObsAFS. readObsAFS, readPooledObsAFS and readObsMultiSFS
 * open a first file and take numObs from its count line, then read numObs observations in order,
 * passing a stream position from one to the next. The joint readers reopen their files and start
 * again from position 0. When an observation fails to read, its target array and source list are
 * cleared. layoutMismatch later compares the arrays and source lists against the model's sample
 * sizes.
 */
#include "stats/TObsAFS.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "stats/SFSTextInput.h"

namespace {

// Keeps the model's deme numbering: sizes {10, 0, 8} give demes {0, 2}.
std::vector<int> sampledDemes(const std::vector<int>& sampleSizes) {
  std::vector<int> demes;
  for (int d = 0; d < static_cast<int>(sampleSizes.size()); ++d)
    if (sampleSizes[d] != 0) demes.push_back(d);
  return demes;
}

// An observed spectrum is optional: without it the run computes no likelihood for it.
void reportMissingCountFile(const std::string& name) {
  std::cerr << "\nNo observed spectrum \"" << name << "\": the run goes on without its likelihoods\n";
}

bool reportNoSampledDeme() {
  std::cerr << "\nError! No deme has samples: there is no observed SFS to read\n";
  return false;
}

double sumOf(const std::vector<double>& cells) {
  double total = 0.0;
  for (double c : cells) total += c;
  return total;
}

double sumOf(const SFSMatrix& rows) {
  double total = 0.0;
  for (const std::vector<double>& row : rows) total += sumOf(row);
  return total;
}

bool reportOpenFailure(const std::string& name) {
  std::cerr << "\nError! Unable to open file \"" << name << "\"\n";
  return false;
}

}  // namespace

std::string TObsAFS::popFileName(const char* prefix, bool isMAF, int deme, const std::string& sfx) {
  // With prefix "run", minor alleles and deme 1 this gives "run_MAFpop1" + sfx + ".obs".
  return std::string(prefix) + (isMAF ? "_MAFpop" : "_DAFpop") + std::to_string(deme) + sfx + ".obs";
}

std::string TObsAFS::pairFileName(const char* prefix, bool isMAF, int i, int j, const std::string& sfx) {
  // Deme i comes first: the pair (2, 0) gives "_jointMAFpop2_0" or "_jointDAFpop2_0" after the
  // prefix.
  return std::string(prefix) + (isMAF ? "_jointMAFpop" : "_jointDAFpop") + std::to_string(i) + "_" +
         std::to_string(j) + sfx + ".obs";
}

std::string TObsAFS::pooledFileName(const char* prefix, bool isMAF, const std::string& sfx) {
  return std::string(prefix) + (isMAF ? "_MAFpooled" : "_DAFpooled") + sfx + ".obs";
}

std::string TObsAFS::multiFileName(const char* prefix, bool isMAF, const std::string& sfx) {
  return std::string(prefix) + (isMAF ? "_MSFS" : "_DSFS") + sfx + ".obs";
}

std::string TObsAFS::countFileName(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                   const std::string& sfx, bool folded) {
  const std::vector<int> valid = sampledDemes(sampleSizes);
  // Folded derived spectra are read from the minor-allele files.
  const bool minorNames = isMAF || folded;
  // With no sampled deme this names deme 0's file.
  const std::string name = popFileName(prefix, minorNames, valid.empty() ? 0 : valid[0], sfx);
  // Opening the file tests whether it exists. With fewer than two sampled demes the per-deme name
  // is returned even when it cannot be opened, so the caller reports that file as missing.
  if (valid.size() < 2 || std::ifstream(name).is_open()) return name;
  // (valid[1], valid[0]) is the first pair that jointFileDemes lists.
  return pairFileName(prefix, minorNames, valid[1], valid[0], sfx);
}

namespace {

// The demes of each file of the per-deme and pair layout (i == j: a per-deme file).
std::vector<std::pair<int, int>> jointFileDemes(const std::vector<int>& valid) {
  std::vector<std::pair<int, int>> files;
  if (valid.size() == 1) {
    files.emplace_back(valid[0], valid[0]);
  } else {
    // The larger deme comes first: valid {0, 2, 5} gives (2, 0), (5, 0), (5, 2).
    for (std::size_t a = 1; a < valid.size(); ++a)
      for (std::size_t b = 0; b < a; ++b) files.emplace_back(valid[a], valid[b]);
  }
  return files;
}

std::string jointFileName(const char* prefix, bool minorNames, int i, int j, const std::string& sfx) {
  return i == j ? TObsAFS::popFileName(prefix, minorNames, i, sfx)
                : TObsAFS::pairFileName(prefix, minorNames, i, j, sfx);
}

}  // namespace

std::vector<std::string> TObsAFS::jointFileNames(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                                 const std::string& sfx, bool folded) {
  std::vector<std::string> names;
  for (const auto& [i, j] : jointFileDemes(sampledDemes(sampleSizes))) {
    names.push_back(jointFileName(prefix, isMAF || folded, i, j, sfx));
  }
  return names;
}

bool TObsAFS::readObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                         const std::string& sfx, const TSpectrumSwitches& sw) {
  // Reset first so every failure below leaves numObs at 0.
  numObs = 0;
  if (sampledDemes(sampleSizes).empty()) return reportNoSampledDeme();
  const std::string name = countFileName(prefix, sampleSizes, isMAF, sfx, sw.foldedSFS);
  std::ifstream file(name);
  if (!file.is_open()) {
    reportMissingCountFile(name);
    return false;
  }
  // Only this file's count line is read here; readObsJointAFS reopens every file from the start.
  numObs = sfs_text::readObservationCount(file, name);
  if (numObs == 0) return false;
  return readObsJointAFS(prefix, sampleSizes, isMAF, sfx, sw);
}

bool TObsAFS::readObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                              const std::string& sfx, const TSpectrumSwitches& sw) {
  // isMAF chooses which array and source list are rebuilt; those of the other kind are left as
  // they are.
  std::vector<AFS>& target = isMAF ? MAF : DAF;
  target.clear();
  std::vector<SourceFile>& sources = isMAF ? minorFiles : derivedFiles;
  sources.clear();
  const std::vector<int> valid = sampledDemes(sampleSizes);
  if (valid.empty()) return reportNoSampledDeme();
  // With no observations to read, the cleared arrays stand and the call succeeds.
  if (numObs < 1) return true;
  const bool minorNames = isMAF || sw.foldedSFS;

  // One sampled deme: its per-deme file; several: every pair file, i increasing, then j.
  const std::vector<std::pair<int, int>> files = jointFileDemes(valid);
  for (std::size_t f = 0; f < files.size(); ++f) {
    const auto [i, j] = files[f];
    const std::string name = jointFileName(prefix, minorNames, i, j, sfx);
    std::ifstream file(name);
    if (!file.is_open()) {
      target.clear();
      sources.clear();
      return reportOpenFailure(name);
    }
    // Recorded as it is opened, so fileOfDeme can later name the file that holds a given deme.
    sources.push_back({name, i, j});
    long pos = 0;
    for (int r = 0; r < numObs; ++r) {
      // Observations are created only while the first file is read; each later pair file fills the
      // pairAFS of the same observation r, so every file must hold numObs observations.
      if (f == 0) {  // storage grows with the observations actually read
        target.emplace_back(false);
        target.back().createArrays(sampleSizes);
      }
      AFS& observation = target[r];
      // && short-circuits, so the site total is checked only after the observation read well.
      const int ok = i == j ? observation.readObsPopAFS(file, i, pos, name, r + 1) &&
                                  sfs_text::checkHoldsSites(sumOf(observation.popAFS(i)), name, r + 1)
                            : observation.readObsPopPairAFS(file, i, j, pos, name, r + 1) &&
                                  sfs_text::checkHoldsSites(sumOf(observation.pairAFS(i, j)), name, r + 1);
      if (!ok) {
        target.clear();
        sources.clear();
        return false;
      }
    }
  }
  // Derived observations under folding were read from the minor-allele files and are folded only
  // once every file has been read: fold1POPAFS for one sampled deme, fold2POPAFS for several.
  if (!isMAF && sw.foldedSFS)
    for (AFS& observation : target) {
      if (valid.size() == 1)
        observation.fold1POPAFS();
      else
        observation.fold2POPAFS();
    }
  return true;
}

bool TObsAFS::readPooledObsAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                               const std::string& sfx) {
  numObs = 0;
  const std::string name = pooledFileName(prefix, isMAF, sfx);
  std::ifstream file(name);
  if (!file.is_open()) {
    reportMissingCountFile(name);
    // Leaves the missing name in "where.ami" in the working directory, replacing any earlier
    // content.
    std::ofstream where("where.ami", std::ios::out | std::ios::trunc);
    where << name;
    where.close();
    // Checked after close, so a failed open, write or flush is reported.
    if (where.fail()) std::cerr << "\nError! Unable to write \"where.ami\"\n";
    return false;
  }
  numObs = sfs_text::readObservationCount(file, name);
  if (numObs == 0) return false;
  return readPooledObsJointAFS(prefix, sampleSizes, isMAF, sfx);
}

bool TObsAFS::readPooledObsJointAFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                                    const std::string& sfx) {
  std::vector<AFS>& target = isMAF ? MAF : DAF;
  target.clear();
  std::vector<SourceFile>& sources = isMAF ? minorFiles : derivedFiles;
  // A pooled file covers every deme, so its source keeps i and j at -1.
  sources.assign(1, SourceFile{pooledFileName(prefix, isMAF, sfx)});
  int total = 0;
  for (int n : sampleSizes) total += n;
  // total is the gene copies of the single pooled spectrum: sizes {10, 0, 8} give 18, read as 19
  // cells.
  if (total == 0) return reportNoSampledDeme();
  const std::string name = pooledFileName(prefix, isMAF, sfx);
  std::ifstream file(name);
  if (!file.is_open()) return reportOpenFailure(name);
  long pos = 0;
  for (int r = 0; r < numObs; ++r) {
    target.emplace_back(false);
    target.back().createPooledArray(sampleSizes);
    if (!target.back().readPooledObsPopAFS(file, pos, total, name, r + 1) ||
        !sfs_text::checkHoldsSites(sumOf(target.back().popAFS(0)), name, r + 1)) {
      target.clear();
      sources.clear();
      return false;
    }
  }
  return true;
}

bool TObsAFS::readObsMultiSFS(const char* prefix, const std::vector<int>& sampleSizes, bool isMAF,
                              const std::string& sfx, const TSpectrumSwitches& sw) {
  numObs = 0;
  std::vector<multiSFS>& target = isMAF ? MSFS : DSFS;
  target.clear();
  std::vector<SourceFile>& sources = isMAF ? minorFiles : derivedFiles;
  // Set before any check, so the list names this file even when the read fails early.
  sources.assign(1, SourceFile{multiFileName(prefix, isMAF, sfx)});
  if (sampleSizes.empty()) {
    std::cerr << "\nError! The model has no demes: there is no multiSFS to read\n";
    return false;
  }
  const std::string name = multiFileName(prefix, isMAF, sfx);
  std::ifstream file(name);
  if (!file.is_open()) {
    // A missing file only means that this spectrum was not observed, as for the other layouts.
    if (std::filesystem::exists(name)) {
      std::cerr << "\nError! Unable to open multiSFS file \"" << name << "\"\n";
    } else {
      reportMissingCountFile(name);
    }
    return false;
  }
  numObs = sfs_text::readObservationCount(file, name);
  if (numObs == 0) return false;
  long pos = 0;
  for (int r = 0; r < numObs; ++r) {
    target.emplace_back(isMAF);
    // Each step runs only after the previous one succeeded; a failure clears all observations read
    // so far.
    if (!target.back().createSFSdadiLike(sampleSizes) || !target.back().readObsSFS(file, pos, name, r + 1) ||
        !sfs_text::checkHoldsSites(sumOf(target.back().sfsEntries), name, r + 1)) {
      target.clear();
      sources.clear();
      return false;
    }
    // Runs for every observation, so validSFSEntries and the totals end up describing the last
    // one.
    noteValidCells(target.back(), sw.minValidSFSEntry);
  }
  return true;
}

void TObsAFS::noteValidCells(const multiSFS& observation, double minValidSFSEntry) {
  // The first call creates the list; later calls warn and empty it, since only one set of valid
  // cells is kept.
  if (!validSFSEntries) {
    validSFSEntries.emplace();
  } else {
    std::cerr << "Warning, reading more than one observed SFS, only the last read SFS will be used\n"
              << "for validating SFS entries\n";
    validSFSEntries->clear();
  }
  validSFSEntries->reserve(static_cast<std::size_t>(observation.totSFSEntries) + 1);
  totNumObsSites = 0.0;
  totInvalidObsSites = 0.0;
  for (int k = 0; k < observation.totSFSEntries; ++k) {
    const double cell = observation.sfsEntries[static_cast<std::size_t>(k)];
    // A cell is valid when it is positive and at least minValidSFSEntry: with a minimum of 2,
    // cells {0, 1, 3} keep only index 2, with an invalid total of 1 and a site total of 4.
    if (cell >= minValidSFSEntry && cell > 0.0)
      validSFSEntries->push_back(k);
    else
      totInvalidObsSites += cell;
    totNumObsSites += cell;
  }
}

namespace {

// The first file of `sources` that holds deme d, else the first file.
const std::string& fileOfDeme(const std::vector<TObsAFS::SourceFile>& sources, int d) {
  // Pooled and multidimensional sources keep i and j at -1 and never match, so their first file is
  // named.
  for (const TObsAFS::SourceFile& f : sources)
    if (f.i == d || f.j == d) return f.name;
  // The caller has already returned when sources is empty, so front() has an element.
  return sources.front().name;
}

std::string holds(const std::string& file, int observed, const std::string& what, int model) {
  return "the observed spectrum \"" + file + "\" holds " + std::to_string(observed) + " gene copies" + what +
         " where the model samples " + std::to_string(model);
}

// Observations of one kind read from `sources`, under the model's sample sizes.
std::string mismatchOf(const AFS& observed, const std::vector<TObsAFS::SourceFile>& sources, bool multi,
                       const std::vector<int>& model) {
  if (sources.empty()) return std::string();
  // Pooled observations are compared by total gene copies only: model {10, 8} fits an observation
  // of 18 copies.
  if (observed.pooledLayout) {
    int total = 0;
    for (int n : model) total += n;
    if (total == observed.totSampleSize) return std::string();
    return holds(sources.front().name, observed.totSampleSize, " (every deme pooled)", total);
  }
  const int observedDemes = static_cast<int>(observed.sampleSizes.size());
  const int modelDemes = static_cast<int>(model.size());
  // The multidimensional file lists every deme; the other layouts only the sampled ones.
  if (multi && observedDemes != modelDemes) {
    return "the observed spectrum \"" + sources.front().name + "\" holds " + std::to_string(observedDemes) +
           " demes where the model has " + std::to_string(modelDemes);
  }
  // A deme missing on either side counts as 0: observed {10, 8} fits model {10, 8, 0}, while
  // against {10, 6} deme 1 is reported.
  for (int d = 0; d < std::max(observedDemes, modelDemes); ++d) {
    const int o = d < observedDemes ? observed.sampleSizes[d] : 0;
    const int m = d < modelDemes ? model[d] : 0;
    if (o != m) return holds(fileOfDeme(sources, d), o, " of deme " + std::to_string(d), m);
  }
  return std::string();
}

}  // namespace

std::string TObsAFS::layoutMismatch(const std::vector<int>& modelSizes) const {
  // Minor observations are checked before derived ones. Within a kind the multidimensional list
  // takes precedence, and only its first observation is compared.
  for (const bool minor : {true, false}) {
    const std::vector<SourceFile>& sources = minor ? minorFiles : derivedFiles;
    const std::vector<AFS>& lists = minor ? MAF : DAF;
    const std::vector<multiSFS>& multi = minor ? MSFS : DSFS;
    std::string why;
    if (!multi.empty()) {
      why = mismatchOf(multi.front(), sources, true, modelSizes);
    } else if (!lists.empty()) {
      why = mismatchOf(lists.front(), sources, false, modelSizes);
    }
    if (!why.empty()) return why;
  }
  return std::string();
}

void TObsAFS::clearValidSFSEntries() {
  validSFSEntries.reset();
  totNumObsSites = 0.0;
  totInvalidObsSites = 0.0;
}
