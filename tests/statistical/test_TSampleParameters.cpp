#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estimation/TSampleParameters.h"
#include "foundation/GlobalRandom.h"
#include "tests/support/moments.h"

namespace {

constexpr int kDraws = 20000;

// |observed - expected| within 4 standard errors of a frequency p over n draws.
void expectFrequency(int count, int n, double p, const std::string& what) {
  if (p == 0) {
    EXPECT_EQ(count, 0) << what;
  } else {
    expectWithinSE(static_cast<double>(count) / n, p, frequencySE(p, n), what);
  }
}

}  // namespace

TEST(TSampleParametersStatistics, IntegerDrawsUnderARuleFollowTheTruncatedPrior) {
  // A and B uniform on {1..10} (draws in [1, 11) truncated). Under A > B the accepted pairs
  // are the 45 pairs a > b, equally likely: P(A = a) = (a - 1) / 45, P(B = b) = (10 - b) / 45.
  TSampleParameters m;
  m.addSimpleParameter(1, "A", 0, 1, 11);
  m.addSimpleParameter(1, "B", 0, 1, 11);
  m.addRule("A>B");
  GlobalRandom rng;
  rng.InitializeGenerator(20240611);
  std::vector<int> countA(12, 0);
  std::vector<int> countB(12, 0);
  for (int i = 0; i < kDraws; ++i) {
    ASSERT_TRUE(m.drawParameterValues(rng));
    const int a = static_cast<int>(m.parameters[0].value);
    const int b = static_cast<int>(m.parameters[1].value);
    ASSERT_GE(b, 1);
    ASSERT_LE(a, 10);
    ++countA[a];
    ++countB[b];
  }
  for (int v = 1; v <= 10; ++v) {
    SCOPED_TRACE(v);
    expectFrequency(countA[v], kDraws, (v - 1) / 45.0, "A = " + std::to_string(v));
    expectFrequency(countB[v], kDraws, (10 - v) / 45.0, "B = " + std::to_string(v));
  }
}

TEST(TSampleParametersStatistics, RealDrawsUnderARuleMatchTheOrderedUniforms) {
  // A, B uniform on [0, 1) with A > B: A is the larger of two uniforms (density 2a: mean 2/3,
  // variance 1/2 - 4/9 = 1/18) and D = A - B has density 2(1 - d): mean 1/3, variance 1/18.
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 1);
  m.addSimpleParameter(0, "B", 0, 0, 1);
  m.addComplexParameter(0, "D", "A-B");
  m.addRule("A>B");
  GlobalRandom rng;
  rng.InitializeGenerator(777);
  Moments a;
  Moments d;
  for (int i = 0; i < kDraws; ++i) {
    ASSERT_TRUE(m.drawParameterValues(rng));
    a.add(m.parameters[0].value);
    d.add(m.parameters[2].value);
  }
  const double se = std::sqrt(1.0 / 18 / kDraws);
  expectWithinSE(a.mean(), 2.0 / 3, se, "A under A > B: mean");
  expectWithinSE(d.mean(), 1.0 / 3, se, "D = A - B: mean");
  // Variance of a sample variance ~ (mu4 - sigma^4) / n; mu4 of A is 1/135 (so below 1/100).
  expectWithinSE(a.variance(), 1.0 / 18, std::sqrt(1.0 / 100 / kDraws), "A under A > B: variance");
}

TEST(TSampleParametersStatistics, LogUniformDrawsAreUniformInLog10) {
  // log10 of a log-uniform value on [10, 10000] is uniform on [1, 4): mean 2.5, variance
  // 9 / 12 = 0.75, and each decade holds a third of the draws.
  TSampleParameters m;
  m.addSimpleParameter(0, "L", 1, 10, 10000);
  GlobalRandom rng;
  rng.InitializeGenerator(99);
  Moments x;
  std::vector<int> decade(3, 0);
  for (int i = 0; i < kDraws; ++i) {
    ASSERT_TRUE(m.drawParameterValues(rng));
    const double v = std::log10(m.parameters[0].value);
    ASSERT_GE(v, 1 - 1e-12);
    ASSERT_LT(v, 4);
    x.add(v);
    ++decade[std::min(2, static_cast<int>(v - 1 + 1e-12))];
  }
  expectWithinSE(x.mean(), 2.5, std::sqrt(0.75 / kDraws), "log10 of a log-uniform draw: mean");
  for (int k = 0; k < 3; ++k) expectFrequency(decade[k], kDraws, 1.0 / 3, "decade " + std::to_string(k));
}
