/*
 * Exercises TParameter in four areas: parsing and evaluating the one-operation equations of
 * complex parameters, setting up simple parameters and their priors, drawing values from a
 * GlobalRandom stream, and formatting values and listing lines. dissectEquation resolves operands
 * against an array of parameters, records their ids and sets dissected. calcEquation evaluates the
 * equation and stores the result in value only when it is finite and in range. Input faults throw
 * a TException of kind EXCEPTION_ERROR whose message names the bad part, plus the line when one is
 * given. Each draw is checked against a twin generator seeded the same way, which shows exactly
 * which deviates are consumed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "estimation/TParameter.h"
#include "foundation/GlobalRandom.h"
#include "foundation/TException.h"

namespace {

// Parameters the equations below refer to, in array order. N comes before NPOP so that a
// substring match would bind NPOP to N.
MY_TArrayAsVector<TParameter> knownParameters() {
  struct Def {
    const char* name;
    double value;
  };
  // Array order matters because leftId and rightId are indices: A is 0, B is 1, C is 2 and N is 3.
  // Z supplies zero divisors, and BIG makes pow10 overflow.
  const Def defs[] = {{"A", 6}, {"B", 2}, {"C", -3}, {"N", 10}, {"NPOP", 1000}, {"Z", 0}, {"BIG", 400}};
  MY_TArrayAsVector<TParameter> params;
  for (const Def& d : defs) {
    TParameter p;
    // Each entry is a real parameter with a uniform prior and wide bounds; its test value is
    // assigned right after setup.
    p.setSimple(0, d.name, 0, -1e6, 1e6, true, false);
    p.value = d.value;
    params.Add(p);
  }
  return params;
}

// The equation is stored exactly as written, so a caller that needs blanks removed must remove
// them itself, as the grammar test does.
TParameter complexParameter(const char* equation, int isInt = 0) {
  TParameter p;
  p.name = "X";
  p.isComplex = true;
  p.isInt = isInt;
  p.equation = equation;
  return p;
}

// The TException text is a my_string, so it is converted through c_str for gtest to search and
// print.
std::string messageOf(const TException& e) { return e.message.c_str(); }

}  // namespace

TEST(TParameterEquation, EveryFormEvaluatesByTheGrammar) {
  struct Case {
    const char* equation;
    int isInt;
    double expected;
  };
  // Expected values follow from A = 6, B = 2 and C = -3. For example, A%min%B gives 2 and A--1
  // gives 6 - (-1) = 7. With isInt set the result is truncated toward zero, so C+0.1 = -2.9 gives
  // -2.
  const Case cases[] = {
      {"A+B", 0, 8},
      {"A*B", 0, 12},
      {"A/B", 0, 3},
      {"log10(A)", 0, std::log10(6.0)},
      {"log(A)", 0, std::log(6.0)},
      {"pow10(B)", 0, 100},
      {"pow10(2)", 0, 100},
      {"exp(B)", 0, std::exp(2.0)},
      {"abs(C)", 0, 3},
      {"A%min%B", 0, 2},
      {"B%min%A", 0, 2},
      {"A%max%B", 0, 6},
      {"B%max%C", 0, 2},
      {"A<B?1:C", 0, -3},   // 6 < 2 fails: C
      {"B<A?1:C", 0, 1},    // 2 < 6 holds: 1
      {"A>B?A:B", 0, 6},
      {"B>A?A:B", 0, 2},
      {"A!=6?B:C", 0, -3},  // A equals 6: the false value
      {"A!=2?B:C", 0, 2},
      {"A-B", 0, 4},
      {"A*-1", 0, -6},
      {"-1*A", 0, -6},
      {"A--1", 0, 7},
      {"A*1e+05", 0, 600000},
      {"A*1E-2", 0, 0.06},
      {"A/.5", 0, 12},
      {"A*2.", 0, 12},
      {"NPOP+N", 0, 1010},  // whole names: NPOP is not N
      {"N/NPOP", 0, 0.01},
      {"B+0.9", 1, 2},      // integers truncate toward zero
      {"C+0.1", 1, -2},
      {"A / B", 0, 3},      // blanks are not part of the equation
  };
  MY_TArrayAsVector<TParameter> params = knownParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter x = complexParameter(c.equation, c.isInt);
    // Blanks are removed first; the last case depends on this.
    x.equation.remove_blanks();
    // The tolerance grows with magnitude: 600000 gets about 6e-7 of slack, while 0.06 gets about
    // 1e-12.
    EXPECT_NEAR(x.calcEquation(params), c.expected, 1e-12 * (1 + std::fabs(c.expected)));
    EXPECT_DOUBLE_EQ(x.value, c.expected);
    // Evaluation parses the equation first when needed and leaves dissected set.
    EXPECT_TRUE(x.dissected);
  }
}

TEST(TParameterEquation, ParsedOperandsRecordWhatInvolvesAParameter) {
  struct Case {
    const char* equation;
    int leftId;
    int rightId;
    bool involvesParam;
  };
  // An id of -1 marks a number, or an operand that is not recorded. In a conditional only the
  // condition's terms are recorded, so 1<2?A:B involves no parameter even though its values name A
  // and B. A one-argument function stores its argument as the right term, so abs(C) gives rightId
  // 2.
  const Case cases[] = {
      {"A+B", 0, 1, true},
      {"2+B", -1, 1, true},
      {"log10(2)", -1, -1, false},
      {"abs(C)", -1, 2, true},
      {"1<2?A:B", -1, -1, false},  // the two values do not count
      {"N<2?1:0", 3, -1, true},
  };
  MY_TArrayAsVector<TParameter> params = knownParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter x = complexParameter(c.equation);
    x.dissectEquation(params);
    EXPECT_EQ(x.leftId, c.leftId);
    EXPECT_EQ(x.rightId, c.rightId);
    EXPECT_EQ(x.involvesParam, c.involvesParam);
  }
}

TEST(TParameterEquation, RefusedFormsThrowInputErrorsNamingTheProblem) {
  struct Case {
    const char* equation;
    const char* message;
  };
  // Names match whole and case-sensitively: NPO is refused even though NPOP begins with it, and a
  // is refused because only A exists. Numeric operands must be finite decimals, so exponents
  // without digits, overflow, inf, nan, hex and trailing letters are all refused. Each message
  // names which part failed: a term, the one-operation shape, the function, the condition, or a
  // branch value.
  const Case cases[] = {
      {"NPO+1", "Left term of Equation (NPO) cannot be computed"},
      {"a+B", "Left term of Equation (a) cannot be computed"},
      {"A*1e", "Right term of Equation (1e) cannot be computed"},
      {"A*1e999", "Right term of Equation (1e999) cannot be computed"},
      {"A*inf", "Right term of Equation (inf) cannot be computed"},
      {"A*nan", "Right term of Equation (nan) cannot be computed"},
      {"A*0x10", "Right term of Equation (0x10) cannot be computed"},
      {"A*2abc", "Right term of Equation (2abc) cannot be computed"},
      {"A*1.2.3", "Right term of Equation (1.2.3) cannot be computed"},
      {"-A+B", "Equation (-A+B) of parameter X must be one operation on parameters and numbers"},
      {"A+B+C", "must be one operation"},
      {"A+", "must be one operation"},
      {"A", "must be one operation"},
      {"(A)", "must be one operation"},
      {"A%mid%B", "must be one operation"},
      {"A%min", "must be one operation"},
      {"A=B", "must be one operation"},
      {"log10(A", "must be one operation"},
      {"log10(A)+1", "must be one operation"},
      {"log10(A,B)", "Right term of Equation (A,B) cannot be computed"},
      {"sqrt(A)", "Unknown function (sqrt) in equation (sqrt(A))"},
      {"log10(Q)", "Right term of Equation (Q) cannot be computed"},
      {"A<=B?1:2", "Unknown condition (A<=B) in conditional assignment"},
      {"A==B?1:2", "Unknown condition (A==B) in conditional assignment"},
      {"A<B<C?1:2", "Unknown condition (A<B<C) in conditional assignment"},
      {"?1:2", "Unknown condition () in conditional assignment"},
      {"Q<B?1:2", "Left term of condition (Q<B) cannot be computed"},
      {"A!=Q?1:2", "Right term of condition (A!=Q) cannot be computed"},
      {"A<B?Q:2", "Value (Q) if condition (A<B) is true is not a number"},
      {"A<B?1:1e400", "Value (1e400) if condition (A<B) is false is not a number"},
      {"A<B?1", "must be one operation"},
      {"A<B?1:2:3", "must be one operation"},
  };
  MY_TArrayAsVector<TParameter> params = knownParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter x = complexParameter(c.equation);
    try {
      x.dissectEquation(params);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(e.kind, EXCEPTION_ERROR);
      EXPECT_NE(messageOf(e).find(c.message), std::string::npos) << messageOf(e);
    }
    // A refused parse never leaves the parameter marked as dissected.
    EXPECT_FALSE(x.dissected);
  }
}

TEST(TParameterEquation, MessagesNameTheLineWhenGiven) {
  MY_TArrayAsVector<TParameter> params = knownParameters();
  TParameter x = complexParameter("NPO+1");
  try {
    x.dissectEquation(params, 7);
    FAIL() << "accepted";
  } catch (const TException& e) {
    EXPECT_EQ(messageOf(e), "Left term of Equation (NPO) cannot be computed on line 7");
  }
}

TEST(TParameterEquation, EmptyOrSimpleParameterIsRefusedByParseAndGivesZeroOnEvaluation) {
  MY_TArrayAsVector<TParameter> params = knownParameters();
  TParameter empty = complexParameter("");
  empty.name = "E";
  empty.value = 5;
  TParameter simple = params[0];
  simple.equation = "A+B";

  // These two cases are reported on the error stream during evaluation instead of being thrown, so
  // stderr is captured to check both texts.
  testing::internal::CaptureStderr();
  EXPECT_THROW(empty.dissectEquation(params), TException);
  EXPECT_THROW(simple.dissectEquation(params), TException);
  // Evaluation returns 0 and leaves value alone: the empty parameter keeps 5, and the simple
  // parameter A keeps 6.
  EXPECT_EQ(empty.calcEquation(params), 0);
  EXPECT_EQ(empty.value, 5);  // unchanged
  EXPECT_EQ(simple.calcEquation(params), 0);
  EXPECT_EQ(simple.value, 6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Equation for parameter E is empty \n"), std::string::npos);
  EXPECT_NE(err.find("Equation cannot be computed for the simple parameter A\n"), std::string::npos);
}

TEST(TParameterEquation, TermsBindOnlyToParametersBeforeTheComplexOne) {
  // X (at index 1) may use A but neither itself nor the later Y.
  for (const char* equation : {"X+A", "Y*A"}) {
    SCOPED_TRACE(equation);
    MY_TArrayAsVector<TParameter> params;
    TParameter a;
    a.setSimple(0, "A", 0, 0, 1, true, false);
    params.Add(a);
    TParameter x = complexParameter(equation);
    params.Add(x);
    TParameter y = complexParameter("A+1");
    y.name = "Y";
    params.Add(y);
    // An operand that cannot be bound makes evaluation throw, unlike the empty and simple cases
    // above.
    EXPECT_THROW(params[1].calcEquation(params), TException);
  }
}

TEST(TParameterEquation, NonFiniteOrOutOfRangeResultLeavesTheValueAndReturnsNaN) {
  struct Case {
    const char* equation;
    int isInt;
  };
  // Every case yields an infinite or NaN result, or an integer outside the 32-bit range, such as 6
  // * 1e10 = 6e10 > 2147483647.
  const Case cases[] = {
      {"A/Z", 0},         // x / 0
      {"Z/Z", 0},         // 0 / 0
      {"log(Z)", 0},      // log of 0
      {"log10(C)", 0},    // log of a negative value
      {"pow10(BIG)", 0},  // overflow
      {"exp(NPOP)", 0},
      {"A*1e10", 1},      // an integer beyond the 32-bit range
      {"C*1e10", 1},
  };
  MY_TArrayAsVector<TParameter> params = knownParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter x = complexParameter(c.equation, c.isInt);
    x.value = 42;
    // The value of 42 planted before evaluation must survive, and NaN is returned.
    EXPECT_TRUE(std::isnan(x.calcEquation(params)));
    EXPECT_EQ(x.value, 42);
  }
}

TEST(TParameterSetUp, SimpleParameterKeepsOrderedBoundsAndItsRange) {
  TParameter p;
  // Bounds given in reverse are swapped. For the log-uniform prior (distrType 1), range is the
  // span of decimal logs, log10(1000) - log10(100) = 1; the uniform prior below gives max - min =
  // 5 - 2 = 3.
  p.setSimple(1, "N", 1, 1000, 100, true, false);
  EXPECT_EQ(p.min, 100);
  EXPECT_EQ(p.max, 1000);
  EXPECT_DOUBLE_EQ(p.range, 1.0);  // log10 span
  EXPECT_EQ(p.lowerName, my_string("n"));
  TParameter q;
  q.setSimple(0, "T", 0, 5, 2, false, true);
  EXPECT_EQ(q.min, 2);
  EXPECT_EQ(q.max, 5);
  EXPECT_DOUBLE_EQ(q.range, 3.0);
  EXPECT_FALSE(q.output);
  EXPECT_TRUE(q.bounded);
  EXPECT_FALSE(q.isComplex);
}

TEST(TParameterSetUp, RefusedSimpleParameters) {
  struct Case {
    int isInt;
    const char* name;
    int distrType;
    double min;
    double max;
    const char* message;
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {2, "A", 0, 0, 1, "Incorrect value for parameter isInt"},
      {0, "A", 2, 0, 1, "Incorrect value for distrType"},
      {0, "A", 0, -inf, 1, "Incorrect value for min"},
      {0, "A", 0, 0, NAN, "Incorrect value for max"},
      {0, "A", 1, 0, 10, "Log-uniform prior of parameter A needs a minimum above 0"},
      {0, "A", 1, -5, 10, "needs a minimum above 0"},
      {1, "A", 0, 0, 3e9, "beyond the 32-bit integer range"},
      {1, "A", 0, -3e9, 0, "beyond the 32-bit integer range"},
      {0, "", 0, 0, 1, "cannot be used"},
      {0, "N-1", 0, 0, 1, "cannot be used"},
      {0, "N P", 0, 0, 1, "cannot be used"},
      {0, "12", 0, 0, 1, "cannot be used"},
      {0, "1e5", 0, 0, 1, "cannot be used"},
      {0, "A=", 0, 0, 1, "cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TParameter p;
    try {
      p.setSimple(c.isInt, c.name, c.distrType, c.min, c.max, true, false, 4);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(e.kind, EXCEPTION_ERROR);
      EXPECT_NE(messageOf(e).find(c.message), std::string::npos) << messageOf(e);
      EXPECT_NE(messageOf(e).find(" on line 4"), std::string::npos) << messageOf(e);
    }
    EXPECT_TRUE(p.name.is_null());  // untouched
  }
  TParameter ok;
  // A name mixing letters, digits, an underscore and a dot is accepted, as are the exact 32-bit
  // integer limits.
  EXPECT_NO_THROW(ok.setSimple(1, "N2_pop.a", 0, -2147483648.0, 2147483647.0, true, false));
}

TEST(TParameterSetUp, ComplexParameterMustInvolveAParameter) {
  MY_TArrayAsVector<TParameter> params = knownParameters();
  TParameter p;
  try {
    // An equation with no parameter operand is refused, and the message quotes the equation as
    // given, blanks included.
    p.setComplex(0, "K", "2 + 3", true, params, 9);
    FAIL() << "accepted";
  } catch (const TException& e) {
    EXPECT_EQ(messageOf(e),
              "Equation 2 + 3 does not involve any previously defined parameter. Aborting computations on line 9");
  }
  // An accepted equation is stored without blanks and parsed at once; with N = 10 it evaluates to
  // 20.
  p.setComplex(1, "K", "N * 2", false, params);
  EXPECT_TRUE(p.isComplex);
  EXPECT_TRUE(p.dissected);
  EXPECT_EQ(p.equation, my_string("N*2"));
  EXPECT_EQ(p.calcEquation(params), 20);
}

TEST(TParameterDraw, PriorDrawsFollowTheGeneratorStream) {
  struct Case {
    int isInt;
    int distrType;
    double min;
    double max;
  };
  // Each draw uses one deviate u. A uniform prior gives min + u(max - min), a log-uniform prior
  // interpolates between the decimal logs of the bounds, and an integer parameter truncates the
  // result. The integer cases keep min positive, where truncation and rounding down agree.
  const Case cases[] = {{0, 0, -2, 3}, {1, 0, 10, 100}, {0, 1, 10, 10000}, {1, 1, 100, 1e6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.isInt << " " << c.distrType << " " << c.min << " " << c.max);
    TParameter p;
    p.setSimple(c.isInt, "P", c.distrType, c.min, c.max, true, false);
    GlobalRandom rng;
    GlobalRandom twin;
    rng.InitializeGenerator(31);
    twin.InitializeGenerator(31);
    for (int i = 0; i < 50; ++i) {
      p.generateRandomValue(rng);
      const double u = twin.NormalizedFlatDistributionValue();
      double expected = c.distrType == 1 ? std::pow(10.0, std::log10(c.min) + u * (std::log10(c.max) - std::log10(c.min)))
                                         : c.min + u * (c.max - c.min);
      if (c.isInt) expected = std::trunc(expected);
      ASSERT_DOUBLE_EQ(p.value, expected);
      ASSERT_GE(p.value, c.min);
      // Values fall in [min, max), so the maximum itself is never drawn.
      ASSERT_LT(p.value, c.max);
    }
  }
}

TEST(TParameterDraw, IntegerDrawsRoundDownSoEveryWholeValueIsEquallyLikely) {
  // Over [-2, 2) each of -2, -1, 0 and 1 covers a quarter of the deviates; rounding toward zero
  // would give 0 half of them and -2 none.
  TParameter p;
  p.setSimple(1, "P", 0, -2, 2, true, false);
  GlobalRandom rng;
  GlobalRandom twin;
  rng.InitializeGenerator(8);
  twin.InitializeGenerator(8);
  int counts[4] = {0, 0, 0, 0};
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    p.generateRandomValue(rng);
    ASSERT_EQ(p.value, std::floor(-2 + 4 * twin.NormalizedFlatDistributionValue()));
    ASSERT_GE(p.value, -2);
    ASSERT_LE(p.value, 1);
    ++counts[static_cast<int>(p.value) + 2];
  }
  // Binomial(4000, 1/4): standard error sqrt(4000 * 3/16) = 27.4; 4 of them around 1000.
  for (int c : counts) EXPECT_NEAR(c, draws / 4, 110);
}

TEST(TParameterDraw, FixedPriorConsumesNoDeviate) {
  TParameter p;
  // When min equals max, the value is set without consuming a deviate, so the two generators stay
  // in step.
  p.setSimple(1, "P", 0, 7, 7, true, false);
  GlobalRandom rng;
  GlobalRandom twin;
  rng.InitializeGenerator(5);
  twin.InitializeGenerator(5);
  p.generateRandomValue(rng);
  EXPECT_EQ(p.value, 7);
  EXPECT_EQ(rng.NormalizedFlatDistributionValue(), twin.NormalizedFlatDistributionValue());
}

TEST(TParameterValues, ValueTextsAndIntegerClamping) {
  struct Case {
    int isInt;
    double value;
    const char* text;
  };
  // Integers are truncated toward zero and clamped to the 32-bit limits, for example 3e10 becomes
  // 2147483647. Reals print in scientific form with eight decimals.
  const Case cases[] = {
      {1, 12.9, "12"},
      {1, -2.9, "-2"},
      {1, 3e10, "2147483647"},
      {1, -3e10, "-2147483648"},
      {0, 1234.5, "1.23450000e+03"},
      {0, 0.0005, "5.00000000e-04"},
      {0, -7, "-7.00000000e+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TParameter p;
    p.isInt = c.isInt;
    p.setValue(c.value);
    EXPECT_EQ(std::string(p.valueText().c_str()), c.text);
  }
}

TEST(TParameterOutput, ListingLine) {
  MY_TArrayAsVector<TParameter> params = knownParameters();
  TParameter simple;
  simple.setSimple(1, "NPOP", 1, 100, 1000, true, false);
  TParameter complex;
  complex.setComplex(0, "T", "A/B", false, params);
  std::ostringstream os;
  simple.write(os);
  os << "|";
  complex.write(os);
  // A listing line is tab-separated: isInt and name come first. A simple parameter then gives its
  // prior and bounds, and a complex one gives "=" and its blank-free equation. Output or hide and
  // the kind in parentheses close the line.
  EXPECT_EQ(os.str(), "1\tNPOP\tlog10unif\t100\t1000\toutput\t(simple parameter)|0\tT\t=\tA/B\thide\t(complex parameter)");

}
