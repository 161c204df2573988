/*
 * Writes the spectra held in AFS to text files: one file per sampled deme or per pair of sampled
 * demes, in a tabbed layout or a dadi layout, plus one file of site counts. The printAll entry
 * points may first fold the spectra, which changes popFileTag or jointFileTag and so the file
 * names. They then hand over to writeBlockFiles, which lists the blocks with sampledBlocks, builds
 * each path, checks the cells, opens the file, writes any header, calls a layout printer and
 * closes the file. A layout printer builds each line in a CellLine buffer and sends it to the
 * stream in one write. Counts are written in fixed form and relative values in general form with 6
 * digits; the int results are 1 for success and 0 for failure, with messages on std::cerr.
 */
#include "stats/AFS.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "foundation/TOutputFile.h"
#include "foundation/TTextBuffer.h"
#include "foundation/numberText.h"

namespace {

// "%s/%s%s" + indices + sfx + extension, the common shape of every spectrum file name.
std::string spectrumPath(const char* dir, const char* genericName, const std::string& tag,
                         const std::string& indices, const std::string& sfx, const char* extension) {
  // For example dir "out", genericName "run", tag "_jointMAFpop", indices "1_0", sfx "-asc10" and
  // extension ".obs" give "out/run_jointMAFpop1_0-asc10.obs".
  return std::string(dir) + "/" + genericName + tag + indices + sfx + extension;
}

// The text of a cell at p (none for a relative cell unless relative); returns its end.
char* writeValue(char* p, double value, bool counts, bool relative) {
  // Counts take precedence over relative; with neither set, nothing is written and the cell stays
  // empty.
  if (counts) return AFS::writeCount(p, value);
  return relative ? AFS::writeRelative(p, value) : p;
}

// The monomorphic cell of a relative per-deme or pair layout is written as 0.
char* writeLayoutValue(char* p, double value, bool monomorphic, bool counts, bool relative) {
  // In counts mode the monomorphic cell is written as its count like any other cell.
  if (!counts && monomorphic) {
    if (relative) *p++ = '0';
    return p;
  }
  return writeValue(p, value, counts, relative);
}

// A line of cells made in a buffer and written to the stream whole.
class CellLine {
public:
  explicit CellLine(std::ostream& os) : os_(os) {}
  // Room for text of n characters, then a cell.
  char* room(std::size_t n) { return text_.room(n + AFS::cellTextRoom); }
  void setEnd(const char* end) { text_.setEnd(end); }
  void append(std::string_view text) { text_.append(text); }
  // The line so far goes to the stream.
  void write() {
    // One write per line rather than one per cell.
    os_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

private:
  std::ostream& os_;
  TTextBuffer text_;
};

void writeDiscardedNote(std::ostream& os, int numMultiMut) {
  // The note appears only when some sites were discarded, and the header line always ends here.
  if (numMultiMut != 0) os << "\t(" << numMultiMut << " sites with multiple mutations were discarded)";
  os << "\n";
}

int reportNonFinite(const std::string& path) {
  std::cerr << "\nError! A cell of the spectrum for \"" << path
            << "\" is not a finite number; the file was not written\n";
  // Returns 0 so that the caller can return this result directly as a failure.
  return 0;
}

}  // namespace

std::string AFS::ascertainmentSuffix(bool snpAscertainment, int ascertainedSize) {
  // For example true and 10 give "-asc10"; without ascertainment the suffix is empty.
  return snpAscertainment ? "-asc" + std::to_string(ascertainedSize) : std::string();
}

char* AFS::writeCount(char* p, double value) {
  // Whole values get no decimals and others get one, so 12.0 is written "12" and 12.5 is written
  // "12.5".
  const bool integral = value - std::trunc(value) == 0.0;
  return writeFixed(p, value, integral ? 0 : 1);
}

char* AFS::writeRelative(char* p, double value) { return writeGeneral(p, value, 6); }


int openSFSOutputFile(TOutputFile& file, const std::string& path, bool append) {
  // Appending keeps the earlier text; otherwise the file is truncated, and the message says
  // "create".
  if (file.open(path, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc)) return 1;
  std::cerr << "Unable to " << (append ? "open" : "create") << " the spectrum file \"" << path << "\"" << file.reason()
            << std::endl;
  return 0;
}

int closeSFSOutputFile(TOutputFile& file, const std::string& path) {
  if (file.close()) return 1;
  std::cerr << "Unable to write the spectrum file \"" << path << "\"" << file.reason() << std::endl;
  return 0;
}

// Scanned before any output, so a layout never leaves a partly written spectrum.
bool AFS::cellsFinite(int i, int j) const {
  for (const auto& row : block(i, j))
    for (double cell : row)
      if (!std::isfinite(cell)) return false;
  return true;
}

int AFS::printJointAFS(std::ostream& os, int i, int j, int numMultiMut, int header, bool counts,
                       bool relative) const {
  if (!cellsFinite(i, j)) return 0;
  const SFSMatrix& m = block(i, j);
  CellLine line(os);
  // A per-deme block keeps its vector in row 0 and goes on one line, with one header name d<i>_<k>
  // per cell; cell 0 is the monomorphic one.
  if (i == j) {
    const std::vector<double>& v = m[0];
    if (header) {
      for (std::size_t k = 0; k < v.size(); ++k) os << "d" << i << "_" << k << "\t";
      writeDiscardedNote(os, numMultiMut);
    }
    for (std::size_t k = 0; k < v.size(); ++k) {
      // Every cell, including the last one, is followed by a tab.
      char* p = writeLayoutValue(line.room(1), v[k], k == 0, counts, relative);
      *p++ = '\t';
      line.setEnd(p);
    }
    line.append("\n");
    line.write();
    return 1;
  }
  // The column names start with a tab, which leaves room for the row labels d<i>_<a>; only cell
  // [0][0] is treated as monomorphic.
  if (header) {
    for (std::size_t b = 0; b < m[0].size(); ++b) os << "\td" << j << "_" << b;
    writeDiscardedNote(os, numMultiMut);
  }
  for (std::size_t a = 0; a < m.size(); ++a) {
    line.append("d");
    line.append(std::to_string(i));
    line.append("_");
    line.append(std::to_string(a));
    for (std::size_t b = 0; b < m[a].size(); ++b) {
      char* p = line.room(1);
      *p++ = '\t';
      line.setEnd(writeLayoutValue(p, m[a][b], a == 0 && b == 0, counts, relative));
    }
    line.append("\n");
    line.write();
  }
  return 1;
}

// The unnamed multiple-mutation count is ignored. The first and last cells are written as "nan",
// except that the per-deme last cell is kept when isMAF is set.
int AFS::printJointAFS4dadi(std::ostream& os, int i, int j, int, bool counts, bool relative) const {
  if (!cellsFinite(i, j)) return 0;
  const SFSMatrix& m = block(i, j);
  CellLine line(os);
  if (i == j) {
    const std::vector<double>& v = m[0];
    // For a vector of 5 cells, n is 4: "nan", then cells 1 to 3, then either cell 4 or "nan".
    const std::size_t n = v.size() - 1;
    line.append("nan\t");
    for (std::size_t k = 1; k < n; ++k) {
      char* p = writeValue(line.room(1), v[k], counts, relative);
      *p++ = '\t';
      line.setEnd(p);
    }
    // A vector of one cell gives only "nan" and a tab.
    if (n > 0) {
      if (isMAF) {
        char* p = writeValue(line.room(1), v[n], counts, relative);
        *p++ = '\t';
        line.setEnd(p);
      } else {
        line.append("nan");
      }
    }
    line.append("\n");
    line.write();
    return 1;
  }
  // The pair matrix goes on a single row-major line; in a 3 by 3 matrix, "nan" is followed by 7
  // cells and then a final "nan".
  const std::size_t lastRow = m.size() - 1;
  const std::size_t lastCol = m[0].size() - 1;
  line.append("nan");
  for (std::size_t a = 0; a <= lastRow; ++a) {
    for (std::size_t b = 0; b <= lastCol; ++b) {
      if (a == 0 && b == 0) continue;
      if (a == lastRow && b == lastCol) {
        line.append("\tnan");
      } else {
        char* p = line.room(1);
        *p++ = '\t';
        line.setEnd(writeValue(p, m[a][b], counts, relative));
      }
    }
    // No newline is written here, so the next row continues the same line.
    line.write();  // the cells so far: the buffer stays small
  }
  line.append("\n");
  line.write();
  return 1;
}

// Sample sizes {4, 0, 6} give (0,0) and (2,2) without pairs, and (2,0) with pairs; the pairs
// always have j < i.
std::vector<std::pair<int, int>> AFS::sampledBlocks(bool pairs) const {
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i < numDemes; ++i) {
    if (sampleSizes[i] == 0) continue;
    if (!pairs) blocks.emplace_back(i, i);
    for (int j = 0; pairs && j < i; ++j)
      if (sampleSizes[j] != 0) blocks.emplace_back(i, j);
  }
  return blocks;
}

