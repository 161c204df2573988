#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/stepVerifier.h"
#include "tests/support/recombinationModel.h"
#include "tests/support/replayModels.h"

// The replay of a recorded tree: without recombination it rebuilds the tree and its log exactly;
// with recombinations its lineage lists stay consistent, recombinant lineages choose partners
// and moves as the coalescent says, and a replay that cannot finish fails.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

}  // namespace

TEST(TDemeCollection_replay, WithoutRecombinationRebuildsTheTreeAndItsLog) {
  QuietConsole quiet;
  for (const ReplayModel& entry : replayModels()) {
    for (long seed = 1; seed <= 30; ++seed) {
      auto model = makeReplayModel(entry, seed);
      model->coll.genealogy.recombining = true;
      TDemeCollection& coll = model->coll;
      Verifier checks;
      checks.attach(coll);
      ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1) << entry.name << " seed " << seed;
      const std::vector<NodeImage> first = treeImage(coll.genealogy.tree);
      const std::vector<RecordImage> firstLog = logImage(coll.genealogy.currentEventLog.get());
      ASSERT_FALSE(firstLog.empty());
      for (int round = 0; round < 2; ++round) {
        coll.genealogy.tree.locateRecombinationsOnTreeC(0, 0.0, &coll);
        ASSERT_EQ(coll.replayBuildTreeWithRecs(1), 1) << entry.name << " seed " << seed;
        EXPECT_EQ(checks.firstViolation, "") << entry.name << " seed " << seed;
        EXPECT_EQ(treeImage(coll.genealogy.tree), first) << entry.name << " seed " << seed << " round " << round;
        EXPECT_EQ(logImage(coll.genealogy.currentEventLog.get()), firstLog)
            << entry.name << " seed " << seed << " round " << round;
        EXPECT_FALSE(coll.genealogy.recTreeChanged);
      }
      EXPECT_EQ(coll.store.totRecombEvents, 0);
    }
  }
}

TEST(TDemeCollection_replay, ListsStayConsistentAndChangeFlagTellsTheTruth) {
  // Many single recombinations on trees of every record model: verify() holds between all steps
  // and after each replay, and a replay said to keep the tree gives exactly the tree before.
  QuietConsole quiet;
  for (const ReplayModel& entry : replayModels()) {
    auto model = makeReplayModel(entry, 7);
    model->coll.genealogy.recombining = true;
    TDemeCollection& coll = model->coll;
    Verifier checks;
    checks.attach(coll);
    ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1) << entry.name;
    int kept = 0, changed = 0;
    for (int marker = 1; marker <= 400; ++marker) {
      const std::vector<NodeImage> before = treeImage(coll.genealogy.tree);
      const int nRec = 1 + (marker % 7 == 0 ? 2 : 0);
      coll.genealogy.tree.locateRecombinationsOnTreeC(nRec, coll.genealogy.tree.root->calcTreeSizeC(), &coll);
      ASSERT_EQ(coll.replayBuildTreeWithRecs(marker), 1) << entry.name << " marker " << marker;
      std::string why;
      ASSERT_TRUE(coll.genealogy.verify(&why)) << entry.name << " marker " << marker << ": " << why;
      ASSERT_EQ(checks.firstViolation, "") << entry.name;
      ASSERT_EQ(treeProblem(coll.genealogy.tree), "") << entry.name << " marker " << marker;
      if (coll.genealogy.recTreeChanged) {
        ++changed;
        EXPECT_NE(treeImage(coll.genealogy.tree), before) << entry.name << " marker " << marker;
      } else {
        ++kept;
        EXPECT_EQ(treeImage(coll.genealogy.tree), before) << entry.name << " marker " << marker;
      }
    }
    EXPECT_GT(kept, 0) << entry.name;
    EXPECT_GT(changed, 0) << entry.name;
    // One position per recombination placed.
    EXPECT_EQ(coll.store.recPositions.count, coll.store.totRecombEvents);
  }
}

namespace {

// What a run of replays gives: every tree, the last log, the recombinations kept and the draws.
struct ReplayRun {
  std::vector<std::vector<NodeImage>> trees;
  std::vector<RecordImage> lastLog;
  std::vector<long> recombinations;
  double nextDraw = 0.0;
  long fromCheckpoint = 0;
  std::string violation;
};

// 300 markers of one to three recombinations each on the model's trees, every step verified.
ReplayRun runReplays(const ReplayModel& entry, long seed) {
  ReplayRun run;
  auto model = makeReplayModel(entry, seed);
  TDemeCollection& coll = model->coll;
  coll.genealogy.recombining = true;
  Verifier checks;
  checks.attach(coll);
  EXPECT_EQ(coll.buildFirstTreeForRecCT(0), 1) << entry.name;
  for (int marker = 1; marker <= 300; ++marker) {
    const int nRec = 1 + (marker % 5 == 0 ? 2 : 0);
    coll.genealogy.tree.locateRecombinationsOnTreeC(nRec, coll.genealogy.tree.totalLengthCT(), &coll);
    EXPECT_EQ(coll.replayBuildTreeWithRecs(marker), 1) << entry.name << " marker " << marker;
    run.trees.push_back(treeImage(coll.genealogy.tree));
  }
  run.lastLog = logImage(coll.genealogy.currentEventLog.get());
  for (int i = 0; i < coll.store.recPositions.count; ++i) run.recombinations.push_back(coll.store.recPositions[i].position);
  run.nextDraw = model->generator.NormalizedFlatDistributionValue();
  run.fromCheckpoint = coll.genealogy.recReplaysFromCheckpoint;
  run.violation = checks.firstViolation;
  return run;
}

}  // namespace

