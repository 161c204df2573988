#pragma once

// The expected spectra of one run: created at the start of the run for the kinds the switches
// ask for, filled by the FREQ driver, then turned into likelihoods and written.

#include <string>
#include <vector>

#include "engine/TSimSwitches.h"
#include "foundation/TFileList.h"
#include "stats/TExpectedSFS.h"

class TObsAFS;

// Creates, zeroed, the spectra that sw.compMAF and sw.compDAF ask for, minor allele first: pooled
// (computePooledSFS), multidimensional (isMultiSFS) or per deme and pair. 1, or 0 after
// "Exiting program!" on std::cerr when a multidimensional layout is refused.
[[nodiscard]] int prepareExpectedSpectra(const TSimSwitches& sw, TExpectedSFS& s, const std::vector<int>& sampleSizes);

// The spectra of s laid out again for these sample sizes, zeroed, when their layout is another
// model's (a template parameter may set a sample size); nothing otherwise. 1, or 0 as
// prepareExpectedSpectra.
[[nodiscard]] int fitExpectedSpectra(const TSimSwitches& sw, TExpectedSFS& s, const std::vector<int>& sampleSizes);

// Every spectrum of the active layout (the two multidimensional ones with -u, else the others)
// counts numSims simulations, under the mutation rate mutRate of the first linkage block.
void setSimulationCount(TExpectedSFS& s, int numSims, double mutRate);

// Turns the active spectra into relative values for the likelihoods (per deme's own sum under SNP
// ascertainment). 1, or 0 after a message.
[[nodiscard]] int setRelativeValues(const TSimSwitches& sw, TExpectedSFS& s, const TObsAFS* observed);

// Writes the spectrum files of the active layout, minor allele first, into directory `dir` with
// names from `stem`: multidimensional, or per deme (unless perDeme is false) and per pair of
// demes. The first run writes the headers, later runs append; the count line of the
// multidimensional file announces numObs rows. The paths of the files opened go to `written` when
// given. 1, or 0 after a message.
[[nodiscard]] int writeExpectedSpectraFiles(const TSimSwitches& sw, const TExpectedSFS& s, const std::string& dir,
                                            const std::string& stem, bool firstRun, int numObs, bool perDeme = true,
                                            TFileList* written = nullptr);
