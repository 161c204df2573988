#pragma once

// Moments of replicate values and the check every statistical test makes with them: an observed
// mean passes when it lies within k standard errors (4 unless said) of its closed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Running sums of replicate values, added one at a time.
struct Moments {
  double sum = 0.0, sumSq = 0.0;
  long count = 0;

  void add(double x) {
    sum += x;
    sumSq += x * x;
    ++count;
  }
  double mean() const { return sum / static_cast<double>(count); }
  // Sample variance (divisor count - 1); never below 0 by rounding.
  double variance() const {
    const double n = static_cast<double>(count);
    return std::max(0.0, (sumSq - sum * sum / n) / (n - 1.0));
  }
  // Standard error of the mean.
  double se() const { return std::sqrt(variance() / static_cast<double>(count)); }
};

// Mean, sample variance and their standard errors of a set of replicate values, from central
// moments (two passes over the values).
struct Summary {
  double mean = 0.0;
  double se = 0.0;          // of the mean
  double variance = 0.0;    // sample variance of the values
  double varianceSE = 0.0;  // sqrt((m4 - s^4) / n), m4 the fourth central moment
};

inline Summary summarise(const std::vector<double>& x) {
  const double n = static_cast<double>(x.size());
  Summary s;
  for (double v : x) s.mean += v;
  s.mean /= n;
  double m2 = 0.0, m4 = 0.0;
  for (double v : x) {
    const double d = v - s.mean;
    m2 += d * d;
    m4 += d * d * d * d;
  }
  s.variance = m2 / (n - 1.0);
  s.se = std::sqrt(s.variance / n);
  s.varianceSE = std::sqrt((m4 / n - s.variance * s.variance) / n);
  return s;
}

// Standard error of a frequency p over n trials.
inline double frequencySE(double p, double n) { return std::sqrt(p * (1.0 - p) / n); }

// Passes when |observed - expected| < k se; prints the comparison either way.
inline void expectWithinSE(double observed, double expected, double se, const std::string& what, double k = 4.0) {
  std::printf("  %-58s observed %11.5g expected %11.5g SE %9.3g\n", what.c_str(), observed, expected, se);
  EXPECT_LT(std::fabs(observed - expected), k * se)
      << what << ": observed " << observed << " expected " << expected << " SE " << se;
}
inline void expectWithinSE(const Moments& m, double expected, const std::string& what, double k = 4.0) {
  expectWithinSE(m.mean(), expected, m.se(), what, k);
}
inline void expectWithinSE(const Summary& s, double expected, const std::string& what, double k = 4.0) {
  expectWithinSE(s.mean, expected, s.se, what, k);
}
