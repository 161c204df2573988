#pragma once

// The runs of one program execution: the master settings built from the estimation or definition
// file and the template, then one run per parameter set.

#include <chrono>
#include <memory>

#include "run/driverSeams.h"

struct RunOptions;
class TSimSettings;
class GlobalRandom;
class TObsAFS;

// Seconds since the program started, as every timing line prints them.
class ProgramClock {
 public:
  ProgramClock() : start_(std::chrono::steady_clock::now()) {}
  double elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// The batch generators of the program, MAX_NUM_BATCHES of them, entry b seeded with
// deriveStreamSeed(seed, RandomStream::Batch, b) for the numBatches batches in use. Batch b of every
// run draws from entry b, where the batch b of the run before left it.
class BatchGenerators {
 public:
  BatchGenerators(long seed, int numBatches);
  ~BatchGenerators();
  BatchGenerators(const BatchGenerators&) = delete;
  BatchGenerators& operator=(const BatchGenerators&) = delete;
  // Entry b for batch b.
  GlobalRandom* data() const { return generators_.get(); }

 private:
  std::unique_ptr<GlobalRandom[]> generators_;
};

// Frees the tables shared by the simulations of one run, and the valid cells noted from the
// observed multidimensional spectra (observed may be null); each may already be gone.
void cleanStaticArrays(TObsAFS* observed);

// Fills the master settings: template names, run count, estimation or definition file, template
// scan. 1, or 0 after a message on std::cerr.
[[nodiscard]] int prepareMasterSettings(const RunOptions& options, TSimSettings& master);

// Performs every run, -M runs by `maximise` (null: refused), then prints the total execution time.
// Each run starts from the command line's switches (TSimSettings::commandLineSwitches) and takes
// its own decisions into its copy: no run changes the switches of the next. Returns the exit status.
int performRuns(const RunOptions& options, const TSimSettings& master, long seed, const ProgramClock& clock,
                MaximisationDriver maximise);
