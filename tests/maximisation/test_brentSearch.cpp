#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "maximisation/brentSearch.h"

namespace {

// Wraps a function and records every point it is evaluated at.
struct Recorder {
  std::function<double(double)> f;
  std::vector<double> points;
  std::vector<double> values;
  double operator()(double x) {
    points.push_back(x);
    values.push_back(f(x));
    return values.back();
  }
};

// What every finished search owes its caller: the count of evaluations is the number of calls, f
// was only asked inside [a, b], and the result is the best point met.
void expectConsistent(const TBrentResult& r, const Recorder& rec, double a, double b) {
  EXPECT_EQ(r.evaluations, static_cast<int>(rec.points.size()));
  EXPECT_EQ(r.evaluations, r.iterations + 1);
  for (double p : rec.points) {
    EXPECT_GE(p, a);
    EXPECT_LE(p, b);
  }
  ASSERT_FALSE(rec.values.empty());
  EXPECT_EQ(r.fx, *std::min_element(rec.values.begin(), rec.values.end()));
  const auto at = std::find(rec.points.begin(), rec.points.end(), r.x);
  ASSERT_NE(at, rec.points.end()) << "x was never evaluated";
  EXPECT_EQ(rec.values[at - rec.points.begin()], r.fx);
}

}  // namespace

