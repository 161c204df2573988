#pragma once

// Process-wide switches and streams shared by every subsystem. They are inline variables so that
// the lower libraries (the engine writes project-file data blocks and console messages) can use
// them without linking against the run library. main sets them once, before any parallel region.

#include <bit>
#include <cstdint>
#include <fstream>

class GlobalRandom;

// Progress messages on standard output; -q clears it.
inline bool consoleOutput = true;
// Project files are written; -x clears it.
inline bool OUTPUT_VELDRA = true;
// DNA sites are written as SNP digits; -s sets it.
inline bool OUTPUT_DNA_AS_SNP = false;

// Largest number of batches, and so the size of ranGenArray.
inline constexpr int MAX_NUM_BATCHES = 100;

// One generator per batch, MAX_NUM_BATCHES of them; batch b always draws from entry b.
// Owned by main, which creates and seeds it after the seed is fixed; null before.
inline GlobalRandom* ranGenArray = nullptr;

// Echo of the parameter file (".simparam"): opened by the parameter-file reader, written by main.
inline std::ofstream VdrSimulConditions;

// Stream of "MRCAs.txt", opened by main at the first FREQ run; null before. Owned by main.
inline std::ofstream* tmrcas = nullptr;

// The quiet NaN used for likelihoods that were never computed.
inline constexpr double NaN = std::bit_cast<double>(std::uint64_t{0x7fffffffffffffff});
