// Recovery of known parameters by the maximum-likelihood estimation (-M), from observed spectra
// that hold the rounded expected counts of the true model.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/maximisation/maximisationTestSupport.h"
#include "tests/support/moments.h"

using maxtest::lines;
using maxtest::numbers;
using maxtest::runEstimation;
using maxtest::ScratchDir;

namespace fs = std::filesystem;

// One deme of N = 10000 gene copies, 20 sampled, mu = 2.5e-8 fixed in the template, 10^6 sites:
// the expected number of sites in derived class k is 10^6 x 2 N mu / k = 500 / k (the mean length
// of the branches above k of 20 copies is 2N / k generations), the rest are monomorphic; only
// the monomorphic share tells N, through p0 = exp(-2 N a_20 mu). N has a log-uniform prior on
// [100, 100000]. Over 10 seeds these options gave estimates of mean 10004 and standard deviation
// 20 (0.2%); every seed must land within 3% of 10000.
TEST(MaximisationRecovery, OneDemeSizeWithinThreePercent) {
  for (const char* seed : {"1", "2", "3", "4", "5"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    ScratchDir dir;
    maxtest::writeOneDemeEstimation(dir, 20);
    const auto r = runEstimation(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "10000",
                                              "-N", "20000", "-l", "1", "-L", "3", "-w", "0.001", "-r", seed, "-c",
                                              "4", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto best = numbers(lines(dir.read("deme/deme.bestlhoods"))[1]);
    ASSERT_EQ(best.size(), 6u);
    EXPECT_NEAR(best[0], 10000, 300);
  }
}

// Two demes of 10000 and 4000 gene copies, 10 sampled in each, deme 1 joining deme 0 3000
// generations ago (examples/two_demes_mle.*): both sizes and the split time estimated from the
// observed joint derived spectrum of 10^6 sites, the rounded expected counts of the model (the
// expected-spectra driver with 10^6 genealogies at the true values). Over 10 seeds (-n 10000
// -N 20000 -L 10 -w 0.001) the estimates had means 10074, 4040, 3017 and standard deviations 68,
// 96, 62; each estimate must lie within 4 of those standard deviations of the true value.
TEST(MaximisationRecovery, TwoDemeSizesAndSplitTimeWithinTheirSamplingError) {
  const double truth[] = {10000, 4000, 3000};
  const double sd[] = {68, 96, 62};
  for (const char* seed : {"1", "2"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    ScratchDir dir;
    for (const char* ext : {".tpl", ".est", "_jointDAFpop1_0.obs"}) {
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / (std::string("two_demes_mle") + ext),
                    dir.path() / (std::string("two_demes_mle") + ext));
    }
    const auto r = runEstimation(dir.path(), {"-t", "two_demes_mle.tpl", "-e", "two_demes_mle.est", "-M", "0.01",
                                              "-d", "-n", "10000", "-N", "20000", "-l", "1", "-L", "10", "-w",
                                              "0.001", "-r", seed, "-c", "4", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto best = numbers(lines(dir.read("two_demes_mle/two_demes_mle.bestlhoods"))[1]);
    ASSERT_EQ(best.size(), 8u);
    for (int k = 0; k < 3; ++k) expectWithinSE(best[k], truth[k], sd[k], "seed " + std::string(seed) + ", parameter " + std::to_string(k));
  }
}
