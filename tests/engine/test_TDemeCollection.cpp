/*
 * Tests TDemeCollection through the EngineModel helper, which holds sample sizes, ages, growth
 * rates, matrices and events and calls setUp on the collection. The cases cover how setUp numbers
 * tips and refuses bad input with messages on stderr, and how the active-deme list is kept. They
 * also check that reset returns every deme to its sample after state has been disturbed. Further
 * cases cover emigration rates from the migration matrices and how loci are reserved and flushed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

// Samples {2, 3} give 5 tips; a rooted binary tree of n tips has 2n - 1 = 9 nodes. Tips 0 and 1
// belong to deme 0, and tips 2 to 4 to deme 1.
TEST(TDemeCollection, TipsAreNumberedDemeByDeme) {
  EngineModel model({2, 3});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  EXPECT_EQ(coll.demography.numDemes(), 2);
  EXPECT_EQ(coll.genealogy.tree.n, 5);
  EXPECT_EQ(coll.genealogy.tree.numNodes(), 9);
  EXPECT_EQ(model.lineages(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(model.lineages(1), (std::vector<int>{2, 3, 4}));
  for (int i = 0; i < 5; ++i) {
    int deme = i < 2 ? 0 : 1;
    EXPECT_EQ(model.tip(i)->samplingDeme, deme) << i;
    EXPECT_EQ(model.tip(i)->deme, deme) << i;
    EXPECT_EQ(model.tip(i)->time, 0.0);
  }
  // posInVNL is the position within the deme's own lineage list, so tip 3, the second of deme 1,
  // sits at 1.
  EXPECT_EQ(model.tip(3)->posInVNL, 1);
  EXPECT_EQ(coll.genealogy.demes[1].sampledNodes.size(), 3);
  EXPECT_EQ(coll.genealogy.demes[1].numLineages, 3);
  EXPECT_EQ(coll.genealogy.totalLineages, 5);
  EXPECT_EQ(coll.genealogy.presentDayLineages, 5);
  EXPECT_EQ(coll.genealogy.numMarkers, 100);
  // setUp alone activates no deme; activation is a separate step (see activatePresentDemes below).
  EXPECT_EQ(coll.genealogy.numActiveDemes, 0);
  // Sizes are kept in CT units: the model's size 1000 divided by CTTimeUnit.
  EXPECT_EQ(coll.genealogy.demes[0].CTsize, 1000 / TDemeCollection::CTTimeUnit);
  EXPECT_EQ(coll.demography.demes[1].initCTsize, 1000 / TDemeCollection::CTTimeUnit);
}

TEST(TDemeCollection, DemeWithoutSampleHasNoLineages) {
  EngineModel model({0, 2});
  ASSERT_EQ(model.setUp(), 1);
  // A deme with sample size 0 gets no lineage and stays inactive, and tip numbering starts at deme
  // 1.
  EXPECT_EQ(model.coll.genealogy.demes[0].VNL.size(), 0);
  EXPECT_EQ(model.lineages(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(model.coll.genealogy.demes[0].activeIndex, -1);
}

TEST(TDemeCollection, AncientTipsWaitWithTheirTruncatedAge) {
  EngineModel model({2, 2});
  // Age 1000.7 is truncated to 1000 generations before conversion to CT time. The ancient tips
  // stay out of VNL, so only deme 0's 2 tips count as initially active, out of 4 in all.
  model.ages[1] = 1000.7;
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  EXPECT_EQ(coll.genealogy.demes[1].VNL.size(), 0);
  EXPECT_EQ(coll.genealogy.demes[1].sampledNodes.size(), 2);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(model.tip(i)->time, 1000.0 / TDemeCollection::CTTimeUnit);  // as the activation event
    EXPECT_EQ(model.tip(i)->samplingTime, model.tip(i)->time);
  }
  EXPECT_EQ(coll.count_initially_active_lineages(), 2);
  EXPECT_EQ(coll.count_all_lineages(), 4);
  EXPECT_EQ(coll.genealogy.presentDayLineages, 2);
}

// Each case spoils one input of an otherwise valid {2, 1} model. For example, adding a size gives
// 3 sizes for 2 demes. setUp must then return 0 and print the expected message.
TEST(TDemeCollection, SetUpRefusesWrongInputWithAMessage) {
  struct Case {
    const char* what;
    void (*spoil)(EngineModel&);
    const char* message;
  } cases[] = {
      {"sizes count", [](EngineModel& m) { m.sizes.Add(5); }, "3 deme sizes given for 2 demes"},
      {"negative size", [](EngineModel& m) { m.sizes[1] = -4; }, "deme 1 has a negative size"},
      {"growth count", [](EngineModel& m) { m.growth.count = 1; }, "1 growth rates given for 2 demes"},
      {"sample count", [](EngineModel& m) { m.samples.Add(1); }, "3 sample sizes given for 2 demes"},
      {"negative sample", [](EngineModel& m) { m.samples[0] = -1; }, "negative sample size"},
      {"negative age", [](EngineModel& m) { m.ages[0] = -10; }, "deme 0 has age -10"},
      {"age not finite", [](EngineModel& m) { m.ages[1] = std::numeric_limits<double>::quiet_NaN(); }, "deme 1 has age"},
      {"coefficients count", [](EngineModel& m) { m.inbreeding.count = 0; }, "0 inbreeding coefficients"},
      {"empty sample", [](EngineModel& m) { m.samples[0] = m.samples[1] = 0; }, "Tree is empty"},
      {"event sink", [](EngineModel& m) { m.addEvent("100 0 2 1 1 0 0"); }, "sink deme 2 is not among demes 0..1"},
      {"event matrix", [](EngineModel& m) { m.addEvent("100 0 1 1 1 0 1"); }, "migration matrix 1 is not among"},
      {"matrix size", [](EngineModel& m) { m.addMatrix({{0}}); }, "migration matrix 1 is not a 2 x 2 matrix"},
  };
  // A fresh model per case keeps exactly one input wrong at a time.
  for (const Case& c : cases) {
    EngineModel model({2, 1});
    c.spoil(model);
    testing::internal::CaptureStderr();
    EXPECT_EQ(model.setUp(), 0) << c.what;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }

  // create_demes with a null matrix pointer is refused with a message, not dereferenced.
  TDemeCollection coll;
  testing::internal::CaptureStderr();
  EXPECT_EQ(coll.create_demes(nullptr), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no migration matrix"), std::string::npos);
}

TEST(TDemeCollection, RefusedEventsLeaveTheEventListAsItWas) {
  EngineModel model({2, 1});
  model.addEvent("100 0 1 1 1 0 0");
  ASSERT_EQ(model.setUp(), 1);
  MY_TSArrayAsVector<THistoricalEvent> bad(0, 10);
  bad.Add(THistoricalEvent::sampleActivationEvent(7, 50));
  testing::internal::CaptureStderr();
  // The batch holds an event whose source deme 7 does not exist.
  EXPECT_EQ(model.coll.initialize_events(bad), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("source deme 7"), std::string::npos);
  // The refused batch did not replace or append to the list: the single valid event at time 100
  // remains.
  ASSERT_EQ(model.coll.demography.events.count, 1);
  EXPECT_EQ(model.coll.demography.events[0].time, 100);
}

TEST(TDemeCollection, LargerSampleOnANewSetUpGetsALargerTree) {
  EngineModel model({2, 1});
  ASSERT_EQ(model.setUp(), 1);
  ASSERT_EQ(model.coll.genealogy.tree.numNodes(), 5);
  model.samples[0] = 4;
  // A second setUp with sample {4, 1} rebuilds the tree at 5 tips and 9 nodes, and deme 1's only
  // tip becomes tip 4.
  ASSERT_EQ(model.setUp(), 1);
  EXPECT_EQ(model.coll.genealogy.tree.numNodes(), 9);
  EXPECT_EQ(model.lineages(1), (std::vector<int>{4}));
  EXPECT_EQ(model.tip(4)->samplingDeme, 1);

  // The estimation form keeps the present sample sizes when the counts differ.
  MY_TArrayAsVector<int> wrong;
  // One size for two demes: the estimation form returns 1 and keeps n at 5, while
  // create_lineagesNoRec refuses the same input.
  wrong.Add(1);
  EXPECT_EQ(model.coll.create_lineagesNoRecForBrent(wrong, 10), 1);
  EXPECT_EQ(model.coll.genealogy.tree.n, 5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(model.coll.create_lineagesNoRec(wrong, 10), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("1 sample sizes given for 2 demes"), std::string::npos);
}

// When a deme's sample drops to 0 on a new setUp, its former tips are removed from both
// sampledNodes and VNL. Reset does not bring them back, and deme 1's tips are renumbered from 0.
TEST(TDemeCollection, DemeWhoseSampleWentToZeroDropsItsOldTips) {
  EngineModel model({2, 2});
  ASSERT_EQ(model.setUp(), 1);
  model.samples[0] = 0;
  ASSERT_EQ(model.setUp(), 1);
  EXPECT_EQ(model.coll.genealogy.demes[0].sampledNodes.size(), 0);
  EXPECT_EQ(model.coll.genealogy.demes[0].VNL.size(), 0);
  model.coll.reset(model.sizes, model.growth);
  EXPECT_EQ(model.coll.genealogy.demes[0].VNL.size(), 0);
  EXPECT_EQ(model.lineages(1), (std::vector<int>{0, 1}));
}

TEST(TDemeCollection, TipsAreTakenOnlyFromRecordsThatExist) {
  TTree tree(2);  // three records
  TDeme deme;
  TDemeParameters sample;
  sample.sampleSize = 4;
  int next = 0;
  testing::internal::CaptureStderr();
  // A sample of 4 needs more records than the three the tree holds, so the call fails and leaves
  // next at 0.
  EXPECT_EQ(deme.copy_node_pointers(sample, tree, next), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GeneTree does not contain any node"), std::string::npos);
  EXPECT_EQ(next, 0);
  sample.sampleSize = 3;
  // Three tips fit exactly, and next advances past them to 3.
  EXPECT_EQ(deme.copy_node_pointers(sample, tree, next), 1);
  EXPECT_EQ(next, 3);
}

TEST(TDemeCollection, InverseBinomialTable) {
  TDemeCollection c;
  c.calcInvNChoose2(3);
  const std::vector<double>& table = c.demography.invNChoose2;
  // Entry k holds 1 / C(k, 2) for k from 0 to 2n; entries 0 and 1 are zero. For n = 3 there are 7
  // entries, and entry 4 is 1 / 6.
  std::vector<double> expected = {0, 0, 1, 1.0 / 3, 1.0 / 6, 1.0 / 10, 1.0 / 15};
  ASSERT_EQ(table.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(table[k], expected[k]) << k;
  // A larger n regrows the same table, which the reference still sees: entry 100 is 2 / (100 *
  // 99).
  c.calcInvNChoose2(50);
  EXPECT_DOUBLE_EQ(table[100], 2.0 / (100 * 99));
}

TEST(TDemeCollection, ActiveListKeepsEachDemeOnce) {
  EngineModel model({1, 1, 1, 1});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  TDeme* d = coll.genealogy.demes.get();
  for (int i = 0; i < 4; ++i) d[i].addDemeToActiveList(coll);
  d[2].addDemeToActiveList(coll);  // already active: no second entry
  EXPECT_EQ(model.activeList(), (std::vector<int>{0, 1, 2, 3}));

  d[3].removeDemeFromActiveList(coll);  // the last entry
  EXPECT_EQ(model.activeList(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(d[3].activeIndex, -1);
  EXPECT_EQ(coll.genealogy.activeDemes[3], -1);

  d[0].removeDemeFromActiveList(coll);  // the last entry moves into the freed slot
  EXPECT_EQ(model.activeList(), (std::vector<int>{2, 1}));
  // The moved deme's activeIndex follows it into the freed slot, so each index always points back
  // at its own entry.
  EXPECT_EQ(d[2].activeIndex, 0);
  EXPECT_EQ(d[1].activeIndex, 1);

  d[0].removeDemeFromActiveList(coll);  // not active: nothing happens
  EXPECT_EQ(model.activeList(), (std::vector<int>{2, 1}));

  d[2].removeDemeFromActiveList(coll);
  d[1].removeDemeFromActiveList(coll);  // the only active deme
  EXPECT_EQ(coll.genealogy.numActiveDemes, 0);
  EXPECT_EQ(d[1].activeIndex, -1);
  // activeDemes keeps one slot per deme, and every emptied slot is reset to -1.
  EXPECT_EQ(coll.genealogy.activeDemes, (std::vector<int>{-1, -1, -1, -1}));

  d[3].addDemeToActiveList(coll);
  EXPECT_EQ(model.activeList(), (std::vector<int>{3}));
  EXPECT_EQ(d[3].activeIndex, 0);
}

// A collection grows when any deme has a nonzero rate of either sign. Each deme's CTgrowthRate is
// its rate times CTTimeUnit.
TEST(TDemeCollection, GrowthFlags) {
  struct Case {
    std::vector<double> rates;
    bool grows;
  } cases[] = {{{0.0, -0.001}, true}, {{0.0, 0.0}, false}, {{0.002, 0.0}, true}};
  for (const Case& c : cases) {
    EngineModel model({1, 1});
    model.growth[0] = c.rates[0];
    model.growth[1] = c.rates[1];
    ASSERT_EQ(model.setUp(), 1);
    EXPECT_EQ(model.coll.genealogy.isGrowing, c.grows);
    EXPECT_EQ(model.coll.demography.initIsGrowthRate, c.grows);
    EXPECT_EQ(model.coll.checkIfGrowthRate(), c.grows);
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(model.coll.genealogy.demes[d].isGrowing, c.rates[d] != 0.0);
      EXPECT_EQ(model.coll.genealogy.demes[d].CTgrowthRate, c.rates[d] * TDemeCollection::CTTimeUnit);
    }
  }
}

TEST(TDemeCollection, ResetLeavesTheModelsGrowthFlag) {
  EngineModel model({1, 1});
  ASSERT_EQ(model.setUp(), 1);
  ASSERT_FALSE(model.coll.demography.initIsGrowthRate);
  MY_TArrayAsVector<double> growing;
  growing.Add(0.01);
  growing.Add(0.0);
  // Reset with new rates updates the genealogy's flags. initIsGrowthRate keeps the value setUp
  // derived from the model's own rates.
  model.coll.reset(model.sizes, growing);
  EXPECT_TRUE(model.coll.genealogy.isGrowing);
  EXPECT_TRUE(model.coll.genealogy.demes[0].isGrowing);
  EXPECT_FALSE(model.coll.demography.initIsGrowthRate);
}

TEST(TDemeCollection, ResetPutsEveryDemeBackToItsSample) {
  EngineModel model({3, 2, 2});
  model.ages[2] = 500;
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  model.activatePresentDemes();
  // Disturb the state as a tree would: a lineage of deme 0 migrates to deme 1, an ancient tip
  // moves, sizes, matrix and switches change.
  TNode* migrant = coll.genealogy.demes[0].VNL.removeAt(0, &TNode::posInVNL);
  coll.genealogy.demes[0].numLineages--;
  migrant->deme = 1;
  coll.genealogy.demes[1].VNL.Add(migrant, &TNode::posInVNL);
  coll.genealogy.demes[1].numLineages++;
  model.tip(5)->deme = 0;
  coll.genealogy.demes[2].numLineages = 2;
  coll.genealogy.demes[1].CTsize = 7.0;
  coll.genealogy.curMigrMatrix = 3;
  coll.genealogy.migrationOn = false;
  coll.genealogy.tree.newNodeCount = 4;
  coll.genealogy.tree.root = model.tip(6);

  // Reset rebuilds each VNL from its deme's sampled tips in tip order. The migrant returns to deme
  // 0 at position 0. Deme 2, whose tips have age 500, returns to 0 lineages and an empty VNL.
  coll.reset(model.sizes, model.growth);
  EXPECT_EQ(model.lineages(0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(model.lineages(1), (std::vector<int>{3, 4}));
  EXPECT_EQ(coll.genealogy.demes[0].numLineages, 3);
  EXPECT_EQ(coll.genealogy.demes[1].numLineages, 2);
  EXPECT_EQ(migrant->deme, 0);
  EXPECT_EQ(migrant->posInVNL, 0);
  EXPECT_EQ(coll.genealogy.demes[2].numLineages, 0);
  EXPECT_EQ(coll.genealogy.demes[2].VNL.size(), 0);
  EXPECT_EQ(model.tip(5)->deme, 2);
  EXPECT_EQ(coll.genealogy.demes[1].CTsize, 1000 / TDemeCollection::CTTimeUnit);
  EXPECT_EQ(coll.genealogy.curMigrMatrix, 0);
  EXPECT_TRUE(coll.genealogy.migrationOn);
  EXPECT_EQ(coll.genealogy.tree.newNodeCount, 0);
  EXPECT_EQ(coll.genealogy.tree.root, nullptr);
  // linRemaining counts only present-day lineages: 3 + 2 = 5.
  EXPECT_EQ(coll.genealogy.linRemaining, 5);
}

// With recombining set, reset also rebuilds VNLR from the sampled tips, clears the invalid and
// recombinant flags, and empties the recombinant pools and their counts.
TEST(TDemeCollection, ResetOfARecombiningChromosomeAlsoRestoresTheRebuildLists) {
  EngineModel model({2, 1});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  model.tip(0)->invalid = true;
  model.tip(1)->recombinant = true;
  coll.genealogy.demes[0].recombinantPool.Add(model.tip(1));
  coll.genealogy.demes[0].numRecombinantLineages = 1;
  coll.genealogy.numRecombinantLineages = 1;
  coll.reset(model.sizes, model.growth);
  ASSERT_EQ(coll.genealogy.demes[0].VNLR.size(), 2);
  EXPECT_EQ(coll.genealogy.demes[0].VNLR[1], model.tip(1));
  EXPECT_EQ(model.tip(1)->posInVNLR, 1);
  EXPECT_FALSE(model.tip(0)->invalid);
  EXPECT_FALSE(model.tip(1)->recombinant);
  EXPECT_EQ(coll.genealogy.demes[0].recombinantPool.size(), 0);
  EXPECT_EQ(coll.genealogy.demes[0].numRecombinantLineages, 0);
  EXPECT_EQ(coll.genealogy.numRecombinantLineages, 0);
}

TEST(TDemeCollection, EmigrationRatesIgnoreTheDiagonal) {
  EngineModel model({2, 2, 0});
  // Deme 0: row [5, 1, 2] leaves at rate 3. Matrix 1 swaps the rates of demes 0 and 1.
  model.matrices[0].rows[0][0] = 5;
  model.matrices[0].rows[0][1] = 1;
  model.matrices[0].rows[0][2] = 2;
  model.matrices[0].rows[1][0] = 0.5;
  model.addMatrix({{0, 0.5, 0}, {1, 0, 2}, {0, 0, 0}});
  ASSERT_EQ(model.setUp(), 1);
  // A nonzero diagonal entry sets diagonalIgnored.
  EXPECT_TRUE(model.coll.demography.diagonalIgnored);  // the run warns about it

  TDemeCollection& coll = model.coll;
  EXPECT_EQ(coll.demography.demes[0].initEmigrationRate, 3.0);
  EXPECT_EQ(coll.demography.demes[1].initEmigrationRate, 0.5);
  EXPECT_EQ(coll.computeMigrProbaPerActiveDeme(), 0);  // no active deme yet
  model.activatePresentDemes();
  EXPECT_EQ(coll.computeMigrProbaPerActiveDeme(), 1);
  EXPECT_EQ(coll.genealogy.demes[0].emigrationRate, 3.0);
  EXPECT_EQ(coll.genealogy.demes[1].emigrationRate, 0.5);
  EXPECT_EQ(coll.computeMigrProbaPerActiveDemeForFreqData(), 1);
  // The total weights each deme's rate by its lineage count: 2 * 3 + 2 * 0.5 = 7.
  EXPECT_EQ(coll.genealogy.totalMigrationRate, 2 * 3.0 + 2 * 0.5);

  coll.genealogy.curMigrMatrix = 1;
  // Under matrix 1, deme 2's row is all zero, so the update reports false. Deme 1's row {1, 0, 2}
  // gives 3.
  EXPECT_TRUE(coll.genealogy.demes[2].updateMigrProbaToOtherDemes(coll) == false);
  EXPECT_TRUE(coll.genealogy.demes[1].updateMigrProbaToOtherDemes(coll));
  EXPECT_EQ(coll.genealogy.demes[1].emigrationRate, 3.0);
  // Recomputing all demes under matrix 1 gives deme 0 the single off-diagonal 0.5 of its row.
  EXPECT_EQ(coll.computeMigrProbaForAllDemes(), 1);
  EXPECT_EQ(coll.genealogy.demes[0].emigrationRate, 0.5);

  coll.genealogy.migrationPossible = true;
  // Rates return to those of matrix 0, so deme 1 is back to 0.5 and the total to 7.
  EXPECT_TRUE(coll.setInitMigrProbaPerActiveDeme());
  EXPECT_EQ(coll.genealogy.demes[1].emigrationRate, 0.5);
  EXPECT_EQ(coll.genealogy.totalMigrationRate, 2 * 3.0 + 2 * 0.5);

  coll.genealogy.migrationOn = false;
  // With migration off, both calls report failure and leave every rate as it was.
  EXPECT_EQ(coll.computeMigrProbaPerActiveDeme(), 0);
  EXPECT_FALSE(coll.genealogy.demes[0].updateMigrProbaToOtherDemes(coll));
  EXPECT_EQ(coll.genealogy.demes[0].emigrationRate, 3.0);  // left as it was
}

// ReserveLoci sets the capacity of the locus list of each sampled deme. Deme 1, with no sample,
// keeps its default of 10.
TEST(TDemeCollection, LociAreReservedAndFlushed) {
  EngineModel model({2, 0});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  ASSERT_EQ(coll.ReserveLoci(3), 1);
  EXPECT_EQ(coll.store.loci[0].limit, 3);
  EXPECT_EQ(coll.store.loci[0].count, 0);
  EXPECT_EQ(coll.store.loci[1].limit, 10);  // no sample: untouched
  coll.store.loci[0].Add(new TStoredLocus(2, 4, true));
  coll.store.loci[0].Add(new TStoredLocus(2, 0, false));
  // flushLoci empties the list, setting count to 0 and the first slot to null, and keeps the
  // reserved limit of 3.
  coll.flushLoci();
  EXPECT_EQ(coll.store.loci[0].count, 0);
  EXPECT_EQ(coll.store.loci[0][0], nullptr);
  EXPECT_EQ(coll.store.loci[0].limit, 3);
  coll.store.loci[0].Add(new TStoredLocus(2, 4, false));  // freed with the collection
}

TEST(TDemeCollection, DemeAssignmentCopiesScalarsAndRebuildListsOnly) {
  TNode tips[3];
  TDeme a;
  a.set_growth_rate(0.1);
  a.activeIndex = 2;
  a.CTsize = 4e-5;
  a.VNL.Add(&tips[0]);
  a.VNLR.Add(&tips[1]);
  a.recombinantPool.Add(&tips[2]);
  TDeme b;
  b.VNL.Add(&tips[2]);
  // Assignment copies the scalars, VNLR and recombinantPool from a, but b keeps its own VNL entry
  // (tips[2]).
  b = a;
  EXPECT_TRUE(b.isGrowing);
  EXPECT_EQ(b.CTgrowthRate, 0.1 * TDemeCollection::CTTimeUnit);
  EXPECT_EQ(b.activeIndex, 2);
  EXPECT_EQ(b.CTsize, 4e-5);
  ASSERT_EQ(b.VNLR.size(), 1);
  EXPECT_EQ(b.VNLR[0], &tips[1]);
  EXPECT_EQ(b.recombinantPool[0], &tips[2]);
  ASSERT_EQ(b.VNL.size(), 1);
  EXPECT_EQ(b.VNL[0], &tips[2]);
  TDeme& alias = b;
  // Self-assignment must leave the rebuild lists intact, with one VNLR entry.
  b = alias;
  EXPECT_EQ(b.VNLR.size(), 1);
}
