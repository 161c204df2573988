#pragma once

// main's calls into the drivers. The data driver is run/'s own; the maximisation driver lives in
// the layer above (maximisation/) and is installed by the executable: called before it is
// installed, it prints "Parameter estimation by maximum likelihood (-M) is not available in this
// build" on std::cerr and returns 0, so choosing -M ends with exit status 1, not a silent success.

#include <fstream>
#include <iosfwd>

class TSimSettings;
class TObsAFS;

// n simulated data sets with their project files, trees and spectra
// (TSimSettings::generateDataPerSimulation). 1, or 0 after a message.
[[nodiscard]] int callGenerateDataPerSimulation(TSimSettings& run, int n, int& totalSimulations, bool genotypic, bool phased,
                                  int numBoot, double* mafLhoods, double* dafLhoods, bool& observedFound,
                                  bool dadiOutput, bool oneFilePerJob, std::ofstream& batchList);
// The maximum-likelihood estimation of a run lives in the layer above this one (maximisation/):
// the executable installs it here before the runs start. Arguments: the run's settings, the run
// index, -n, -N, -l, -L, the observed spectra and likelihood table main keeps across runs (created
// at the first use), the -M value and a second stream. 1, or 0 after a message.
using MaximisationDriver = int (*)(TSimSettings& settings, int run, int numSims, int maxNumSims, const int& minLoops,
                                   const int& maxLoops, TObsAFS*& obs, std::ofstream*& lhoodStream,
                                   const double& stopCriterion, std::ofstream*& paramStream);
// Null until the executable installs the driver; written before any run, read by the run loop.
inline MaximisationDriver maximisationDriver = nullptr;

// Maximum-likelihood estimation of the run's parameters (FREQ data with -M), by the installed
// driver. 1, or 0 after a message (also when no driver is installed).
[[nodiscard]] int callPerformBrenMinimization(TSimSettings& run, int r, int n, int maxNumSims, int minLoops, int maxLoops,
                                TObsAFS*& observed, std::ofstream*& lhoodTable, double stopCriterion,
                                std::ofstream*& secondStream);
