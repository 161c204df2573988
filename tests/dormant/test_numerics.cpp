#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dormant/numerics.h"

TEST(numerics, LnGammaAgainstLibrary) {
  EXPECT_NEAR(LnGamma(1.0), 0.0, 1e-10);
  EXPECT_NEAR(LnGamma(2.0), 0.0, 1e-10);
  for (double x : {0.1, 0.5, 1.5, 3.7, 6.99, 7.0, 10.5, 100.0, 1e5}) {
    EXPECT_NEAR(LnGamma(x), std::lgamma(x), 1e-9 * (1.0 + std::fabs(std::lgamma(x)))) << x;
  }
}

TEST(numerics, IncompleteGammaClosedForms) {
  EXPECT_EQ(IncompleteGamma(0.0, 2.0), 0.0);
  EXPECT_EQ(IncompleteGamma(1.0, -1.0), -1.0);
  EXPECT_EQ(IncompleteGamma(-0.5, 2.0), -1.0);
  EXPECT_EQ(IncompleteGamma(1.0, 0.0), -1.0);
  // P(1, x) = 1 - e^-x; P(2, x) = 1 - e^-x (1 + x); P(1/2, x) = erf(sqrt x). x from 0.05 to 40
  // covers both the series (x <= 1 or x < alpha) and the continued fraction.
  for (double x : {0.05, 0.5, 1.0, 1.7, 3.0, 8.0, 20.0, 40.0}) {
    EXPECT_NEAR(IncompleteGamma(x, 1.0), 1.0 - std::exp(-x), 1e-7) << x;
    EXPECT_NEAR(IncompleteGamma(x, 2.0), 1.0 - std::exp(-x) * (1.0 + x), 1e-7) << x;
    EXPECT_NEAR(IncompleteGamma(x, 0.5), std::erf(std::sqrt(x)), 1e-7) << x;
  }
  // Large shape: terminates and stays a probability.
  double p = IncompleteGamma(5000.0, 5000.0);
  EXPECT_GT(p, 0.49);
  EXPECT_LT(p, 0.51);
}

TEST(numerics, QuicksortMatchesStdSortOnRanges) {
  std::mt19937 engine(11);
  for (int n : {1, 2, 3, 10, 257, 5000}) {
    for (int distinct : {2, 1000000}) {
      std::uniform_int_distribution<int> pick(0, distinct - 1);
      std::vector<double> a(n + 4);
      for (double& v : a) v = pick(engine);
      std::vector<double> expected = a;
      std::sort(expected.begin() + 2, expected.begin() + 2 + n);
      quicksort(2, n + 1, a.data());  // items outside [2, n+1] stay put
      ASSERT_EQ(a, expected) << "n=" << n << " distinct=" << distinct;
    }
  }
  // Already sorted and reversed long inputs (deep recursion for a naive version).
  std::vector<double> sorted(20000), reversed(20000);
  for (int i = 0; i < 20000; ++i) {
    sorted[i] = i;
    reversed[i] = 20000 - i;
  }
  quicksort(0, 19999, sorted.data());
  quicksort(0, 19999, reversed.data());
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end()));
  double one = 4.0;
  quicksort(0, 0, &one);
  quicksort(3, 1, &one);
  EXPECT_EQ(one, 4.0);
}
