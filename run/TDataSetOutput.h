#pragma once

// The output stage of one simulated data set. It owns, for that data set, the project file
// (opened with its head before the chromosomes are simulated, then its blocks, then closed), the
// observed spectra with their bootstrap replicates and likelihood columns, its trees in the run's
// tree files (TDataSetTrees) and its line in the batch list. Until the data set is settled (listed
// and its spectra committed), a failure at any step takes it all back: the project file is
// removed, the tree files and the batch list are cut back to where the data set began. It reads
// the finished data set through the collection: the site lists, the stored loci or temporary files
// and the tree walks of its store (whose files it removes as it reads them). The engine fills the
// data set; it opens, closes and removes no output file.
//
// Files: TDataSetOutput.cpp (the project file, the trees, the batch list, the removal),
// TDataSetOutput_spectra.cpp (spectra, replicate directories, likelihood columns).

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/TBlock.h"
#include "engine/TDataSetSpectra.h"
#include "foundation/TOutputFile.h"
#include "foundation/threadTeam.h"
#include "run/TDataSetTrees.h"

class TDemeCollection;
class TStackedSpectrumFiles;
class TSimSettings;
struct TSimSwitches;
struct TDataSetLayout;

class TDataSetOutput {
public:
  // What the run asks of a data set's outputs besides its settings.
  struct Request {
    int genotypic = 0;  // -g: pairs of gene copies are individuals
    int phased = 0;     // -p
    int numBoot = 0;    // -b: bootstrap replicates of the spectra
    int numSims = 1;    // data sets of the run
    int dadi = 0;       // -D: the spectra also in the dadi layout
    int jobs = 0;       // -j: every replicate in a directory of its own
    long counter = 0;   // data sets done in the process before this one
    // Likelihood columns of the run, (numBoot + 1) x numSims entries, data set s replicate j at
    // s (numBoot + 1) + j; null when not kept.
    double* mafLhoods = nullptr;
    double* dafLhoods = nullptr;
    // Not owned: the spectrum files every data set of the process adds to (without -j): they
    // announce its observations and list the files written. Null: the run's own count.
    TStackedSpectrumFiles* stacked = nullptr;
  };

  // Data set sim (from 0) of the run `run` (its names and structures), under the run's switches.
  TDataSetOutput(TSimSettings& run, const TSimSwitches& sw, int sim, const Request& request);
  TDataSetOutput(const TDataSetOutput&) = delete;
  TDataSetOutput& operator=(const TDataSetOutput&) = delete;
  // A data set never settled leaves nothing (without a message: see discard).
  ~TDataSetOutput();

  // Opens the project file (unless -x) and writes its head for the demes of `data` that have a
  // sample. 1, or 0 after a message.
  [[nodiscard]] int open(const TDemeCollection& data);
  // Everything the finished data set gives: the project file's blocks (then closed), the spectra
  // and likelihood columns, then the trees (the files of the store's tree walks are removed as
  // they are read). obsFound is set once spectra were made. 1, or 0 after one message.
  [[nodiscard]] int write(TDemeCollection& data, bool& obsFound);
  // The data set is complete: its project file goes into the batch list (when open). 1, or 0
  // after a message naming the file and the reason (the list then holds no part of the line).
  [[nodiscard]] int list(std::ofstream& batchList);
  // The data set is listed and its spectra committed: its outputs stay, and a stop that cannot
  // wait keeps its trees.
  void settle();
  // The data set failed (`what` says how): its project file is closed and removed, its trees and
  // its line in the batch list are taken back. True when a message said so (the project file was
  // there), false when there was no file to remove.
  bool discard(const std::string& what);

  const std::string& projectFileName() const { return name_; }
  const TDataSetSpectra& spectra() const { return spectra_; }

private:
  TSimSettings& run_;
  const TSimSwitches& sw_;
  int sim_;
  Request request_;
  std::string name_;
  TOutputFile projectFile_;
  bool opened_ = false;  // the project file was created by open()
  bool settled_ = false;  // settled or discarded: the destructor leaves it alone
  TDataSetSpectra spectra_;
  TDataSetTrees trees_;
  // The batch list once the data set's line went in: its stream (not owned), absolute path and
  // size before the line.
  std::ofstream* batchList_ = nullptr;
  std::string batchListPath_;
  std::uintmax_t batchListStart_ = 0;

  // The project file failed: its message, with the system's reason. 0.
  int projectFileFailure();
  // The data set's line goes from the batch list, whatever its stream's state.
  void unlist();

  // Spectra are made from DNA data written as SNPs (-s) or from SNP data, not from mixed types.
  // False, saying why when spectra were asked for, when the data set has none.
  static bool spectraPossible(const TSimSwitches& sw, DataType type);
  // The project file's blocks after its head, then closed; the team makes the data lines. 1, or 0
  // after a message.
  [[nodiscard]] int writeProjectFile(const TDemeCollection& data, const TDataSetLayout& layout,
                                     const TThreadTeam& team);
  // The spectra of the data set and of its replicates, with their likelihoods. 1, or 0.
  [[nodiscard]] int writeSpectra(const TDemeCollection& data, bool& obsFound);
};
