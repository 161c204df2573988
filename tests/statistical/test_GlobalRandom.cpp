#include <gtest/gtest.h>

#include <cmath>

#include "foundation/GlobalRandom.h"

// Poisson draws have mean = variance = m. With n draws the standard error of the sample mean is
// sqrt(m / n); the sample variance s2 has variance (mu4 - sigma^4) / n + O(1/n^2), where for a
// Poisson mu4 = m + 3 m^2, so its standard error is sqrt((m + 2 m^2) / n).
TEST(GlobalRandom, PoissonMeanAndVarianceWithinFourStandardErrors) {
  const double means[] = {0.5, 11.99, 12.0, 50.0};
  const int n = 200000;
  GlobalRandom g;
  g.InitializeGenerator(20240611);
  for (double m : means) {
    double sum = 0.0, sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
      double k = g.PoissonDistributionValue(m);
      sum += k;
      sumSq += k * k;
    }
    double mean = sum / n;
    double variance = (sumSq - n * mean * mean) / (n - 1);
    EXPECT_LT(std::fabs(mean - m), 4.0 * std::sqrt(m / n)) << "mean " << m;
    EXPECT_LT(std::fabs(variance - m), 4.0 * std::sqrt((m + 2.0 * m * m) / n)) << "mean " << m;
  }
}

// Uniform on [0,1): mean 1/2 with SE sqrt(1/12 / n); yes-or-no: p = 1/2 with SE sqrt(1/4 / n).
TEST(GlobalRandom, UniformAndYesOrNoBalanced) {
  const int n = 1000000;
  GlobalRandom g;
  g.InitializeGenerator(31);
  double sum = 0.0;
  int yes = 0;
  for (int i = 0; i < n; ++i) {
    sum += g.NormalizedFlatDistributionValue();
    yes += g.YesOrNo() ? 1 : 0;
  }
  EXPECT_LT(std::fabs(sum / n - 0.5), 4.0 * std::sqrt(1.0 / 12.0 / n));
  EXPECT_LT(std::fabs(static_cast<double>(yes) / n - 0.5), 4.0 * std::sqrt(0.25 / n));
}
