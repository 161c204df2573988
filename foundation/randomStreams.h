#pragma once

// Seeds of the program's random streams. Every stream (the generator of run r, the generator of
// batch b) is seeded from the user's seed and the stream's identity through a well-mixing hash
// (splitmix64), so that neighbouring user seeds, runs and batches give unrelated streams: with the
// subtractive generator, whose output is an affine function of its seed, seeds that differ by a
// small step would give shifted copies of one stream.

#include <cstdint>

// The kinds of stream; the values take part in the hash, so they never change.
// Chromosome: the stream of one chromosome of a simulated data set (the user's seed in its place
// is the data set's own seed), so that a chromosome draws the same whatever batch simulates it.
// DataSet: the seed of data set s of a run (the run's stream seed in place of the user's seed),
// whose chromosome streams derive from it. Letters: the letters of the DNA positions without a
// polymorphic site in data set s of a run, drawn apart so that what is written never changes
// what is simulated.
enum class RandomStream : std::uint64_t { Run = 1, Batch = 2, Chromosome = 3, DataSet = 4, Letters = 5 };

// The seed of stream `index` of the given kind for the user's seed. The result lies in
// [161803398, 1161803397], where GlobalRandom gives a different table for every seed.
long deriveStreamSeed(long userSeed, RandomStream kind, long index);
