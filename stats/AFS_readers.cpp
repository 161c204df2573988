/*
 * Reads one observation of an observed spectrum from a text stream into this AFS: one deme's line,
 * a pair's block of rows, or the pooled line. Each reader seeks to pos with
 * sfs_text::seekObservation (which skips the count and label lines at pos 0), parses the cells it
 * expects into its own storage and updates pos to where the next observation starts. It returns 1,
 * or the 0 of an sfs_text report function. Callers pass pos from one observation to the next, so
 * observations must be read in file order.
 */
#include "stats/AFS.h"
#include "stats/SFSTextInput.h"

#include <iostream>
#include <string>

int AFS::readObsPopAFS(std::istream& is, int deme, long& pos, const std::string& fileName, int obs) {
  std::vector<double>& v = popAFS(deme);
  const int n = sampleSizes[deme];
  // A minor-allele spectrum keeps only cells 0..n/2, so n = 10 gives 6 cells and a derived one 11.
  const int wanted = isMAF ? n / 2 + 1 : n + 1;
  sfs_text::seekObservation(is, pos);
  std::string line;
  sfs_text::readLine(is, line);
  if (sfs_text::isCountLine(line)) return sfs_text::reportSecondCountLine(fileName, obs, line);
  // Fills the first wanted cells of the deme's spectrum in place; found stops early at the line's
  // end or at the first token that does not read as a number.
  const int found = sfs_text::parseNumbers(line, 0, v.data(), wanted);
  pos = sfs_text::positionAfter(is);
  // A line holds the n + 1 cells of the deme (a minor-allele line too); more are another sample's.
  const int cells = sfs_text::countNumbers(line, 0);
  // The first line, numbers only, tells the sample size of the file: say it in gene copies.
  if (obs == 1 && cells > 0 && cells != n + 1 && sfs_text::countTokens(line, 0) == cells) {
    // Passes cells - 1, the gene copies the line describes: 21 cells where n = 30 report 20 copies
    // against 30. The test needs every token to be a number, so a row with a bad cell falls
    // through to reportRow instead.
    return sfs_text::reportSampleSize(fileName, obs, deme, cells - 1, n);
  }
  if (found < wanted) return sfs_text::reportRow(fileName, obs, 1, line, 0, found, wanted);
  // Reached only with found == wanted; with n = 10, a minor-allele line of 11 cells passes here,
  // while 12 cells are extra.
  if (cells > n + 1) return sfs_text::reportExtraCells(fileName, obs, 1, cells, n + 1);
  // The cells are already stored, so a negative count returns 0 with them left in v.
  return sfs_text::checkCounts(v.data(), wanted, fileName, obs, 1);
}

int AFS::readObsPopPairAFS(std::istream& is, int i, int j, long& pos, const std::string& fileName, int obs) {
  // Rows run over deme i's allele count a = 0..sampleSizes[i], each a label followed by
  // sampleSizes[j] + 1 cells for deme j; with sizes 4 and 6 that is 5 rows of 7 cells.
  if (i == j) {
    std::cerr << "\nUnable to read population-specific observed AFS from call to joint AFS reading procedure\n";
    // Moving to the end makes any later read of this stream find nothing.
    is.seekg(0, std::ios::end);
    return 0;
  }
  SFSMatrix& m = pairAFS(i, j);
  const int wanted = sampleSizes[j] + 1;
  sfs_text::seekObservation(is, pos);
  std::string line;
  for (int a = 0; a <= sampleSizes[i]; ++a) {
    sfs_text::readLine(is, line);
    // Only the first row can be a misplaced count line; later rows are parsed as rows.
    if (a == 0 && sfs_text::isCountLine(line)) {
      pos = sfs_text::positionAfter(is);
      return sfs_text::reportSecondCountLine(fileName, obs, line);
    }
    // The row label runs to the first blank or tab; the numbers follow.
    const std::size_t labelEnd = line.find_first_of(" \t");
    // A line without a blank or tab is taken as a bare label, so parsing starts at its end and
    // finds no numbers.
    const std::size_t start = labelEnd == std::string::npos ? line.size() : labelEnd;
    const int found = sfs_text::parseNumbers(line, start, m[a].data(), wanted);
    // Extra cells are counted only for a complete row; for a short row, found is already the
    // count.
    const int cells = found < wanted ? found : sfs_text::countNumbers(line, start);
    if (found < wanted || cells > wanted || !sfs_text::checkCounts(m[a].data(), wanted, fileName, obs, a + 1)) {
      pos = sfs_text::positionAfter(is);
      if (found < wanted) return sfs_text::reportRow(fileName, obs, a + 1, line, start, found, wanted);
      // A negative count was already reported by checkCounts, hence the bare 0.
      return cells > wanted ? sfs_text::reportExtraCells(fileName, obs, a + 1, cells, wanted) : 0;
    }
  }
  pos = sfs_text::positionAfter(is);
  return 1;
}

// n is the sum of gene copies over all demes; the spectrum at index 0 must already hold n + 1
// cells, e.g. 31 cells for n = 30.
int AFS::readPooledObsPopAFS(std::istream& is, long& pos, int n, const std::string& fileName, int obs) {
  std::vector<double>& v = popAFS(0);
  if (n + 1 != static_cast<int>(v.size())) {
    std::cerr << "\nError! Pooled spectrum of " << v.size() - 1 << " gene copies cannot hold an observation of "
              << n << " gene copies (file \"" << fileName << "\")\n";
    return 0;
  }
  sfs_text::seekObservation(is, pos);
  std::string line;
  sfs_text::readLine(is, line);
  if (sfs_text::isCountLine(line)) return sfs_text::reportSecondCountLine(fileName, obs, line);
  const int found = sfs_text::parseNumbers(line, 0, v.data(), n + 1);
  pos = sfs_text::positionAfter(is);
  if (found < n + 1) return sfs_text::reportRow(fileName, obs, 1, line, 0, found, n + 1);
  // Counted only after a full parse, as in the per-deme reader.
  const int cells = sfs_text::countNumbers(line, 0);
  if (cells > n + 1) return sfs_text::reportExtraCells(fileName, obs, 1, cells, n + 1);
  return sfs_text::checkCounts(v.data(), n + 1, fileName, obs, 1);
}
