#pragma once

// The run loop's calls into the drivers, each under the run's switches. The data driver is run/'s
// own; the maximisation driver lives in the layer above (maximisation/) and the executable hands
// it to the program (lorvaneMain): without one, -M prints "Parameter estimation by maximum
// likelihood (-M) is not available in this build" on std::cerr and the run fails, so choosing -M
// ends with exit status 1, not a silent success.

#include <fstream>
#include <iosfwd>

struct TSimSwitches;
class TSimSettings;
class TObsAFS;

// n simulated data sets with their project files, trees and spectra
// (TSimSettings::generateDataPerSimulation). 1, or 0 after a message.
[[nodiscard]] int callGenerateDataPerSimulation(const TSimSwitches& sw, TSimSettings& run, int n, int& totalSimulations,
                                                bool genotypic, bool phased, int numBoot, double* mafLhoods,
                                                double* dafLhoods, bool& observedFound, bool dadiOutput,
                                                bool oneFilePerJob, std::ofstream& batchList);
// The maximum-likelihood estimation of a run, which lives in the layer above this one
// (maximisation/). Arguments: the run's switches and settings, the run index, -n, -N, -l, -L, the
// observed spectra and likelihood table the run loop keeps across runs (created at the first use),
// the -M value and a second stream. 1, or 0 after a message.
using MaximisationDriver = int (*)(const TSimSwitches& sw, TSimSettings& settings, int run, int numSims,
                                   int maxNumSims, const int& minLoops, const int& maxLoops, TObsAFS*& obs,
                                   std::ofstream*& lhoodStream, const double& stopCriterion,
                                   std::ofstream*& paramStream);

// Maximum-likelihood estimation of the run's parameters (FREQ data with -M) by `driver`. 1, or 0
// after a message (also when there is no driver).
[[nodiscard]] int callPerformBrenMinimization(MaximisationDriver driver, const TSimSwitches& sw, TSimSettings& run,
                                              int r, int n, int maxNumSims, int minLoops, int maxLoops,
                                              TObsAFS*& observed, std::ofstream*& lhoodTable, double stopCriterion,
                                              std::ofstream*& secondStream);
