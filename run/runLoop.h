#pragma once

// The runs of one program execution: the master settings built from the estimation or definition
// file and the template, then one run per parameter set.

#include <chrono>

struct RunOptions;
class TSimSettings;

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

// Frees the tables shared by the simulations of one run; each may already be gone.
void cleanStaticArrays();

// Fills the master settings: template names, run count, estimation or definition file, template
// scan. 1, or 0 after a message on std::cerr.
int prepareMasterSettings(const RunOptions& options, TSimSettings& master);

// Performs every run, then prints the total execution time. Returns the exit status.
int performRuns(const RunOptions& options, const TSimSettings& master, long seed, const ProgramClock& clock);
