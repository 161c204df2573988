/*
 * Tests two search helpers. minBracketedQuadratic fits a parabola through three points and reports
 * its vertex with an ok flag, or fails and reports the middle point. getNewSearchBoundaries moves
 * a [lo, hi] interval in place by where an optimum falls in it, and returns 0 with the interval
 * untouched when it refuses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dormant/searchBoundaries.h"

// f(x) = 2 (x - 1.5)^2 + 3 has its vertex at 1.5, whatever three points of it are given.
TEST(minBracketedQuadratic, FindsTheVertexOfTheParabolaThroughThePoints) {
  auto f = [](double x) { return 2 * (x - 1.5) * (x - 1.5) + 3; };
  // With f(0) = 7.5, f(1) = 3.5 and f(4) = 15.5, the middle point is the lowest, so the vertex 1.5
  // lies between the outer points.
  const triplet bracketed{0, 1, 4, f(0), f(1), f(4)};
  const TQuadraticMin r = minBracketedQuadratic(bracketed);
  EXPECT_TRUE(r.ok);
  EXPECT_NEAR(r.x, 1.5, 1e-12);
  // Here the vertex 1.5 lies outside all three abscissae and the middle point 5 has the highest
  // value, yet the fit still succeeds, so bracketing is not required.
  const triplet oneSided{2, 5, 3, f(2), f(5), f(3)};
  EXPECT_TRUE(minBracketedQuadratic(oneSided).ok);
  EXPECT_NEAR(minBracketedQuadratic(oneSided).x, 1.5, 1e-12);
}

TEST(minBracketedQuadratic, DegenerateTripletsGiveTheMiddlePointAndFail) {
  struct Case {
    const char* what;
    triplet t;
  };
  // No parabola with a minimum passes through these points: zero curvature, a maximum, two
  // coinciding abscissae, or a NaN value.
  const Case cases[] = {
      {"collinear", {0, 1, 2, 5, 6, 7}},
      {"flat", {0, 1, 2, 4, 4, 4}},
      {"opens downwards", {0, 1, 2, 0, 1, 0}},
      {"two equal abscissae", {1, 1, 2, 0, 1, 4}},
      {"value not finite", {0, 1, 2, 1, NAN, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TQuadraticMin r = minBracketedQuadratic(c.t);
    EXPECT_FALSE(r.ok);
    // Failure falls back to xb, the second point of the triplet.
    EXPECT_EQ(r.x, c.t.xb);
  }
}

// Interval [0, 10], width 10; golden ratio g = 0.6180339887498547.
TEST(getNewSearchBoundaries, MovesByWhereTheOptimumLies) {
  const double g = 0.6180339887498547;
  const double inf = INFINITY;
  struct Case {
    const char* what;
    double optimum, floor, ceiling;
    double newMin, newMax;
  };
  // Worked numbers: optimum 0.5 lies at or below lo + width/10 = 1, so lo drops by 10g to about
  // -6.18. Optimum 5 shrinks to 5 ± 10/4. Optimum 2 gives [-0.5, 4.5], clipped to the old lo, so
  // [0, 4.5].
  const Case cases[] = {
      {"lowest tenth extends the lower side", 0.5, -inf, inf, -10 * g, 10},
      {"exactly at 0.1 still extends", 1.0, -inf, inf, -10 * g, 10},
      {"lower extension stops at the floor", 0.0, -2, inf, -2, 10},
      {"a floor above the bound never moves it in", 0.0, 3, inf, 0, 10},
      {"highest tenth extends the upper side", 9.5, -inf, inf, 0, 10 + 10 * g},
      {"exactly at 0.9 still extends", 9.0, -inf, inf, 0, 10 + 10 * g},
      {"upper extension stops at the ceiling", 10.0, -inf, 12, 0, 12},
      {"middle shrinks to a quarter width each side", 5.0, -inf, inf, 2.5, 7.5},
      {"shrinking is cut to the old interval", 2.0, -inf, inf, 0, 4.5},
      {"shrinking ignores floor and ceiling", 8.0, 1, 9, 5.5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double lo = 0, hi = 10;
    // Success returns 1 and updates lo and hi through their references.
    ASSERT_EQ(getNewSearchBoundaries(c.optimum, lo, hi, c.floor, c.ceiling), 1);
    EXPECT_NEAR(lo, c.newMin, 1e-12);
    EXPECT_NEAR(hi, c.newMax, 1e-12);
  }
}

TEST(getNewSearchBoundaries, RefusesAnEmptyIntervalOrAnOptimumOutsideIt) {
  struct Case {
    const char* what;
    double lo, hi, optimum;
  };
  // Refusals cover an optimum outside [lo, hi] (NaN counts as outside) and an interval with lo >=
  // hi.
  const Case cases[] = {
      {"optimum above", 0, 10, 10.5},
      {"optimum below", 0, 10, -0.1},
      {"optimum NaN", 0, 10, NAN},
      {"empty interval", 3, 3, 3},
      {"reversed interval", 10, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double lo = c.lo, hi = c.hi;
    EXPECT_EQ(getNewSearchBoundaries(c.optimum, lo, hi), 0);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}
