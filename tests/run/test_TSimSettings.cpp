#include <gtest/gtest.h>

#include "run/TBlock.h"
#include "run/TSimSettings.h"

// main relies on these defaults when an option is absent.
TEST(TSimSettings, SwitchDefaults) {
  EXPECT_EQ(TSimSettings::numBatches, 12);
  EXPECT_EQ(TSimSettings::numThreads, 1);
  EXPECT_EQ(TSimSettings::ascertainedDeme, -1);
  EXPECT_EQ(TSimSettings::ascertainedSize, 0);
  EXPECT_EQ(TSimSettings::numPolSitesToKeepInMemory, 100000);
  EXPECT_DOUBLE_EQ(TSimSettings::brentTOL, 0.01);
  EXPECT_EQ(TSimSettings::maxNumSNPs, 0);
  EXPECT_EQ(TSimSettings::useInfiniteSiteModel, 0);
  const bool offSwitches[] = {TSimSettings::SNPascertainment, TSimSettings::compDAF, TSimSettings::compMAF,
                              TSimSettings::isMultiSFS,       TSimSettings::computePooledSFS,
                              TSimSettings::printAllSites,    TSimSettings::outputTree,
                              TSimSettings::isFREQData,       TSimSettings::doF4GT,
                              TSimSettings::SMC2,             TSimSettings::pureSMC,
                              TSimSettings::polyFit};
  for (bool on : offSwitches) EXPECT_FALSE(on);
  EXPECT_TRUE(TSimSettings::workingDirectory.empty());
  EXPECT_EQ(TSimSettings::PaupTrueTreesFile, nullptr);
  EXPECT_EQ(TSimSettings::F4GTDistr, nullptr);
}

TEST(TBlock, DefaultIsAnEmptyStandardBlock) {
  TBlock b;
  EXPECT_EQ(b.dataType, STANDARD);
  EXPECT_DOUBLE_EQ(b.transitionRate, 0.333);
  EXPECT_EQ(b.numMarkers, 0);
  EXPECT_EQ(b.rangeConstraint, 0);
  EXPECT_EQ(b.recRate + b.prevRecRate + b.mutRate + b.geomParam + b.minFreq, 0.0);
}

TEST(TBlock, DataTypeCodesAreFixed) {
  EXPECT_EQ(MICROSAT, 0);
  EXPECT_EQ(RFLP, 1);
  EXPECT_EQ(DNA, 2);
  EXPECT_EQ(SNP, 3);
  EXPECT_EQ(STANDARD, 4);
  EXPECT_EQ(FREQ, 5);
}
