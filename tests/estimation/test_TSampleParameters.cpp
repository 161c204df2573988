/*
 * Covers TSampleParameters, the ordered set of simple and complex parameters plus rules. It builds
 * the set, computes complex values in array order, draws values until every rule holds, writes
 * tables and listings, copies models, and turns values into TParamValues texts. All simple
 * parameters must come before any complex one, names must be unique, and a refused addition leaves
 * the model as it was. drawParameterValues draws each variable simple parameter, computes the
 * complex ones and checks the rules, retrying up to 100 times; a twin generator reveals how many
 * deviates it uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "estimation/TParamValues.h"
#include "estimation/TSampleParameters.h"
#include "foundation/GlobalRandom.h"
#include "foundation/TException.h"

namespace {

// Two calls with the same seed give identical streams, which the draw tests rely on for their twin
// generators.
GlobalRandom seeded(long seed) {
  GlobalRandom rng;
  rng.InitializeGenerator(seed);
  return rng;
}

}  // namespace

TEST(TSampleParametersSetUp, SimpleParametersComeFirstAndNamesAreUnique) {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 1);
  m.addComplexParameter(0, "C", "A*2");
  EXPECT_EQ(m.numSimple, 1);
  EXPECT_EQ(m.getNumParameters(), 2);

  struct Refusal {
    const char* what;
    void (*add)(TSampleParameters&);
    const char* message;
  };
  // All refusals are tried on one model, and the counts checked after each show that nothing was
  // added, including when the equation or rule fails after the name has been read.
  const Refusal refusals[] = {
      {"simple after complex", [](TSampleParameters& s) { s.addSimpleParameter(0, "B", 0, 0, 1, true, false, 5); },
       "Simple parameter B must be defined before the complex parameters on line 5"},
      {"duplicate complex", [](TSampleParameters& s) { s.addComplexParameter(0, "A", "C+1", true, 6); },
       "Parameter A is defined twice on line 6"},
      {"complex using a later name", [](TSampleParameters& s) { s.addComplexParameter(0, "D", "E+1"); },
       "Left term of Equation (E) cannot be computed"},
      {"rule on an unknown name", [](TSampleParameters& s) { s.addRule("E>A", 2); },
       "Problem reading left term of parameter definition rule listed on line 2: \"E\" is neither a finite number nor "
       "a parameter defined above"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    testing::internal::CaptureStderr();
    try {
      r.add(m);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(std::string(e.message.c_str()), r.message);
    }
    // Anything printed is discarded; only the counts matter here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.getNumParameters(), 2);
    EXPECT_EQ(m.numSimple, 1);
    EXPECT_EQ(m.getNumRules(), 0);
  }
}

TEST(TSampleParametersCompute, ComplexParametersSeeEarlierResults) {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 10);
  m.addSimpleParameter(0, "B", 0, 0, 10);
  m.addComplexParameter(0, "S", "A+B");
  // Each complex parameter sees the values computed above it: S = 3 + 4 = 7, then H = 7 / 2 = 3.5,
  // truncated to 3 because H is an integer, then L = log10(3).
  m.addComplexParameter(1, "H", "S/2");
  m.addComplexParameter(0, "L", "log10(H)");
  m.parameters[0].value = 3;
  m.parameters[1].value = 4;
  EXPECT_TRUE(m.computeComplexParameters());
  EXPECT_EQ(m.parameters[2].value, 7);
  EXPECT_EQ(m.parameters[3].value, 3);  // 3.5 truncated
  EXPECT_DOUBLE_EQ(m.parameters[4].value, std::log10(3.0));

  m.parameters[0].value = 0;
  m.parameters[1].value = 1;  // H = 0: log10 fails
  testing::internal::CaptureStderr();
  // On a non-finite result, computeComplexParameters prints the message and returns false, and L
  // keeps its previous value.
  EXPECT_FALSE(m.computeComplexParameters());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Complex parameter L = log10(H) has no finite value for the current parameter values\n");
  EXPECT_DOUBLE_EQ(m.parameters[4].value, std::log10(3.0));  // kept
}

TEST(TSampleParametersDraw, WithoutRulesOneDrawPerVariableSimpleParameter) {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 2, 4);
  m.addSimpleParameter(1, "F", 0, 9, 9);  // fixed: no deviate
  m.addSimpleParameter(0, "G", 1, 1, 100);
  m.addComplexParameter(0, "S", "A+G");
  GlobalRandom rng = seeded(77);
  GlobalRandom twin = seeded(77);
  // Deviates are consumed in parameter order, one for A and one for G, and the fixed F takes none.
  // G is log-uniform on [1, 100], which gives 10 raised to 2u.
  ASSERT_TRUE(m.drawParameterValues(rng));
  const double a = 2 + 2 * twin.NormalizedFlatDistributionValue();
  const double g = std::pow(10.0, 2 * twin.NormalizedFlatDistributionValue());
  EXPECT_DOUBLE_EQ(m.parameters[0].value, a);
  EXPECT_EQ(m.parameters[1].value, 9);
  EXPECT_DOUBLE_EQ(m.parameters[2].value, g);
  EXPECT_DOUBLE_EQ(m.parameters[3].value, a + g);
  // Afterwards both streams stand at the same point, so the draw used no extra deviate.
  EXPECT_EQ(rng.NormalizedFlatDistributionValue(), twin.NormalizedFlatDistributionValue());
}

TEST(TSampleParametersDraw, AcceptedDrawsObeyEveryRule) {
  TSampleParameters m;
  m.addSimpleParameter(1, "N1", 0, 10, 1000);
  m.addSimpleParameter(1, "N2", 0, 10, 1000);
  m.addSimpleParameter(0, "T", 0, -1, 1);
  // T is uniform on [-1, 1], so about half the draws make log(T) non-finite; those draws are
  // retried, just like draws that break N1>N2 or R<5.
  m.addComplexParameter(0, "LT", "log(T)");  // finite only for T > 0
  m.addComplexParameter(1, "R", "N1/N2");
  m.addRule("N1>N2");
  m.addRule("R<5");
  GlobalRandom rng = seeded(1234);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(m.drawParameterValues(rng));
    const TParameter* p = &m.parameters[0];
    ASSERT_GT(p[0].value, p[1].value);
    ASSERT_GT(p[2].value, 0);
    ASSERT_TRUE(std::isfinite(p[3].value));
    ASSERT_DOUBLE_EQ(p[3].value, std::log(p[2].value));
    ASSERT_LT(p[4].value, 5);
    // R is an integer parameter, so it holds the truncated ratio.
    ASSERT_EQ(p[4].value, std::trunc(p[0].value / p[1].value));
  }
}

TEST(TSampleParametersDraw, HundredFailedAttemptsGiveFalseAndTheMessage) {
  struct Case {
    const char* what;
    const char* rule;         // may be null
    const char* equation;     // may be null
  };
  // A on [0, 1) never exceeds 2, and Z fixed at 0 makes A/Z non-finite, so every attempt fails.
  const Case cases[] = {
      {"rule that never holds", "A>2", nullptr},
      {"complex value never finite", nullptr, "A/Z"},  // Z is fixed at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSampleParameters m;
    m.addSimpleParameter(0, "A", 0, 0, 1);
    m.addSimpleParameter(0, "Z", 0, 0, 0);
    if (c.equation) m.addComplexParameter(0, "L", c.equation);
    if (c.rule) m.addRule(c.rule);
    GlobalRandom rng = seeded(3);
    GlobalRandom twin = seeded(3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m.drawParameterValues(rng));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Impossible to obey rules after 100 attempts,  stopping computations\n");
    double last = 0;
    // Each attempt uses exactly one deviate, for A, so after 100 attempts A holds the 100th
    // deviate and the stream has moved exactly 100 places.
    for (int i = 0; i < 100; ++i) last = twin.NormalizedFlatDistributionValue();
    EXPECT_DOUBLE_EQ(m.parameters[0].value, last);  // the last attempt's value stays
    EXPECT_EQ(rng.NormalizedFlatDistributionValue(), twin.NormalizedFlatDistributionValue());
  }
}

TEST(TSampleParametersDraw, RuleWithoutConditionStopsTheDraw) {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 1);
  // A default TRules has no condition, so the draw stops at once with false and this message
  // rather than retrying.
  m.rules.Add(TRules());
  GlobalRandom rng = seeded(3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m.drawParameterValues(rng));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A rule cannot be obeyed, exiting\n");
}

TEST(TSampleParametersOutput, ParameterTablesFormatValuesByMagnitude) {
  struct Case {
    int isInt;
    double value;
    const char* text;
  };
  // Reals from 0.001 to 10000 inclusive print in fixed form with seven decimals. Any other real,
  // including zero and negative values such as -3, prints in scientific form with five decimals.
  // Integers print plain.
  const Case cases[] = {
      {0, 123.5, "123.5000000"},   {0, 0.001, "0.0010000"},    {0, 10000, "10000.0000000"},
      {0, 0.0005, "5.00000e-04"},  {0, 10000.5, "1.00005e+04"}, {0, -3, "-3.00000e+00"},
      {0, 0, "0.00000e+00"},       {1, 42, "42"},               {1, -7, "-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSampleParameters m;
    m.addSimpleParameter(c.isInt, "P", 0, -1e6, 1e6);
    m.parameters[0].value = c.value;
    std::ostringstream os;
    m.writeParameters(os, false);
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(TSampleParametersOutput, HeadersValuesAndHiddenParameters) {
  TSampleParameters m;
  m.addSimpleParameter(1, "N", 0, 1, 100);
  m.addSimpleParameter(0, "H", 0, 0, 1, false);  // hidden
  m.addSimpleParameter(0, "T", 0, 0, 1);
  m.addComplexParameter(1, "K", "N*2", false);
  m.parameters[0].value = 12;
  m.parameters[1].value = 0.5;
  m.parameters[2].value = 0.25;
  m.parameters[3].value = 24;

  struct Case {
    bool all;
    bool header;
    bool lhoods;
    const char* text;
  };
  // writeParameters skips the parameters added with output off, H and K here, while
  // writeAllParameters writes every parameter. Headers may end with the two likelihood columns,
  // which value rows never include.
  const Case cases[] = {
      {false, true, true, "N\tT\tMaxEstLhood\tMaxObsLhood"},
      {false, true, false, "N\tT"},
      {false, false, true, "12\t0.2500000"},
      {true, true, true, "N\tH\tT\tK\tMaxEstLhood\tMaxObsLhood"},
      {true, false, true, "12\t0.5000000\t0.2500000\t24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ostringstream os;
    if (c.all) {
      m.writeAllParameters(os, c.header, c.lhoods);
    } else {
      m.writeParameters(os, c.header, c.lhoods);
    }
    EXPECT_EQ(os.str(), c.text);
  }
  TSampleParameters empty;
  std::ostringstream os;
  empty.writeParameters(os, true);
  empty.writeParameters(os, false);
  // With no parameters, the header is just the likelihood columns with a leading tab, and the
  // value row is empty.
  EXPECT_EQ(os.str(), "\tMaxEstLhood\tMaxObsLhood");
}

TEST(TSampleParametersOutput, ListingOfRulesAndParameters) {
  TSampleParameters m;
  std::ostringstream empty;
  m.write(empty);
  EXPECT_EQ(empty.str(), "No rules defined\nNo parameters defined\n");

  m.addSimpleParameter(1, "N", 0, 10, 1000);
  m.addSimpleParameter(0, "T", 1, 0.5, 20, false, true);
  m.addComplexParameter(0, "R", "T / N");
  m.addRule("N > 100");
  m.addRule("T<=N");
  std::ostringstream os;
  m.write(os);
  // Rules come first, numbered from 1 and rewritten with one blank on each side of the operator.
  // Parameters follow with their listing lines, each complex equation without blanks.
  EXPECT_EQ(os.str(),
            "[RULES]\n"
            "Rule 1:\tN > 100\n"
            "Rule 2:\tT <= N\n"
            "[PARAMETERS]\n"
            "Par. 1:\t1\tN\tunif\t10\t1000\toutput\t(simple parameter)\n"
            "Par. 2:\t0\tT\tlog10unif\t0.5\t20\thide\t(simple parameter)\n"
            "Par. 3:\t0\tR\t=\tT/N\toutput\t(complex parameter)\n");
}

TEST(TSampleParametersCopy, CopiesAreIndependentAndKeepWorking) {
  TSampleParameters original;
  original.addSimpleParameter(0, "A", 0, 0, 1);
  original.addSimpleParameter(0, "B", 0, 0, 1);
  original.addComplexParameter(0, "S", "A+B");
  original.addRule("A>B");
  // Twelve more complex parameters bring the total to 15.
  for (int i = 0; i < 12; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'X');
    original.addComplexParameter(0, name.c_str(), "A*2");
  }

  TSampleParameters copied(original);
  TSampleParameters assigned;
  assigned.addSimpleParameter(0, "Q", 0, 0, 1);
  assigned = original;
  assigned = assigned;  // self-assignment keeps the model

  // Changes to the original made after copying must not reach either copy.
  original.parameters[0].name = "changed";
  original.parameters[0].value = 100;
  original.rules[0].leftTerm = "changed";
  for (TSampleParameters* m : {&copied, &assigned}) {
    EXPECT_EQ(m->numSimple, 2);
    EXPECT_EQ(m->getNumParameters(), 15);
    EXPECT_EQ(m->parameters[0].name, my_string("A"));
    EXPECT_EQ(m->rules[0].leftTerm, my_string("A"));
    m->parameters[0].value = 0.75;
    m->parameters[1].value = 0.25;
    ASSERT_TRUE(m->computeComplexParameters());
    // Equations in each copy resolve against that copy's own values: S = 0.75 + 0.25 = 1, and X11,
    // at index 14, is 0.75 * 2 = 1.5.
    EXPECT_EQ(m->parameters[2].value, 1.0);  // evaluated against the copy's own values
    EXPECT_EQ(m->parameters[14].value, 1.5);
  }
}

TEST(TParamValues, OneTextPerParameterInArrayOrder) {
  TSampleParameters m;
  m.addSimpleParameter(1, "N", 0, 1, 1e6);
  m.addSimpleParameter(0, "T", 0, 0, 1);
  m.addComplexParameter(0, "R", "N*T");
  m.parameters[0].value = 1000;
  m.parameters[1].value = 2.5e-9;
  m.parameters[2].value = 2.5e-6;
  // Takes one text per parameter in array order, integers plain and reals in scientific form with
  // eight decimals; the row holds its own strings, so changing one leaves a copy unchanged.
  TParamValues row(m.parameters);
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0], my_string("1000"));
  EXPECT_EQ(row[1], my_string("2.50000000e-09"));
  EXPECT_EQ(row[2], my_string("2.50000000e-06"));
  TParamValues copy = row;
  row[0] = "1";
  EXPECT_EQ(copy[0], my_string("1000"));
}
