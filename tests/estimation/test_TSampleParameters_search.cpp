/*
 * Checks two TSampleParameters methods that compare or copy whole models. The first is
 * relativeDifference, whose result the cases show to be the mean, over simple parameters, of each
 * value's distance divided by the absolute mean of the two values. The second is resetParamValues,
 * which copies values only between models whose parameters match. A helper builds each model with
 * two simple parameters and one complex parameter computed from them, so both tests start from
 * filled-in values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "estimation/TSampleParameters.h"

namespace {

// N uniform on [100, 1000], T log-uniform on [10, 10000], and C = N*2.
TSampleParameters twoParameters(double n, double t) {
  TSampleParameters m;
  m.addSimpleParameter(1, "N", 0, 100, 1000);
  m.addSimpleParameter(0, "T", 1, 10, 10000);
  m.addComplexParameter(0, "C", "N*2");
  // Parameters sit in the order added: N at index 0, T at 1 and the complex C at 2, which the
  // indexes below rely on.
  m.parameters[0].value = n;
  m.parameters[1].value = t;
  // C is derived only when computeComplexParameters runs, so the values must be set first; n = 200
  // gives C = 400.
  EXPECT_TRUE(m.computeComplexParameters());
  return m;
}

}  // namespace

TEST(TSampleParametersSearch, RelativeDifferenceIsTheMeanOverSimpleParameters) {
  struct Case {
    const char* what;
    double n1, t1, n2, t2;
    double expected;
  };
  const Case cases[] = {
      // |100 - 300| / 200 = 1 and 0 for T: mean 0.5.
      {"one parameter moved", 100, 300, 300, 300, 0.5},
      // 1 for N, |100 - 300| / 200 = 1 for T.
      {"both moved", 100, 100, 300, 300, 1.0},
      {"identical", 100, 300, 100, 300, 0.0},
      // N has mean 0: adds nothing but counts; T gives 20 / 20 = 1.
      {"zero mean left out of the sum", 0, 10, 0, 30, 0.5},
      {"opposite values have mean 0", -5, 10, 5, 30, 0.5},
      // |-1 - -3| / |-2| = 1: a negative mean gives no negative difference.
      {"negative values", -1, 10, -3, 10, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSampleParameters a = twoParameters(c.n1, c.t1);
    const TSampleParameters b = twoParameters(c.n2, c.t2);
    // Checked both ways: each expected value divides by the pair's mean, so swapping the models
    // must not change it.
    EXPECT_DOUBLE_EQ(a.relativeDifference(b), c.expected);
    EXPECT_DOUBLE_EQ(b.relativeDifference(a), c.expected);
  }
  // With no simple parameters, a comparison with another empty model yields 0, but a comparison
  // with a filled one yields NaN.
  TSampleParameters empty;
  EXPECT_EQ(empty.relativeDifference(TSampleParameters()), 0.0);
  EXPECT_TRUE(std::isnan(empty.relativeDifference(twoParameters(1, 1))));
}

TEST(TSampleParametersSearch, ResetParamValuesCopiesOnlyFromAModelOfTheSameShape) {
  TSampleParameters m = twoParameters(200, 50);
  const TSampleParameters best = twoParameters(700, 3000);
  // A result of 1 means the shapes matched and every value, the complex one included, was copied.
  ASSERT_EQ(m.resetParamValues(best), 1);
  EXPECT_EQ(m.parameters[0].value, 700);
  EXPECT_EQ(m.parameters[1].value, 3000);
  EXPECT_EQ(m.parameters[2].value, 1400);  // the complex value is copied too
  EXPECT_EQ(m.parameters[0].min, 100);     // only values travel

  // Each model below differs from the helper's in one way: a renamed parameter, a missing complex
  // parameter, or a simple parameter where the complex one stood. So names, count and kind all
  // take part in the match.
  TSampleParameters renamed;
  renamed.addSimpleParameter(1, "N", 0, 100, 1000);
  renamed.addSimpleParameter(0, "TDIV", 1, 10, 10000);
  renamed.addComplexParameter(0, "C", "N*2");
  TSampleParameters shorter;
  shorter.addSimpleParameter(1, "N", 0, 100, 1000);
  shorter.addSimpleParameter(0, "T", 1, 10, 10000);
  TSampleParameters moreSimple;
  moreSimple.addSimpleParameter(1, "N", 0, 100, 1000);
  moreSimple.addSimpleParameter(0, "T", 1, 10, 10000);
  moreSimple.addSimpleParameter(0, "C", 0, 1, 2);
  const TSampleParameters* others[] = {&renamed, &shorter, &moreSimple};
  for (const TSampleParameters* other : others) {
    TSampleParameters target = twoParameters(200, 50);
    testing::internal::CaptureStderr();
    EXPECT_EQ(target.resetParamValues(*other), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TSampleParameters::resetParamValues(): the models do not hold the same parameters\n");
    // A refused copy leaves every value as it was, with C still 2 × 200 = 400.
    EXPECT_EQ(target.parameters[0].value, 200);
    EXPECT_EQ(target.parameters[1].value, 50);
    EXPECT_EQ(target.parameters[2].value, 400);
  }
}
