#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sstream>
#include <vector>

#include "engine/TBlock.h"
#include "run/TSimSettings.h"
#include "engine/TNode.h"
#include "runTestSupport.h"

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

namespace {

// Settings read from the three-deme example, with a parameter model and one value row, so that
// every owned array of the object holds something.
void fillSettings(TSimSettings& s) {
  std::istringstream in(readWholeFile(exampleFile("three_demes_ancient_microsat.par")));
  bool console = consoleOutput;
  consoleOutput = false;
  ASSERT_EQ(s.readInputFile(in, true, 0, false), 1);
  consoleOutput = console;
  s.sampleParameters.addSimpleParameter(1, my_string("NPOP"), 0, 100.0, 1000.0);
  s.paramNames.Add(my_string("NPOP"));
  TParamValues* row = new TParamValues;
  ASSERT_TRUE(row->add(my_string("500")));
  s.paramValueRows.Add(row);
  s.numParamNames = 1;
  s.tplText = "template text";
  s.parFileName = "model.par";
}

// Every block of storage the object owns.
std::vector<const void*> ownedStorage(const TSimSettings& s) {
  std::vector<const void*> p = {s.blocks, s.blockMarkerCounts, s.totNumMarkers, s.totRecRate, s.totMutRate,
                                s.hasMixedDataTypes, s.numBlocks, s.events.data, s.demeSizes.data,
                                s.sampleAges.data, s.inbreedingCoefs.data, s.growthRates.data,
                                s.sampleSizes.data, s.migrationMatrices.data, s.paramNames.data,
                                s.paramValueRows.data, s.sampleParameters.parameters.data,
                                s.parFileName.c_str(), s.baseName.c_str()};
  for (int k = 0; k < s.numChromStructures; ++k) {
    p.push_back(s.blocks[k].data);
    p.push_back(s.blockMarkerCounts[k].data);
  }
  for (int m = 0; m < s.migrationMatrices.count; ++m) {
    p.push_back(s.migrationMatrices[m].rows);
    for (int i = 0; i < s.migrationMatrices[m].size; ++i) p.push_back(s.migrationMatrices[m].rows[i]);
  }
  for (int r = 0; r < s.paramValueRows.count; ++r) {
    p.push_back(s.paramValueRows.data[r]);
    p.push_back(s.paramValueRows.data[r]->values.data);
  }
  return p;
}

}  // namespace

// A copy owns all of its storage: changing or destroying it leaves the source intact (run under
// AddressSanitizer, a shared pointer shows as a double free or a use after free).
TEST(TSimSettings, CopyIsDeepAndIndependent) {
  TSimSettings source;
  fillSettings(source);
  ASSERT_EQ(source.setUpDemeCollection(), 1);
  {
    TSimSettings copy(source);
    std::vector<const void*> mine = ownedStorage(source);
    for (const void* q : ownedStorage(copy)) {
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(std::count(mine.begin(), mine.end(), q), 0) << "storage shared with the source";
    }
    EXPECT_EQ(copy.numChromStructures, source.numChromStructures);
    EXPECT_TRUE(copy.blocks[0][1] == source.blocks[0][1]);
    EXPECT_EQ(copy.totRecRate[0], source.totRecRate[0]);
    EXPECT_EQ(copy.events.count, source.events.count);
    EXPECT_EQ(std::string(copy.paramValueRows.data[0]->values[0].c_str()), "500");
    // The copy's demes are its own and follow its own migration matrices.
    EXPECT_EQ(copy.demeCollection.demography.numDemes(), 3);
    EXPECT_NE(copy.demeCollection.genealogy.demes, source.demeCollection.genealogy.demes);
    EXPECT_EQ(copy.demeCollection.demography.migrMatrices, &copy.migrationMatrices);
    EXPECT_EQ(copy.demeCollection.demography.demes[2].sampleAge, 500.0);
    copy.blocks[0][0].recRate = 99.0;
    copy.migrationMatrices[0].rows[0][1] = 7.0;
    copy.events[0].time = 1;
    copy.paramValueRows.data[0]->values[0] = "1";
  }
  EXPECT_EQ(source.blocks[0][0].recRate, 0.0005);
  EXPECT_EQ(source.migrationMatrices[0].rows[0][1], 0.0);
  EXPECT_EQ(source.events[0].time, 500);
  EXPECT_EQ(std::string(source.paramValueRows.data[0]->values[0].c_str()), "500");
  EXPECT_EQ(source.sampleParameters.parameters.count, 1);
  EXPECT_EQ(source.demeCollection.demography.migrMatrices, &source.migrationMatrices);
  EXPECT_EQ(source.demeCollection.demography.demes[1].inbreedingCoef, 0.1);
}

