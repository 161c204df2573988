// Whole estimations of a one-deme model, run in this process: the files of the run's directory,
// the runs of -E, the failures that end a run, and the directory the program stays in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "maximisation/TBrentMinimization.h"
#include "tests/maximisation/maximisationTestSupport.h"

using maxtest::lines;
using maxtest::numbers;
using maxtest::runEstimation;
using maxtest::ScratchDir;

namespace fs = std::filesystem;

namespace {

// A short estimation: 4 gene copies, few genealogies per likelihood.
const std::vector<std::string> kShort = {"-t", "deme.tpl", "-e",   "deme.est", "-M", "0.01", "-d", "-n",
                                         "300", "-N",      "1000", "-l",       "1",  "-L",   "2",  "-r", "5"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

// A search that runs out of iterations warns and the estimation goes on to its end: the tables,
// the best-parameter file and the expected spectra are written, and the status is 0.
TEST(Estimation, IterationLimitEndsWithTheResultsWritten) {
  ScratchDir dir;
  maxtest::writeOneDemeEstimation(dir, 4);
  const auto r = runEstimation(dir.path(), kShort, [] { TSimSettings::brentTOL = 0; });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: Too many iterations in brent"), std::string::npos) << r.err;
  EXPECT_EQ(lines(dir.read("deme/deme.bestlhoods")).size(), 2u);
  EXPECT_EQ(lines(dir.read("deme/deme.lastlhoods")).size(), 2u);
  EXPECT_TRUE(dir.exists("deme/deme_maxL.par"));
  EXPECT_TRUE(dir.exists("deme/deme_DAFpop0.txt"));
  // Two cycles of one search each, then the blank line that ends the run.
  const auto table = lines(dir.read("deme/deme.brent_lhoods"));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "NPOP\tMaxEstLhood\tMaxObsLhood");
  EXPECT_EQ(table[3], "");
}

// Rows hold what their headers name: the values, the likelihood and the maximum observed
// likelihood; ".bestlhoods" holds the best row of ".brent_lhoods" and how the search ended (the
// cycles run, the change of the likelihood and of the parameter in the last cycle), ".lastlhoods"
// the last row, and the best-parameter file is the template filled with the best value.
TEST(Estimation, TablesAndBestParameterFileAgree) {
  ScratchDir dir;
  maxtest::writeOneDemeEstimation(dir, 4);
  const auto r = runEstimation(dir.path(), with(kShort, {"-q"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto table = lines(dir.read("deme/deme.brent_lhoods"));
  ASSERT_EQ(table.size(), 4u);
  std::vector<double> best{0, -1e308, 0};
  for (int k = 1; k <= 2; ++k) {
    const auto v = numbers(table[k]);
    ASSERT_EQ(v.size(), 3u) << table[k];
    if (v[1] > best[1]) best = v;
  }
  const auto bestLines = lines(dir.read("deme/deme.bestlhoods"));
  ASSERT_EQ(bestLines.size(), 2u);
  EXPECT_EQ(bestLines[0], "NPOP\tMaxEstLhood\tMaxObsLhood\tCycles\tDeltaLhood\tParamRelDiff");
  const auto b = numbers(bestLines[1]);
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0], best[0]);
  EXPECT_NEAR(b[1], best[1], 1e-3);
  EXPECT_NEAR(b[2], best[2], 1e-3);
  EXPECT_LE(b[1], b[2]);  // no model beats the observation's own frequencies
  // One parameter: the last cycle's change is the step from the first row to the second.
  const auto row1 = numbers(table[1]);
  const auto row2 = numbers(table[2]);
  EXPECT_EQ(b[3], 2);
  EXPECT_NEAR(b[4], std::fabs(row2[1] - row1[1]), 2e-3);
  EXPECT_NEAR(b[5], std::fabs(row2[0] - row1[0]) / ((row2[0] + row1[0]) / 2), 1e-6);
  const auto last = numbers(lines(dir.read("deme/deme.lastlhoods"))[1]);
  EXPECT_EQ(last[0], numbers(table[2])[0]);
  EXPECT_NEAR(last[1], numbers(table[2])[1], 1e-3);
  EXPECT_EQ(dir.read("deme/deme_maxL.par"), maxtest::oneDemeTemplate(4, std::to_string(static_cast<int>(b[0]))));
  // With -q the estimation writes its opening line, the "Iter" lines and the closing line only.
  int other = 0;
  for (const auto& l : lines(r.out)) {
    if (!l.empty() && l.rfind("Iter ", 0) != 0 && l != "Estimation of parameters by conditional maximization via Brent algorithm" &&
        l.rfind("Search ended after 2 cycles (last cycle: delta Lhood= ", 0) != 0 &&
        l.rfind("Estimating model parameters", 0) != 0 && l.rfind("Random generator seed", 0) != 0 &&
        l.rfind("Program execution time", 0) != 0) {
      ++other;
    }
  }
  EXPECT_EQ(other, 0) << r.out;
}

// With -E 3 every run counts its own evaluations, adds its row to ".bestlhoods" and
// ".lastlhoods" under one header, and writes its own best-parameter file; ".brent_lhoods" keeps
// one header and a blank line after each run.
TEST(Estimation, EveryRunOfSeveralAddsItsRowsAndItsFile) {
  ScratchDir dir;
  maxtest::writeOneDemeEstimation(dir, 4);
  auto args = kShort;
  args.insert(args.end(), {"-E", "3", "-q"});
  const auto r = runEstimation(dir.path(), args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(dir.read("deme/deme.bestlhoods")).size(), 4u);
  EXPECT_EQ(lines(dir.read("deme/deme.lastlhoods")).size(), 4u);
  for (const char* f : {"deme/deme_maxL.par", "deme/deme_2_maxL.par", "deme/deme_3_maxL.par"}) {
    EXPECT_TRUE(dir.exists(f)) << f;
  }
  const auto table = lines(dir.read("deme/deme.brent_lhoods"));
  ASSERT_EQ(table.size(), 1u + 3u * 3u);
  int headers = 0;
  for (const auto& l : table) headers += l.rfind("NPOP", 0) == 0;
  EXPECT_EQ(headers, 1);
  // Three runs, each from its own drawn start: three "Iter 2" lines.
  int lastIters = 0;
  for (const auto& l : lines(r.out)) lastIters += l.rfind("Iter 2\t", 0) == 0;
  EXPECT_EQ(lastIters, 3);
}

// A missing, malformed or empty observed spectrum ends the run with a message naming the file
// and status 1; the program is back in the directory it started in.
TEST(Estimation, ObservedSpectrumMissingOrMalformedEndsWithStatusOne) {
  struct Case {
    const char* what;
    const char* obs;  // null: no file
    const char* message;
  };
  for (const Case& c : {Case{"missing", nullptr, "The estimation needs the observed spectrum \"deme_DAFpop0.obs\""},
                        Case{"malformed", "1 observations\nd0_0\td0_1\n1000\tx\n",
                             "Error! Observed SFS file \"deme_DAFpop0.obs\", observation 1, row 1: cell 2 (\"x\") is "
                             "not a finite number\nUnable to read the observed site frequency spectra "
                             "(\"deme_DAFpop0.obs\" and the files read with it). Exiting program."},
                        Case{"holding no site", "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\n0\t0\t0\t0\t0\n",
                             "Error! Observed SFS file \"deme_DAFpop0.obs\", observation 1: its cells add up to 0: "
                             "it holds no site\n"},
                        Case{"no observation", "0 observations\n", "deme_DAFpop0.obs"}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    maxtest::writeOneDemeEstimation(dir, 4);
    fs::remove(dir.path() / "deme_DAFpop0.obs");
    if (c.obs) dir.write("deme_DAFpop0.obs", c.obs);
    const fs::path before = fs::current_path();
    const auto r = runEstimation(dir.path(), kShort);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("deme/deme.bestlhoods"));
    EXPECT_EQ(fs::current_path(), before);
  }
}

// -M fits an observed spectrum: without -d or -m the run is refused before anything is
// simulated.
TEST(Estimation, WithoutASpectrumKindTheRunIsRefused) {
  ScratchDir dir;
  maxtest::writeOneDemeEstimation(dir, 4);
  std::vector<std::string> args;
  for (const auto& a : kShort)
    if (a != "-d") args.push_back(a);
  const auto r = runEstimation(dir.path(), args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("give -d (derived allele) or -m (minor allele)"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("deme/deme.brent_lhoods"));
  EXPECT_EQ(r.out.find("Estimation of parameters"), std::string::npos);
}

// With -d and -m the derived-allele likelihood is maximised, with one warning for all runs: the
// maximum observed likelihood is the derived spectrum's (a minor spectrum of other counts is
// beside it).
TEST(Estimation, WithBothKindsTheDerivedLikelihoodIsMaximisedWithOneWarning) {
  ScratchDir dir;
  maxtest::writeOneDemeEstimation(dir, 4);
  dir.write("deme_MAFpop0.obs", "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\n990000\t9000\t1000\t0\t0\n");
  auto both = kShort;
  both.insert(both.end(), {"-m", "-E", "2", "-q"});
  const auto r = runEstimation(dir.path(), both);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string warning = "likelihood of the derived-allele spectrum is maximised";
  const auto at = r.err.find(warning);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos);
  const double maxObsBoth = numbers(lines(dir.read("deme/deme.bestlhoods"))[1])[2];

  ScratchDir derivedOnly;
  maxtest::writeOneDemeEstimation(derivedOnly, 4);
  const auto d = runEstimation(derivedOnly.path(), with(kShort, {"-q"}));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_DOUBLE_EQ(maxObsBoth, numbers(lines(derivedOnly.read("deme/deme.bestlhoods"))[1])[2]);
}

// "_maxL.par" is written in the run's directory whatever directory the template lies in, and
// the program ends in the directory it started in.
TEST(Estimation, BestParameterFileGoesToTheRunDirectory) {
  ScratchDir dir;
  dir.write("models/deme.tpl", maxtest::oneDemeTemplate(4));
  dir.write("deme.est", "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n");
  dir.write("deme_DAFpop0.obs", maxtest::oneDemeObserved(4, 10000, 1e6));
  auto args = kShort;
  args[1] = "models/deme.tpl";
  const fs::path before = fs::current_path();
  const auto r = runEstimation(dir.path(), with(args, {"-q"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("deme/deme_maxL.par"));
  EXPECT_FALSE(dir.exists("models/deme_maxL.par"));
  EXPECT_EQ(fs::current_path(), before);
}

// A point whose genealogies cannot be completed (a deme of size 0) takes the worst finite
// likelihood: the search moves away from it and the estimation ends normally, saying how many
// evaluations were not scored. Every observed site is monomorphic, so the likelihood grows as
// the deme shrinks and the search presses towards size 0.
TEST(Estimation, PointsThatCannotBeScoredTakeTheWorstLikelihood) {
  ScratchDir dir;
  dir.write("deme.tpl", maxtest::oneDemeTemplate(4, "SIZE"));
  dir.write("deme.est", "[PARAMETERS]\n0 X unif 0 1 output\n[COMPLEX PARAMETERS]\n1 SIZE = X * 10000 output\n");
  dir.write("deme_DAFpop0.obs", "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\n1000000\t0\t0\t0\t0\n");
  const auto r = runEstimation(dir.path(), with(kShort, {"-q"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("could not be scored"), std::string::npos) << r.err;
  const auto best = numbers(lines(dir.read("deme/deme.bestlhoods"))[1]);
  ASSERT_EQ(best.size(), 7u);
  EXPECT_GE(best[1], 1.0);  // SIZE: at least one gene copy
  EXPECT_GT(best[2], -1e299);
}

// A prior of 100 to 8000 gene copies for a deme whose observed spectrum is that of 10600: the
// optimum lies beyond the prior. The first cycle already ends on the prior's maximum, within the
// precision -w asks for; a bounded parameter stays there, an unbounded one reaches the optimum
// once its upper bound has been widened. Tolerance: the precision of the search, e^(2 tol) - 1 in
// relative terms, plus 4 standard errors of the optimum of the simulated likelihood, which follows
// the mean total branch length of the 20 gene copies: its coefficient of variation is
// sqrt(4 sum 1/j^2) / (2 sum 1/j) = 0.356 (j < 20) per genealogy, 0.0025 over 20000.
TEST(Estimation, AnOptimumBeyondThePriorIsReachedWithinThePrecisionAsked) {
  const double tol = 0.01;
  const int numSims = 20000;
  const double tolerance = std::exp(2 * tol) - 1 + 4 * 0.356 / std::sqrt(numSims);
  struct Case {
    const char* flag;
    double optimum;  // of the likelihood within the search's reach
  };
  for (const Case& c : {Case{"", 10600}, Case{" bounded", 8000}}) {
    SCOPED_TRACE(c.flag);
    ScratchDir dir;
    dir.write("deme.tpl", maxtest::oneDemeTemplate(20));
    dir.write("deme.est", std::string("[PARAMETERS]\n1 NPOP logunif 100 8000 output") + c.flag + "\n");
    dir.write("deme_DAFpop0.obs", maxtest::oneDemeObserved(20, 10600, 1e6));
    const std::string n = std::to_string(numSims);
    const auto r = runEstimation(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-w", "0.01", "-d",
                                              "-n", n, "-N", n, "-l", "1", "-L", "4", "-r", "1", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto table = lines(dir.read("deme/deme.brent_lhoods"));
    ASSERT_EQ(table.size(), 6u);
    EXPECT_NEAR(numbers(table[1])[0] / 8000, 1, tolerance) << "first cycle";
    for (int k = 1; k <= 4; ++k) {
      if (c.optimum == 8000) {
        EXPECT_LE(numbers(table[k])[0], 8000) << table[k];
      }
    }
    const auto best = numbers(lines(dir.read("deme/deme.bestlhoods"))[1]);
    EXPECT_NEAR(best[0] / c.optimum, 1, tolerance);
  }
}

// With OUTEXP the estimation writes the expected spectra it fitted: per deme when exactly one deme
// is sampled, per pair of demes when several are.
TEST(Estimation, ExpectedSpectraArePerDemeForOneSampledDemeAndPerPairForSeveral) {
  auto twoDemes = [](int sample1) {
    return "// two demes\n2\n// sizes\nNPOP\n5000\n// samples\n4\n" + std::to_string(sample1) +
           "\n// growth\n0\n0\n// matrices\n0\n// events\n1\n2000 1 0 1 1 0 0\n// chromosomes\n1 0\n// blocks\n1\n"
           "// block\nFREQ 1 0 2.5e-8 OUTEXP\n";
  };
  const std::string oneDemeObs = "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\n999000\t500\t300\t200\t0\n";
  const std::string pairObs =
      "1 observations\n\td0_0\td0_1\td0_2\td0_3\td0_4\nd1_0\t998000\t300\t100\t50\t10\nd1_1\t200\t60\t30\t20\t10\n"
      "d1_2\t100\t30\t20\t15\t10\nd1_3\t50\t20\t15\t10\t10\nd1_4\t10\t10\t10\t10\t0\n";
  struct Case {
    const char* what;
    std::string tpl;
    const char* obsName;
    std::string obs;
    std::vector<std::string> spectra;  // the expected-spectrum files written
  };
  const Case cases[] = {
      {"one deme", maxtest::oneDemeTemplate(4), "deme_DAFpop0.obs", oneDemeObs, {"deme_DAFpop0.txt"}},
      {"two demes, one sampled", twoDemes(0), "deme_DAFpop0.obs", oneDemeObs, {"deme_DAFpop0.txt"}},
      {"two demes sampled", twoDemes(4), "deme_jointDAFpop1_0.obs", pairObs, {"deme_jointDAFpop1_0.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("deme.tpl", c.tpl);
    dir.write("deme.est", "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n");
    dir.write(c.obsName, c.obs);
    const auto r = runEstimation(dir.path(), kShort);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.path() / "deme")) {
      const std::string name = entry.path().filename().string();
      if (name.find("AFpop") != std::string::npos) written.push_back(name);
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.spectra);
  }
}
