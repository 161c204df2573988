#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "run/genealogyLength.h"
#include "runTestSupport.h"

namespace {

int readText(TSimSettings& s, const std::string& text) {
  const QuietConsole quiet;
  std::istringstream is(text);
  return s.readInputFile(TSimSwitches{}, is, true, 0, false);
}

// h(r, N) = r / (1 + N r): the rate at which a lineage of each of two demes exchanging r
// migrants a generation (both ways together) meet, N the smaller size.
double meeting(double r, double n) { return r / (1.0 + n * r); }

// 2 N (1 + 1/2 + ... + 1/(n - 1)): the expected length of the genealogy of n copies in a deme of N.
double oneDeme(double n, int copies) {
  double sum = 0.0;
  for (int k = 1; k < copies; ++k) sum += 1.0 / k;
  return 2.0 * n * sum;
}

// Two demes of 1000 sampled 5 and 5 (three demes with `demes` = 3, the third of 1000 sampled
// `third`), the given matrices and events, and a chromosome without recombination.
std::function<void(ParSections&)> twoDemes(const std::string& matrices, const std::string& events,
                                           int demes = 2, int third = 0) {
  return [=](ParSections& p) {
    p.demes = std::to_string(demes);
    p.sizes = demes == 2 ? "1000\n1000" : "1000\n1000\n1000";
    p.samples = demes == 2 ? "5\n5" : "5\n5\n" + std::to_string(third);
    p.growth = demes == 2 ? "0\n0" : "0\n0\n0";
    p.matrices = matrices;
    p.events = events;
    p.structures = "//b\n1\n//l\nDNA 10 0 1e-8";
  };
}

// A matrix of two demes exchanging m each way, with its heading.
std::string pairMatrix(const char* m) { return std::string("//m\n0 ") + m + "\n" + m + " 0"; }

}  // namespace

