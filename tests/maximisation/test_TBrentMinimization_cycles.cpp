// The cycles of Brent searches on likelihoods given as functions of the parameters: the schedule
// of simulations, the log10 scale, the widening of upper bounds, rules and the iteration limit.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "maximisation/TBrentMinimization.h"
#include "run/TSimSettings.h"
#include "tests/maximisation/maximisationTestSupport.h"

namespace {

struct Prior {
  const char* name;
  int distrType;  // 0 uniform, 1 log-uniform
  double min, max, start;
  bool bounded = false;
  int isInt = 0;
};

// A model of simple parameters in run settings whose template is only their names, and the
// maximisation set up on it with a likelihood given as a function. Every evaluation is recorded.
struct Cycles {
  TSimSwitches switches;  // the run's: -w is brentTOL
  TSimSettings s;
  TBrentMinimization b;
  TObsAFS* noObservation = nullptr;
  struct Evaluation {
    int param;
    double value;
    int numSims;
    int cycle;  // from 0
  };
  std::vector<Evaluation> evaluations;
  std::ostringstream console;

  Cycles(const std::vector<Prior>& priors, const std::vector<std::string>& rules, int numSims, int maxNumSims) {
    for (const Prior& p : priors) {
      s.sampleParameters.addSimpleParameter(p.isInt, my_string(p.name), p.distrType, p.min, p.max, true, p.bounded);
    }
    for (const std::string& r : rules) s.sampleParameters.addRule(my_string(r.c_str()));
    for (std::size_t i = 0; i < priors.size(); ++i) {
      s.sampleParameters.parameters[static_cast<int>(i)].value = priors[i].start;
      s.paramNames.Add(my_string(priors[i].name));
      s.tplText += std::string(priors[i].name) + "\n";
    }
    s.numParamNames = static_cast<int>(priors.size());
    b.setupBrenMinimizationSettings(switches, numSims, maxNumSims, 0, nullptr, noObservation, &s);
    b.writeEvaluations = false;
  }

  // Runs the cycles on the likelihood f of the model's values, parameter i taking value x (as the
  // simulated likelihood does: truncated for an integer parameter).
  int run(int loops, const std::function<double(const std::vector<double>&)>& f, bool verbose = false) {
    auto evaluate = [&](int i, double x) {
      evaluations.push_back({i, x, b.numSimsPerLhood, countOf("\nIter ")});
      std::vector<double> v;
      for (int k = 0; k < s.sampleParameters.getNumParameters(); ++k) v.push_back(s.sampleParameters.parameters[k].value);
      TParameter taken = s.sampleParameters.parameters[i];
      taken.setValue(x);
      v[static_cast<std::size_t>(i)] = taken.value;
      return f(v);
    };
    return b.runCycles(loops, f(values()), evaluate, console, verbose);
  }

