#pragma once

// Run records that belong to main: the observed-likelihood table ".lhoodObs", the directories of
// the tables main names, and the timing figures.

#include <string>
#include <vector>

// Writes the likelihoods of the observed data of one data run to `path`. With writeHeader the
// file is created anew with its header line ("NumCoalSims\tNumObs" and numObs labels per kind);
// otherwise the run's line is appended. Every line has the header's columns: "1", numObs, then
// numObs values per kind, of which the first numHeld come from the arrays (simulation-major: entry
// s x (b + 1) + j is data set s, bootstrap j) and the others, observations a run that ended early
// did not complete, are written "NA". A null array is left out. Values print in fixed notation
// with 5 decimals ("nan" for values never computed). 1, or 0 after a message.
[[nodiscard]] int writeObservedLikelihoods(const std::string& path, bool writeHeader, int numObs, int numHeld,
                                           const std::vector<double>* mafLhoods,
                                           const std::vector<double>* dafLhoods);

// Creates the missing directories above `fileName`. 1, or 0 after a message.
[[nodiscard]] int makeParentDirectories(const std::string& fileName);

// Seconds in fixed notation with 3 decimals, as every timing line shows them.
std::string formatSeconds(double seconds);
