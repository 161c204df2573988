/*
 * Tests computeParamValue, which evaluates a complex parameter's expression over named simple
 * parameters. It writes the result through a reference and returns 1, or returns 0 and prints a
 * message naming the parameter to stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "estimation/TSampleParameters.h"
#include "dormant/computeParamValue.h"

namespace {

// A = 2, B = 3, N = 10.
TSampleParameters threeParameters() {
  // The values are set after the parameters are added, so the expressions below have fixed
  // operands: A = 2, B = 3, N = 10.
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 10);
  m.addSimpleParameter(0, "B", 0, 0, 10);
  m.addSimpleParameter(1, "N", 0, 1, 100);
  m.parameters[0].value = 2;
  m.parameters[1].value = 3;
  m.parameters[2].value = 10;
  return m;
}

}  // namespace

// Operators apply strictly from left to right, so A+B*2 is (2+3)*2 = 10. A leading minus and
// exponent literals are read as part of a number.
TEST(computeParamValue, EvaluatesFromLeftToRight) {
  const TSampleParameters m = threeParameters();
  struct Case {
    const char* expression;
    double expected;
  };
  const Case cases[] = {
      {"A+B", 5},
      {"A+B*2", 10},  // (2 + 3) * 2: no precedence
      {"N-A*B", 24},  // (10 - 2) * 3
      {"A-B-1", -2},
      {"N/A/5", 1},
      {"B/A", 1.5},
      {"A*-1", -2},
      {" A + 1.5e1 ", 17},
      {"-4+N", 6},
      {"7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    double value = -999;
    EXPECT_EQ(computeParamValue(c.expression, m.parameters, "P", value), 1);
    EXPECT_DOUBLE_EQ(value, c.expected);
  }
}

TEST(computeParamValue, RefusesWhatItCannotReadWithoutChangingTheValue) {
  const TSampleParameters m = threeParameters();
  struct Case {
    const char* expression;
    const char* message;
  };
  const Case cases[] = {
      {"A+C", "Invalid keyword C in complex parameter P\n"},
      {"NPOP*2", "Invalid keyword NPOP in complex parameter P\n"},  // names match exactly
      {"A^2", "Invalid keyword A^2 in complex parameter P\n"},
      {"log10(A)", "Invalid keyword log10 in complex parameter P\n"},
      {"A%min%B", "Invalid keyword %min% in complex parameter P\n"},
      {"A B", "Invalid keyword AB in complex parameter P\n"},  // blanks are ignored
      {"A+", "Invalid keyword + in complex parameter P\n"},
      {"*A", "Invalid keyword * in complex parameter P\n"},
      {"A+1e999", "Invalid keyword 1e999 in complex parameter P\n"},
      {"  ", "Empty expression for complex parameter P\n"},
      {"A/0", "Complex parameter P has no finite value\n"},
  };
  // Each refusal must leave value at -999, so the result is written only on success. Blanks are
  // dropped before names are matched, which turns "A B" into AB.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    double value = -999;
    testing::internal::CaptureStderr();
    EXPECT_EQ(computeParamValue(c.expression, m.parameters, "P", value), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(value, -999);
  }
}
