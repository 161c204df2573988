#include "run/runRecords.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "foundation/fileSystem.h"
#include "foundation/messageText.h"

namespace {

void writeLabels(std::ostream& os, const char* label, int numObs) {
  for (int k = 1; k <= numObs; ++k) os << "\t" << label << k;
}

void writeValues(std::ostream& os, const std::vector<double>& values, int numObs, int numHeld) {
  for (int k = 0; k < numObs; ++k) {
    if (k < numHeld && k < static_cast<int>(values.size())) {
      os << "\t" << values[k];
    } else {
      os << "\tNA";
    }
  }
}

}  // namespace

int writeObservedLikelihoods(const std::string& path, bool writeHeader, int numObs, int numHeld,
                             const std::vector<double>* mafLhoods, const std::vector<double>* dafLhoods) {
  // Where the table ends before this row: a row that cannot be written whole leaves nothing.
  std::error_code ec;
  std::uintmax_t before = writeHeader ? 0 : std::filesystem::file_size(path, ec);
  if (ec) before = 0;
  errno = 0;
  std::ofstream f(path, writeHeader ? std::ios::trunc : std::ios::app);
  if (!f) {
    std::cerr << "Unable to open the table of likelihoods of the observed data \"" << path << "\"" << reasonText(errno)
              << std::endl;
    return 0;
  }
  // The lines are made first and handed to the file in one write, so that a stop that cannot
  // wait (its handler runs on this thread, between system calls) never leaves half a row.
  std::ostringstream text;
  if (writeHeader) {
    text << "NumCoalSims\tNumObs";
    if (mafLhoods) writeLabels(text, "MAFLHood_", numObs);
    if (dafLhoods) writeLabels(text, "DAFLHood_", numObs);
    text << "\n";
  }
  text << "1\t" << numObs << std::fixed << std::setprecision(5);
  if (mafLhoods) writeValues(text, *mafLhoods, numObs, numHeld);
  if (dafLhoods) writeValues(text, *dafLhoods, numObs, numHeld);
  text << "\n";
  errno = 0;  // the reason is the write's
  f << text.view();
  f.close();
  if (!f) {
    const int error = errno;
    // Only a file is cut or removed (never a device it may stand for).
    if (writeHeader || before == 0) {
      if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    } else {
      (void)cutBackFile(path, before, ec);
    }
    std::cerr << "Unable to write the table of likelihoods of the observed data \"" << path << "\"" << reasonText(error)
              << std::endl;
    return 0;
  }
  return 1;
}

int makeParentDirectories(const std::string& fileName) {
  const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
  if (parent.empty()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec || !std::filesystem::is_directory(parent)) {
    std::cerr << "Unable to create directory \"" << parent.string() << "\" for file \"" << fileName << "\""
              << std::endl;
    return 0;
  }
  return 1;
}

std::string formatSeconds(double seconds) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << seconds;
  return s.str();
}
