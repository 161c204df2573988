/*
 * Line-level helpers shared by the readers of observed-SFS files: positioning a stream between
 * observations, reading numbers from a line at an offset, spotting a count line, and error
 * messages that return 0 so a reader can return them directly. Numbers are read through
 * istringstream, so any token that fails to read as a double ends a count of numbers.
 */
#include "stats/SFSTextInput.h"

#include "foundation/inputWords.h"
#include "foundation/messageText.h"

#include <istream>
#include <iostream>
#include <limits>
#include <sstream>

namespace sfs_text {

bool readLine(std::istream& is, std::string& line) {
  line.clear();
  if (!std::getline(is, line)) return false;
  // Drops a carriage return so files with CRLF line ends parse like LF ones.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void seekObservation(std::istream& is, long pos) {
  // Clears flags left by an earlier read that hit the end; a stream with failbit set would ignore
  // the seekg.
  is.clear();
  is.seekg(pos);
  // Position 0 stands for the first observation: the two ignores skip the count line and the label
  // line.
  if (pos == 0) {
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
}

long positionAfter(std::istream& is) {
  // After a read that hit the end, tellg would give -1; clearing and moving to the end returns a
  // position at which the next seekObservation reads nothing.
  if (is.eof() || is.fail()) {
    is.clear();
    is.seekg(0, std::ios::end);
  }
  return static_cast<long>(is.tellg());
}

int parseNumbers(const std::string& line, std::size_t start, double* out, int wanted) {
  // A start past the end gives an empty stream rather than letting substr throw.
  std::istringstream in(line.substr(start < line.size() ? start : line.size()));
  int found = 0;
  double value = 0.0;
  while (found < wanted && in >> value) out[found++] = value;
  return found;
}

int countNumbers(const std::string& line, std::size_t start) {
  std::istringstream in(line.substr(start < line.size() ? start : line.size()));
  int found = 0;
  double value = 0.0;
  while (in >> value) ++found;
  return found;
}

bool isCountLine(const std::string& line, std::size_t start) {
  std::istringstream in(line.substr(start < line.size() ? start : line.size()));
  std::string count;
  std::string word;
  // Both tokens must exist and the first must be all digits: "2 observations" passes, "-1
  // observations" and "2.0 observations" do not.
  if (!(in >> count >> word) || count.find_first_not_of("0123456789") != std::string::npos) return false;
  // rfind at position 0 is a prefix test, so "observation", "observations" and "observations." all
  // match.
  return word.rfind("observation", 0) == 0;
}

int reportSecondCountLine(const std::string& fileName, int obs, const std::string& line) {
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs << ": a second count line (\""
            << clipForMessage(line) << "\") where the observation belongs: a file holds one count line, before its "
            << "first observation\n";
  return 0;
}

int countTokens(const std::string& line, std::size_t start) {
  std::istringstream in(line.substr(start < line.size() ? start : line.size()));
  int found = 0;
  std::string token;
  while (in >> token) ++found;
  return found;
}

int reportSampleSize(const std::string& fileName, int obs, int deme, int found, int wanted) {
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs << " holds the spectrum of "
            << found << " gene copies of deme " << deme << " where the model samples " << wanted << "\n";
  return 0;
}

int reportExtraCells(const std::string& fileName, int obs, int row, int found, int wanted) {
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs;
  if (row > 0) std::cerr << ", row " << row;
  std::cerr << ": found " << found << " cells where the sample sizes of the model give " << wanted
            << " (a spectrum of another sample size?)\n";
  return 0;
}

int readObservationCount(std::istream& is, const std::string& fileName) {
  std::string line;
  readLine(is, line);
  // The byte-order mark is removed before the first token is taken, so a file saved with one still
  // starts with its count.
  removeByteOrderMark(line);
  std::istringstream in(line);
  std::string token;
  in >> token;
  std::size_t used = 0;
  long count = 0;
  try {
    // stol throws when there are no digits or the value overflows long; used is then set to 0 so
    // the check below rejects it.
    count = std::stol(token, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // used != token.size() rejects trailing characters: "3" passes, "3x" and "3.5" fail. The range
  // test runs before the narrowing cast.
  if (used == 0 || used != token.size() || count < 1 || count > std::numeric_limits<int>::max()) {
    std::cerr << "\nError! The first line of observed SFS file \"" << fileName
              << "\" must start with the number of observations (an integer of at least 1); found \"" << clipForMessage(token)
              << "\"\n";
    return 0;
  }
  return static_cast<int>(count);
}

int reportShortRow(const std::string& fileName, int obs, int row, int found, int wanted) {
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs << ", row " << row
            << ": found " << found << " of the " << wanted << " numbers expected\n";
  return 0;
}

int reportBadCell(const std::string& fileName, int obs, int row, int cell, const std::string& token) {
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs;
  if (row > 0) std::cerr << ", row " << row;
  std::cerr << ": cell " << cell << " (\"" << clipForMessage(token) << "\") is not a finite number\n";
  return 0;
}

int reportRow(const std::string& fileName, int obs, int row, const std::string& line, std::size_t start, int found,
              int wanted) {
  std::istringstream in(line.substr(start < line.size() ? start : line.size()));
  std::string token;
  // Skips the found tokens that did parse; the next token is the one that stopped parsing,
  // reported as cell found + 1. For "1 2 x" with 5 wanted, found is 2 and "x" is cell 3. When the
  // tokens run out first, the row was only short.
  for (int k = 0; k <= found && in >> token;) {
    if (k == found) return reportBadCell(fileName, obs, row, found + 1, token);
    ++k;
  }
  return reportShortRow(fileName, obs, row, found, wanted);
}

int checkCounts(const double* counts, int n, const std::string& fileName, int obs, int row) {
  for (int k = 0; k < n; ++k) {
    if (counts[k] >= 0.0) continue;
    std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs;
    if (row > 0) std::cerr << ", row " << row;
    std::cerr << ": the count " << counts[k] << " is negative\n";
    return 0;
  }
  return 1;
}

int checkHoldsSites(double cellTotal, const std::string& fileName, int obs) {
  // A total of 0 or below is rejected.
  if (cellTotal > 0.0) return 1;
  std::cerr << "\nError! Observed SFS file \"" << fileName << "\", observation " << obs
            << ": its cells add up to 0: it holds no site\n";
  return 0;
}

}  // namespace sfs_text
