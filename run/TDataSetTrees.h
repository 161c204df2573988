#pragma once

// The trees of one simulated data set in the program's NEXUS tree files (-T). The output stage of
// the data set writes them once its other files are written; they stay the data set's to take back
// until it is settled (listed in the batch list, its spectra committed): when the data set fails at
// any step after its trees were handed to the files, every file that took any of them is cut back
// to where the data set began, whatever its stream's state, so that the tree files hold the trees
// of the listed data sets, each whole. A stop that cannot wait cuts the files back to the last
// settled data set. It owns, for the data set, each file's start, the ordered pieces of its lines,
// and the cutting back; the lines are made from the walks of the data set's store (TTreeWalks), a
// part of them at a time, on the team's threads, each file written in order as its pieces complete.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TOrderedPieces.h"
#include "foundation/threadTeam.h"

class TOutputFile;
class TTreeFiles;
class TTreeWalks;

class TDataSetTrees {
public:
  // The trees of the data set numbered `simulation` in the tree names, in `files` (not owned; null:
  // the run writes none), numbered on after `treesBefore`.
  TDataSetTrees(TTreeFiles* files, int simulation, int treesBefore);
  TDataSetTrees(const TDataSetTrees&) = delete;
  TDataSetTrees& operator=(const TDataSetTrees&) = delete;
  // Trees written and never settled are taken back (cutBack).
  ~TDataSetTrees();

  // Writes the trees of `segments` (the walks of a data set's store, in order: true and mutation
  // trees when the run has each file) and writes the files out; each segment's temporary file is
  // removed once read. 1; or 0 after one message (the first failure in file order: a file that
  // cannot be written, with the system's reason, a temporary file of walks that cannot be read, a
  // walk that holds an unknown step, memory), every file then cut back.
  [[nodiscard]] int write(std::vector<TTreeWalks>& segments, const TThreadTeam& team);
  // The data set is settled: its trees stay, and a stop that cannot wait keeps them (the files'
  // complete size moves past them; with blockOpen it closes the run's trees block after them).
  void settle(bool blockOpen);
  // The data set failed after write(): every file it wrote to goes back to where the data set
  // began, with nothing buffered left to reach it. Nothing when write() was not called, or after
  // settle(). 1, or 0 after a message (a file that could not be cut back).
  int cutBack();
  // Trees of the data set (those write() was given).
  long numTrees() const { return numTrees_; }

private:
  // A part of a segment's walks (a chunk of its file, or what it holds in memory): its trees make
  // one piece of each file, numbered on from the part's first tree.
  struct Part {
    TTreeWalks* walks;  // not owned
    std::size_t part;
    int firstNumber;
  };
  // One file the data set writes to.
  struct Output {
    TOutputFile* file = nullptr;  // not owned; null when the run has no such file
    std::uintmax_t start = 0;     // its size where the data set begins
    std::unique_ptr<TOrderedPieces> pieces;
  };

  TTreeFiles* files_;  // not owned
  int simulation_;
  int firstNumber_;
  long numTrees_ = 0;
  Output outputs_[2];  // true trees, then mutation trees
  bool written_ = false;  // write() began: the files may hold some of the data set's trees
  bool settled_ = false;

  // The threads' loop: every part, its pieces claimed in order, its walks read once and made into
  // the lines of both files, which are written as they complete; a segment's file is removed
  // once its chunks are read.
  void writeParts(const std::vector<Part>& parts, std::vector<TTreeWalks>& segments, const TThreadTeam& team);
  // The lines of the trees of `part` (walks at `walk`) in the pieces given (true, then mutation;
  // either may be null), each tree's name then its text. 1; or 0 with `message` set when the walks
  // hold an unknown step.
  int makeLines(const Part& part, const char* walk, TOrderedPieces::Piece* const (&pieces)[2],
                std::string& message) const;
};
