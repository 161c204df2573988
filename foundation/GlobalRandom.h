#pragma once

#include <cstdint>

// Subtractive uniform generator (modulus 1000000000, a table of 55 numbers, lags 55 and 24)
// with uniform, yes-or-no and Poisson deviates. The same seed gives the same draws. Not safe for
// concurrent use: each thread draws from a generator of its own. Copies continue the same
// sequence. A generator that was never seeded draws the sequence of seed -1.
class GlobalRandom {
public:
  GlobalRandom();

  // Seeds the table, stores the seed, empties the Poisson cache and takes the first step.
  void InitializeGenerator(long seed);

  // Uniform value in [0, 1) in steps of 1e-9.
  double NormalizedFlatDistributionValue() { return static_cast<double>(nextStep()) * 1e-9; }

  // True with probability one half.
  bool YesOrNo() { return nextStep() < 500000000; }

  // Poisson count with the given mean, as a whole number; 0 for a mean of 0 or below and for a
  // mean that is not finite.
  double PoissonDistributionValue(double mean);

  long getSeed() const { return static_cast<long>(seed); }

private:
  static constexpr int64_t modulus = 1000000000;

  int nextIndex;         // entry updated by the next step (1 to 55)
  int lagIndex;          // entry subtracted from it (1 to 55)
  int64_t table[56];     // entries 1 to 55 used
  int64_t seed;
  double poissonSqrt;    // sqrt(2 mean)
  double poissonLogMean; // ln(mean)
  double poissonConst;   // exp(-mean) below 12, else mean ln(mean) - gammln(mean + 1)
  double lastMean;       // mean the cache holds; -1 when empty

  // One step of the sequence: an integer in [0, 1000000000).
  int64_t nextStep() {
    if (++nextIndex == 56) nextIndex = 1;
    if (++lagIndex == 56) lagIndex = 1;
    int64_t mj = table[nextIndex] - table[lagIndex];
    if (mj < 0) mj += modulus;
    table[nextIndex] = mj;
    return mj;
  }
};

// Natural logarithm of the gamma function for x > 0 (Lanczos series).
double gammln(double x);
