#pragma once

// Process-wide values of the run layer: the largest batch count, the two output flags main sets
// from the command line (read only to build each run's switches, TSimSettings::commandLineSwitches)
// and the NaN of likelihoods never computed. The batch generators, the tree files and the streams
// of a run belong to the run loop (run/runLoop.cpp) and to the run settings.

#include <bit>
#include <cstdint>

// Largest number of batches, and so the number of batch generators.
inline constexpr int MAX_NUM_BATCHES = 100;

// Project files are written; -x clears it. Written by main before the runs.
inline bool OUTPUT_VELDRA = true;
// DNA sites are written as SNP digits; -s sets it. Written by main before the runs.
inline bool OUTPUT_DNA_AS_SNP = false;

// The quiet NaN used for likelihoods that were never computed.
inline constexpr double NaN = std::bit_cast<double>(std::uint64_t{0x7fffffffffffffff});
