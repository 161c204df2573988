/*
 * Checks the static switch defaults of TSimSettings and the run switches built from them, the
 * default TBlock and the fixed data-type codes. It also checks what copyEssentialStuff carries
 * from a master to a run's settings, and setUpDemeCollection both on settings filled by
 * fillSettings and on settings where nothing was read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sstream>
#include <vector>

#include "engine/TBlock.h"
#include "run/TSimSettings.h"
#include "tests/run/runTestSupport.h"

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
  // Every switch in this list must start off.
  const bool offSwitches[] = {TSimSettings::SNPascertainment, TSimSettings::compDAF, TSimSettings::compMAF,
                              TSimSettings::isMultiSFS,       TSimSettings::computePooledSFS,
                              TSimSettings::printAllSites,    TSimSettings::outputTree,
                              TSimSettings::isFREQData,       TSimSettings::doF4GT,
                              TSimSettings::SMC2,             TSimSettings::pureSMC,
                              TSimSettings::polyFit};
  for (bool on : offSwitches) EXPECT_FALSE(on);
  EXPECT_TRUE(TSimSettings::workingDirectory.empty());
  // A run starts from them.
  const TSimSwitches sw = TSimSettings::commandLineSwitches();
  // commandLineSwitches builds a run's switches from the statics. outputVeldra and
  // spectrum.includeMonoSites start on, unlike the other switches checked.
  EXPECT_EQ(sw.numBatches, 12);
  EXPECT_EQ(sw.numPolSitesToKeepInMemory, 100000);
  EXPECT_FALSE(sw.SNPascertainment || sw.compDAF || sw.compMAF || sw.outputDnaAsSnp);
  EXPECT_TRUE(sw.outputVeldra);
  EXPECT_TRUE(sw.spectrum.includeMonoSites);
  // F4GTDistr is static, which is why the four-gamete test deletes it and sets it back to null
  // after use.
  EXPECT_EQ(TSimSettings().F4GTDistr, nullptr);
}

TEST(TBlock, DefaultIsAnEmptyStandardBlock) {
  TBlock b;
  EXPECT_EQ(b.dataType, STANDARD);
  // A default block is STANDARD with transitionRate 0.333; the five rate and frequency fields are
  // checked through their sum.
  EXPECT_DOUBLE_EQ(b.transitionRate, 0.333);
  EXPECT_EQ(b.numMarkers, 0);
  EXPECT_EQ(b.rangeConstraint, 0);
  EXPECT_EQ(b.recRate + b.prevRecRate + b.mutRate + b.geomParam + b.minFreq, 0.0);
}

TEST(TBlock, DataTypeCodesAreFixed) {
  // The codes are compared as plain numbers, so reordering the enumeration fails this test.
  EXPECT_EQ(MICROSAT, 0);
  EXPECT_EQ(RFLP, 1);
  EXPECT_EQ(DNA, 2);
  EXPECT_EQ(SNP, 3);
  EXPECT_EQ(STANDARD, 4);
  EXPECT_EQ(FREQ, 5);
}
// A run takes from the master what the master read before the run loop, and nothing else.
TEST(TSimSettings, CopyEssentialStuffTakesTheModelAndTemplateFields) {
  TSimSettings master;
  fillSettings(master);
  master.numDefinitionRows = 4;
  master.tplFileName = "model.tpl";
  master.tplParFileName = "model.par";
  master.parText = "text";
  master.f4gtFileName = "obs.4gt";

  TSimSettings run;
  run.copyEssentialStuff(master);
  EXPECT_EQ(run.numDefinitionRows, 4);
  // numParamNames 1 and paramNames[0] "NPOP" are what fillSettings put into the master.
  EXPECT_EQ(run.numParamNames, 1);
  EXPECT_EQ(std::string(run.tplFileName.c_str()), "model.tpl");
  EXPECT_EQ(std::string(run.tplParFileName.c_str()), "model.par");
  EXPECT_EQ(std::string(run.paramNames[0].c_str()), "NPOP");
  // The value rows are read where the master holds them, not copied.
  EXPECT_EQ(run.paramValueRows.count, 0);
  // valueRow(0) must be the master's own row pointer; row 1 has no row behind it and yields null.
  EXPECT_EQ(run.valueRow(0), master.paramValueRows.data[0]);
  EXPECT_EQ(run.valueRow(1), nullptr);
  EXPECT_EQ(std::string(run.valueRow(0)->values[0].c_str()), "500");
  EXPECT_EQ(run.sampleParameters.parameters.count, 1);
  EXPECT_EQ(run.tplText, "template text");
  EXPECT_EQ(run.parText, "text");
  EXPECT_EQ(std::string(run.f4gtFileName.c_str()), "obs.4gt");
  // The demographic model is not part of it.
  EXPECT_EQ(run.numDemes, 0);
  EXPECT_EQ(run.numChromStructures, 0);
  EXPECT_TRUE(run.parFileName.is_null());
}

// The collection is set up from the arrays read, in the fixed order, and primed from the first
// chromosome structure.
TEST(TSimSettings, SetUpDemeCollectionFromTheFile) {
  // fillSettings supplies three demes, three events and two blocks of 15 markers in all. The
  // checks follow these values into both the demography and the genealogy parts of the collection.
  TSimSettings s;
  fillSettings(s);
  ASSERT_EQ(s.setUpDemeCollection(), 1);
  const TDemeCollection& c = s.demeCollection;
  ASSERT_EQ(c.demography.numDemes(), 3);
  EXPECT_EQ(c.demography.demes[0].demeSize, 20000.0);
  EXPECT_EQ(c.genealogy.demes[2].growthRate, 0.001);
  EXPECT_EQ(c.demography.demes[2].sampleSize, 10);
  EXPECT_EQ(c.demography.demes[2].sampleAge, 500.0);
  EXPECT_EQ(c.demography.demes[1].inbreedingCoef, 0.1);
  EXPECT_EQ(c.demography.events.count, 3);
  EXPECT_TRUE(c.demography.events[0].sampleActivation);
  EXPECT_EQ(c.genealogy.numMarkers, 15);
  EXPECT_EQ(c.genealogy.numBlocks, 2);
  EXPECT_EQ(c.demography.numIndependentChroms, 3);
  EXPECT_EQ(c.genealogy.tree.demeCountsSize, 3);
  EXPECT_EQ(c.genealogy.tree.n, 50);
}

TEST(TSimSettings, SetUpWithoutAFileReadIsRefused) {
  TSimSettings s;
  testing::internal::CaptureStderr();
  // With no chromosome structure created, the set-up returns 0 and writes exactly one line naming
  // itself.
  EXPECT_EQ(s.setUpDemeCollection(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TSimSettings::setUpDemeCollection(): no chromosome structure has been read\n");
}
