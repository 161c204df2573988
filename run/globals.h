#pragma once

// Process-wide objects of the run layer: the batch generators and the streams main owns. The
// switches that lower layers read too are in engine/TSimSwitches.h.

#include <bit>
#include <cstdint>
#include <fstream>

#include "engine/TSimSwitches.h"

class GlobalRandom;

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
