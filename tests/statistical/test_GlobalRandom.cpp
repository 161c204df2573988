#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/GlobalRandom.h"
#include "tests/support/moments.h"

// Poisson draws have mean = variance = m. With n draws the standard error of the sample mean is
// sqrt(m / n); the sample variance s2 has variance (mu4 - sigma^4) / n + O(1/n^2), where for a
// Poisson mu4 = m + 3 m^2, so its standard error is sqrt((m + 2 m^2) / n).
TEST(GlobalRandom, PoissonMeanAndVarianceWithinFourStandardErrors) {
  const double means[] = {0.5, 11.99, 12.0, 50.0};
  const int n = 200000;
  GlobalRandom g;
  g.InitializeGenerator(20240611);
  for (double m : means) {
    Moments draws;
    for (int i = 0; i < n; ++i) draws.add(g.PoissonDistributionValue(m));
    const std::string what = "Poisson of mean " + std::to_string(m);
    expectWithinSE(draws.mean(), m, std::sqrt(m / n), what + ": mean");
    expectWithinSE(draws.variance(), m, std::sqrt((m + 2.0 * m * m) / n), what + ": variance");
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
  expectWithinSE(sum / n, 0.5, std::sqrt(1.0 / 12.0 / n), "uniform: mean");
  expectWithinSE(static_cast<double>(yes) / n, 0.5, frequencySE(0.5, n), "yes or no: P(yes)");
}
