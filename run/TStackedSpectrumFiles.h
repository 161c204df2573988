#pragma once

// The spectrum files that the data sets of the whole process (or the runs of a FREQ template, for
// their expected spectra) fill one observation after the other: the first one writes the count
// line, announcing every observation the process will write, and the label line; the others
// append. A process that ends early (a failure, a refused row, a signal) winds them down once: each
// file goes back to its last complete unit (a data set with its bootstrap replicates, or one run's
// expected spectra), and its count line says the observations it holds. Normal runs never touch
// the files again. With -j every observation has files of its own and none is listed here.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TStackedSpectrumFiles {
public:
  // Observations the count lines announce: every one the process will write.
  long announced = 0;
  // The writers append the path of every file they open for the unit being written.
  std::vector<std::string> written;

  // The unit being written is complete: it added `observations` to every file in `written`, of a
  // model sampling sampleSizes[d] gene copies of deme d.
  void commit(long observations, const std::vector<int>& sampleSizes);
  // Observations the files hold (complete units).
  long held() const { return held_; }
  // Why spectra of a model sampling `sampleSizes` cannot join the files: the file of the first
  // deme whose sample size differs, with the deme and both sizes, as a clause. Empty when they
  // can, or before the first unit.
  std::string layoutMismatch(const std::vector<int>& sampleSizes) const;
  // The process ends with fewer observations than announced: every file back to its last
  // complete unit (a file no unit completed is removed), its count line rewritten to held(). 1,
  // or 0 after a message naming the file.
  [[nodiscard]] int windDown();

private:
  struct File {
    std::string path;         // as the writer named it, for messages
    std::string absolute;     // the same from the directory of the commit (the run may change it)
    std::uintmax_t size = 0;  // bytes after the last complete unit
  };
  std::vector<File> files_;
  std::unordered_map<std::string, std::size_t> index_;  // absolute path -> its entry in files_
  std::vector<int> sampleSizes_;
  long held_ = 0;
  bool woundDown_ = false;
};
