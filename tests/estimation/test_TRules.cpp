/*
 * Covers TRules, the comparisons that constrain parameter values, and the search bounds
 * TSampleParameters derives from them. setFromText parses a comparison between two terms, each
 * either a parameter name resolved to its array index or a finite constant, and stores the
 * operator as a condition code; isOkay then compares the current values. Parse errors throw
 * EXCEPTION_ERROR, most are also printed on stderr, and a failed parse leaves the rule unset.
 * defineSearchRangesBoundariesAccordingToRules turns each rule into ruleMin or ruleMax bounds
 * taken from the other side's current value.
 */
#include <gtest/gtest.h>

#include <string>

#include "estimation/TRules.h"
#include "estimation/TSampleParameters.h"
#include "foundation/TException.h"

namespace {

// A, B, C real in [0, 100]; N integer in [1, 1000]; D bounded real in [0, 10].
TSampleParameters boundsModel() {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 0, 100);
  m.addSimpleParameter(0, "B", 0, 0, 100);
  m.addSimpleParameter(0, "C", 0, 0, 100);
  m.addSimpleParameter(1, "N", 0, 1, 1000);
  m.addSimpleParameter(0, "D", 0, 0, 10, true, true);
  return m;
}

void setValues(TSampleParameters& m, double a, double b, double c) {
  m.parameters[0].value = a;
  m.parameters[1].value = b;
  m.parameters[2].value = c;
}

}  // namespace

TEST(TRules, TextGivesOperatorTermsAndCondition) {
  struct Case {
    const char* text;
    int condition;
    const char* op;
    int leftId;
    double leftConst;
    int rightId;
    double rightConst;
  };
  // Condition codes are 0 for >, 1 for >=, 2 for < and 3 for <=. A constant term gets id -1, with
  // its value in leftConst or rightConst; blanks, tabs and a carriage return around the terms are
  // ignored.
  const Case cases[] = {
      {"A>B", 0, ">", 0, 0, 1, 0},
      {"A >= B", 1, ">=", 0, 0, 1, 0},
      {"A<B", 2, "<", 0, 0, 1, 0},
      {"A<=B", 3, "<=", 0, 0, 1, 0},
      {"A>-5", 0, ">", 0, 0, -1, -5},
      {"1e3<N", 2, "<", -1, 1000, 3, 0},
      {"\tN\t<=\t2.5e+2\r", 3, "<=", 3, 0, -1, 250},
  };
  TSampleParameters m = boundsModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRules r;
    r.setFromText(c.text, m.parameters);
    EXPECT_EQ(r.condition, c.condition);
    EXPECT_EQ(r.op, my_string(c.op));
    EXPECT_EQ(r.leftId, c.leftId);
    EXPECT_EQ(r.leftConst, c.leftConst);
    EXPECT_EQ(r.rightId, c.rightId);
    EXPECT_EQ(r.rightConst, c.rightConst);
  }
}

TEST(TRules, RefusedRulesGiveTheirMessages) {
  struct Case {
    const char* text;
    std::string message;
    bool onErrorStream;
  };
  // The message for a term that reads as neither a number nor a parameter, quoted as written.
  auto unread = [](const char* side, const char* term) {
    return std::string("Problem reading ") + side + " term of parameter definition rule listed on line 3: \"" + term +
           "\" is neither a finite number nor a parameter defined above";
  };
  // A single = is not a comparison, and neither is empty text. A rule made only of constants is
  // refused without anything on stderr; every other refusal here also prints its message there.
  const Case cases[] = {
      {"A=B", "Parameter definition rule ill-defined on line 3", true},
      {"", "Parameter definition rule ill-defined on line 3", true},
      {"AB>B", unread("left", "AB"), true},
      {"a>B", unread("left", "a"), true},
      {">B", "Problem reading left term of parameter definition rule listed on line 3: the term is missing", true},
      {"A>1e999", unread("right", "1e999"), true},
      {"A>5x", unread("right", "5x"), true},
      {"A>B>C", unread("right", "B>C"), true},
      {"1 > 2", "Rule \"1>2\" does not contain any previously defined parameter on line 3", false},
      // A term before a comment that reads as neither is named as written.
      {"A < 5OOO generations", unread("right", "5OOO"), true},
      {"A > E the ancestral deme", unread("right", "E"), true},
      {"A < 10 000x years", unread("right", "10 000x"), true},
      {" N POP > 5", unread("left", "N POP"), true},
      {"1 > 2 always", "Rule \"1>2\" does not contain any previously defined parameter on line 3", false},
      // A number whose exponent lacks its digits is quoted whole.
      {"A < 1e+ years", unread("right", "1e+"), true},
      {"A < 1e+", unread("right", "1e+"), true},
  };
  TSampleParameters m = boundsModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRules r;
    testing::internal::CaptureStderr();
    try {
      r.setFromText(c.text, m.parameters, 3);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(e.kind, EXCEPTION_ERROR);
      EXPECT_EQ(std::string(e.message.c_str()), c.message);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.onErrorStream ? c.message + "\n" : std::string());
    // Condition 4 is the value left by a refused parse, the same one an unset rule has.
    EXPECT_EQ(r.condition, 4);  // untouched
  }
}

