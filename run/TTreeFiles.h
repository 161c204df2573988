#pragma once

// The NEXUS tree files of the program (-T): the true trees, the mutation trees and, under SNP
// ascertainment, the ascertained trees. Opened by the first run that writes trees, they take every
// run's trees blocks (TSimSettings_trees.cpp) and every data set's trees (TDataSetTrees), and are
// closed at the end of the program. The run loop owns them. Each file is known by the name it was
// opened under (for messages) and its absolute path (to cut it back, whatever the current
// directory), and watched by a stop that cannot wait, which cuts it back to where it was last
// complete (run/stopCleanup.h).

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/TOutputFile.h"

class TTreeFiles {
public:
  // The kinds of file, in the order files are written and failures said.
  enum Kind { kTrue = 0, kMutation = 1, kAscertained = 2 };
  static constexpr int kNumKinds = 3;

  TTreeFiles() = default;
  TTreeFiles(const TTreeFiles&) = delete;
  TTreeFiles& operator=(const TTreeFiles&) = delete;
  // Closes the files; a failure is not said (see close).
  ~TTreeFiles();

  // The file of kind k; null while it is not open.
  TOutputFile* file(int k) const { return files_[k].get(); }
  // "true", "mutation", "ascertained".
  static const char* kindName(int k);
  // The name file k was opened under.
  const std::string& name(int k) const { return names_[k]; }

  // Opens file k under `name`, truncated, with its "#NEXUS" line, unless it is open. 1, or 0
  // after a message that ends the program's output ("Exiting program.").
  [[nodiscard]] int open(int k, const std::string& name);
  // Its size in bytes: what its stream took, written or buffered; -1 when the stream failed.
  [[nodiscard]] long long size(int k) const;
  // "Unable to write the <kind> tree file \"<name>\"" and the system's reason, once the stream of
  // file k failed.
  std::string writeFailure(int k) const;
  // Writes what file k buffered; 1, or 0 when its stream failed (writeFailure says how).
  [[nodiscard]] int flush(int k);
  // File k back to `size` bytes whatever its stream's state: what the stream buffered is dropped,
  // the file is cut by its path (never grown) and opened again at its end, its stream good. 1, or
  // 0 after a message (the file is then closed, and left as it is).
  [[nodiscard]] int cutBack(int k, std::uintmax_t size);
  // Appends what `write` writes to file k, whole or not at all: a file that cannot take it is cut
  // back to where it was. 1, or 0 (no message: writeFailure says how) when it could not.
  [[nodiscard]] int appendWhole(int k, void (*write)(std::ostream&));
  // Every open file holds complete trees blocks and data sets up to its size (written out): a
  // stop that cannot wait cuts it back there and, when blockOpen, appends "end;" to close the
  // run's trees block.
  void noteComplete(bool blockOpen);
  // Closes and forgets every file. 1, or 0 when a file could not be written or closed (said when
  // `report`, with "Exiting program.").
  [[nodiscard]] int close(bool report = true);

private:
  std::unique_ptr<TOutputFile> files_[kNumKinds];
  std::string names_[kNumKinds];
  std::string paths_[kNumKinds];                // absolute
  int stopSlots_[kNumKinds] = {-1, -1, -1};     // among the files a stop cuts back; -1: none
};
