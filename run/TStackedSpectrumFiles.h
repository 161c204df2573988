#pragma once

// The spectrum files that the data sets of the whole process (or the runs of a FREQ template, for
// their expected spectra) fill one observation after the other: the first one writes the count
// line, announcing every observation the process will write, and the label line; the others
// append. A run whose spectra have another layout than the files hold (other demes or sample
// sizes, or another ascertainment: Layout) writes its spectra into files of its own instead, named
// after the run ("<base>_<run>"), whose count line announces the run's own observations. When the process ends with fewer observations in a set of
// files than its count line announced (a failure, a signal, or runs that wrote files of their
// own), the files are wound down once: each goes back to its last complete unit (a data set with
// its bootstrap replicates, or one run's expected spectra), and its count line says the
// observations it holds. Files that hold what they announced are never touched again. With -j
// every observation has files of its own and none is listed here.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/TFileList.h"

struct TSimSwitches;

class TStackedSpectrumFiles {
public:
  // What the spectra of a unit must share with the files to join them: the sample size of every
  // deme and the suffix of the file names (the ascertainment: "-asc<copies>", or none).
  struct Layout {
    std::vector<int> sampleSizes;
    std::string suffix;
    bool operator==(const Layout&) const = default;
  };
  // The layout of the spectra of a model sampling `sampleSizes` under the run's switches `sw`.
  static Layout layoutOf(const std::vector<int>& sampleSizes, const TSimSwitches& sw);

  TStackedSpectrumFiles();
  TStackedSpectrumFiles(const TStackedSpectrumFiles&) = delete;
  TStackedSpectrumFiles& operator=(const TStackedSpectrumFiles&) = delete;
  // The files are no longer watched by a stop that cannot wait.
  ~TStackedSpectrumFiles();

  // Observations the count lines announce: every one the process (or the run of its own) will write.
  long announced = 0;
  // The writers add the path of every file they open for the unit being written, before they
  // make it: a file that no complete unit holds yet is removed by a stop that cannot wait.
  TFileList written;
  // The stem of the file names: empty for the files the runs share (the run's base name);
  // "<base>_<run number>" for the files of a run of its own.
  std::string stem;

  // The unit being written is complete: it added `observations` to every file in `written`, of
  // spectra of `layout`. A stop that cannot wait cuts the files back to here (run/stopCleanup.h).
  // 1; 0 after a message when the size of a file cannot be read: the unit is then not counted,
  // and the files keep their last complete size.
  int commit(long observations, const Layout& layout);
  // Observations the files hold (complete units).
  long held() const { return held_; }
  // The unit being written is the files' first: it writes the count and label lines, in files
  // made afresh.
  bool startsFiles() const { return held_ == 0; }
  // Why spectra of `layout` cannot join the files, as a clause: the file of the first deme whose
  // sample size differs, with the deme and both sizes; else the files' ascertainment and the
  // spectra's. Empty when they can, or before the first unit.
  std::string layoutMismatch(const Layout& layout) const;
  // The files the spectra of run `run` (from 0, base name `base`) of `layout` go to: these when
  // they can take them (layoutMismatch), else files of the run's own, with stem
  // "<base>_<run + 1>" and announcing `observations`, the run's. Those of an earlier run of its
  // own are complete and forgotten.
  TStackedSpectrumFiles& filesForRun(int run, const std::string& base, const Layout& layout, long observations);
  // The process ends (at the end of the runs, or early): the files of the run of its own, then
  // these, when they hold fewer observations than announced or a unit is half written, go back to
  // their last complete unit (a file no unit completed is removed) and their count line is
  // rewritten to held(). Once. 1, or 0 after a message naming the file.
  [[nodiscard]] int windDown();

private:
  struct File {
    std::string path;         // as the writer named it, for messages
    std::string absolute;     // the same from the directory of the commit (the run may change it)
    std::uintmax_t size = 0;  // bytes after the last complete unit
    int stopSlot = -1;        // among the files a stop that cannot wait cuts back
  };
  std::vector<File> files_;
  std::unordered_map<std::string, std::size_t> index_;  // absolute path -> its entry in files_
  // Files of the unit being written that no complete unit holds: absolute path -> the slot of the
  // stop that removes them.
  std::unordered_map<std::string, int> started_;
  Layout layout_;
  long held_ = 0;
  bool woundDown_ = false;
  int run_ = -1;                                // the run a set of files of its own belongs to
  std::unique_ptr<TStackedSpectrumFiles> own_;  // the files of the latest run of its own

  // A writer is about to make the file at `path`.
  void watch(const std::string& path);
  // The stops that cannot wait forget the files no complete unit holds.
  void forgetStarted();
};