TEST(TSimSettings, AssignmentReplacesStructuresAndKeepsOwnTreeFields) {
  TSimSettings source;
  fillSettings(source);
  source.f4gtFileName = "source.4gt";
  source.treeCounter = 5;

  TSimSettings target;
  target.createNewChromStructures(5);
  target.f4gtFileName = "target.4gt";
  target.treeCounter = 3;
  target = source;
  EXPECT_EQ(target.numChromStructures, 1);
  EXPECT_EQ(target.blocks[0].count, 2);
  EXPECT_EQ(std::string(target.f4gtFileName.c_str()), "target.4gt");
  EXPECT_EQ(target.treeCounter, 3);

  TSimSettings copy(source);
  EXPECT_TRUE(copy.f4gtFileName.is_null());
  EXPECT_EQ(copy.treeCounter, 0);

  TSimSettings& alias = target;
  target = alias;
  EXPECT_EQ(target.blocks[0][1].numMarkers, 5);
  EXPECT_EQ(target.numEvents, 3);
}

TEST(TSimSettings, CopyWithoutStructuresHasNone) {
  TSimSettings fresh;
  TSimSettings copy(fresh);
  EXPECT_EQ(copy.numChromStructures, 0);
  EXPECT_EQ(copy.blocks, nullptr);
  EXPECT_EQ(copy.totRecRate, nullptr);
  TSimSettings withStructures;
  withStructures.createNewChromStructures(2);
  withStructures = fresh;
  EXPECT_EQ(withStructures.numChromStructures, 0);
  EXPECT_EQ(withStructures.blocks, nullptr);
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
  EXPECT_EQ(run.numParamNames, 1);
  EXPECT_EQ(std::string(run.tplFileName.c_str()), "model.tpl");
  EXPECT_EQ(std::string(run.tplParFileName.c_str()), "model.par");
  EXPECT_EQ(std::string(run.paramNames[0].c_str()), "NPOP");
  ASSERT_EQ(run.paramValueRows.count, 1);
  EXPECT_NE(run.paramValueRows.data[0], master.paramValueRows.data[0]);
  EXPECT_EQ(std::string(run.paramValueRows.data[0]->values[0].c_str()), "500");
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
  EXPECT_EQ(TNode::numPop, 3);
  EXPECT_EQ(c.genealogy.tree.n, 50);
}

TEST(TSimSettings, SetUpWithoutAFileReadIsRefused) {
  TSimSettings s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.setUpDemeCollection(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TSimSettings::setUpDemeCollection(): no chromosome structure has been read\n");
}

// Copies of the run settings are made inside parallel regions: they write no process-wide table
// (the sentinels below would be overwritten by a set-up of the copy's demes).
TEST(TDemeCollectionCopy, SettingsCopyWritesNoProcessWideTable) {
  TSimSettings master;
  std::ifstream in(std::string(LORVANE_EXAMPLES_DIR) + "/two_demes_split_freq.par");
  const bool console = consoleOutput;
  consoleOutput = false;
  ASSERT_EQ(master.readInputFile(in, true, 0, false), 1);
  consoleOutput = console;
  ASSERT_EQ(master.setUpDemeCollection(), 1);
  const int numPop = TNode::numPop;
  TNode::numPop = 42;
  TDemeCollection::initIsGrowthRate = true;
  TSimSettings copy(master);
  EXPECT_EQ(TNode::numPop, 42);
  EXPECT_TRUE(TDemeCollection::initIsGrowthRate);
  TNode::numPop = numPop;
  TDemeCollection::initIsGrowthRate = false;
  EXPECT_EQ(copy.demeCollection.demography.numDemes(), master.demeCollection.demography.numDemes());
  EXPECT_EQ(copy.demeCollection.demography.migrMatrices, &copy.migrationMatrices);
  EXPECT_EQ(copy.demeCollection.genealogy.tree.numNodes(), master.demeCollection.genealogy.tree.numNodes());
  EXPECT_EQ(copy.demeCollection.demography.events.count, master.demeCollection.demography.events.count);
}
