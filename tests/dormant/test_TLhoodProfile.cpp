/*
 * Checks that TLhoodProfile fits a polynomial of a given degree to its points and likelihoods by
 * least squares, on the points themselves or on their log10. It also checks that the resulting
 * TPolyFunc evaluates the curve and finds its maximum on a grid. Coefficients are listed from the
 * constant term upward and must match known polynomials. A refused profile must return 0, write to
 * stderr and leave the fit as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dormant/TLhoodProfile.h"

// y = -x^3 + 3x^2 + 9x - 2: y' = -3 (x - 3)(x + 1), so on [0, 5] the maximum is y(3) = 25.
TEST(TLhoodProfile, FitsACubicExactlyAndLocatesItsMaximum) {
  auto cubic = [](double x) { return -x * x * x + 3 * x * x + 9 * x - 2; };
  TLhoodProfile profile;
  // Eight points x = -2..5 for four coefficients: an exact cubic leaves no residual, so each
  // coefficient must come back within 1e-9.
  for (int i = -2; i <= 5; ++i) {
    profile.points.push_back(i);
    profile.lhoods.push_back(cubic(i));
  }
  TPolyFunc fit;
  ASSERT_EQ(profile.estimateLhoodProfile(3, false, fit), 1);
  const std::vector<double> expected = {-2, 9, 3, -1};
  ASSERT_EQ(fit.coefficients.size(), expected.size());
  for (size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(fit.coefficients[j], expected[j], 1e-9) << "power " << j;
  // Neither 2.5 nor -1.25 is a fitted point, so these check the curve between and beyond the
  // fitted points.
  EXPECT_NEAR(fit[2.5], cubic(2.5), 1e-9);
  EXPECT_NEAR(fit[-1.25], cubic(-1.25), 1e-9);

  // locateMax can only return a grid point, so the exact match to 25 depends on 3 lying on the
  // grid.
  double xMax = 0, yMax = 0;
  ASSERT_EQ(fit.locateMax(0.0, 5.0, 501, xMax, yMax), 1);  // grid step 0.01: 3 is a grid point
  EXPECT_NEAR(xMax, 3.0, 1e-9);
  EXPECT_NEAR(yMax, 25.0, 1e-9);
}

// More points than coefficients: the least-squares line through (-1, 1), (0, 0), (1, 1) has slope
// sum(x y) / sum(x^2) = 0 and intercept mean(y) = 2/3, passing through none of them.
TEST(TLhoodProfile, MorePointsThanCoefficientsGiveTheLeastSquaresFit) {
  const TLhoodProfile profile({-1, 0, 1}, {1, 0, 1});
  TPolyFunc fit;
  ASSERT_EQ(profile.estimateLhoodProfile(1, false, fit), 1);
  // degree() reports 1 for a fit with two coefficients.
  ASSERT_EQ(fit.degree(), 1);
  EXPECT_NEAR(fit.coefficients[0], 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(fit.coefficients[1], 0.0, 1e-12);
}

// y = 1 - (log10 x - 2)^2 = -3 + 4 t - t^2 with t = log10 x: maximum 1 at x = 100. The grid of 9
// points over [1, 10^4] is t = 0, 0.5, ..., 4.
TEST(TLhoodProfile, FitsOnTheLog10ScaleAndSearchesAGeometricGrid) {
  const TLhoodProfile profile({1, 10, 100, 1000, 10000}, {-3, 0, 1, 0, -3});
  TPolyFunc fit;
  // With the log10 scale the fit is in t = log10 x, so its coefficients are those of -3 + 4t -
  // t^2.
  ASSERT_EQ(profile.estimateLhoodProfile(2, true, fit), 1);
  EXPECT_TRUE(fit.log10Scale);
  EXPECT_NEAR(fit.coefficients[0], -3, 1e-9);
  EXPECT_NEAR(fit.coefficients[1], 4, 1e-9);
  EXPECT_NEAR(fit.coefficients[2], -1, 1e-9);
  // fit[x] takes log10 of x first: sqrt(10) gives t = 0.5, so y = 1 - (0.5 - 2)^2 = -1.25.
  EXPECT_NEAR(fit[std::sqrt(10.0)], 1 - 1.5 * 1.5, 1e-9);
  // x = 0 has no log10, so evaluating there gives NaN rather than a refusal.
  EXPECT_TRUE(std::isnan(fit[0.0]));

  double xMax = 0, yMax = 0;
  // Nine points spaced evenly in t over [0, 4] include t = 2, that is x = 100, the true maximum.
  ASSERT_EQ(fit.locateMax(1, 10000, 9, xMax, yMax), 1);
  EXPECT_NEAR(xMax, 100, 1e-9);
  EXPECT_NEAR(yMax, 1, 1e-9);
}

// Each case breaks one precondition: equal sizes, at least degree + 1 points, finite values,
// points above 0 on the log scale, and a degree of at least 0.
TEST(TLhoodProfile, UnusableProfilesAreRefusedAndLeaveTheFitAlone) {
  struct Case {
    const char* what;
    std::vector<double> points, lhoods;
    int degree;
    bool log10Scale;
  };
  const Case cases[] = {
      {"sizes differ", {1, 2, 3}, {1, 2}, 1, false},
      {"fewer points than coefficients", {1, 2, 3}, {1, 2, 3}, 3, false},
      {"likelihood not finite", {1, 2, 3}, {1, NAN, 3}, 1, false},
      {"point not finite", {1, INFINITY, 3}, {1, 2, 3}, 1, false},
      {"zero on the log scale", {0, 1, 2}, {1, 2, 3}, 1, true},
      {"negative degree", {1, 2}, {1, 2}, -1, false},
      {"no point", {}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fit starts as {7, 8}, so finding it unchanged afterwards shows that a refusal writes
    // nothing to it.
    TPolyFunc fit({7, 8}, false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TLhoodProfile(c.points, c.lhoods).estimateLhoodProfile(c.degree, c.log10Scale, fit), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fit.coefficients, (std::vector<double>{7, 8}));
  }

  // locateMax refuses fewer than two grid points, an interval with no width, and a log-scale grid
  // that reaches 0. In each case x and y keep their -1.
  const TPolyFunc line({0, 1}, false);
  double x = -1, y = -1;
  EXPECT_EQ(line.locateMax(0, 1, 1, x, y), 0);       // one grid point
  EXPECT_EQ(line.locateMax(1, 1, 10, x, y), 0);      // empty interval
  EXPECT_EQ(TPolyFunc({0, 1}, true).locateMax(0, 10, 10, x, y), 0);  // log10 of 0
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

// Row i holds 1, x, x^2, x^3 for point i: for x = -3 this is 1, -3, 9, -27.
TEST(TPolyMat, RowsHoldThePowersOfEachPoint) {
  TPolyMat m;
  ASSERT_EQ(m.build({2, -3}, 3, false), 1);
  Eigen::MatrixXd expected(2, 4);
  expected << 1, 2, 4, 8, 1, -3, 9, -27;
  EXPECT_EQ(m.matrix, expected);
  ASSERT_EQ(m.build({1000}, 2, true), 1);  // t = 3
  EXPECT_NEAR(m.matrix(0, 2), 9, 1e-12);
}