// The time the sampled lineages spend in demes kept apart: two lineages (one per group) from
// the entry of the samples until an event merges the groups, or for the time they can be
// expected to meet: migrants of the matrix in force meet them at h(r, N) a generation, and an
// event moving a proportion p of one deme's lineages leaves them apart with probability
// (1 - p)^n, n the whole sample. The genealogy in one deme comes on top.
TEST(GenealogyLength, SampledDemesWaitForTheEventThatMergesThemAndForTheMatrixInForce) {
  const double inf = HUGE_VAL;
  struct Case {
    const char* name;
    std::function<void(ParSections&)> edit;
    double wait;  // inf: the groups never meet, and nothing is added
    bool byEvent = false;
    double joinTime = 0.0;
    double rate = 0.0;  // by migration: the rate, and when its matrix came into force
    double from = 0.0;
  };
  // Expected meeting time, the integral of the probability S(t) that they have not met: S falls at
  // h1 for 100 generations, then at h2.
  const double h1 = meeting(0.02, 1000);
  const double fastThenSlow = -std::expm1(-100 * h1) / h1 + std::exp(-100 * h1) / meeting(2e-9, 1000);
  // Slow migration until the merge at 1000: barely less than 1000.
  const double slowThenMerged = -std::expm1(-1000 * meeting(2e-9, 1000)) / meeting(2e-9, 1000);
  // Fast migration switched off at 100: only the lineages that met by then count.
  const double fastThenNone = -std::expm1(-100 * h1) / h1;
  // Half of deme 1's lineages moved at 1e6 leave the two apart with probability 2^-10; the rest
  // then wait for migrants at 2e-9.
  const double halfThenSlow = 1e6 + std::pow(0.5, 10) / meeting(2e-9, 1000);
  const Case cases[] = {
      {"an event merging them after 1e9 generations", twoDemes("0", "1\n1000000000 1 0 1 1 0 0"), 2e9, true, 1e9},
      // Apart with probability 2^-10 after it, and nothing joins them later: only the lineages
      // that meet count.
      {"an event moving half of one deme after 1e9 generations", twoDemes("0", "1\n1000000000 1 0 0.5 1 0 0"), 2e9,
       true, 1e9},
      {"slow migration and an event merging them at generation 1000",
       twoDemes("1\n" + pairMatrix("1e-9"), "1\n1000 1 0 1 1 0 0"), 2 * slowThenMerged, true, 1000},
      {"1e-3 migrants each way", twoDemes("1\n" + pairMatrix("1e-3"), "0"), 3000, false, 1500, 2e-3, 0},
      {"1e-2 each way until generation 100, then 1e-9",
       twoDemes("2\n" + pairMatrix("1e-2") + "\n" + pairMatrix("1e-9"), "1\n100 0 0 0 1 0 1"), 2 * fastThenSlow,
       false, fastThenSlow, 2e-9, 100},
      {"1e-2 each way until generation 100000, then 1e-9",
       twoDemes("2\n" + pairMatrix("1e-2") + "\n" + pairMatrix("1e-9"), "1\n100000 0 0 0 1 0 1"), 2100, false, 1050,
       0.02, 0},
      {"no migration until 1e-3 each way from generation 5000",
       twoDemes("2\n" + pairMatrix("0") + "\n" + pairMatrix("1e-3"), "1\n5000 0 0 0 1 0 1"), 13000, false, 6500,
       2e-3, 5000},
      {"1e-9 each way, and a fast matrix that no event puts in force",
       twoDemes("2\n" + pairMatrix("1e-9") + "\n" + pairMatrix("1e-2"), "0"), 2 / meeting(2e-9, 1000), false,
       1 / meeting(2e-9, 1000), 2e-9, 0},
      {"fast migration switched off at generation 100", twoDemes("1\n" + pairMatrix("1e-2"), "1\n100 0 0 0 1 0 nomig"),
       2 * fastThenNone, false, fastThenNone, 0.02, 0},
      {"an event moving half of one deme at 1e6, and 1e-9 each way from then on",
       twoDemes("2\n" + pairMatrix("0") + "\n" + pairMatrix("1e-9"), "1\n1000000 1 0 0.5 1 0 1"), 2 * halfThenSlow,
       true, 1e6},
      {"no migration nor event", twoDemes("0", "0"), inf},
      // Deme 1's sample enters at 1e6: its lineages and deme 0's are apart from then on only.
      {"a sample 1e6 generations old, the demes merged at 2e6",
       [](ParSections& p) {
         twoDemes("0", "1\n2000000 1 0 1 1 0 0")(p);
         p.samples = "5\n5 1000000";
       },
       2e6, true, 2e6},
      {"a sample 1e6 generations old, the demes joined by migration long before",
       [](ParSections& p) {
         twoDemes("1\n" + pairMatrix("1e-3"), "0")(p);
         p.samples = "5\n5 1000000";
       },
       0},
      // Three lineages until 1000, two until 1e6.
      {"three sampled demes merged at 1000 and at 1e6", twoDemes("0", "2\n1000 1 0 1 1 0 0\n1000000 2 0 1 1 0 0", 3, 5),
       3 * 1000 + 2 * (1e6 - 1000), true, 1e6},
      // Deme 0's lineages move to deme 2 at 100; deme 1 exchanges 1e-3 each way with deme 2.
      {"two sampled demes meeting in a third",
       twoDemes("1\n//m\n0 0 0\n0 0 1e-3\n0 1e-3 0", "1\n100 0 2 1 1 0 0", 3, 0), 3000, false, 1500, 2e-3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParSections p;
    c.edit(p);
    TSimSettings s;
    ASSERT_EQ(readText(s, p.text()), 1);
    GenealogyLength g;
    g.of(s);
    if (c.wait == inf) {
      EXPECT_EQ(g.migration, 0.0);
      continue;
    }
    EXPECT_NEAR(g.migration, c.wait, 1e-9 * c.wait);
    if (c.wait == 0.0) continue;
    EXPECT_EQ(g.joinedByEvent, c.byEvent);
    EXPECT_NEAR(g.joinTime, c.joinTime, 1e-9 * c.joinTime);
    if (!c.byEvent) {
      EXPECT_NEAR(g.slowestRate, c.rate, 1e-12 * c.rate);
      EXPECT_EQ(g.rateFrom, c.from);
    }
  }
  // The wait comes on top of the genealogy of the 10 copies in one deme of 1000.
  ParSections p;
  twoDemes("0", "1\n1000000000 1 0 1 1 0 0")(p);
  TSimSettings s;
  ASSERT_EQ(readText(s, p.text()), 1);
  GenealogyLength g;
  EXPECT_NEAR(g.of(s), oneDeme(1000, 10) + 2e9, 1e-6);
  EXPECT_EQ(g.largest, 1000);
}

// A deme smaller in the past gathers its lineages sooner: two copies in a deme of N0 shrinking
// by g a generation into the past meet when (exp(g t) - 1) / (g N0) reaches 1.
TEST(GenealogyLength, DemeSmallerInThePastShortensTheGenealogy) {
  ParSections p;
  p.sizes = "1e7";
  p.samples = "2";
  p.growth = "-0.01";
  TSimSettings s;
  ASSERT_EQ(readText(s, p.text()), 1);
  GenealogyLength g;
  const double t = std::log1p(0.01 * 1e7) / 0.01;
  EXPECT_NEAR(g.of(s), 2 * t, 1e-6 * t);
}

// Read with a recombining chromosome of 9.99 recombinations a generation: refused when the
// events expected exceed what an int counts (2^31, whatever the memory), accepted when far below
// (under 10^6).
TEST(GenealogyLength, ReadingRefusesModelsWhoseLineagesWaitForALateEventOrASlowLaterMatrix) {
  struct Case {
    const char* name;
    std::function<void(ParSections&)> edit;
    const char* refusal;  // a part of the message; null: accepted
  };
  const std::string fastThenSlow = "2\n" + pairMatrix("1e-2") + "\n" + pairMatrix("1e-9");
  const Case cases[] = {
      {"an event merging them after 1e9 generations", twoDemes("0", "1\n1000000000 1 0 1 1 0 0"),
       " generations that its lineages wait in sampled demes kept apart until an event merges them at generation "
       "1e+09), more than the "},
      {"1e-2 each way until generation 100, then 1e-9", twoDemes(fastThenSlow, "1\n100 0 0 0 1 0 1"),
       " a generation both ways together between the slowest pair from generation 100), more than the "},
      {"1e-12 each way until 1e13 generations, then fast",
       twoDemes("2\n" + pairMatrix("1e-12") + "\n" + pairMatrix("1e-2"), "1\n10000000000000 0 0 0 1 0 1"),
       " a generation both ways together between the slowest pair), more than the "},
      {"1e-9 each way, and a fast matrix that no event puts in force",
       twoDemes("2\n" + pairMatrix("1e-9") + "\n" + pairMatrix("1e-2"), "0"),
       "at 2e-09 a generation both ways together between the slowest pair), more than the "},
      {"1e-2 each way until generation 100000, then 1e-9", twoDemes(fastThenSlow, "1\n100000 0 0 0 1 0 1"), nullptr},
      {"no migration until 1e-3 each way from generation 5000",
       twoDemes("2\n" + pairMatrix("0") + "\n" + pairMatrix("1e-3"), "1\n5000 0 0 0 1 0 1"), nullptr},
      {"an event merging them at generation 1000", twoDemes("0", "1\n1000 1 0 1 1 0 0"), nullptr},
      // 1e12 copies shrinking by 1e-2 a generation into the past: about 2e4 generations, not 5.7e12.
      {"a deme of 1e12 smaller in the past",
       [](ParSections& p) {
         p.sizes = "1e12";
         p.growth = "-0.01";
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParSections p;
    c.edit(p);
    p.structures = "//b\n1\n//l\nDNA 1000 0.01 1e-8";
    TSimSettings s;
    testing::internal::CaptureStderr();
    const int ok = readText(s, p.text());
    const std::string errors = testing::internal::GetCapturedStderr();
    if (!c.refusal) {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(errors, "");
      continue;
    }
    EXPECT_EQ(ok, 0);
    EXPECT_NE(errors.find("(linkage blocks of chromosome structure 1): the chromosome would hold about "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
    EXPECT_NE(errors.find("the recombination rate of this block must lie in [0, "), std::string::npos) << errors;
  }
}