TEST(TDemeCollection_replay, CheckpointsLeaveEveryTreeAndDrawAsTheyWere) {
  // A replay that starts from a checkpoint (the state of the records below its first
  // recombination, kept from an earlier replay) gives what the replay from the sample gives: on
  // every record model the same trees, log, recombinations and draws, and consistent lists at
  // every step.
  QuietConsole quiet;
  const int saved = TDemeCollection::replayCheckpointMinLineages;
  for (const ReplayModel& entry : replayModels()) {
    for (long seed = 1; seed <= 8; ++seed) {
      TDemeCollection::replayCheckpointMinLineages = 1 << 30;
      const ReplayRun fromSample = runReplays(entry, seed);
      TDemeCollection::replayCheckpointMinLineages = 2;
      const ReplayRun withCheckpoints = runReplays(entry, seed);
      ASSERT_EQ(fromSample.fromCheckpoint, 0);
      EXPECT_GT(withCheckpoints.fromCheckpoint, 5) << entry.name << " seed " << seed;
      EXPECT_EQ(withCheckpoints.violation, "") << entry.name << " seed " << seed;
      ASSERT_EQ(withCheckpoints.trees.size(), fromSample.trees.size());
      for (std::size_t i = 0; i < fromSample.trees.size(); ++i) {
        ASSERT_EQ(withCheckpoints.trees[i], fromSample.trees[i]) << entry.name << " seed " << seed << " marker " << i + 1;
      }
      EXPECT_EQ(withCheckpoints.lastLog, fromSample.lastLog) << entry.name << " seed " << seed;
      EXPECT_EQ(withCheckpoints.recombinations, fromSample.recombinations) << entry.name << " seed " << seed;
      EXPECT_EQ(withCheckpoints.nextDraw, fromSample.nextDraw) << entry.name << " seed " << seed;
    }
  }
  TDemeCollection::replayCheckpointMinLineages = saved;
}

TEST(TDemeCollection_replay, RecombinantPairIsOneOfTheUnorderedPairs) {
  // Two recombinant lineages (tips 0, 1) and two normal ones (tips 2, 3) in one deme: the
  // P = C(2,2) + 2 x 2 = 5 pairs holding a recombinant are equally likely, so the two recombinant
  // lineages join with probability 1/5.
  EngineModel model({4}, 11);
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  const int reps = 20000;
  int recombinantPairs = 0;
  for (int r = 0; r < reps; ++r) {
    coll.reset(model.sizes, model.growth);
    coll.genealogy.lineagesInVNLR = true;
    model.activatePresentDemes();
    coll.genealogy.linRemaining = coll.genealogy.totalLineages = 4;
    TDeme& deme = coll.genealogy.demes[0];
    for (int tip : {1, 0}) coll.transferLineageToRecombinantPool(model.tip(tip));
    if (coll.genealogy.currentEventLog) coll.genealogy.currentEventLog->Flush();
    std::string why;
    ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    ASSERT_EQ(deme.implementCoalEventRecCT(coll, 0.001), 1);
    ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    const TNode& node = coll.genealogy.tree.node(4);
    const bool bothRecombinant = node.desc1->pos < 2 && node.desc2->pos < 2;
    recombinantPairs += bothRecombinant;
    // A recombinant pair stays recombinant; a recombinant joining a normal lineage does not.
    EXPECT_EQ(node.recombinant, bothRecombinant);
  }
  const double p = 0.2, se = std::sqrt(p * (1 - p) / reps);
  EXPECT_NEAR(static_cast<double>(recombinantPairs) / reps, p, 4 * se);
}

