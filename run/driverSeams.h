#pragma once

// main's calls into entry points that other subsystems provide. While an entry point is not yet
// part of the program, its wrapper prints "<what> is not available in this build" on std::cerr and
// returns 0, so choosing that mode ends with exit status 1 instead of a silent success. Each
// wrapper becomes a plain forwarding call once its entry point exists.

#include <fstream>
#include <iosfwd>

#include "foundation/my_string.h"

class TSimSettings;
class TObsAFS;
class TExpectedSFS;

// ---- Template, definition and estimation files ----

// Estimation file into the master settings (parameter model and names). 1, or 0 after a message.
int callReadEstimationFile(TSimSettings& master, const my_string& estName);
// Definition file into the master settings; sets its numDefinitionRows. 1, or 0 after a message.
int callReadDefinitionFile(TSimSettings& master, const my_string& defName, const my_string& tplName,
                           bool simpleOnly);
// Notes whether the template holds FREQ data. 1, or 0 after a message.
int callScanTplFile(TSimSettings& master, const my_string& tplName);

// ---- Spectra of a run ----

// Observed spectra (read at the first run) and the likelihood table `tableName` (opened with its
// header at the first run). 1, or 0 after a message.
int callReadObservedSFS(TSimSettings& run, bool isFirstRun, TObsAFS*& observed, std::ofstream*& lhoodTable,
                        bool hasEstimation, bool hasDefinition, const my_string& tableName);
// Appends the likelihoods of the observed spectra under the run's expected spectra (relative
// values) to the likelihood table: per deme and pair, or multidimensional. 1, or 0 after a message.
int callComputeLHoods(TSimSettings& run, TExpectedSFS& spectra, std::ostream& table, TObsAFS* observed);
// Writes the definition row `row` of the run's parameters to the table (no end of line).
// 1, or 0 after a message.
int callWriteParametersFromDef(TSimSettings& run, std::ostream& table, int row);

// ---- Drivers ----

// Expected spectra of FREQ data over n simulations, summed into `spectra`. The number of
// genealogies added (those that reached their common ancestor), or 0 after a message.
int callGenerateSFSPerSimulation(TSimSettings& run, TExpectedSFS& spectra, int n, int& totalSimulations);
// n simulated data sets with their project files, trees and spectra. 1, or 0 after a message.
int callGenerateDataPerSimulation(TSimSettings& run, int n, int& totalSimulations, bool genotypic, bool phased,
                                  int numBoot, double* mafLhoods, double* dafLhoods, bool& observedFound,
                                  bool dadiOutput, bool oneFilePerJob, std::ofstream& batchList);
// Maximum-likelihood estimation of the run's parameters (FREQ data with -M). 1, or 0 after a message.
int callPerformBrenMinimization(TSimSettings& run, int r, int n, int maxNumSims, int minLoops, int maxLoops,
                                TObsAFS*& observed, std::ofstream*& lhoodTable, double stopCriterion,
                                std::ofstream*& secondStream);

// ---- NEXUS tree files (-T) ----

int callWritePAUPHeader(TSimSettings& run);
int callWritePAUPTreeFooter(TSimSettings& run, int n);
