#pragma once

#include <fstream>

struct TSimSwitches;
class TBrentMinimization;
class TObsAFS;
class TSimSettings;

// The maximum-likelihood estimation of one run (FREQ data with -M) under the run's switches sw;
// it drives the run settings `settings`, whose model, template, demes and expected spectra were
// set up by the run loop. The console is off for its evaluations and restored on every path.
// In the run's output directory (baseName) it reads the observed spectra (from the directory the
// run started in), writes ".brent_lhoods" (opened once into lhoodStream, which main keeps across
// runs), ".bestlhoods" and ".lastlhoods" (one row per run), the best-parameter file
// "<template>_maxL.par" ("<template>_<run number>_maxL.par" after the first run) and, with OUTEXP,
// the expected spectra of the last evaluation. The directory the run started in is restored on
// every path. minLoops, stopCriterion and paramStream are not used. 1, or 0 after a message (no
// spectrum kind asked for, observed spectrum missing or unreadable, a file that cannot be
// written, no memory).
[[nodiscard]] int performBrenMinimization(const TSimSwitches& sw, TSimSettings& settings, int run, int numSims,
                                          int maxNumSims, const int& minLoops, const int& maxLoops, TObsAFS*& obs,
                                          std::ofstream*& lhoodStream, const double& stopCriterion,
                                          std::ofstream*& paramStream);

// The best-parameter file from the template text held in memory: the model of `settings` takes
// the best values of b, its complex parameters are computed, and the template filled with all
// their texts (kept in parText) is written to "<template base name>_maxL.par", or
// "<template base name>_<run number>_maxL.par" after the first run, in the current directory.
// 1, or 0 after a message (the template cannot be read, the file cannot be written).
[[nodiscard]] int createParFileFromTemplateFileNew(TSimSettings& settings, const TBrentMinimization& b, int run);
