/*
 * Tests how TDemeCollection applies historical events in continuous time: rescaling event times,
 * full and partial moves of lineages between demes, size, growth and matrix changes, the
 * active-deme list, the event log, and the order of events that share a time. Each test builds an
 * EngineModel, calls setUp, activates the present demes, and then applies events through applyAll
 * or a direct implementEventCT call. Results are read through the model's lineages and activeList
 * helpers and the per-deme fields of the genealogy. Event lines appear to give time, source, sink,
 * migrant proportion, relative new size, growth and matrix, judging by the values the tests
 * assert.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

namespace {

// Applies every event of the list at its own time, in list order.
void applyAll(EngineModel& model, bool record = false) {
  // Rescaling must come first, because each event is applied at its CTtime, which rescaleEventsCT
  // fills in. Calling it again is harmless, as the next test shows.
  model.coll.rescaleEventsCT();
  for (int e = 0; e < model.coll.demography.events.count; ++e) {
    // The event index is streamed so a failing assertion names the event that was refused.
    ASSERT_EQ(model.coll.implementEventCT(e, model.coll.demography.events[e].CTtime, record), 1) << e;
  }
}

}  // namespace

// setUp orders events by time, so the activation at 1500.8 becomes event 0. Generations map to
// continuous time by dividing by 1e6: 2500 gives 0.0025, and 1500.8 gives exactly 0.0015. A second
// rescale must leave both values unchanged.
TEST(TDemeCollection_events, RescalingGivesContinuousTimesAndCanBeRepeated) {
  EngineModel model({1, 1});
  model.addEvent("2500 0 1 1 1 0 0");
  model.events.Add(THistoricalEvent::sampleActivationEvent(1, 1500.8));
  ASSERT_EQ(model.setUp(), 1);
  EXPECT_EQ(model.coll.rescaleEventsCT(), 1);
  EXPECT_EQ(model.coll.rescaleEventsCT(), 1);
  EXPECT_TRUE(model.coll.demography.eventsRescaledCT);
  EXPECT_DOUBLE_EQ(model.coll.demography.events[0].CTtime, 0.0015);
  EXPECT_DOUBLE_EQ(model.coll.demography.events[1].CTtime, 0.0025);
}

// Deme 2 has no samples, so only demes 0 and 1 start active. Deme 0's three tips are appended
// after deme 1's own tips 3 and 4, giving 3 4 0 1 2. The emptied source leaves the active list,
// and the sink takes size 0.5 x 1000, growth -0.001 and matrix 1, with migration switched off by
// nomig.
TEST(TDemeCollection_events, FullMoveSendsEveryLineageToTheSink) {
  EngineModel model({3, 2, 0});
  model.addMatrix({{0, 0, 0}, {0, 0, 1}, {0, 0, 0}});
  model.addEvent("100 0 1 1 0.5 -0.001 1nomig");
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  TDemeCollection& coll = model.coll;
  applyAll(model);

  EXPECT_EQ(coll.genealogy.demes[0].numLineages, 0);
  EXPECT_EQ(coll.genealogy.demes[0].VNL.size(), 0);
  EXPECT_EQ(coll.genealogy.demes[0].activeIndex, -1);
  EXPECT_EQ(model.activeList(), (std::vector<int>{1}));
  EXPECT_EQ(coll.genealogy.demes[1].numLineages, 5);
  EXPECT_EQ(model.lineages(1), (std::vector<int>{3, 4, 0, 1, 2}));
  for (int i = 0; i < 5; ++i) {
    TNode* lineage = coll.genealogy.demes[1].VNL[i];
    EXPECT_EQ(lineage->deme, 1);
    EXPECT_EQ(lineage->posInVNL, i);
  }
  EXPECT_EQ(model.tip(0)->samplingDeme, 0);  // tips keep their label
  EXPECT_DOUBLE_EQ(coll.genealogy.demes[1].CTsize, 0.5 * 1000 / TDemeCollection::CTTimeUnit);
  EXPECT_EQ(coll.genealogy.demes[1].growthRate, -0.001);
  EXPECT_TRUE(coll.genealogy.isGrowing);
  EXPECT_EQ(coll.genealogy.curMigrMatrix, 1);
  EXPECT_FALSE(coll.genealogy.migrationOn);
}

// With source equal to sink, no lineage moves. Deme 0 gets the new size and growth 0. Because it
// was the only growing deme, the collection-wide isGrowing flag also drops.
TEST(TDemeCollection_events, EventWithSourceEqualToSinkChangesTheModelOnly) {
  EngineModel model({2, 2});
  model.addMatrix({{0, 0}, {0, 0}});
  model.growth[0] = 0.01;
  model.addEvent("1000 0 0 1 0.5 0 1nomig");
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  ASSERT_TRUE(model.coll.genealogy.isGrowing);
  applyAll(model);
  TDemeCollection& coll = model.coll;
  EXPECT_EQ(model.lineages(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(model.lineages(1), (std::vector<int>{2, 3}));
  EXPECT_DOUBLE_EQ(coll.genealogy.demes[0].CTsize, 0.5 * 1000 / TDemeCollection::CTTimeUnit);
  EXPECT_FALSE(coll.genealogy.demes[0].isGrowing);
  EXPECT_FALSE(coll.genealogy.isGrowing);  // no deme grows any more
  EXPECT_EQ(coll.genealogy.curMigrMatrix, 1);
  EXPECT_FALSE(coll.genealogy.migrationOn);
}

// Deme 1 has no samples and stays inactive. Whether no migrant is drawn or the sink's model size
// is 0, one warning is printed. The new size (2 x sinkSize, so 0 in the second case) and growth
// 0.003 are still applied.
TEST(TDemeCollection_events, NoMoveTowardsAnInactiveDemeIsWarnedAndTheRestApplies) {
  struct Case {
    const char* line;
    long sinkSize;
  } cases[] = {
      {"200 0 1 0 2 0.003 keep", 1000},  // no migrants
      {"200 0 1 1 2 0.003 keep", 0},     // sink of size 0 in the model
  };
  for (const Case& c : cases) {
    EngineModel model({2, 0});
    model.sizes[1] = c.sinkSize;
    model.addEvent(c.line);
    ASSERT_EQ(model.setUp(), 1);
    model.activatePresentDemes();
    testing::internal::CaptureStderr();
    applyAll(model);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Migration to an inactive deme (1)\n") << c.line;
    TDemeCollection& coll = model.coll;
    EXPECT_EQ(model.lineages(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(model.activeList(), (std::vector<int>{0}));
    EXPECT_DOUBLE_EQ(coll.genealogy.demes[1].CTsize, 2 * static_cast<double>(c.sinkSize) / TDemeCollection::CTTimeUnit);
    EXPECT_EQ(coll.genealogy.demes[1].growthRate, 0.003);
    EXPECT_TRUE(coll.genealogy.isGrowing);
  }
}

TEST(TDemeCollection_events, PartialMoveFollowsTheDraws) {
  // Seed 3 draws 0.499339898 0.296855365 0.704661786 0.822044076 0.056702583 0.454438009
  // 0.188357683 0.948588036. Deme 0 holds tips [0 1 2 3 4], deme 1 tip [5]; proportion 0.5.
  // Count: 0.499, 0.297 and 0.057 are below 0.5 -> 3 migrants. Then:
  //   0.454 x 5 -> slot 2: tip 2 moves, tip 4 fills its slot: [0 1 4 3], sink [5 2]
  //   0.188 x 4 -> slot 0: tip 0 moves, tip 3 fills its slot: [3 1 4],   sink [5 2 0]
  //   0.949 x 3 -> slot 2: tip 4 moves (the last):             [3 1],     sink [5 2 0 4]
  EngineModel model({5, 1}, 3);
  model.addEvent("300 0 1 0.5 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  GlobalRandom peek = model.generator;
  const double draws[8] = {0.499339898, 0.296855365, 0.704661786, 0.822044076,
                           0.056702583, 0.454438009, 0.188357683, 0.948588036};
  for (double d : draws) ASSERT_NEAR(peek.NormalizedFlatDistributionValue(), d, 1e-9);
  model.activatePresentDemes();
  applyAll(model, true);

  TDemeCollection& coll = model.coll;
  EXPECT_EQ(model.lineages(0), (std::vector<int>{3, 1}));
  EXPECT_EQ(model.lineages(1), (std::vector<int>{5, 2, 0, 4}));
  EXPECT_EQ(coll.genealogy.demes[0].numLineages, 2);
  EXPECT_EQ(coll.genealogy.demes[1].numLineages, 4);
  EXPECT_EQ(model.tip(3)->posInVNL, 0);
  EXPECT_EQ(model.tip(4)->posInVNL, 3);
  EXPECT_EQ(model.tip(4)->deme, 1);
  EXPECT_EQ(model.tip(1)->deme, 0);
  EXPECT_EQ(model.generator.NormalizedFlatDistributionValue(), peek.NormalizedFlatDistributionValue());

  // The recorded history: three migrations (slots 2, 0, 2), then the event itself.
  ASSERT_NE(coll.genealogy.currentEventLog, nullptr);
  const MY_TArrayAsVector<TTinyEvent>& log = *coll.genealogy.currentEventLog;
  // A partial move logs one TINY_MIGRATION per migrant with its source slot, then one
  // TINY_HISTORICAL entry. Time 300 appears as 0.0003 after rescaling.
  ASSERT_EQ(log.count, 4);
  const int slots[3] = {2, 0, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(log[k].type, TINY_MIGRATION);
    EXPECT_EQ(log[k].pos1, slots[k]);
    EXPECT_EQ(log[k].deme, 0);
    EXPECT_EQ(log[k].deme2, 1);
    EXPECT_DOUBLE_EQ(log[k].time, 0.0003);
  }
  EXPECT_EQ(log[3].type, TINY_HISTORICAL);
  EXPECT_EQ(log[3].eventIndex, 0);
}

// The single lineage uses one counting draw (0.068 < 0.9). With one lineage left, picking its slot
// needs no draw, so the next value from the generator is 0.825.
TEST(TDemeCollection_events, PartialMoveThatEmptiesTheSourceDeactivatesIt) {
  // Seed 7 draws 0.068 then 0.825: one lineage, proportion 0.9 -> it moves (slot 0, no draw).
  EngineModel model({1, 0}, 7);
  model.addEvent("300 0 1 0.9 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  applyAll(model);
  EXPECT_EQ(model.activeList(), (std::vector<int>{1}));
  EXPECT_EQ(model.lineages(1), (std::vector<int>{0}));
  EXPECT_NEAR(model.generator.NormalizedFlatDistributionValue(), 0.824523881, 1e-9);
}

TEST(TDemeCollection_events, SinkAlreadyActiveWithoutLineagesIsListedOnce) {
  // An ancient sample of size 0 is activated with no lineages; lineages that later arrive
  // must not add its deme to the active list a second time.
  EngineModel model({2, 0, 1});
  model.addEvent("400 0 1 1 1 keep keep");
  model.addEvent("500 2 1 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  // Adding deme 1 by hand stands in for a deme activated without lineages. The list becomes 0 2 1.
  model.coll.genealogy.demes[1].addDemeToActiveList(model.coll);
  ASSERT_EQ(model.activeList(), (std::vector<int>{0, 2, 1}));
  applyAll(model);
  std::vector<int> active = model.activeList();
  // Besides appearing once, deme 1's activeIndex must match its place in the list, and
  // numActiveDemes must match the list length.
  EXPECT_EQ(std::count(active.begin(), active.end(), 1), 1);
  EXPECT_EQ(model.coll.genealogy.demes[1].activeIndex,
            static_cast<int>(std::find(active.begin(), active.end(), 1) - active.begin()));
  EXPECT_EQ(model.coll.genealogy.numActiveDemes, static_cast<int>(active.size()));
}

TEST(TDemeCollection_events, EventsAtEqualTimesApplyInInsertionOrder) {
  // Both at 500: deme 0 joins deme 1, then deme 1 joins deme 2; the reverse order would leave
  // deme 0's lineages in deme 1.
  EngineModel model({2, 1, 1});
  model.addEvent("500 0 1 1 1 keep keep");
  model.addEvent("100 2 2 1 1 keep keep");
  model.addEvent("500 1 2 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  // The event at time 100 was inserted second but sorts first. It has source equal to sink, so it
  // changes the model only.
  ASSERT_EQ(model.coll.demography.events[0].time, 100);
  model.activatePresentDemes();
  applyAll(model);
  EXPECT_EQ(model.lineages(1), std::vector<int>{});
  // Deme 1 holds 2 0 1 after the first event at 500. The second event then appends all three after
  // deme 2's own tip 3.
  EXPECT_EQ(model.lineages(2), (std::vector<int>{3, 2, 0, 1}));
  EXPECT_EQ(model.activeList(), (std::vector<int>{2}));
}

// A move of every lineage is logged as a single TINY_HISTORICAL entry with no per-lineage
// migrations, unlike the partial move above. Time 100 is logged as 0.0001.
TEST(TDemeCollection_events, FullMoveIsRecordedAsOneEvent) {
  EngineModel model({2, 1});
  model.addEvent("100 0 1 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  applyAll(model, true);
  ASSERT_NE(model.coll.genealogy.currentEventLog, nullptr);
  ASSERT_EQ(model.coll.genealogy.currentEventLog->count, 1);
  EXPECT_EQ((*model.coll.genealogy.currentEventLog)[0].type, TINY_HISTORICAL);
  EXPECT_DOUBLE_EQ((*model.coll.genealogy.currentEventLog)[0].time, 0.0001);
}

TEST(TDemeCollection_events, ActivationPutsTheAncientDemeInTheActiveList) {
  EngineModel model({2, 2});
  model.ages[1] = 800;
  model.events.Add(THistoricalEvent::sampleActivationEvent(1, 800));
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  ASSERT_EQ(model.activeList(), (std::vector<int>{0}));
  model.coll.rescaleEventsCT();
  testing::internal::CaptureStderr();
  ASSERT_EQ(model.coll.implementEventCT(0, 0.0008, false), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(model.activeList(), (std::vector<int>{0, 1}));
}

// The model has no events, so index 0 is rejected with a return value of 0 and a message naming
// the index.
TEST(TDemeCollection_events, UnknownEventIndexIsRefused) {
  EngineModel model({1, 1});
  ASSERT_EQ(model.setUp(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(model.coll.implementEventCT(0, 0.0, false), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no historical event 0"), std::string::npos);
}