int AFS::writeBlockFiles(bool pairs, bool dadi, const char* dir, const char* genericName, int header, bool counts,
                         int numObs, bool relative, int oneObs, bool append, int numMultiMut,
                         const std::string& sfx, TFileList* written) const {
  for (auto [i, j] : sampledBlocks(pairs)) {
    std::string indices = pairs ? std::to_string(i) + "_" + std::to_string(j) : std::to_string(i);
    if (dadi) indices += "_dadi";
    const char* extension = dadi ? (counts ? ".obsSFS" : ".txtSFS") : (counts ? ".obs" : ".txt");
    const std::string path =
        spectrumPath(dir, genericName, pairs ? jointFileTag : popFileTag, indices, sfx, extension);
    // A non-finite block leaves no file of its own and stops the loop; files written for earlier
    // blocks remain.
    if (!cellsFinite(i, j)) return reportNonFinite(path);
    TOutputFile file;
    // The path is listed even if opening fails.
    if (written) written->push_back(path);  // named before it is made: watched from its first byte
    // The single-observation form always truncates the file.
    if (!openSFSOutputFile(file, path, append && !oneObs)) return 0;
    // The cells were found finite above, so the layouts write them.
    int done = 0;
    if (dadi) {
      done = printJointAFS4dadi(file, i, j, 0, counts, relative);
    } else if (oneObs) {
      // The header is fixed at one observation, and printJointAFS is always given a column header.
      file << (pairs ? "1 observation\n" : " 1 observations\n");
      done = printJointAFS(file, i, j, numMultiMut, 1, counts, relative);
    } else {
      if (counts && header) file << numObs << " observations\n";
      done = printJointAFS(file, i, j, numMultiMut, header, counts, relative);
    }
    // The file is closed even when the layout failed; success needs both steps to succeed.
    if (!closeSFSOutputFile(file, path) || !done) return 0;
  }
  return 1;
}

