/*
 * Checks how prepareExpectedSpectra turns the run's spectrum switches into the expected spectra it
 * allocates, and that setSimulationCount writes into those spectra. The switches choose minor or
 * derived allele kinds, and one-dimensional or multidimensional, pooled or per-deme layouts. A
 * layout too large to build makes the call fail with 0. The spectra must be prepared before the
 * simulation count and mutation rate are set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "run/runExpectedSFS.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

// The spectrum switches of a run.
TSimSwitches spectrumSwitches(bool maf, bool daf, bool multi, bool pooled) {
  TSimSwitches sw;
  sw.compMAF = maf;
  sw.compDAF = daf;
  sw.isMultiSFS = multi;
  sw.computePooledSFS = pooled;
  return sw;
}

}  // namespace

TEST(ExpectedSpectra, TheSwitchesChooseKindsAndLayout) {
  struct Case {
    // The first four flags are the switches; the last four say which of MAF, DAF, MSFS and DSFS
    // should exist.
    bool maf, daf, multi, pooled;
    bool hasMaf, hasDaf, hasMultiMaf, hasMultiDaf;
  };
  const std::vector<Case> cases = {
      {false, false, false, false, false, false, false, false},
      {true, false, false, false, true, false, false, false},
      {false, true, false, false, false, true, false, false},
      {true, true, false, true, true, true, false, false},
      {true, true, true, false, false, false, true, true},
      {false, true, true, false, false, false, false, true},
  };
  const std::vector<int> sizes = {4, 0, 3};
  for (const auto& c : cases) {
    TExpectedSFS s;
    ASSERT_EQ(prepareExpectedSpectra(spectrumSwitches(c.maf, c.daf, c.multi, c.pooled), s, sizes), 1);
    const std::string shown = std::to_string(c.maf) + std::to_string(c.daf) + std::to_string(c.multi) +
                              std::to_string(c.pooled);
    EXPECT_EQ(s.MAF != nullptr, c.hasMaf) << shown;
    EXPECT_EQ(s.DAF != nullptr, c.hasDaf) << shown;
    EXPECT_EQ(s.MSFS != nullptr, c.hasMultiMaf) << shown;
    EXPECT_EQ(s.DSFS != nullptr, c.hasMultiDaf) << shown;
    for (const AFS* a : {s.MAF.get(), s.DAF.get()}) {
      if (a == nullptr) continue;
      EXPECT_EQ(a->pooledLayout, c.pooled) << shown;
      // A pooled spectrum counts every copy, 4 + 0 + 3 = 7. Otherwise it holds one entry per deme,
      // 3.
      EXPECT_EQ(a->pooledLayout ? a->totSampleSize : static_cast<int>(a->sampleSizes.size()), c.pooled ? 7 : 3)
          << shown;
    }
    if (s.MAF) {
      EXPECT_TRUE(s.MAF->isMAF);
    }
    if (s.DAF) {
      EXPECT_FALSE(s.DAF->isMAF);
    }
    if (s.MSFS) {
      EXPECT_TRUE(s.MSFS->isMAF);
      // Each deme of n copies gives n + 1 classes: (4+1)(0+1)(3+1) = 20. The empty deme still
      // counts as a factor of 1.
      EXPECT_EQ(s.MSFS->totSFSEntries, 5 * 1 * 4);
    }
    if (s.DSFS) {
      EXPECT_FALSE(s.DSFS->isMAF);
    }
  }
}

TEST(ExpectedSpectra, OversizedMultidimensionalLayoutIsRefused) {
  TExpectedSFS s;
  testing::internal::CaptureStderr();
  // Three demes of 100 give 101^3 entries, which is refused.
  EXPECT_EQ(prepareExpectedSpectra(spectrumSwitches(false, true, true, false), s, {100, 100, 100}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Exiting program!\n"), std::string::npos) << err;
}

TEST(ExpectedSpectra, SimulationCountAndMutationRateGoToTheActiveLayout) {
  TExpectedSFS s;
  ASSERT_EQ(prepareExpectedSpectra(spectrumSwitches(true, true, false, false), s, {2, 2}), 1);
  setSimulationCount(s, 250, 2e-8);
  EXPECT_EQ(s.MAF->numSims, 250);
  EXPECT_EQ(s.DAF->numSims, 250);
  EXPECT_EQ(s.MAF->mutRate, 2e-8);
  EXPECT_EQ(s.DAF->mutRate, 2e-8);
}
