/*
 * Reads one observed joint spectrum at a time from a text stream and writes a joint spectrum to a
 * file. readObsSFS resumes at the stored stream position and checks the header against the layout
 * only at position 0. It then reads totSFSEntries numbers and leaves pos after them for the next
 * call. printSFS builds the file name from the allele kind and the dadi and count flags, and
 * refuses non-finite cells before opening anything. It then writes an optional header and one
 * tab-separated line of cells.
 */
#include "stats/multiSFS.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "foundation/TOutputFile.h"
#include "foundation/TTextBuffer.h"
#include "stats/SFSTextInput.h"

namespace {

// Each size gets a leading blank, so {6, 4} gives " 6 4".
std::string listSizes(const std::vector<int>& sizes) {
  std::string text;
  for (int n : sizes) {
    text += ' ';
    text += std::to_string(n);
  }
  return text;
}

}  // namespace

int multiSFS::readObsSFS(std::istream& is, long& pos, const std::string& fileName, int obs) {
  // Clearing the state first lets seekg work after an earlier read hit the end of the stream.
  is.clear();
  is.seekg(pos);
  if (pos == 0) {
    std::string line;
    // The first line, the observation count, is read and dropped.
    sfs_text::readLine(is, line);
    sfs_text::readLine(is, line);
    // Line 2: the deme count and one sample size per deme; they must be those of this layout.
    std::istringstream in(line);
    int fileDemes = -1;
    std::vector<int> fileSizes;
    // A negative deme count is treated as unparsable.
    bool parsed = static_cast<bool>(in >> fileDemes) && fileDemes >= 0;
    for (int d = 0; parsed && d < fileDemes; ++d) {
      int n = 0;
      parsed = static_cast<bool>(in >> n);
      fileSizes.push_back(n);
    }
    if (!parsed) {
      std::cerr << "\nError! Line 2 of multiSFS file \"" << fileName
                << "\" must hold the number of demes and one sample size per deme\n";
      return 0;
    }
    if (fileDemes != numDemes || fileSizes != sampleSizes) {
      std::cerr << "\nError! multiSFS file \"" << fileName << "\" holds " << fileDemes
                << " demes with sample sizes" << listSizes(fileSizes) << "; the model has " << numDemes
                << " demes with sample sizes" << listSizes(sampleSizes) << "\n";
      return 0;
    }
  }
  if (pos != 0) {
    // A second count line where the observation belongs: spectra appended under a count of their own.
    std::string line;
    // Kept so the stream can be rewound when the next line holds cells rather than a count.
    const std::streampos start = is.tellg();
    if (sfs_text::readLine(is, line) && sfs_text::isCountLine(line)) {
      pos = sfs_text::positionAfter(is);
      return sfs_text::reportSecondCountLine(fileName, obs, line);
    }
    is.clear();
    is.seekg(start);
  }
  for (int k = 0; k < totSFSEntries; ++k) {
    // Kept so that a value that fails to parse can be read again as a plain token for the message.
    const std::streampos before = is.tellg();
    if (!(is >> sfsEntries[k])) {
      // A token that is there but not a finite number is named; otherwise the observation is short.
      is.clear();
      is.seekg(before);
      std::string token;
      if (is >> token) {
        pos = sfs_text::positionAfter(is);
        return sfs_text::reportBadCell(fileName, obs, 0, k + 1, token);
      }
      std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs << ": found " << k
                << " of the " << totSFSEntries << " cells expected\n";
      pos = sfs_text::positionAfter(is);
      return 0;
    }
  }
  // The last cell ends the observation: more numbers on its line belong to another layout.
  std::string rest;
  // Reads to the end of the last cell's line so that pos lands at the start of the next
  // observation.
  std::getline(is, rest);
  pos = sfs_text::positionAfter(is);
  const int extra = sfs_text::countNumbers(rest, 0);
  if (extra > 0) return sfs_text::reportExtraCells(fileName, obs, 0, totSFSEntries + extra, totSFSEntries);
  // The cells that were read are checked last by checkCounts, and its result is returned.
  return sfs_text::checkCounts(sfsEntries.data(), totSFSEntries, fileName, obs, 0);
}

int multiSFS::printSFS(const char* dir, const char* genericName, int header, bool counts, int numObs, bool,
                       int oneObs, bool append, int numMultiMut, bool dadi, const std::string& sfx,
                       bool folded, TFileList* written) const {
  // With no layout, nothing is written and the call counts as a success.
  if (sfsEntries.empty()) return 1;
  const std::string tag = folded ? std::string("_MSFS") : multiFileTag;
  // For example, counts of a derived spectrum in dir "out" with genericName "m", no dadi and an
  // empty sfx go to out/m_DSFS.obs.
  std::string path = std::string(dir) + "/" + genericName + tag + (dadi ? "_dadi" : "") + sfx;
  path += dadi ? (counts ? ".obsSFS" : ".txtSFS") : (counts ? ".obs" : ".txt");
  for (double cell : sfsEntries)
    if (!std::isfinite(cell)) {
      std::cerr << "\nError! A cell of the spectrum for \"" << path
                << "\" is not a finite number; the file was not written\n";
      return 0;
    }
  TOutputFile file;
  if (written) written->push_back(path);  // named before it is made: watched from its first byte
  // Appending is used only when oneObs is 0, so a single observation always starts a new file.
  if (!openSFSOutputFile(file, path, append && !oneObs)) return 0;
  if (!dadi && (header || oneObs)) {
    file << (oneObs ? 1 : numObs) << " observations. No. of demes and sample sizes are on next line";
    if (numMultiMut != 0) file << "\t(" << numMultiMut << " sites with multiple mutations have been discarded)";
    file << "\n" << numDemes;
    for (int n : sampleSizes) file << "\t" << n;
    file << "\n";
  }
  // The cells go out in blocks of about 1 MB.
  TTextBuffer text;
  for (std::size_t k = 0; k < sfsEntries.size(); ++k) {
    // Reserves room for one cell and its leading tab.
    char* p = text.room(cellTextRoom + 1);
    if (k > 0) *p++ = '\t';
    // In count mode, cell 0 is written truncated to a whole number.
    p = counts ? writeCount(p, k == 0 ? std::trunc(sfsEntries[0]) : sfsEntries[k]) : writeRelative(p, sfsEntries[k]);
    text.setEnd(p);
    if (text.size() >= (std::size_t{1} << 20)) {
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  text.append("\n", 1);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return closeSFSOutputFile(file, path);
}
