#pragma once

// main's calls into the drivers. A wrapper whose driver is not yet part of the program prints
// "<what> is not available in this build" on std::cerr and returns 0, so choosing that mode ends
// with exit status 1 instead of a silent success; the others forward the call.

#include <fstream>
#include <iosfwd>

class TSimSettings;
class TObsAFS;

// n simulated data sets with their project files, trees and spectra
// (TSimSettings::generateDataPerSimulation). 1, or 0 after a message.
[[nodiscard]] int callGenerateDataPerSimulation(TSimSettings& run, int n, int& totalSimulations, bool genotypic, bool phased,
                                  int numBoot, double* mafLhoods, double* dafLhoods, bool& observedFound,
                                  bool dadiOutput, bool oneFilePerJob, std::ofstream& batchList);
// Maximum-likelihood estimation of the run's parameters (FREQ data with -M). 1, or 0 after a message.
[[nodiscard]] int callPerformBrenMinimization(TSimSettings& run, int r, int n, int maxNumSims, int minLoops, int maxLoops,
                                TObsAFS*& observed, std::ofstream*& lhoodTable, double stopCriterion,
                                std::ofstream*& secondStream);
