#include <gtest/gtest.h>

#include "tests/support/countingAllocator.h"
#include "tests/support/engineModel.h"
#include "tests/support/quietConsole.h"

namespace {

// Three demes: migration, growth, an ancient sample, inbreeding and historical events of each kind.
void shapeModel(EngineModel& model) {
  model.matrices[0] = EngineModel::matrix({{0, 250, 0}, {250, 0, 100}, {0, 100, 0}});
  model.growth[0] = -0.0005;
  model.ages[2] = 300;
  model.inbreeding[2] = 0.5;
  model.events.Add(THistoricalEvent::sampleActivationEvent(2, 300));
  model.addEvent("1000 1 0 0.5 2 0 keep");
  model.addEvent("3000 2 0 1 1 keep nomig");
  model.addEvent("4000 1 0 1 1 keep keep");
}

}  // namespace

// Once a collection has built its first trees, building and resetting more trees allocates
// nothing: migration, growth, events, an ancient sample and inbreeding included, for both
// builders.
TEST(TDemeCollection_coalescent, GenealogiesAllocateNothingAfterTheFirst) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  for (bool freqData : {false, true}) {
    EngineModel model({20, 20, 4});
    shapeModel(model);
    model.inbreeding[0] = 0.2;
    ASSERT_EQ(model.setUp(), 1);
    auto build = [&] {
      int result = freqData ? model.coll.buildTreeNoRecContinousTimeForFreqData() : model.coll.buildTreeNoRecContinousTime();
      model.coll.reset(model.sizes, model.growth);
      return result;
    };
    for (int k = 0; k < 10; ++k) ASSERT_EQ(build(), 1);
    long before = allocationCount.load();
    int built = 0;
    for (int k = 0; k < 500; ++k) built += build();
    EXPECT_EQ(allocationCount.load() - before, 0) << (freqData ? "FREQ" : "full-data");
    EXPECT_EQ(built, 500);
  }
}

// The same model as a recombining chromosome: once the logs, the ghost pool, the replay
// checkpoints and the lists have grown over a few chromosomes, replaying trees allocates nothing
// (the recombination positions, kept for output, are emptied between chromosomes here). Its 44
// gene copies are too few for checkpoints at the usual threshold; a low one makes replays start
// from them.
TEST(TDemeCollection_replay, ReplaysAllocateNothingOnceGrown) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  const QuietConsole quiet;
  const int savedThreshold = TDemeCollection::replayCheckpointMinLineages;
  for (const int threshold : {savedThreshold, 4}) {
    TDemeCollection::replayCheckpointMinLineages = threshold;
    EngineModel model({20, 20, 4});
    shapeModel(model);
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    coll.genealogy.recombining = true;
    TBlock block;
    block.numMarkers = 2000;
    block.lastPos = 1999;
    block.recRate = 2e-6;
    block.dataType = DNA;
    TChromStructure chrom;
    chrom.blocks = &block;
    chrom.numBlocks = 1;
    chrom.totNumMarkers = 2000;
    auto one = [&] {
      coll.store.recPositions.Flush();
      int done = coll.buildFirstTreeForRecCT(0) == 1 && coll.buildNextRecTreesCT(chrom, 0, nullptr, nullptr) == 1;
      coll.reset(model.sizes, model.growth);
      return done;
    };
    for (int k = 0; k < 200; ++k) ASSERT_EQ(one(), 1);
    const long replaysBefore = coll.genealogy.recReplays;
    const long fromCheckpointBefore = coll.genealogy.recReplaysFromCheckpoint;
    const long before = allocationCount.load();
    for (int k = 0; k < 20; ++k) ASSERT_EQ(one(), 1);
    EXPECT_EQ(allocationCount.load() - before, 0) << "checkpoints from " << threshold << " lineages";
    EXPECT_GT(coll.genealogy.recReplays - replaysBefore, 200);
    if (threshold == 4) {
      EXPECT_GT(coll.genealogy.recReplaysFromCheckpoint - fromCheckpointBefore, 50);
    }
  }
  TDemeCollection::replayCheckpointMinLineages = savedThreshold;
}
