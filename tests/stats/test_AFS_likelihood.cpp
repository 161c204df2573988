#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "stats/AFS.h"
#include "stats/TObsAFS.h"
#include "stats/multiSFS.h"
#include "tests/stats/stats_test_util.h"

namespace {

double lg(double x) { return std::log10(x); }

// One-deme spectrum with the given cells (relative values for an expectation, counts otherwise).
AFS oneDeme(const std::vector<double>& cells) {
  AFS s(false);
  s.createArrays({static_cast<int>(cells.size()) - 1});
  s.popAFS(0) = cells;
  return s;
}

AFS expectedOneDeme(const std::vector<double>& cells, long double treeLength = 0, int numSims = 1) {
  AFS e = oneDeme(cells);
  e.absoluteValues = false;
  e.totTreeLength = treeLength;
  e.numSims = numSims;
  return e;
}

}  // namespace

// Lumping below the minimum count, the monomorphic term with and without a tree length.
TEST(Likelihood, OneDemeTermsByHand) {
  const TSpectrumSwitches sw{true, 1.0};
  const AFS obs = oneDeme({1000, 8, 0, 2});

  // Cell 2 (count 0) is lumped alone: 0 x log10(0.03) adds nothing. pMono = e[0] = 0.9.
  AFS e = expectedOneDeme({0.9, 0.05, 0.03, 0.02});
  const double byHand = 8 * lg(0.05) + 2 * lg(0.02) + 1000 * lg(0.9) + 10 * lg(0.1);
  EXPECT_NEAR(e.computePopLogLHood(obs, 0, true, sw), byHand, 1e-9);

  // Tree length 2 over one simulation, mu = 1e-8 per generation: p0 = exp(-2 x 1e6 x 1e-8).
  AFS withLength = expectedOneDeme({0.9, 0.05, 0.03, 0.02}, 2.0L);
  withLength.mutRate = 1e-8;
  const double p0 = std::exp(-0.02);
  const double pMono = (1 - p0) * 0.9 + p0;
  EXPECT_NEAR(withLength.computePopLogLHood(obs, 0, true, sw),
              8 * lg(0.05) + 2 * lg(0.02) + 1000 * lg(pMono) + 10 * lg(1 - pMono), 1e-9);
  // Without lumping only the monomorphic term is computed.
  EXPECT_NEAR(withLength.computePopLogLHood(obs, 0, false, sw), 1000 * lg(pMono) + 10 * lg(1 - pMono), 1e-9);
}

// Lumped counts stay fractional (0.6 + 0.6 is 1.2 sites, not 0), empty expected cells of one deme
// take 1e-10, and a spectrum with no polymorphic observed site scores 0 instead of nan.
TEST(Likelihood, LumpedCountsZeroFillAndNoPolymorphicSites) {
  const TSpectrumSwitches sw{true, 1.0};
  AFS e = expectedOneDeme({0, 0.5, 0.3, 0.2});
  // Cell 0 (count 0, expectation 0 -> 1e-10) and cells 2 and 3 are lumped.
  EXPECT_NEAR(e.computePopLogLHood(oneDeme({0, 5, 0.6, 0.6}), 0, true, sw), 5 * lg(0.5) + 1.2 * lg(1e-10 + 0.5), 1e-9);
  // A valid observed cell whose expectation is 0 takes 1e-10.
  AFS holes = expectedOneDeme({0, 1.0, 0, 0});
  EXPECT_NEAR(holes.computePopLogLHood(oneDeme({0, 3, 2, 0}), 0, true, sw), 3 * lg(1.0) + 2 * lg(1e-10), 1e-9);

  // pMono = 1 and only monomorphic sites: the data are certain.
  AFS certain = expectedOneDeme({1.0, 0, 0});
  const double l = certain.computePopLogLHood(oneDeme({10, 0, 0}), 0, true, sw);
  EXPECT_FALSE(std::isnan(l));
  EXPECT_EQ(l, 0.0);
  // pMono = 0 with monomorphic sites observed: impossible, minus infinity (not nan).
  AFS never = expectedOneDeme({0, 1.0, 0});
  const double impossible = never.computePopLogLHood(oneDeme({10, 2, 0}), 0, true, sw);
  EXPECT_TRUE(std::isinf(impossible) && impossible < 0);
}

// The zero fill of a pair: min(1e-8, smallest positive cell / 100) when the expected spectrum
// has its minimum table, 1e-10 for a copy (no table).
TEST(Likelihood, PairZeroFillFollowsTheSmallestExpectedCell) {
  const TSpectrumSwitches sw{false, 1.0};
  struct Case {
    double smallest;  // smallest positive expected cell
    double fill;
    bool copy;
  };
  for (const Case& c : {Case{0.002, 1e-8, false}, Case{1e-7, 1e-9, false}, Case{0.002, 1e-10, true}}) {
    AFS e(false);
    e.createArrays({1, 1});
    e.pairAFS(1, 0) = {{0, 1 - c.smallest}, {c.smallest, 0}};
    e.totTreeLength = 1.0L;
    ASSERT_EQ(e.setAFSRelativeValuesAndComputeMinSFS(false), 1);
    AFS scored = c.copy ? AFS(e) : e;
    if (!c.copy) scored.minSFS = e.minSFS;
    AFS obs(false);
    obs.createArrays({1, 1});
    obs.pairAFS(1, 0) = {{0, 7}, {1, 2}};
    EXPECT_NEAR(scored.computeTotLogLHood(obs, sw), 7 * lg(1 - c.smallest) + lg(c.smallest) + 2 * lg(c.fill), 1e-9)
        << "smallest cell " << c.smallest << (c.copy ? " (copy)" : "");
  }
}

