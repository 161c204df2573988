#include <gtest/gtest.h>

#include <vector>

#include "run/TSimSettings.h"
#include "run/runExpectedSFS.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

// Sets the spectrum switches for one test and restores them afterwards.
struct SpectrumSwitches {
  SpectrumSwitches(bool maf, bool daf, bool multi, bool pooled) {
    TSimSettings::compMAF = maf;
    TSimSettings::compDAF = daf;
    TSimSettings::isMultiSFS = multi;
    TSimSettings::computePooledSFS = pooled;
  }
  ~SpectrumSwitches() {
    TSimSettings::compMAF = TSimSettings::compDAF = false;
    TSimSettings::isMultiSFS = TSimSettings::computePooledSFS = false;
  }
};

}  // namespace

TEST(ExpectedSpectra, TheSwitchesChooseKindsAndLayout) {
  struct Case {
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
    SpectrumSwitches sw(c.maf, c.daf, c.multi, c.pooled);
    ExpectedSpectra s;
    ASSERT_EQ(prepareExpectedSpectra(s, sizes), 1);
    const std::string shown = std::to_string(c.maf) + std::to_string(c.daf) + std::to_string(c.multi) +
                              std::to_string(c.pooled);
    EXPECT_EQ(s.maf != nullptr, c.hasMaf) << shown;
    EXPECT_EQ(s.daf != nullptr, c.hasDaf) << shown;
    EXPECT_EQ(s.multiMaf != nullptr, c.hasMultiMaf) << shown;
    EXPECT_EQ(s.multiDaf != nullptr, c.hasMultiDaf) << shown;
    for (const AFS* a : {s.maf.get(), s.daf.get()}) {
      if (a == nullptr) continue;
      EXPECT_EQ(a->pooledLayout, c.pooled) << shown;
      EXPECT_EQ(a->pooledLayout ? a->totSampleSize : static_cast<int>(a->sampleSizes.size()), c.pooled ? 7 : 3)
          << shown;
    }
    if (s.maf) {
      EXPECT_TRUE(s.maf->isMAF);
    }
    if (s.daf) {
      EXPECT_FALSE(s.daf->isMAF);
    }
    if (s.multiMaf) {
      EXPECT_TRUE(s.multiMaf->isMAF);
      EXPECT_EQ(s.multiMaf->totSFSEntries, 5 * 1 * 4);
    }
    if (s.multiDaf) {
      EXPECT_FALSE(s.multiDaf->isMAF);
    }
  }
}

TEST(ExpectedSpectra, OversizedMultidimensionalLayoutIsRefused) {
  SpectrumSwitches sw(false, true, true, false);
  ExpectedSpectra s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(prepareExpectedSpectra(s, {100, 100, 100}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Exiting program!\n"), std::string::npos) << err;
}

TEST(ExpectedSpectra, SimulationCountGoesToTheActiveLayout) {
  SpectrumSwitches sw(true, true, false, false);
  ExpectedSpectra s;
  ASSERT_EQ(prepareExpectedSpectra(s, {2, 2}), 1);
  setSimulationCount(s, 250);
  EXPECT_EQ(s.maf->numSims, 250);
  EXPECT_EQ(s.daf->numSims, 250);
}