TEST(TRules, ConditionsCompareCurrentValues) {
  struct Case {
    const char* text;
    double a;
    double b;
    bool holds;
  };
  // Strictness is kept as written: A>B fails for equal values, while A>=B holds for them.
  const Case cases[] = {
      {"A>B", 2, 1, true},  {"A>B", 1, 1, false}, {"A>=B", 1, 1, true}, {"A>=B", 0, 1, false},
      {"A<B", 1, 2, true},  {"A<B", 2, 2, false}, {"A<=B", 2, 2, true}, {"A<=B", 3, 2, false},
      {"A>10", 11, 0, true}, {"10>A", 11, 0, false},
  };
  TSampleParameters m = boundsModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.a << " " << c.b);
    setValues(m, c.a, c.b, 0);
    TRules r;
    r.setFromText(c.text, m.parameters);
    EXPECT_EQ(r.isOkay(m.parameters), c.holds);
  }
  // Checking a rule that was never parsed throws a warning rather than an error.
  TRules unset;
  try {
    unset.isOkay(m.parameters);
    FAIL() << "no exception";
  } catch (const TException& e) {
    EXPECT_EQ(e.kind, EXCEPTION_WARNING);
    EXPECT_EQ(std::string(e.message.c_str()), "No condition defined for current rule ");
  }
}

TEST(TRulesBounds, EachSideKeepsItsTightestBound) {
  struct Bound {
    int param;
    bool hasMin;
    double min;
    bool hasMax;
    double max;
  };
  struct Case {
    const char* name;
    std::vector<const char*> rules;
    std::vector<Bound> bounds;
  };
  // Values: A = 50, B = 20, C = 30, N = 500.
  const Case cases[] = {
      {"A above B and C, tighter last", {"A>B", "A>C"}, {{0, true, 30, false, 0}, {1, false, 0, true, 50}, {2, false, 0, true, 50}}},
      {"A above B and C, tighter first", {"A>C", "A>=B"}, {{0, true, 30, false, 0}}},
      {"A below B and C", {"A<C", "A<B"}, {{0, false, 0, true, 20}, {1, true, 50, false, 0}, {2, true, 50, false, 0}}},
      {"B above A written the other way", {"B<A"}, {{0, true, 20, false, 0}, {1, false, 0, true, 50}}},
      {"constants on either side", {"A>5", "A<=70", "80>A", "10<A"}, {{0, true, 10, true, 70}}},
      {"a lower bound below the search interval is not in force", {"A>-5"}, {{0, false, 0, false, 0}}},
      {"a bounded parameter ignores an upper bound above its maximum", {"D<100", "200>D"}, {{4, false, 0, false, 0}}},
      {"a bounded parameter keeps an upper bound below its maximum", {"D<5"}, {{4, false, 0, true, 5}}},
      {"an unbounded parameter keeps an upper bound above its maximum", {"A<150"}, {{0, false, 0, true, 150}}},
      {"integer bounds are clamped to 32 bits", {"N<3e12", "N>-1"}, {{3, false, 0, true, 2147483647}}},
  };
  // A rule A > B gives A a lower bound at B's value and gives B an upper bound at A's value; when
  // two rules bound the same side, the tighter one wins regardless of order. A lower bound below
  // the parameter's minimum is dropped. An upper bound above the maximum is dropped only for a
  // bounded parameter. Integer bounds are clamped to 2147483647.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSampleParameters m = boundsModel();
    setValues(m, 50, 20, 30);
    m.parameters[3].value = 500;
    for (const char* rule : c.rules) m.addRule(rule);
    m.defineSearchRangesBoundariesAccordingToRules();
    for (const Bound& b : c.bounds) {
      const TParameter& p = m.parameters[b.param];
      SCOPED_TRACE(p.name.c_str());
      EXPECT_EQ(p.hasRuleMin, b.hasMin);
      if (b.hasMin) {
        EXPECT_EQ(p.ruleMin, b.min);
      }
      EXPECT_EQ(p.hasRuleMax, b.hasMax);
      if (b.hasMax) {
        EXPECT_EQ(p.ruleMax, b.max);
      }
    }
  }
}

TEST(TRulesBounds, EachCallStartsFromTheCurrentValues) {
  TSampleParameters m = boundsModel();
  m.addRule("A>B");
  setValues(m, 50, 20, 0);
  // The bounds are rebuilt from scratch on each call, so B's later value of 5 replaces the earlier
  // 20, and C, which appears in no rule, gets no bound.
  m.defineSearchRangesBoundariesAccordingToRules();
  EXPECT_EQ(m.parameters[0].ruleMin, 20);
  setValues(m, 50, 5, 0);
  m.defineSearchRangesBoundariesAccordingToRules();
  EXPECT_EQ(m.parameters[0].ruleMin, 5);  // the earlier, tighter bound is gone
  EXPECT_EQ(m.parameters[1].ruleMax, 50);
  EXPECT_FALSE(m.parameters[2].hasRuleMin);
  EXPECT_FALSE(m.parameters[2].hasRuleMax);
  setValues(m, 50, -5, 0);  // below A's search interval: no lower bound left in force
  m.defineSearchRangesBoundariesAccordingToRules();
  EXPECT_FALSE(m.parameters[0].hasRuleMin);
}
