#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TSimSwitches.h"
#include "dormant/recombDiagnostics.h"
#include "tests/support/engineModel.h"
#include "tests/support/stepVerifier.h"
#include "tests/support/recombinationModel.h"
#include "tests/support/replayModels.h"
#include "tests/support/smcModel.h"

// The forms of the recombination road that no run reaches: the first trees of the two-tree path,
// the second-tree replay, and the sequentially Markov variants chosen by the switches.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

struct SwitchCase {
  const char* name;
  bool pureSMC;
  bool SMC2;
};
const SwitchCase switchCases[] = {{"second tree", false, false}, {"strict SMC", true, false}, {"SMC2", false, true}};

}  // namespace

// Once the last event has passed and one deme holds every lineage, the expected-waits first tree
// coalesces them at their expected waits: the root time is their sum, with no randomness after
// the last event. Constant size: N / C(k, 2); growth: the wait at which the integrated hazard
// reaches 1. The random first tree draws them (with growth its root time varies with the seed).
TEST(TDemeCollection_dormantRecombination, ExpectedWaitsFirstTreeGivesTheExpectedRootTime) {
  struct Case {
    const char* name;
    double growth;
    int n;
  };
  for (const Case& c : {Case{"constant size", 0.0, 8}, Case{"growing", 1e-4, 6}, Case{"shrinking", -1e-3, 5}}) {
    std::set<double> randomRoots;
    for (long seed = 1; seed <= 5; ++seed) {
      EngineModel model({c.n}, seed);
      model.growth[0] = c.growth;
      ASSERT_EQ(model.setUp(), 1);
      TDemeCollection& coll = model.coll;
      ASSERT_EQ(coll.buildExpectedFirstTreeForRecCTFast(), 1) << c.name;
      // The builder's own steps: the wait, then the size grown to the new time.
      double t = 0.0, size = coll.demography.demes[0].initCTsize, last = 0.0;
      for (int k = c.n; k >= 2; --k) {
        t += TDeme::coalescenceWaitCT(1.0, size, c.growth * unit, coll.demography.invNChoose2[k]);
        size *= std::exp((t - last) * c.growth * unit);
        last = t;
      }
      EXPECT_EQ(coll.genealogy.tree.root->time, t) << c.name << " seed " << seed;
      // Every coalescence was recorded.
      int coalescences = 0;
      for (int i = 0; i < coll.genealogy.currentEventLog->count; ++i) {
        coalescences += (*coll.genealogy.currentEventLog)[i].type == TINY_COALESCENCE;
      }
      EXPECT_EQ(coalescences, c.n - 1) << c.name;

      coll.reset(model.sizes, model.growth);
      ASSERT_EQ(coll.buildRandomFirstTreeForRecCTFast(), 1) << c.name;
      randomRoots.insert(coll.genealogy.tree.root->time);
    }
    // The FREQ builder's own expected waits cover one deme of constant size only.
    EXPECT_EQ(randomRoots.size(), c.growth == 0.0 ? 1u : 5u) << c.name;
  }
}