int AFS::printAllPopAFS(const char* dir, const char* genericName, int header, bool counts, int numObs,
                        bool relative, int oneObs, bool append, int numMultiMut, const std::string& sfx,
                        bool folded, TFileList* written) {
  // Nothing is written in these cases, yet the call still reports success.
  if (empty() || (oneObs && !counts)) return 1;  // the single-observation form holds counts only
  if (folded) {
    // Folding changes this object and renames the files to _MAFpop; with more than one sampled
    // deme the result is also rescaled.
    fold1POPAFS();
    popFileTag = "_MAFpop";
    if (numSampledDemes > 1) rescaleSFSForPolymorphicSitesWithFoldedSFS(true);
  }
  return writeBlockFiles(false, false, dir, genericName, header, counts, numObs, relative, oneObs, append,
                         numMultiMut, sfx, written);
}

int AFS::printAllPairwiseAFS(const char* dir, const char* genericName, int header, bool counts, int numObs,
                             bool relative, int oneObs, bool append, int numMultiMut, const std::string& sfx,
                             bool folded, TFileList* written) {
  if (empty() || (oneObs && !counts)) return 1;
  if (folded) {
    fold2POPAFS();
    jointFileTag = "_jointMAFpop";
  }
  return writeBlockFiles(true, false, dir, genericName, header, counts, numObs, relative, oneObs, append,
                         numMultiMut, sfx, written);
}

int AFS::printAllPopAFS4dadi(const char* dir, const char* genericName, int, bool counts, int, bool relative,
                             bool append, const std::string& sfx, TFileList* written) {
  if (empty()) return 1;
  // For dadi output the header, the observation counts, the single-observation flag and the
  // discarded-site count are all left out.
  return writeBlockFiles(false, true, dir, genericName, 0, counts, 0, relative, 0, append, 0, sfx, written);
}

int AFS::printAllPairwiseAFS4dadi(const char* dir, const char* genericName, int, bool counts, int,
                                  bool relative, bool append, const std::string& sfx,
                                  TFileList* written) {
  if (empty()) return 1;
  return writeBlockFiles(true, true, dir, genericName, 0, counts, 0, relative, 0, append, 0, sfx, written);
}

int AFS::printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs, int oneObs,
                                   bool append, const TSiteCounts& sites, const std::string& sfx,
                                   TFileList* written) {
  const std::string path = spectrumPath(dir, genericName, "_numPolymSites", "", sfx, ".obs");
  TOutputFile file;
  if (written) written->push_back(path);
  // The file is opened in the same way as the spectrum files: appended only when not in the
  // single-observation form.
  if (!openSFSOutputFile(file, path, append && !oneObs)) return 0;
  if (oneObs)
    file << " 1 observation";
  else if (header)
    file << numObs << " observations";
  // The column key follows the observation text on the same line, and the counts go on the line
  // after it.
  file << " (tot num. simulated sites, num. polym. sites, num. sites with > 2 alleles, num. sites with fixed "
          "ancestral alleles, num. sites with no ancestral alllees, all on next line)\n";
  file << sites.numSimulatedSites << "\t" << sites.numPolymSites << "\t" << sites.numMultiAllelicSites << "\t"
       << sites.numNoDerivedSites << "\t" << sites.numNoAncestralSites << "\n";
  return closeSFSOutputFile(file, path);
}
