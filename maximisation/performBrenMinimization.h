#pragma once

#include <fstream>

class TObsAFS;
class TSimSettings;

// The maximum-likelihood estimation of one run (FREQ data with -M); it drives the run settings
// `settings`, whose model, template, demes and expected spectra were set up by the run loop.
// In the run's output directory (baseName) it reads the observed spectra (from the directory the
// run started in), writes ".brent_lhoods" (opened once into lhoodStream, which main keeps across
// runs), ".bestlhoods" and ".lastlhoods" (one row per run), the best-parameter file
// "<template>_maxL.par" ("<template>_<run number>_maxL.par" after the first run) and, with OUTEXP,
// the expected spectra of the last evaluation. The directory the run started in is restored on
// every path. minLoops, stopCriterion and paramStream are not used. 1, or 0 after a message (no
// spectrum kind asked for, observed spectrum missing or unreadable, a file that cannot be
// written, no memory).
[[nodiscard]] int performBrenMinimization(TSimSettings& settings, int run, int numSims, int maxNumSims,
                                          const int& minLoops, const int& maxLoops, TObsAFS*& obs,
                                          std::ofstream*& lhoodStream, const double& stopCriterion,
                                          std::ofstream*& paramStream);