  std::vector<double> values() const {
    std::vector<double> v;
    for (int k = 0; k < s.sampleParameters.getNumParameters(); ++k) v.push_back(s.sampleParameters.parameters[k].value);
    return v;
  }
  const TParameter& param(int i) const { return s.sampleParameters.parameters[i]; }
  int countOf(const std::string& text) const {
    const std::string out = console.str();
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
};

double peakAt(double x, double optimum) { return -(x - optimum) * (x - optimum); }

}  // namespace

// With -L 3 exactly three cycles run: the first with -n simulations (-N when smaller), the next
// ones 5000 and 10000 more, each capped by -N at the start of its cycle.
TEST(BrentCycles, SimulationsPerLikelihoodGrowBy5000CappedByTheMaximum) {
  struct Case {
    int n, maxN;
    std::vector<int> perCycle;
  };
  for (const Case& c : {Case{1000, 20000, {1000, 6000, 11000}}, Case{1000, 8000, {1000, 6000, 8000}},
                        Case{30000, 20000, {20000, 20000, 20000}}}) {
    SCOPED_TRACE(std::to_string(c.n) + " / " + std::to_string(c.maxN));
    Cycles t({{"N", 1, 100, 100000, 500}}, {}, c.n, c.maxN);
    ASSERT_EQ(t.run(3, [](const std::vector<double>& v) { return peakAt(std::log10(v[0]), 3.3); }), 1);
    EXPECT_EQ(t.countOf("\nIter "), 3);
    std::vector<int> seen(3, 0);
    for (const auto& e : t.evaluations) {
      ASSERT_LT(e.cycle, 3);
      if (seen[e.cycle] == 0) seen[e.cycle] = e.numSims;
      EXPECT_EQ(e.numSims, seen[e.cycle]) << "cycle " << e.cycle;
    }
    EXPECT_EQ(seen, c.perCycle);
  }
}

// A log-uniform parameter between 10 and 10000 is searched between 1 and 4 on the log10 scale:
// from the start 10 the first golden step goes to 10^(1 + 0.381966 x 3), not to
// 10 + 0.381966 x 9990 as a uniform parameter's does; the optimum is found in log10 units.
TEST(BrentCycles, LogUniformParameterIsSearchedOnTheLog10Scale) {
  for (int type : {1, 0}) {
    Cycles t({{"N", type, 10, 10000, 10}}, {}, 100, 100);
    ASSERT_EQ(t.run(1, [](const std::vector<double>& v) { return peakAt(std::log10(v[0]), 2.5); }), 1);
    ASSERT_GE(t.evaluations.size(), 2u);
    EXPECT_DOUBLE_EQ(t.evaluations[0].value, 10.0);
    const double second = type == 1 ? std::pow(10.0, 1 + 0.381966 * 3) : 10 + 0.381966 * 9990;
    EXPECT_NEAR(t.evaluations[1].value, second, 1e-9 * second) << "type " << type;
    for (const auto& e : t.evaluations) {
      EXPECT_GE(e.value, 10.0);
      EXPECT_LE(e.value, 10000.0 * (1 + 1e-12));
    }
    EXPECT_NEAR(std::log10(t.param(0).value), 2.5, 2 * (0.01 * 2.5) + 1e-9);
  }
}

// -w is one relative precision of the value on both scales. Moving the optimum and the prior by a
// factor (1, 10^4, 10^6) moves every point the search tries by that factor: on the log10 scale
// the tolerance is tol / ln 10 on log10 x, on the linear scale tol |x|. So the searches take the
// same number of evaluations, and each ends within 2 tol of the optimum in relative terms (the
// bracket closes to 2 tol1 around its best point: 10^(2 tol / ln 10) = e^(2 tol) on the log10
// scale). The likelihood is V-shaped in log10 x, so no parabolic step lands on the optimum by
// chance and the tolerance alone decides where the search stops.
TEST(BrentCycles, MinusWIsTheSameRelativePrecisionAtEveryScaleAndOnBothScales) {
  for (const double tol : {0.01, 0.001}) {
    for (int type : {1, 0}) {
      std::vector<std::size_t> counts;
      std::vector<std::vector<double>> relativePoints;
      for (double optimum : {1.0, 1e4, 1e6}) {
        SCOPED_TRACE("tol " + std::to_string(tol) + (type ? " log-uniform" : " uniform") + ", optimum " +
                     std::to_string(optimum));
        Cycles t({{"X", type, optimum / 100, optimum * 100, optimum / 20}}, {}, 100, 100);
        t.switches.brentTOL = tol;
        ASSERT_EQ(t.run(1, [&](const std::vector<double>& v) { return -std::fabs(std::log10(v[0] / optimum)); }), 1);
        EXPECT_LE(std::fabs(t.param(0).value / optimum - 1), std::exp(2 * tol) - 1 + 1e-12);
        counts.push_back(t.evaluations.size());
        std::vector<double> points;
        for (const auto& e : t.evaluations) points.push_back(e.value / optimum);
        relativePoints.push_back(points);
      }
      SCOPED_TRACE(std::string(type ? "log-uniform" : "uniform") + ", tol " + std::to_string(tol));
      EXPECT_EQ(counts[1], counts[0]);
      EXPECT_EQ(counts[2], counts[0]);
      for (std::size_t k = 0; k < counts[0] && k < counts[1] && k < counts[2]; ++k) {
        EXPECT_NEAR(relativePoints[1][k], relativePoints[0][k], 1e-9 * relativePoints[0][k]) << "evaluation " << k;
        EXPECT_NEAR(relativePoints[2][k], relativePoints[0][k], 1e-9 * relativePoints[0][k]) << "evaluation " << k;
      }
    }
  }
}

// An integer log-uniform parameter keeps a value the search returns at its start: neither the
// evaluation nor the value loses one in the round trip through log10 (10^log10(6744) lies just
// below 6744). With a likelihood that only 6744 maximises the search ends at its start each
// cycle; with the rule N0 < N1 and a likelihood that grows with N0 and shrinks with N1 both
// searches end at their start, on the common bound, and the values stay put over the cycles.
TEST(BrentCycles, IntegerValuesReturnedAtTheStartStayPut) {
  struct Case {
    const char* what;
    std::vector<Prior> priors;
    std::vector<std::string> rules;
    double (*f)(const std::vector<double>&);
  };
  const Case cases[] = {
      {"peak at 6744", {{"N", 1, 100, 100000, 6744, false, 1}}, {}, [](const std::vector<double>& v) {
         return -std::fabs(v[0] - 6744);
       }},
      {"N0 < N1 on the bound",
       {{"N0", 1, 100, 100000, 6744, false, 1}, {"N1", 1, 100, 100000, 6744, false, 1}},
       {"N0<N1"},
       [](const std::vector<double>& v) { return std::log10(v[0]) - std::log10(v[1]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cycles t(c.priors, c.rules, 100, 100);
    ASSERT_EQ(t.run(5, c.f), 1);
    for (std::size_t k = 0; k < c.priors.size(); ++k) EXPECT_EQ(t.param(static_cast<int>(k)).value, 6744) << k;
    // Each search starts at the current value, evaluated as it stands.
    int starts = 0;
    for (std::size_t k = 0; k < t.evaluations.size(); ++k) {
      const auto& e = t.evaluations[k];
      if (k == 0 || e.param != t.evaluations[k - 1].param || e.cycle != t.evaluations[k - 1].cycle) {
        EXPECT_EQ(t.evaluations[k].value, 6744) << "evaluation " << k;
        ++starts;
      }
    }
    EXPECT_EQ(starts, 5 * static_cast<int>(c.priors.size()));
  }
}

// On the log10 scale an integer parameter takes the integer whose logarithm the search holds, for
// every integer of the 32-bit range; a point between integers keeps its value (truncated later)
// and a real parameter takes 10^u as it is.
TEST(BrentCycles, IntegersComeBackFromTheLog10Scale) {
  TParameter integer;
  integer.setSimple(1, my_string("N"), 1, 1, 2147483647.0, true, false);
  TParameter real;
  real.setSimple(0, my_string("R"), 1, 1, 2147483647.0, true, false);
  int lost = 0;
  auto check = [&](double n) {
    if (TBrentMinimization::valueAtSearchPoint(integer, std::log10(n), true) != n) ++lost;
  };
  for (int n = 1; n <= 200000; ++n) check(n);
  for (double n = 200001; n < 2147483647.0; n = std::floor(n * 1.0007) + 1) check(n);
  check(2147483647.0);
  EXPECT_EQ(lost, 0);
  const double between = std::log10(6744.5);
  EXPECT_NEAR(TBrentMinimization::valueAtSearchPoint(integer, between, true), 6744.5, 1e-9);
  EXPECT_EQ(TBrentMinimization::valueAtSearchPoint(real, std::log10(6744.0), true), std::pow(10.0, std::log10(6744.0)));
  EXPECT_EQ(TBrentMinimization::valueAtSearchPoint(integer, 6743.5, false), 6743.5);
}

// After a search an unbounded parameter whose value lies above 0.8 of its prior maximum (or
// beyond it) may go up to the value plus a third of its prior width; otherwise, and always for
// a bounded one, the upper bound returns to the prior maximum.
TEST(BrentCycles, UpperBoundIsWidenedNearThePriorMaximumUnlessBounded) {
  struct Case {
    double optimum;
    bool bounded;
    bool widened;
  };
  for (const Case& c : {Case{90, false, true}, Case{90, true, false}, Case{50, false, false}}) {
    SCOPED_TRACE(std::to_string(c.optimum) + (c.bounded ? " bounded" : ""));
    Cycles t({{"X", 0, 0, 100, 10, c.bounded}}, {}, 100, 100);
    ASSERT_EQ(t.run(1, [&](const std::vector<double>& v) { return peakAt(v[0], c.optimum); }), 1);
    const TParameter& p = t.param(0);
    EXPECT_NEAR(p.value, c.optimum, 3);
    EXPECT_DOUBLE_EQ(p.searchMax, c.widened ? p.value + 100.0 / 3.0 : 100.0);
  }
  // An optimum beyond the prior maximum is reached in the next cycle, unless the parameter is bounded.
  for (bool bounded : {false, true}) {
    Cycles t({{"X", 0, 0, 100, 10, bounded}}, {}, 100, 100);
    ASSERT_EQ(t.run(2, [](const std::vector<double>& v) { return peakAt(v[0], 120); }), 1);
    if (bounded) {
      EXPECT_LE(t.param(0).value, 100.0);
    } else {
      EXPECT_NEAR(t.param(0).value, 120, 3);
    }
  }
}

// Rules narrow the interval from the other parameters' current values: one point left is not
// searched (the value stays, nothing is evaluated); no point left is skipped with a warning; a
// start outside the interval is moved to its nearer end. The parameter's own search bounds are
// not narrowed for good.
TEST(BrentCycles, RulesNarrowTheIntervalOfEachSearch) {
  auto f = [](const std::vector<double>& v) { return peakAt(v[0], 7) + peakAt(v[1], 3); };
  {
    Cycles t({{"A", 0, 0, 10, 5}, {"B", 0, 0, 10, 5}}, {"A>=B", "A<=B"}, 100, 100);
    ASSERT_EQ(t.run(1, f), 1);
    EXPECT_TRUE(t.evaluations.empty());
    EXPECT_EQ(t.values(), (std::vector<double>{5, 5}));
  }
  {
    Cycles t({{"A", 0, 0, 10, 5}, {"B", 0, 0, 10, 5}}, {"A>6", "A<3"}, 100, 100);
    testing::internal::CaptureStderr();
    ASSERT_EQ(t.run(1, f), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the search interval of parameter A is empty"), std::string::npos) << err;
    EXPECT_EQ(t.param(0).value, 5);
    for (const auto& e : t.evaluations) EXPECT_EQ(e.param, 1);
    EXPECT_NEAR(t.param(1).value, 3, 0.1);
  }
  {
    // A (at 2) must stay above B (at 5): A's search starts at 5, the bound B gives it.
    Cycles t({{"A", 0, 0, 10, 2}, {"B", 0, 0, 10, 5}}, {"A>B"}, 100, 100);
    ASSERT_EQ(t.run(1, f), 1);
    ASSERT_FALSE(t.evaluations.empty());
    EXPECT_EQ(t.evaluations[0].param, 0);
    EXPECT_DOUBLE_EQ(t.evaluations[0].value, 5.0);
    EXPECT_DOUBLE_EQ(t.param(0).searchMin, 0.0);
  }
}

// A search that does not meet the tolerance within 100 iterations ends at its best point with a
// warning, and the cycles go on to their end.
TEST(BrentCycles, IterationLimitEndsTheSearchWithAWarningAndTheCyclesGoOn) {
  Cycles t({{"X", 0, 0, 4, 0}}, {}, 100, 100);
  t.switches.brentTOL = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(t.run(2, [](const std::vector<double>& v) { return peakAt(v[0], 1); }), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.countOf("\nIter "), 2);
  EXPECT_NE(err.find("WARNING: Too many iterations in brent: the search of parameter X ends at its best point after 100 "
                     "iterations"),
            std::string::npos)
      << err;
  EXPECT_EQ(t.evaluations.size(), 2u * 101u);
  EXPECT_NEAR(t.param(0).value, 1.0, 1e-6);
}

// Each search adds one row to the table: the values, the likelihood found and the maximum
// observed likelihood; the best model is the one of the largest likelihood in the table.
TEST(BrentCycles, EverySearchWritesOneRowAndTheBestIsKept) {
  maxtest::ScratchDir dir;
  const auto path = dir.path() / "t.brent_lhoods";
  std::ofstream table(path);
  Cycles t({{"A", 0, 0, 10, 1}, {"B", 1, 1, 1000, 2}}, {}, 100, 100);
  t.b.lhoodStream = &table;
  t.b.maxObsLhood = -12.5;
  // A coupled optimum, so that the likelihood changes from one search to the next.
  ASSERT_EQ(t.run(3, [](const std::vector<double>& v) {
              return peakAt(v[0], 0.5 * std::log10(v[1]) + 4) + peakAt(std::log10(v[1]), 0.2 * v[0]);
            }),
            1);
  table.close();
  const auto rows = maxtest::lines(dir.read("t.brent_lhoods"));
  ASSERT_EQ(rows.size(), 6u);
  double best = -1e308;
  std::vector<double> bestRow;
  for (const auto& row : rows) {
    const auto v = maxtest::numbers(row);
    ASSERT_EQ(v.size(), 4u) << row;
    EXPECT_DOUBLE_EQ(v[3], -12.5);
    if (v[2] > best) {
      best = v[2];
      bestRow = v;
    }
  }
  EXPECT_NEAR(t.b.bestLhood, best, 1e-5);
  EXPECT_NEAR(t.b.bestParameters.parameters[0].value, bestRow[0], 1e-6 * std::fabs(bestRow[0]) + 1e-6);
  EXPECT_NEAR(t.b.bestParameters.parameters[1].value, bestRow[1], 1e-5 * bestRow[1]);
  EXPECT_NEAR(t.b.lastLhood, maxtest::numbers(rows.back())[2], 1e-5);
}

// Without the console switch only the "Iter" lines and the closing line are written; with it the
// progress of every search too.
TEST(BrentCycles, QuietCyclesWriteOnlyTheIterLinesAndTheClosingLine) {
  for (bool verbose : {false, true}) {
    Cycles t({{"X", 0, 0, 4, 0}}, {}, 100, 100);
    ASSERT_EQ(t.run(2, [](const std::vector<double>& v) { return peakAt(v[0], 1); }, verbose), 1);
    const auto out = maxtest::lines(t.console.str());
    int iter = 0;
    int closing = 0;
    int other = 0;
    for (const auto& l : out) {
      if (l.rfind("Iter ", 0) == 0) {
        ++iter;
      } else if (l.rfind("Search ended after 2 cycles (last cycle: delta Lhood= ", 0) == 0) {
        ++closing;
      } else if (!l.empty()) {
        ++other;
      }
    }
    EXPECT_EQ(iter, 2);
    EXPECT_EQ(closing, 1);
    if (verbose) {
      EXPECT_EQ(t.countOf("Brent minimization result: X = "), 2);
    } else {
      EXPECT_EQ(other, 0) << t.console.str();
    }
  }
}