// Two demes exchanging migrants until deme 1 joins deme 0 at generation 500: after that event the
// remaining k lineages coalesce at 500 + N (1/C(k,2) + ... + 1/C(2,2)), whatever migration the
// matrix still allows.
TEST(TDemeCollection_dormantRecombination, ExpectedWaitsStartAfterTheLastEvent) {
  for (long seed = 1; seed <= 10; ++seed) {
    EngineModel model({5, 4}, seed);
    model.matrices[0] = EngineModel::matrix({{0, 0.002 * unit}, {0.002 * unit, 0}});
    model.addEvent("500 1 0 1 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    ASSERT_EQ(coll.buildExpectedFirstTreeForRecCTFast(), 1);
    const double eventTime = 500.0 / unit;
    int before = 0;
    for (int k = 0; k < coll.genealogy.tree.newNodeCount; ++k) {
      before += coll.genealogy.tree.node(coll.genealogy.tree.n + k).time < eventTime;
    }
    double t = eventTime;
    for (int k = coll.genealogy.tree.n - before; k >= 2; --k) {
      t += coll.demography.demes[0].initCTsize * coll.demography.invNChoose2[k];
      EXPECT_EQ(coll.genealogy.tree.node(coll.genealogy.tree.n + coll.genealogy.tree.n - k).time, t)
          << "seed " << seed << " k " << k;
    }
    EXPECT_EQ(coll.genealogy.tree.root->time, t) << "seed " << seed;
  }
}

// The second-tree replay of a recorded first tree, under each switch setting: with no location it
// ends with one lineage and gives the first tree again (which the second tree keeps); with
// recombinations it ends with one lineage in a well-formed tree, the lists consistent at every step.
TEST(TDemeCollection_dormantRecombination, SecondTreeReplayEndsWithOneLineage) {
  QuietConsole quiet;
  for (const SwitchCase& sw : switchCases) {
    for (const ReplayModel& entry : replayModels()) {
      int changed = 0;
      for (long seed = 1; seed <= 15; ++seed) {
        auto model = makeReplayModel(entry, seed);
        model->switches.pureSMC = sw.pureSMC;
        model->switches.SMC2 = sw.SMC2;
        TDemeCollection& coll = model->coll;
        Verifier checks;
        checks.attach(coll);
        ASSERT_EQ(coll.buildRandomFirstTreeForRecCTFast(), 1) << entry.name;
        const std::vector<NodeImage> first = treeImage(coll.genealogy.tree);
        ASSERT_EQ(coll.copyTreeToSecondTree(), 1);
        EXPECT_EQ(coll.genealogy.firstTreeLength, coll.genealogy.tree.totalLengthCT());
        ASSERT_TRUE(coll.implementRecombinationsOnSecondTree(0, coll.genealogy.firstTreeLength));
        EXPECT_EQ(treeImage(coll.genealogy.tree), first);

        coll.genealogy.tree.locateRecombinationsOnTreeC(0, 0.0, &coll);
        const bool kept = sw.SMC2 ? coll.replayBuildTreeWithRecsOn2ndTreeSMC2() : coll.replayBuildTreeWithRecsOn2ndTreeNew();
        ASSERT_TRUE(kept) << sw.name << ", " << entry.name << " seed " << seed;
        EXPECT_EQ(coll.genealogy.linRemaining, 1);
        EXPECT_EQ(treeImage(coll.genealogy.tree), first) << sw.name << ", " << entry.name << " seed " << seed;

        ASSERT_TRUE(coll.implementRecombinationsOnSecondTree(3, coll.genealogy.tree.totalLengthCT()))
            << sw.name << ", " << entry.name << " seed " << seed;
        EXPECT_EQ(coll.genealogy.linRemaining, 1);
        EXPECT_EQ(treeProblem(coll.genealogy.tree), "") << sw.name << ", " << entry.name << " seed " << seed;
        EXPECT_EQ(checks.firstViolation, "") << sw.name << ", " << entry.name << " seed " << seed;
        changed += treeImage(coll.genealogy.tree) != first;
        EXPECT_EQ(treeImage(*coll.genealogy.secondTree), first);
        EXPECT_EQ(coll.store.totRecombEvents, 0);  // the two-tree path records no position
      }
      EXPECT_GT(changed, 0) << sw.name << ", " << entry.name;
    }
  }
}

// Two recombinant lineages (tips 0, 1, whose ghosts stay in VNL) and two normal ones (tips 2, 3):
// under the strict SMC the C(2,2) + 2 x 2 = 5 pairs with a recombinant and a recombinant or
// SMC-list lineage are equally likely and no ghost is ever rejoined; the live choice also counts
// the two ghosts (9 pairs) and rejoins one in 4 of them.
TEST(TDemeCollection_dormantRecombination, StrictSMCPartnersAreRecombinantOrSMCListLineages) {
  CutDeme model(4, {0, 1}, 0.0002, 17);
  TDemeCollection& coll = model.coll;
  TDeme& deme = coll.genealogy.demes[0];
  EXPECT_EQ(deme.smcCoalescencePairs(false), 5);
  EXPECT_EQ(deme.recCoalescencePairs(), 9);
  const int reps = 20000;
  int recombinantPairs = 0, liveRejoins = 0;
  for (int r = 0; r < reps; ++r) {
    model.restart({0, 1}, 0.0002);
    std::string why;
    ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    ASSERT_EQ(deme.implementCoalEventRecCTUnderStrictSMC(coll, 0.001), 1);
    ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    ASSERT_EQ(coll.genealogy.tree.newNodeCount, 1);  // a node every time: no rejoin
    const TNode& node = coll.genealogy.tree.node(4);
    ASSERT_TRUE(node.desc1->recombinant);
    ASSERT_FALSE(node.desc2->invalid);
    recombinantPairs += node.desc2->pos < 2;

    model.restart({0, 1}, 0.0002);
    ASSERT_EQ(deme.implementCoalEventRecCT(coll, 0.001), 1);
    liveRejoins += coll.genealogy.tree.newNodeCount == 0;
  }
  const double p = 0.2, se = std::sqrt(p * (1 - p) / reps);
  EXPECT_NEAR(static_cast<double>(recombinantPairs) / reps, p, 4 * se);
  const double q = 4.0 / 9.0, seq = std::sqrt(q * (1 - q) / reps);
  EXPECT_NEAR(static_cast<double>(liveRejoins) / reps, q, 4 * seq);

  // Both tips cut and joined again: the recombinant lineage left beside the two ghosts has no
  // strict partner. Refused, nothing changed.
  CutDeme lone(2, {0, 1}, 0.0002, 3);
  TDeme& d = lone.coll.genealogy.demes[0];
  ASSERT_EQ(d.implementCoalEventRecCTUnderStrictSMC(lone.coll, 0.001), 1);
  ASSERT_EQ(d.numRecombinantLineages, 1);
  EXPECT_EQ(d.smcCoalescencePairs(false), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.implementCoalEventRecCTUnderStrictSMC(lone.coll, 0.002), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Less than 2 lineages"), std::string::npos);
  EXPECT_EQ(lone.coll.genealogy.tree.newNodeCount, 1);
  std::string why;
  EXPECT_TRUE(lone.coll.genealogy.verify(&why)) << why;
}

// SMC2: a discarded lineage is a partner by its weight; a refused rejoin lowers the weight, a
// weight of 0 takes it out of the choice, and two ghosts met by a recorded coalescence become one
// discarded lineage of both weights since that time.
TEST(TDemeCollection_dormantRecombination, DiscardedLineagesCountByTheirWeights) {
  CutDeme model(3, {0}, 0.0002, 5);
  TDemeCollection& coll = model.coll;
  TDeme& deme = coll.genealogy.demes[0];
  TNode* ghost = model.ghost(0);
  ASSERT_TRUE(ghost->invalid);
  EXPECT_EQ(ghost->recWorkIndex, 1);
  EXPECT_EQ(ghost->recWorkTime1, 0.0002);
  EXPECT_EQ(deme.smcCoalescencePairs(true), 1 * (2 + 1));
  ghost->recWorkIndex = 4;
  EXPECT_EQ(deme.smcCoalescencePairs(true), 1 * (2 + 4));
  EXPECT_EQ(deme.fillSMCLists(), 4);
  EXPECT_EQ(deme.SMCList->size(), 2);
  ASSERT_EQ(deme.SMC2List->size(), 1);
  EXPECT_EQ((*deme.SMC2List)[0], ghost);
  ghost->recWorkIndex = 0;
  EXPECT_EQ(deme.smcCoalescencePairs(true), 2);
  EXPECT_EQ(deme.fillSMCLists(), 0);
  EXPECT_EQ(deme.SMC2List->size(), 0);

  CutDeme both(4, {0, 1}, 0.0002, 5);
  both.switches.SMC2 = true;
  TNode* a = both.ghost(0);
  TNode* b = both.ghost(1);
  const TTinyEvent record = TTinyEvent::coalescence(0.0005, 0, a->posInVNL, b->posInVNL);
  both.coll.mergeGhostsOfRecord(record, false);
  ASSERT_EQ(both.coll.replayCoalEventCT(record, false), 0);
  EXPECT_EQ(a->recWorkIndex, 2);
  EXPECT_EQ(a->recWorkTime1, 0.0005);
  EXPECT_EQ(both.coll.genealogy.demes[0].fillSMCLists(), 2);
}

// The recombination clock of the second-tree replay passes over the locations whose branch a ghost
// carries; a location without branch record still counts.
TEST(TDemeCollection_dormantRecombination, ClockSkipsLocationsOnGhostBranches) {
  QuietConsole quiet;
  EngineModel model({6}, 9);
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
  coll.genealogy.tree.locateRecombinationsOnTreeC(4, coll.genealogy.tree.totalLengthCT(), &coll);
  ASSERT_EQ(coll.genealogy.tree.numRecLocations, 4);
  TNode ghost, normal;
  ghost.invalid = true;
  TRecBranch ghostBranch{&ghost, 0.0, 0}, normalBranch{&normal, 0.0, 1};
  TRecLocation* locs = &(*coll.genealogy.tree.recLocations)[0];
  const double times[4] = {0.1, 0.2, 0.3, 0.4};
  TRecBranch* branches[4] = {&ghostBranch, &normalBranch, nullptr, &ghostBranch};
  for (int i = 0; i < 4; ++i) {
    locs[i].time = times[i];
    locs[i].branch = branches[i];
  }
  struct Case {
    int from;
    double time;
    int found;
  };
  for (const Case& c : {Case{0, 0.2, 1}, Case{1, 0.2, 1}, Case{2, 0.3, 2}, Case{3, FLT_MAX, 4}, Case{4, FLT_MAX, 4}}) {
    EXPECT_EQ(coll.computeTimeToNextRelevantRecEvent(c.from), c.time) << "from " << c.from;
    int i = c.from;
    EXPECT_EQ(coll.skipNextInvalidRecEvent(i), c.time) << "from " << c.from;
    EXPECT_EQ(i, c.found) << "from " << c.from;
  }
}

// The normal lineages left go to the recombinant pool one at a time, first active deme first.
TEST(TDemeCollection_dormantRecombination, RemainingNormalLineagesGoToTheRecombinantPool) {
  EngineModel model({3, 2}, 4);
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  coll.reset(model.sizes, model.growth);
  coll.genealogy.lineagesInVNLR = true;
  model.activatePresentDemes();
  coll.genealogy.linRemaining = coll.genealogy.totalLineages = 5;
  coll.createRecBranchArray();
  TRecLocation loc;
  loc.branch = &coll.genealogy.recBranches[0];
  loc.branch->node = model.tip(0);
  ASSERT_GE(coll.implementRecombEvent(model.tip(0), 0.0001, loc), 0);
  // Deme 0: a ghost, then tips 1 and 2; deme 1: tips 3 and 4.
  for (int tip : {1, 2, 3, 4}) {
    const int posInVNLR = model.tip(tip)->posInVNLR;
    EXPECT_EQ(coll.transferRemainingNormalLineageToRecombinantPool(), posInVNLR) << "tip " << tip;
    EXPECT_TRUE(model.tip(tip)->recombinant) << "tip " << tip;
    std::string why;
    EXPECT_TRUE(coll.genealogy.verify(&why)) << why;
  }
  EXPECT_EQ(coll.transferRemainingNormalLineageToRecombinantPool(), -1);
  EXPECT_EQ(coll.genealogy.numRecombinantLineages, 5);
}

// A replay that cuts more than a thousand lineages under SMC2 takes its ghosts from the growable
// pool.
TEST(TDemeCollection_dormantRecombination, SMC2GhostsComeFromTheGrowablePool) {
  QuietConsole quiet;
  EngineModel model({1200}, 3);
  model.switches.SMC2 = true;
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  ASSERT_EQ(coll.buildRandomFirstTreeForRecCTFast(), 1);
  ASSERT_TRUE(coll.implementRecombinationsOnSecondTree(6000, coll.genealogy.tree.totalLengthCT()));
  EXPECT_GT(coll.genealogy.ghostsUsed, 1000);
  std::string why;
  EXPECT_TRUE(coll.genealogy.verify(&why)) << why;
  EXPECT_EQ(treeProblem(coll.genealogy.tree), "");
}

// The dumps of a deme's replay lists and of a location.
TEST(TDemeCollection_dormantRecombination, DiagnosticTexts) {
  CutDeme model(3, {0}, 0.0002, 1);
  std::ostringstream lists;
  outputPosInVecNodes(model.coll.genealogy.demes[0], lists);
  EXPECT_EQ(lists.str(),
            "VNL (D0, 1, 2)\tposInVNL (0, 1, 2)\tposInVNLR (-1, 1, 2)\n"
            "VNLR (R0, 1, 2)\tposInVNLR (0, 1, 2)\tposInVNL (-1, 1, 2)\n");
  std::ostringstream loc;
  loc << model.locations[0];
  EXPECT_EQ(loc.str(), "time :0.0002 | *bottomNode :0");
  TRecLocation none;
  std::ostringstream empty;
  empty << none;
  EXPECT_EQ(empty.str(), "time :-1 | *bottomNode :-1");
}