// Three sampled demes: every pair matrix is scored and the terms add. The spectrum is
// conditioned on polymorphic sites once, so scoring a second observation (or the same one
// again) sees the same expected values.
TEST(Likelihood, PairsAddAndTheSpectrumIsConditionedOnce) {
  const TSpectrumSwitches sw{false, 1.0};
  AFS e(false);
  e.createArrays({1, 1, 1});
  // [0][0] holds the branches absent from both demes of the pair.
  e.pairAFS(1, 0) = {{0.5, 0.25}, {0.25, 0}};
  e.pairAFS(2, 0) = {{0.2, 0.4}, {0.4, 0}};
  e.pairAFS(2, 1) = {{0, 0.5}, {0.5, 0}};
  // The per-deme vectors take no part in the likelihood of several demes and are not conditioned.
  e.popAFS(0) = {0.5, 0.5};
  e.absoluteValues = false;
  AFS obs(false);
  obs.createArrays({1, 1, 1});
  obs.pairAFS(1, 0) = {{0, 3}, {1, 0}};
  obs.pairAFS(2, 0) = {{0, 2}, {2, 0}};
  obs.pairAFS(2, 1) = {{0, 1}, {1, 0}};
  // Conditioned cells: (1,0) 0.25/0.5 = 0.5 twice; (2,0) 0.4/0.8 = 0.5 twice; (2,1) 0.5 twice.
  const double byHand = 4 * lg(0.5) + 4 * lg(0.5) + 2 * lg(0.5);
  const double first = e.computeTotLogLHood(obs, sw);
  EXPECT_NEAR(first, byHand, 1e-12);
  EXPECT_EQ(e.computeTotLogLHood(obs, sw), first);
  EXPECT_DOUBLE_EQ(e.pairAFS(1, 0)[0][1], 0.5);
  EXPECT_EQ(e.popAFS(0), (std::vector<double>{0.5, 0.5}));
  // New relative values are conditioned again.
  e.pairAFS(1, 0) = {{0.5, 0.25}, {0.25, 0}};
  e.totTreeLength = 1.0L;
  e.absoluteValues = true;
  ASSERT_EQ(e.setAFSRelativeValuesAndComputeMinSFS(false), 1);
  e.computeTotLogLHood(obs, sw);
  EXPECT_DOUBLE_EQ(e.pairAFS(1, 0)[0][1], 0.5);
}

// The maximum observed likelihood (the observation as its own expectation) is never below the
// likelihood under a model, whether monomorphic sites are scored or not.
TEST(Likelihood, MaximumObservedLikelihoodBoundsEveryModel) {
  GlobalRandom g;
  g.InitializeGenerator(5);
  for (bool mono : {true, false}) {
    const TSpectrumSwitches sw{mono, 1.0};
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<double> counts(6);
      std::vector<double> model(6);
      double sum = 0;
      for (int k = 0; k < 6; ++k) {
        counts[k] = std::floor(g.NormalizedFlatDistributionValue() * (k == 0 ? 500 : 12));
        model[k] = k == 0 ? 0.3 : 0.01 + g.NormalizedFlatDistributionValue();
        sum += k == 0 ? 0 : model[k];
      }
      for (int k = 1; k < 6; ++k) model[k] *= 0.7 / sum;
      const AFS obs = oneDeme(counts);
      AFS expected = expectedOneDeme(model);
      AFS maxObs = obs;
      maxObs.setExpJointAFStoObs(sw);
      maxObs.absoluteValues = false;
      EXPECT_GE(maxObs.computeTotLogLHood(obs, sw) + 1e-9, expected.computeTotLogLHood(obs, sw)) << "trial " << trial;
    }
  }
}

namespace {

multiSFS cells2x2(const std::vector<double>& cells) {
  multiSFS s({1, 1}, false);
  s.sfsEntries = cells;
  return s;
}

}  // namespace

// Each observation is scored with its own valid cells and totals, whichever was scored before;
// an observed cell after the last valid one is still scored in the invalid lump.
TEST(Likelihood, MultidimensionalObservationsKeepTheirOwnValidCells) {
  const TSpectrumSwitches sw{true, 1.0};
  multiSFS e = cells2x2({0, 0.5, 0.3, 0.2});
  e.mutRate = 1e-8;
  e.absoluteValues = false;
  e.minSFSEntry = 0.2;
  e.totTreeLength = 2.0L;
  e.numSims = 1;
  const double p0 = std::exp(-0.02);
  const multiSFS a = cells2x2({100, 5, 0.5, 3});
  const multiSFS b = cells2x2({100, 4, 0, 0.5});
  const double la = 5 * lg(0.5) + 3 * lg(0.2) + 0.5 * lg(0.3) + 100 * lg(p0) + 8.5 * lg(1 - p0);
  const double lb = 4 * lg(0.5) + 0.5 * lg(0.2) + 100 * lg(p0) + 4.5 * lg(1 - p0);
  EXPECT_NEAR(e.computeLhood(a, sw), la, 1e-9);
  EXPECT_NEAR(e.computeLhood(b, sw), lb, 1e-9);
}

// Without monomorphic sites the observation as its own expectation gives exactly the
// multinomial maximum sum o_k log10(o_k / s) over polymorphic cells: cell 0 is left out.
TEST(Likelihood, MultidimensionalMaximumWithoutMonomorphicSitesIsNotInflated) {
  const TSpectrumSwitches sw{false, 1.0};
  const multiSFS obs = cells2x2({90, 6, 3, 1});
  multiSFS maxObs = obs;
  maxObs.setExpJointAFStoObs(sw);
  EXPECT_EQ(maxObs.sfsEntries[0], 0.0);
  EXPECT_NEAR(maxObs.computeLhood(obs, sw), 6 * lg(0.6) + 3 * lg(0.3) + lg(0.1), 1e-12);
}
