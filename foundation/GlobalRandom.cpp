/*
 * InitializeGenerator fills the 55-entry table from the seed, stirs it four times and takes one
 * step, after which each nextStep call gives one draw. PoissonDistributionValue turns uniform
 * draws into counts and keeps its per-mean constants between calls with the same mean. gammln
 * gives the log-gamma term for large means.
 */
#include "foundation/GlobalRandom.h"

#include <cmath>

GlobalRandom::GlobalRandom()
    : nextIndex(0), lagIndex(0), table{}, seed(-1), poissonSqrt(0.0), poissonLogMean(0.0), poissonConst(0.0),
      lastMean(-1.0) {
  // Seeded at once so that a draw before InitializeGenerator reads a proper table.
  InitializeGenerator(-1);
}

void GlobalRandom::InitializeGenerator(long newSeed) {
  const int64_t seedConstant = 161803398;
  lastMean = -1.0;
  // |161803398 - |seed|| mod 1000000000, computed without overflow for any seed.
  uint64_t magnitude = newSeed < 0 ? 0 - static_cast<uint64_t>(newSeed) : static_cast<uint64_t>(newSeed);
  uint64_t distance = magnitude >= static_cast<uint64_t>(seedConstant) ? magnitude - seedConstant
                                                                       : seedConstant - magnitude;
  int64_t mj = static_cast<int64_t>(distance % modulus);
  table[55] = mj;
  int64_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    // (21 * i) % 55 visits each index from 1 to 54 once, since 21 and 55 share no factor: i = 1
    // gives 21, i = 3 gives 8.
    int ii = (21 * i) % 55;
    table[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += modulus;
    mj = table[ii];
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 1; i <= 55; ++i) {
      table[i] -= table[1 + (i + 30) % 55];
      if (table[i] < 0) table[i] += modulus;
    }
  }
  seed = newSeed;
  nextIndex = 1;
  lagIndex = 32;
  // First step of the sequence; its value is not returned.
  table[1] -= table[32];
  if (table[1] < 0) table[1] += modulus;
}

double GlobalRandom::PoissonDistributionValue(double mean) {
  if (!std::isfinite(mean)) return 0.0;
  double em;
  // Uniform draws are multiplied until the product falls to exp(-mean) or below, and the number of
  // draws before that is the count. For a mean of 0 the bound is 1, so the first draw ends the
  // loop at 0.
  if (mean < 12.0) {
    if (mean != lastMean) {
      lastMean = mean;
      poissonConst = std::exp(-mean);
    }
    em = -1.0;
    double t = 1.0;
    do {
      em += 1.0;
      t *= NormalizedFlatDistributionValue();
    } while (t > poissonConst);
    return em;
  }
  if (mean != lastMean) {
    lastMean = mean;
    poissonSqrt = std::sqrt(2.0 * mean);
    poissonLogMean = std::log(mean);
    poissonConst = mean * poissonLogMean - gammln(mean + 1.0);
  }
  double t;
  // Rejection sampling: a proposal tan(pi u) scaled around the mean and floored is kept with
  // probability t.
  do {
    double y;
    do {
      y = std::tan(3.141592654 * NormalizedFlatDistributionValue());
      em = poissonSqrt * y + mean;
    } while (em < 0.0);
    em = std::floor(em);
    t = 0.9 * (1.0 + y * y) * std::exp(em * poissonLogMean - gammln(em + 1.0) - poissonConst);
  } while (NormalizedFlatDistributionValue() > t);
  return em;
}

double gammln(double x) {
  static const double coefficients[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                                         -1.231739572450155,    0.001208650973866179, -5.395239384953e-06};
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (int j = 1; j <= 6; ++j) ser += coefficients[j - 1] / (x + j);
  return std::log(2.5066282746310007 * ser / x) - tmp;
}