// f(x) = (x - 1)^2 on [0, 4] from 0 with tol 0.3, traced by hand:
//   eval 1: x = 0, f = 1.
//   it 1: no previous step, golden step into the larger side: d = 0.381966 * 4, u = 1.527864
//         (better: a = 0).
//   it 2: the parabola through x, w = v = 0 is degenerate (p = q = 0), refused; golden step
//         0.381966 * (4 - 1.527864) gives u = 2.472136 (worse: b = u, v = u).
//   it 3: parabola through 0, 1.527864, 2.472136 of a parabola: vertex u = 1 exactly (better:
//         b = 1.527864).
//   it 4: parabola again gives 1, but b - 1 < tol2 = 0.6: the step is tol1 = 0.3 towards the
//         middle 0.764, u = 0.7 (worse: a = 0.7).
//   it 5: both ends within tol2 of x = 1: stop after 5 evaluations.
TEST(brentSearch, HandTracedParabolaRun) {
  Recorder rec{[](double x) { return (x - 1) * (x - 1); }, {}, {}};
  const TBrentResult r = brentSearch(rec, 0.0, 4.0, 0.0, 0.3);
  const std::vector<double> expected = {0.0, 1.527864, 2.472135899376, 1.0, 0.7};
  ASSERT_EQ(rec.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(rec.points[i], expected[i], 1e-12) << "evaluation " << i;
  EXPECT_EQ(r.evaluations, 5);
  EXPECT_EQ(r.iterations, 4);
  EXPECT_NEAR(r.x, 1.0, 1e-12);
  EXPECT_NEAR(r.fx, 0.0, 1e-24);
  EXPECT_FALSE(r.iterationLimitReached);
  EXPECT_FALSE(r.emptyInterval);
  expectConsistent(r, rec, 0.0, 4.0);
}

// For a function with one minimum in [a, b] the bracket always holds it, so the stopping rule
// puts x within 2 (tol |x| + 2.2e-19) of the true minimum.
TEST(brentSearch, FindsTheMinimumOfUnimodalFunctionsWithinTheTolerance) {
  struct Case {
    const char* what;
    double (*f)(double);
    double a, b, x0, tol;
    double xmin;  // hand-derived
  };
  const Case cases[] = {
      // 3 (x - 2.5)^2 - 7: vertex at 2.5.
      {"parabola from the left bound", [](double x) { return 3 * (x - 2.5) * (x - 2.5) - 7; }, -10, 10, -10, 0.01, 2.5},
      {"parabola from inside", [](double x) { return 3 * (x - 2.5) * (x - 2.5) - 7; }, -10, 10, 7, 1e-6, 2.5},
      {"parabola from the minimum", [](double x) { return 3 * (x - 2.5) * (x - 2.5) - 7; }, -10, 10, 2.5, 0.01, 2.5},
      // (x - 2)^4 + x: 4 (x - 2)^3 + 1 = 0 at x = 2 - 4^(-1/3).
      {"quartic, loose", [](double x) { return std::pow(x - 2, 4) + x; }, 0, 5, 4, 0.01, 2 - std::cbrt(0.25)},
      {"quartic, tight", [](double x) { return std::pow(x - 2, 4) + x; }, 0, 5, 0.5, 1e-8, 2 - std::cbrt(0.25)},
      // x - ln x on (0.1, 10): 1 - 1/x = 0 at x = 1.
      {"x - ln x", [](double x) { return x - std::log(x); }, 0.1, 10, 9, 1e-5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec{c.f, {}, {}};
    const TBrentResult r = brentSearch(rec, c.a, c.b, c.x0, c.tol);
    EXPECT_FALSE(r.iterationLimitReached);
    EXPECT_LE(std::fabs(r.x - c.xmin), 2 * (c.tol * std::fabs(r.x) + 2.220446049250313e-19) + 1e-15);
    expectConsistent(r, rec, c.a, c.b);
  }
}

TEST(brentSearch, MinimumAtABoundIsApproachedFromInside) {
  const double tol = 0.01;
  {
    Recorder rec{[](double x) { return x; }, {}, {}};
    const TBrentResult r = brentSearch(rec, 0.0, 4.0, 2.0, tol);
    EXPECT_FALSE(r.iterationLimitReached);
    EXPECT_LE(r.x, 1e-12);  // the tolerance is relative: it shrinks towards 0
    expectConsistent(r, rec, 0.0, 4.0);
  }
  {
    Recorder rec{[](double x) { return -x; }, {}, {}};
    const TBrentResult r = brentSearch(rec, 0.0, 4.0, 2.0, tol);
    EXPECT_FALSE(r.iterationLimitReached);
    EXPECT_LE(4.0 - r.x, 2 * tol * 4.0);
    expectConsistent(r, rec, 0.0, 4.0);
  }
}

TEST(brentSearch, FlatFunctionEndsInsideTheInterval) {
  Recorder rec{[](double) { return 1.5; }, {}, {}};
  const TBrentResult r = brentSearch(rec, 0.0, 4.0, 0.0, 0.01);
  EXPECT_FALSE(r.iterationLimitReached);
  EXPECT_EQ(r.fx, 1.5);
  expectConsistent(r, rec, 0.0, 4.0);
}

TEST(brentSearch, StartOutsideTheIntervalIsMovedToItsNearerBound) {
  auto f = [](double x) { return (x - 3) * (x - 3) + std::sin(5 * x); };
  struct Case {
    double x0;
    double sameAs;  // start the search must behave as
  };
  const Case cases[] = {{5.0, 4.0}, {1e300, 4.0}, {-3.0, 0.0}, {NAN, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0);
    Recorder outside{f, {}, {}};
    Recorder inside{f, {}, {}};
    const TBrentResult r = brentSearch(outside, 0.0, 4.0, c.x0, 0.01);
    const TBrentResult ref = brentSearch(inside, 0.0, 4.0, c.sameAs, 0.01);
    EXPECT_EQ(outside.points, inside.points);
    EXPECT_EQ(r.x, ref.x);
    EXPECT_EQ(r.evaluations, ref.evaluations);
    expectConsistent(r, outside, 0.0, 4.0);
  }
}

TEST(brentSearch, EmptyIntervalEvaluatesNothing) {
  struct Case {
    double a, b;
  };
  const Case cases[] = {{2.0, 2.0}, {3.0, 1.0}, {NAN, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    int calls = 0;
    auto f = [&calls](double x) {
      ++calls;
      return x;
    };
    const TBrentResult r = brentSearch(f, c.a, c.b, 2.5, 0.01);
    EXPECT_TRUE(r.emptyInterval);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.evaluations, 0);
    EXPECT_EQ(r.x, 2.5);
    EXPECT_TRUE(std::isnan(r.fx));
    EXPECT_FALSE(r.iterationLimitReached);
  }
}

// With tol 0 the bracket would have to close to 4.4e-19 around x = 1, finer than doubles there:
// the search runs out of iterations and returns its best point, silently.
TEST(brentSearch, IterationLimitEndsAtTheBestPointWithAFlag) {
  Recorder rec{[](double x) { return (x - 1) * (x - 1); }, {}, {}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const TBrentResult r = brentSearch(rec, 0.0, 4.0, 0.0, 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(r.iterationLimitReached);
  EXPECT_FALSE(r.emptyInterval);
  EXPECT_EQ(r.iterations, kBrentMaxIterations);
  EXPECT_EQ(r.evaluations, kBrentMaxIterations + 1);
  EXPECT_NEAR(r.x, 1.0, 1e-9);
  expectConsistent(r, rec, 0.0, 4.0);
}