TEST(TDemeCollection_replay, HistoricalEventDecidesForEveryRecombinantLineage) {
  // Two recombinant lineages in deme 0 meet an event moving 99% of deme 0 to deme 1: each is
  // drawn on its own, so both move in 98% of the replays (mean 1.98 movers).
  EngineModel model({3, 0}, 5);
  model.addEvent("100 0 1 0.99 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  coll.rescaleEventsCT();
  const int reps = 4000;
  long moved = 0;
  int bothMoved = 0;
  for (int r = 0; r < reps; ++r) {
    coll.reset(model.sizes, model.growth);
    coll.genealogy.lineagesInVNLR = true;
    model.activatePresentDemes();
    coll.genealogy.linRemaining = coll.genealogy.totalLineages = 3;
    if (coll.genealogy.currentEventLog) coll.genealogy.currentEventLog->Flush();
    for (int tip : {0, 1}) coll.transferLineageToRecombinantPool(model.tip(tip));
    ASSERT_EQ(coll.replayHistEventCT(TTinyEvent::historical(coll.demography.events[0].CTtime, 0)), 1);
    std::string why;
    ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    const int movers = coll.genealogy.demes[1].numRecombinantLineages;
    moved += movers;
    bothMoved += movers == 2;
    // Every move is logged before the event record.
    ASSERT_EQ(coll.genealogy.currentEventLog->count, movers + 1);
    EXPECT_EQ((*coll.genealogy.currentEventLog)[movers].type, TINY_HISTORICAL);
  }
  const double expected = 2 * 0.99, se = std::sqrt(2 * 0.99 * 0.01 / reps);
  EXPECT_NEAR(static_cast<double>(moved) / reps, expected, 4 * se);
  EXPECT_GT(bothMoved, reps * 9 / 10);
}

TEST(TDemeCollection_replay, GhostPoolGrowsBeyondAThousandNodes) {
  QuietConsole quiet;
  EngineModel model({1200}, 3);
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
  coll.genealogy.tree.locateRecombinationsOnTreeC(6000, coll.genealogy.tree.root->calcTreeSizeC(), &coll);
  ASSERT_EQ(coll.replayBuildTreeWithRecs(1), 1);
  EXPECT_GT(coll.genealogy.ghostsUsed, 1000);
  std::string why;
  EXPECT_TRUE(coll.genealogy.verify(&why)) << why;
  EXPECT_EQ(treeProblem(coll.genealogy.tree), "");
  EXPECT_EQ(coll.store.totRecombEvents, 6000);
}

TEST(TDemeCollection_replay, ReplayThatCannotFinishFailsInsteadOfRunningOn) {
  // Tip 2 (deme 1) reaches deme 0 only by an event moving half of deme 1 at generation 1000.
  // Cut below the event, its recombinant lineage may stay behind with nobody to join and no
  // way out: the replay reports it and fails. Others finish; every finished tree is well formed.
  QuietConsole quiet;
  int failed = 0, finished = 0;
  for (long seed = 1; seed <= 80; ++seed) {
    EngineModel model({2, 1}, seed);
    model.addEvent("1000 1 0 0.5 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    coll.genealogy.recombining = true;
    testing::internal::CaptureStderr();
    const int first = coll.buildFirstTreeForRecCT(0);
    testing::internal::GetCapturedStderr();
    if (first != 1) continue;  // tip 2 stayed behind in the first tree
    coll.genealogy.tree.locateRecombinationsOnTreeC(1, coll.genealogy.tree.root->calcTreeSizeC(), &coll);
    TRecLocation& loc = (*coll.genealogy.tree.recLocations)[0];
    loc.branch = &coll.genealogy.recBranches[2];
    loc.nodeTime = 0.0;
    loc.time = 500.0 / unit;
    testing::internal::CaptureStderr();
    const int replayed = coll.replayBuildTreeWithRecs(1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (replayed == 1) {
      ++finished;
      EXPECT_EQ(treeProblem(coll.genealogy.tree), "") << "seed " << seed;
      EXPECT_EQ(err, "");
    } else {
      ++failed;
      EXPECT_NE(err.find("Coalescent process did not converge"), std::string::npos) << err;
      EXPECT_EQ(coll.store.totRecombEvents, 0);  // a failed tree records no recombination
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(finished, 0);
}

TEST(TDemeCollection_replay, RecordThatDoesNotFitFailsTheReplay) {
  QuietConsole quiet;
  EngineModel model({5}, 2);
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
  (*coll.genealogy.currentEventLog)[1].pos1 = 17;
  coll.genealogy.tree.locateRecombinationsOnTreeC(1, coll.genealogy.tree.root->calcTreeSizeC(), &coll);
  testing::internal::CaptureStderr();
  EXPECT_EQ(coll.replayBuildTreeWithRecs(1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("replayCoalEventCT: Conflict"), std::string::npos) << err;

  // Within the walk, the failed replay fails the chromosome: no later marker is handed over.
  coll.reset(model.sizes, model.growth);
  ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
  (*coll.genealogy.currentEventLog)[1].pos1 = 17;
  ChromModel chrom;
  chrom.add(200, 1e-4);
  SpanLog log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(coll.buildNextRecTreesCT(chrom.structure(), 0, &SpanLog::hook, &log), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(log.spans.empty());
  EXPECT_LT(log.spans.back().last, 199);
}
