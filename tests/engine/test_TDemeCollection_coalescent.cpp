#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

namespace {

// Descendant slots of the node in slot `node`.
std::pair<int, int> children(EngineModel& model, int node) {
  const TNode& n = model.coll.genealogy.tree.node(node);
  return {n.desc1 ? n.desc1->pos : -1, n.desc2 ? n.desc2->pos : -1};
}

// Exponential value -ln U of the generator's next nonzero draw (the generator is a copy).
double nextExponential(GlobalRandom& peek) {
  double u;
  do {
    u = peek.NormalizedFlatDistributionValue();
  } while (u == 0.0);
  return -std::log(u);
}

// A CT size N for which n = 2 lineages drawing exponential E wait exactly `target`; 0 when no
// double gives that product.
double sizeForExactWait(double E, double target) {
  double N = target / E;
  for (int step = 0; step < 64; ++step) {
    double wait = TDeme::coalescenceWaitCT(E, N, 0.0, 1.0);
    if (wait == target) return N;
    N = std::nextafter(N, wait < target ? HUGE_VAL : 0.0);
  }
  return 0.0;
}

// Runs a builder with stderr captured; returns the result and stores the text.
int buildCaptured(TDemeCollection& coll, bool freqData, std::string& err) {
  testing::internal::CaptureStderr();
  int result = freqData ? coll.buildTreeNoRecContinousTimeForFreqData() : coll.buildTreeNoRecContinousTime();
  err = testing::internal::GetCapturedStderr();
  return result;
}

// Every tip and internal node below the root is reached from it exactly once.
int countTipsBelow(const TNode* node) {
  if (!node->desc1) return 1;
  return countTipsBelow(node->desc1) + countTipsBelow(node->desc2);
}

}  // namespace

// ---- Step operations ----

TEST(TDemeCollection_coalescent, CoalescenceJoinsTheDrawnPairAndFillsTheSecondSlotWithTheLast) {
  // Five lineages [0 1 2 3 4] in one deme; i = floor(U n), j likewise, drawn again while j = i.
  struct Case {
    long seed;
    int n;
    std::vector<int> after;  // lineage slots afterwards; 5 (or 2) is the new node
    std::pair<int, int> desc;
    int draws;  // uniforms used
  } cases[] = {
      // seed 1: 0.715 -> i 3, 0.033 -> j 0: node in slot 3, the last lineage (4) fills slot 0
      {1, 5, {4, 1, 2, 5}, {3, 0}, 2},
      // seed 4: 0.891 -> i 4, 0.929 -> 4 again, 0.120 -> j 0: the node was last, so it moves to 0
      {4, 5, {5, 1, 2, 3}, {4, 0}, 3},
      // seed 12: 0.028 -> i 0, 0.984 -> j 4 (the last): its slot is simply cleared
      {12, 5, {5, 1, 2, 3}, {0, 4}, 2},
      // two lineages: slots 0 and 1 without a draw
      {1, 2, {2}, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    EngineModel model({c.n}, c.seed);
    ASSERT_EQ(model.setUp(), 1);
    model.activatePresentDemes();
    TDemeCollection& coll = model.coll;
    GlobalRandom peek = model.generator;
    for (int k = 0; k < c.draws; ++k) peek.NormalizedFlatDistributionValue();

    EXPECT_EQ(coll.genealogy.demes[0].implementCoalEventCT(coll, 0.25, true), 1);
    EXPECT_EQ(model.lineages(0), c.after) << "seed " << c.seed;
    EXPECT_EQ(children(model, c.n), c.desc) << "seed " << c.seed;
    const TNode& node = coll.genealogy.tree.node(c.n);
    EXPECT_EQ(node.time, 0.25);
    EXPECT_EQ(node.deme, 0);
    EXPECT_EQ(node.ancestor, nullptr);
    EXPECT_EQ(node.desc1->ancestor, &node);
    EXPECT_EQ(node.desc2->ancestor, &node);
    for (int i = 0; i < coll.genealogy.demes[0].VNL.size(); ++i) EXPECT_EQ(coll.genealogy.demes[0].VNL[i]->posInVNL, i);
    EXPECT_EQ(coll.genealogy.demes[0].numLineages, c.n - 1);
    EXPECT_EQ(coll.genealogy.totalLineages, c.n - 1);
    EXPECT_EQ(coll.genealogy.tree.root, c.n == 2 ? &node : nullptr);
    EXPECT_EQ(model.generator.NormalizedFlatDistributionValue(), peek.NormalizedFlatDistributionValue());
    ASSERT_NE(coll.genealogy.currentEventLog, nullptr);
    ASSERT_EQ(coll.genealogy.currentEventLog->count, 1);
    const TTinyEvent& step = (*coll.genealogy.currentEventLog)[0];
    EXPECT_EQ(step.type, TINY_COALESCENCE);
    EXPECT_EQ(std::make_pair(step.pos1, step.pos2), c.desc);
    EXPECT_EQ(step.deme, 0);
  }
}

TEST(TDemeCollection_coalescent, CoalescenceIsRefusedWithoutTwoLineagesOrWithoutSize) {
  EngineModel model({1, 3});
  model.sizes[1] = 0;
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  TDemeCollection& coll = model.coll;
  GlobalRandom peek = model.generator;
  EXPECT_EQ(coll.genealogy.demes[0].implementCoalEventCT(coll, 0.1, false), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(coll.genealogy.demes[1].implementCoalEventCT(coll, 0.1, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TDeme::implementCoalEventCT() : deme size of population 1 is zero !\n");
  EXPECT_EQ(model.lineages(1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(coll.genealogy.tree.newNodeCount, 0);
  EXPECT_EQ(model.generator.NormalizedFlatDistributionValue(), peek.NormalizedFlatDistributionValue());
}

TEST(TDemeCollection_coalescent, MigrationDrawsTheDestinationFromTheRowAndMovesOneLineage) {
  // Demes [0 1 2], [], [3]. Row 0 = [0 1 3] (rate 4), row 1 = [2 0 0.5], row 2 = [1 0 0].
  struct Case {
    long seed;
    int source;
    int dest;
    std::vector<std::vector<int>> after;
    std::vector<int> active;
    int draws;
    int slot;
  } cases[] = {
      // seed 2: 0.107 x 4 = 0.43 < 1 -> deme 1; 0.665 x 3 -> slot 1 (tip 1); tip 2 fills it
      {2, 0, 1, {{0, 2}, {1}, {3}}, {0, 2, 1}, 2, 1},
      // seed 1: 0.715 x 4 = 2.86 -> deme 2; 0.033 x 3 -> slot 0 (tip 0)
      {1, 0, 2, {{2, 1}, {}, {3, 0}}, {0, 2}, 2, 0},
      // deme 2 holds one lineage: one draw for the destination (deme 0), none for the slot;
      // the emptied deme leaves the active list
      {1, 2, 0, {{0, 1, 2, 3}, {}, {}}, {0}, 1, 0},
  };
  for (const Case& c : cases) {
    EngineModel model({3, 0, 1}, c.seed);
    model.matrices[0].rows[0][1] = 1;
    model.matrices[0].rows[0][2] = 3;
    model.matrices[0].rows[1][0] = 2;
    model.matrices[0].rows[1][2] = 0.5;
    model.matrices[0].rows[2][0] = 1;
    ASSERT_EQ(model.setUp(), 1);
    model.activatePresentDemes();
    TDemeCollection& coll = model.coll;
    ASSERT_EQ(coll.computeMigrProbaPerActiveDeme(), 1);
    GlobalRandom peek = model.generator;
    for (int k = 0; k < c.draws; ++k) peek.NormalizedFlatDistributionValue();

    EXPECT_EQ(coll.genealogy.demes[c.source].implementMigrEventCT(coll, 0.5, true), c.dest) << "seed " << c.seed;
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(model.lineages(d), c.after[d]) << "seed " << c.seed << " deme " << d;
      EXPECT_EQ(coll.genealogy.demes[d].numLineages, static_cast<int>(c.after[d].size()));
      for (int i = 0; i < coll.genealogy.demes[d].VNL.size(); ++i) {
        EXPECT_EQ(coll.genealogy.demes[d].VNL[i]->posInVNL, i);
        EXPECT_EQ(coll.genealogy.demes[d].VNL[i]->deme, d);
      }
    }
    EXPECT_EQ(model.activeList(), c.active);
    if (c.dest == 1) {
      EXPECT_EQ(coll.genealogy.demes[1].emigrationRate, 2.5);  // it was empty: rate from its row
    }
    EXPECT_EQ(model.generator.NormalizedFlatDistributionValue(), peek.NormalizedFlatDistributionValue());
    ASSERT_NE(coll.genealogy.currentEventLog, nullptr);
    const TTinyEvent& step = (*coll.genealogy.currentEventLog)[0];
    EXPECT_EQ(step.type, TINY_MIGRATION);
    EXPECT_EQ(step.pos1, c.slot);
    EXPECT_EQ(step.deme, c.source);
    EXPECT_EQ(step.deme2, c.dest);
  }
}

TEST(TDemeCollection_coalescent, FreqStepsKeepTheTotalMigrationRate) {
  // Demes [0 1 2] (rate 4) and [3] (rate 1); deme 1 empty (rate 2.5 once it receives a lineage).
  EngineModel model({3, 0, 1}, 2);
  model.addMatrix({{0, 1, 3}, {2, 0, 0.5}, {1, 0, 0}});
  model.matrices[0] = model.matrices[1];
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  TDemeCollection& coll = model.coll;
  coll.computeMigrProbaPerActiveDemeForFreqData();
  ASSERT_EQ(coll.genealogy.totalMigrationRate, 3 * 4.0 + 1 * 1.0);
  // Seed 2 sends a lineage of deme 0 to deme 1 (see the table above).
  ASSERT_EQ(coll.genealogy.demes[0].implementMigrEventCTForFreqData(coll, 0.1, false), 1);
  EXPECT_DOUBLE_EQ(coll.genealogy.totalMigrationRate, coll.genealogy.sumMigrationRates());
  EXPECT_DOUBLE_EQ(coll.genealogy.totalMigrationRate, 2 * 4.0 + 1 * 2.5 + 1 * 1.0);
  ASSERT_EQ(coll.genealogy.demes[0].implementCoalEventCTForFreqData(coll, 0.2, false), 1);
  EXPECT_DOUBLE_EQ(coll.genealogy.totalMigrationRate, 1 * 4.0 + 1 * 2.5 + 1 * 1.0);
  EXPECT_EQ(coll.genealogy.demes[1].implementCoalEventCTForFreqData(coll, 0.3, false), 0);  // refused: no change
  EXPECT_DOUBLE_EQ(coll.genealogy.totalMigrationRate, 1 * 4.0 + 1 * 2.5 + 1 * 1.0);
}

// ---- Growth ----

TEST(TDemeCollection_coalescent, GrowthWaitInvertsTheIntegratedHazard) {
  // Lineages coalesce at rate 1 / (invPairs N exp(r u)) u after now; the wait u of a draw E solves
  // integral_0^u rate = E. The integral is taken here by Simpson's rule.
  struct Case {
    double E, N, r, invPairs;
  } cases[] = {
      {0.7, 2.0, 0.0, 1.0 / 3},   // constant size
      {1.3, 0.01, -1000.0, 1.0},  // shrinking into the past: faster
      {0.4, 0.01, 50.0, 1.0},     // growing into the past, hazard still reaches E
      {2.5, 1e-4, -3.0, 0.1},
  };
  for (const Case& c : cases) {
    double u = TDeme::coalescenceWaitCT(c.E, c.N, c.r, c.invPairs);
    ASSERT_GT(u, 0.0);
    const int steps = 20000;
    double h = u / steps, integral = 0.0;
    for (int k = 0; k <= steps; ++k) {
      double w = (k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2);
      integral += w / (c.invPairs * c.N * std::exp(c.r * k * h));
    }
    integral *= h / 3;
    EXPECT_NEAR(integral, c.E, 1e-9 * c.E) << "r " << c.r;
  }
  // Growth into the past so fast that the total hazard 1 / (r N invPairs) stays below E: none.
  EXPECT_LT(TDeme::coalescenceWaitCT(0.6, 0.01, 200.0, 1.0), 0.0);  // 1 / 2 < 0.6
  EXPECT_GT(TDeme::coalescenceWaitCT(0.4, 0.01, 200.0, 1.0), 0.0);
  EXPECT_LT(TDeme::coalescenceWaitCT(0.4, 0.0, 0.0, 1.0), 0.0);  // no size: no coalescence
}

TEST(TDemeCollection_coalescent, SizesGrowFromTheirLastUpdateAndEveryDemeIsStamped) {
  EngineModel model({2, 2});
  model.growth[0] = -0.001;  // CT rate -1000: smaller further in the past
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  const double N0 = coll.genealogy.demes[0].CTsize;
  EXPECT_EQ(coll.adjustDemeSizesCT(0.0005), 1);
  EXPECT_DOUBLE_EQ(coll.genealogy.demes[0].CTsize, N0 * std::exp(-0.5));
  EXPECT_EQ(coll.genealogy.demes[1].CTsize, 0.001);
  EXPECT_EQ(coll.genealogy.demes[1].lastUpdateTime, 0.0005);
  coll.adjustDemeSizesCT(0.001);
  EXPECT_DOUBLE_EQ(coll.genealogy.demes[0].CTsize, N0 * std::exp(-1.0));
  EXPECT_DOUBLE_EQ(coll.genealogy.demes[0].sizeAtCT(0.002), N0 * std::exp(-2.0));

  // A size that underflows to 0 becomes one gene copy, with a warning.
  coll.genealogy.demes[1].set_growth_rate(-1.0);
  testing::internal::CaptureStderr();
  coll.adjustDemeSizesCT(0.002);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TDemeCollection::adjustDemeSizesCT: Sample size set to 1 in deme 1 at time 2000 as it was shrinking "
            "to zero!\nCheck your par file...!!!\n");
  EXPECT_EQ(coll.genealogy.demes[1].CTsize, 1.0 / TDemeCollection::CTTimeUnit);
}

TEST(TDemeCollection_coalescent, ConstantDemeInAGrowingCollectionWaitsAtItsOwnSize) {
  // Deme 0 grows (one lineage, no draw); deme 1 of 1000 copies has two lineages: its wait is
  // -ln(U) x N x 1, whatever the other deme does.
  EngineModel model({1, 2}, 5);
  model.growth[0] = 0.01;
  model.addEvent("100000000 0 1 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  GlobalRandom peek = model.generator;
  double expected = nextExponential(peek) * 0.001;
  ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
  EXPECT_EQ(children(model, 3), std::make_pair(1, 2));
  EXPECT_EQ(model.coll.genealogy.tree.node(3).time, expected);
}

TEST(TDemeCollection_coalescent, GrowthSwitchedOnByAnEventStartsAtTheEvent) {
  // Two lineages in a deme of CT size 1000 (no coalescence before t = 1 with this seed); at
  // t = 1 its growth becomes -1e-6 per generation (CT -1). Once the tree is done the size must be
  // 1000 exp(-(root time - 1)), not 1000 exp(-root time).
  EngineModel model({2}, 3);
  model.sizes[0] = 1000000000;
  model.addEvent("1000000 0 0 0 1 -0.000001 keep");
  ASSERT_EQ(model.setUp(), 1);
  ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
  double root = model.coll.genealogy.tree.root->time;
  ASSERT_GT(root, 1.0);
  EXPECT_NEAR(model.coll.genealogy.demes[0].CTsize, 1000.0 * std::exp(-(root - 1.0)),
              1e-9 * model.coll.genealogy.demes[0].CTsize);
}

// ---- Ties and events ----

TEST(TDemeCollection_coalescent, MigrationWinsATieWithCoalescence) {
  // Deme 0: two lineages, emigration rate 1 (total 2). The first draw gives the migration wait
  // E1 / 2; deme 0's size is chosen so that its coalescence wait E2 x N equals it exactly. On the
  // tie the lineage migrates (the root comes later); with the next smaller size the pair
  // coalesces at its wait.
  for (bool tie : {true, false}) {
    EngineModel model({2, 0}, 6);
    model.matrices[0].rows[0][1] = 1;
    model.matrices[0].rows[1][0] = 1;
    ASSERT_EQ(model.setUp(), 1);
    GlobalRandom peek = model.generator;
    double migrationWait = nextExponential(peek) / 2;
    double N = sizeForExactWait(nextExponential(peek), migrationWait);
    ASSERT_GT(N, 0.0);
    if (!tie) N = std::nextafter(N, 0.0);
    model.coll.demography.demes[0].initCTsize = N;
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    const TNode* root = model.coll.genealogy.tree.root;
    if (tie) {
      EXPECT_GT(root->time, migrationWait);
    } else {  // coalescence in deme 0 before any migration
      EXPECT_LT(root->time, migrationWait);
      EXPECT_EQ(root->deme, 0);
    }
  }
}

TEST(TDemeCollection_coalescent, EarlierActiveDemeWinsATie) {
  // Two demes of two lineages each; deme 1's size makes its wait equal deme 0's: deme 0's pair
  // makes node 4. With deme 1 slightly smaller, deme 1's pair comes first.
  for (bool tie : {true, false}) {
    EngineModel model({2, 2}, 8);
    model.addEvent("100000000 1 0 1 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    GlobalRandom peek = model.generator;
    double wait0 = nextExponential(peek) * model.coll.demography.demes[0].initCTsize;
    double N1 = sizeForExactWait(nextExponential(peek), wait0);
    ASSERT_GT(N1, 0.0);
    model.coll.demography.demes[1].initCTsize = tie ? N1 : std::nextafter(N1, 0.0);
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    EXPECT_EQ(children(model, 4), tie ? std::make_pair(0, 1) : std::make_pair(2, 3));
  }
}

TEST(TDemeCollection_coalescent, EventDueExactlyAtTheDrawnTimeComesAfterTheStep) {
  // Deme 0 holds two lineages, deme 1 one; at 1000 generations (CT 0.001) deme 0 joins deme 1.
  // Deme 0's size makes its coalescence wait exactly 0.001: the pair coalesces in deme 0 at
  // 0.001, then the event moves the new lineage. With a slightly larger size the event comes
  // first and the first coalescence is in deme 1, later.
  for (bool exact : {true, false}) {
    EngineModel model({2, 1}, 9);
    model.addEvent("1000 0 1 1 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    GlobalRandom peek = model.generator;
    double N = sizeForExactWait(nextExponential(peek), 0.001);
    ASSERT_GT(N, 0.0);
    model.coll.demography.demes[0].initCTsize = exact ? N : std::nextafter(N, 1.0);
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    const TNode& first = model.coll.genealogy.tree.node(3);
    if (exact) {
      EXPECT_EQ(first.time, 0.001);
      EXPECT_EQ(children(model, 3), std::make_pair(0, 1));
    } else {
      EXPECT_GT(first.time, 0.001);
    }
    EXPECT_EQ(model.coll.genealogy.tree.root->deme, 1);
    EXPECT_GT(model.coll.genealogy.tree.root->time, 0.001);
  }
}

// ---- Whole trees and failures ----

TEST(TDemeCollection_coalescent, TwoCopiesCoalesceAfterMinusLogUTimesTheSize) {
  EngineModel model({2}, 11);
  ASSERT_EQ(model.setUp(), 1);
  GlobalRandom peek = model.generator;
  double expected = nextExponential(peek) * 0.001;
  ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
  EXPECT_EQ(model.coll.genealogy.tree.root, &model.coll.genealogy.tree.node(2));
  EXPECT_EQ(model.coll.genealogy.tree.root->time, expected);
  EXPECT_EQ(children(model, 2), std::make_pair(0, 1));
  EXPECT_EQ(model.coll.genealogy.tree.numMarkers, 100);
}

TEST(TDemeCollection_coalescent, TreesOfARunAreCompleteAndRepeatable) {
  // Three demes with migration, growth and a split; 200 trees with reset between them. Every
  // tree has all tips under its root, node times never decrease towards the root, and a second
  // collection with the same seed builds the same trees.
  auto makeModel = [](long seed) {
    auto model = std::make_unique<EngineModel>(std::initializer_list<int>{6, 4, 3}, seed);
    model->addMatrix({{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0, 0}});
    model->matrices[0] = model->matrices[1];
    model->growth[2] = -0.00005;
    model->addEvent("500 2 0 1 2 0 keep");
    model->addEvent("2000 1 0 0.5 1 keep 0");
    return model;
  };
  auto a = makeModel(21), b = makeModel(21);
  ASSERT_EQ(a->setUp(), 1);
  ASSERT_EQ(b->setUp(), 1);
  for (int rep = 0; rep < 200; ++rep) {
    ASSERT_EQ(a->coll.buildTreeNoRecContinousTime(), 1);
    ASSERT_EQ(b->coll.buildTreeNoRecContinousTime(), 1);
    const TTree& tree = a->coll.genealogy.tree;
    ASSERT_EQ(tree.root, &tree.node(tree.numNodes() - 1));
    EXPECT_EQ(countTipsBelow(tree.root), 13);
    for (int k = 0; k < tree.numNodes() - 1; ++k) {
      ASSERT_NE(tree.node(k).ancestor, nullptr);
      EXPECT_GE(tree.node(k).ancestor->time, tree.node(k).time);
      EXPECT_EQ(tree.node(k).time, b->coll.genealogy.tree.node(k).time);
    }
    a->coll.reset(a->sizes, a->growth);
    b->coll.reset(b->sizes, b->growth);
  }
}

// A tree of data that cannot complete fails with a message; an expected-spectra genealogy fails
// silently (its driver counts the failures and says it once for the run). A deme of size 0
// holding lineages is counted once per tree, with the first such deme.
TEST(TDemeCollection_coalescent, TreesThatCannotCompleteFailWithAMessage) {
  struct Case {
    const char* what;
    std::vector<int> samples;
    int zeroSizeDeme;                // -1: none
    std::vector<std::vector<double>> rows;
    int freqResult;
  } cases[] = {
      {"two isolated copies", {1, 1}, -1, {{0, 0}, {0, 0}}, -1},
      // The only migrant moves into deme 2, which nobody leaves: no rate is left to draw.
      {"migration into a dead end", {1, 1, 0}, -1, {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}}, -2},
      {"a deme of size 0", {2}, 0, {{0}}, -1},
      {"a single gene copy", {1}, -1, {{0}}, 0},
  };
  for (const Case& c : cases) {
    for (bool freqData : {false, true}) {
      EngineModel model(c.samples);
      model.matrices[0] = EngineModel::matrix(c.rows);
      if (c.zeroSizeDeme >= 0) model.sizes[c.zeroSizeDeme] = 0;
      ASSERT_EQ(model.setUp(), 1);
      std::string err;
      int result = buildCaptured(model.coll, freqData, err);
      EXPECT_EQ(result, freqData ? c.freqResult : 0) << c.what;
      EXPECT_EQ(err, freqData ? "" : "Simulations did not converge. MRCA not found!\n") << c.what;
      EXPECT_EQ(model.coll.numZeroSizeTrees, c.zeroSizeDeme >= 0 ? 1 : 0) << c.what;
      EXPECT_EQ(model.coll.zeroSizeDeme, c.zeroSizeDeme) << c.what;
    }
  }
}

TEST(TDemeCollection_coalescent, LineagesMigratingForeverWhereNoneCanCoalesceEndTheTree) {
  // Two copies exchanged between two demes in which no pair can coalesce: without a step limit
  // the full-data builder would migrate them for ever. Demes growing without bound reach a size
  // beyond the doubles first, where two lineages meet: that ends the tree sooner.
  struct Case {
    const char* what;
    long size;
    double growth;  // per generation; 1 makes a deme e times larger every generation back
    long zeroSizeTrees;  // counted, not written: the run says it once
    const char* last;    // the last line of the error stream
  } cases[] = {
      {"demes of size 0", 0, 0.0, 1, "Simulations did not converge. MRCA not found! (2 lineages remaining)\n"},
      {"demes growing without bound into the past", 1000, 1.0, 0,
       " lineages may coalesce: the genealogy fails (check the deme sizes, growth rates and events)\n"},
  };
  for (const Case& c : cases) {
    EngineModel model({2, 0});
    model.sizes[0] = model.sizes[1] = c.size;
    model.growth[0] = model.growth[1] = c.growth;
    model.matrices[0] = EngineModel::matrix({{0, 1000}, {1000, 0}});
    ASSERT_EQ(model.setUp(), 1);
    model.coll.demography.maxTreeSteps = 20000;
    std::string err;
    testing::internal::CaptureStderr();
    int result = model.coll.buildTreeNoRecContinousTime();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(model.coll.genealogy.tree.root, nullptr) << c.what;
    EXPECT_EQ(model.coll.numZeroSizeTrees, c.zeroSizeTrees) << c.what;
    // The warnings of shrinking demes may come first; the last line ends the tree.
    const std::string last = c.last;
    ASSERT_GE(err.size(), last.size()) << c.what;
    EXPECT_EQ(err.substr(err.size() - last.size()), last) << c.what;
  }
}

// A deme growing e times larger every generation back is beyond the doubles by generation 753:
// where its lineages could coalesce, the tree fails with a message instead of holding times that
// are not numbers. Both builders; the FREQ one would otherwise take its expected waits from it.
TEST(TDemeCollection_coalescent, SizeBeyondTheDoublesWhereLineagesMayCoalesceFailsTheTree) {
  for (bool freqData : {false, true}) {
    SCOPED_TRACE(freqData ? "FREQ builder" : "full-data builder");
    EngineModel model({10});
    model.sizes[0] = 5000;
    model.growth[0] = 1.0;
    model.addEvent("753 0 0 0 1 0 keep");
    ASSERT_EQ(model.setUp(), 1);
    std::string err;
    const int result = buildCaptured(model.coll, freqData, err);
    EXPECT_LE(result, 0);
    EXPECT_EQ(model.coll.genealogy.tree.root, nullptr);
    EXPECT_EQ(err.rfind("The size of deme 0 is not a finite number at generation 753, where ", 0), 0u) << err;
    EXPECT_NE(err.find(" lineages may coalesce: the genealogy fails"), std::string::npos) << err;
    for (int k = 0; k < model.coll.genealogy.tree.newNodeCount; ++k) {
      EXPECT_TRUE(std::isfinite(model.coll.genealogy.tree.node(model.coll.genealogy.tree.n + k).time)) << k;
    }
  }
}

// ---- Ancient samples and inbreeding ----

TEST(TDemeCollection_coalescent, AncientSampleEntersAtItsTruncatedAgeAfterTheLineagesThere) {
  // Deme 1's sample (tips 2..5) is 700.9 generations old; a lineage has migrated there before.
  EngineModel model({2, 4});
  model.ages[1] = 700.9;
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  TDemeCollection& coll = model.coll;
  coll.genealogy.linRemaining = 2;
  coll.genealogy.waitingAncientLineages = 4;
  coll.genealogy.demes[1].VNL.Add(coll.genealogy.demes[0].VNL.removeAt(0, &TNode::posInVNL), &TNode::posInVNL);
  coll.genealogy.demes[0].numLineages = 1;
  coll.genealogy.demes[1].numLineages = 1;
  model.tip(0)->deme = 1;
  model.tip(3)->desc1 = model.tip(1);  // stale links of an earlier tree go
  coll.genealogy.recombining = true;

  EXPECT_EQ(coll.genealogy.demes[1].reactivateLineages(0.0007, &coll), 1);
  EXPECT_EQ(model.lineages(1), (std::vector<int>{0, 2, 3, 4, 5}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(coll.genealogy.demes[1].VNL[i]->posInVNL, i);
  EXPECT_EQ(coll.genealogy.demes[1].numLineages, 5);
  EXPECT_EQ(coll.genealogy.linRemaining, 6);
  EXPECT_EQ(coll.genealogy.waitingAncientLineages, 0);
  EXPECT_EQ(model.tip(3)->desc1, nullptr);
  EXPECT_EQ(model.tip(2)->time, 0.0007);
  EXPECT_EQ(coll.genealogy.demes[1].VNLR.size(), 4);  // all sampled at t
  EXPECT_EQ(model.tip(5)->posInVNLR, 3);
}

TEST(TDemeCollection_coalescent, MovedAncientTipStopsTheActivation) {
  EngineModel model({1, 2});
  model.ages[1] = 50;
  ASSERT_EQ(model.setUp(), 1);
  model.tip(2)->deme = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(model.coll.genealogy.demes[1].reactivateLineages(0.00005, &model.coll), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Nodes from deme 1 have been moved before they were sampled... which is forbidden.\n");
  EXPECT_EQ(model.lineages(1), (std::vector<int>{1}));
}

TEST(TDemeCollection_coalescent, InbreedingPairsTheCopiesOfEachSampledIndividual) {
  // Deme 1 holds a migrant (tip 0) and then its sample: tips 2..7 = individuals (2 3), (4 5),
  // (6 7). Each individual is tested once, in order; the selected ones coalesce in that order.
  struct Case {
    long seed;
    double F;
    std::vector<std::pair<int, int>> pairs;  // children of the new nodes, in creation order
  } cases[] = {
      {1, 1.0, {{2, 3}, {4, 5}, {6, 7}}},
      // seed 1 draws 0.715, 0.033, 0.874: with F = 0.8 individuals 0 and 1 are selected
      {1, 0.8, {{2, 3}, {4, 5}}},
      // seed 3 draws 0.499, 0.297, 0.705: with F = 0.3 only individual 1
      {3, 0.3, {{4, 5}}},
  };
  for (const Case& c : cases) {
    EngineModel model({2, 6}, c.seed);
    model.inbreeding[1] = c.F;
    ASSERT_EQ(model.setUp(), 1);
    model.activatePresentDemes();
    TDemeCollection& coll = model.coll;
    coll.genealogy.totalLineages = coll.genealogy.linRemaining = 8;
    TDeme& deme = coll.genealogy.demes[1];
    deme.VNL.clear();
    deme.VNL.Add(model.tip(0), &TNode::posInVNL);
    for (int k = 2; k < 8; ++k) deme.VNL.Add(model.tip(k), &TNode::posInVNL);
    deme.numLineages = 7;

    EXPECT_EQ(deme.implementInbreeding(coll, 0.002), static_cast<int>(c.pairs.size())) << c.seed;
    for (size_t k = 0; k < c.pairs.size(); ++k) {
      EXPECT_EQ(children(model, 8 + static_cast<int>(k)), c.pairs[k]) << "seed " << c.seed << " node " << k;
      EXPECT_EQ(coll.genealogy.tree.node(8 + static_cast<int>(k)).time, 0.002);
    }
    EXPECT_EQ(deme.numLineages, 7 - static_cast<int>(c.pairs.size()));
    EXPECT_EQ(deme.VNL[0], model.tip(0));
    for (int i = 0; i < deme.VNL.size(); ++i) EXPECT_EQ(deme.VNL[i]->posInVNL, i);
  }
}

TEST(TDemeCollection_coalescent, InbreedingNeedsFAndAnEvenSample) {
  EngineModel model({3, 2});
  model.inbreeding[0] = 0.5;
  ASSERT_EQ(model.setUp(), 1);
  model.activatePresentDemes();
  GlobalRandom peek = model.generator;
  testing::internal::CaptureStderr();
  EXPECT_EQ(model.coll.genealogy.demes[0].implementInbreeding(model.coll, 0.0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Impossible to simulate inbreeding with odd number of genes in sample0\n");
  EXPECT_EQ(model.coll.genealogy.demes[1].implementInbreeding(model.coll, 0.0), 0);  // F = 0
  EXPECT_EQ(model.generator.NormalizedFlatDistributionValue(), peek.NormalizedFlatDistributionValue());
}

TEST(TDemeCollection_coalescent, BuilderInbreedsPresentDaySamplesAtTimeZero) {
  // F = 1: both individuals of deme 0 coalesce at time 0 into nodes 4 and 5; deme 1 (F = 0) not.
  EngineModel model({4, 2});
  model.inbreeding[0] = 1.0;
  model.addEvent("1000 1 0 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  for (int rep = 0; rep < 3; ++rep) {
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    EXPECT_EQ(children(model, 6), std::make_pair(0, 1));
    EXPECT_EQ(children(model, 7), std::make_pair(2, 3));
    EXPECT_EQ(model.coll.genealogy.tree.node(6).time, 0.0);
    EXPECT_EQ(model.coll.genealogy.tree.node(7).time, 0.0);
    EXPECT_GT(model.coll.genealogy.tree.node(8).time, 0.0);
    model.coll.reset(model.sizes, model.growth);
  }
}

TEST(TDemeCollection_coalescent, AncientInbredIndividualAloneCoalescesOnArrival) {
  // The whole sample is one individual 2500.7 generations old with F = 1: the tree is that
  // individual's two copies joined at CT 0.0025, whatever was left by the previous tree.
  EngineModel model({2});
  model.ages[0] = 2500.7;
  model.inbreeding[0] = 1.0;
  model.events.Add(THistoricalEvent::sampleActivationEvent(0, 2500.7));
  ASSERT_EQ(model.setUp(), 1);
  for (int rep = 0; rep < 2; ++rep) {
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    EXPECT_EQ(model.coll.genealogy.tree.root, &model.coll.genealogy.tree.node(2));
    EXPECT_EQ(model.coll.genealogy.tree.root->time, 0.0025);
    EXPECT_EQ(children(model, 2), std::make_pair(0, 1));
    model.coll.reset(model.sizes, model.growth);
  }
}

TEST(TDemeCollection_coalescent, AncientSampleCoalescesOnlyAfterItsActivation) {
  // Deme 0: two present-day copies in a huge deme; deme 1: two copies 1000.9 generations old
  // (CT 0.001) in a deme of 1000 copies, which joins deme 0 at CT 0.5. The first coalescence is
  // the ancient pair in deme 1, after 0.001.
  for (long seed : {1, 2, 3}) {
    EngineModel model({2, 2}, seed);
    model.sizes[0] = 1000000000000L;
    model.ages[1] = 1000.9;
    model.events.Add(THistoricalEvent::sampleActivationEvent(1, 1000.9));
    model.addEvent("500000 1 0 1 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    EXPECT_EQ(children(model, 4), std::make_pair(2, 3));
    EXPECT_GT(model.coll.genealogy.tree.node(4).time, 0.001);
    EXPECT_EQ(model.tip(2)->time, 0.001);
  }
}

// ---- The FREQ builder ----

namespace {

// Times of the internal nodes of the last tree, in the order of their coalescences.
std::vector<double> internalTimes(const TDemeCollection& coll) {
  std::vector<double> times;
  for (int k = 0; k < coll.genealogy.tree.newNodeCount; ++k) {
    times.push_back(coll.genealogy.tree.nodes.nodes[coll.genealogy.tree.n + k].time);
  }
  return times;
}

}  // namespace

TEST(TDemeCollection_coalescent, FreqBuilderReturnsMinusItsStepsWhenLineagesCannotJoin) {
  // Deme 0's three copies coalesce in two steps; at the third nothing is left that could join
  // them with deme 1's copy (no migration, no event).
  EngineModel model({3, 1}, 4);
  ASSERT_EQ(model.setUp(), 1);
  std::string err;
  EXPECT_EQ(buildCaptured(model.coll, true, err), -3);
  EXPECT_EQ(err, "");
  EXPECT_EQ(model.coll.genealogy.tree.newNodeCount, 2);
  EXPECT_EQ(model.coll.genealogy.tree.root, nullptr);
}

TEST(TDemeCollection_coalescent, FreqBuilderUsesExpectedWaitsOnlyForOneConstantDeme) {
  // One deme of CT size 0.001 and four copies: the coalescences come at N/6, N/6 + N/3 and
  // N/6 + N/3 + N, whatever the seed. A growing deme draws its waits: the tree is the one the
  // full-data builder makes from the same seed.
  EngineModel constant({4}, 7);
  ASSERT_EQ(constant.setUp(), 1);
  ASSERT_EQ(constant.coll.buildTreeNoRecContinousTimeForFreqData(), 1);
  const double N = 0.001;
  EXPECT_DOUBLE_EQ(constant.coll.genealogy.tree.node(4).time, N / 6);
  EXPECT_DOUBLE_EQ(constant.coll.genealogy.tree.node(5).time, N / 6 + N / 3);
  EXPECT_DOUBLE_EQ(constant.coll.genealogy.tree.node(6).time, N / 6 + N / 3 + N);

  for (double r : {0.00005, -0.0005}) {
    EngineModel freq({5}, 7), full({5}, 7);
    freq.growth[0] = full.growth[0] = r;
    ASSERT_EQ(freq.setUp(), 1);
    ASSERT_EQ(full.setUp(), 1);
    for (int rep = 0; rep < 20; ++rep) {
      ASSERT_EQ(freq.coll.buildTreeNoRecContinousTimeForFreqData(), 1);
      ASSERT_EQ(full.coll.buildTreeNoRecContinousTime(), 1);
      for (int k = 5; k < 9; ++k) {
        EXPECT_EQ(freq.coll.genealogy.tree.node(k).time, full.coll.genealogy.tree.node(k).time) << r;
        EXPECT_EQ(children(freq, k), children(full, k));
      }
      freq.coll.reset(freq.sizes, freq.growth);
      full.coll.reset(full.sizes, full.growth);
    }
  }
}

TEST(TDemeCollection_coalescent, FreqBuilderMigratesFromTheInitialRates) {
  // Two demes of one copy each, joined only by migration; the caller left migrationPossible
  // false. The FREQ builder matches the full-data builder draw for draw.
  EngineModel freq({1, 1}, 12), full({1, 1}, 12);
  for (EngineModel* m : {&freq, &full}) {
    m->matrices[0].rows[0][1] = 300;
    m->matrices[0].rows[1][0] = 100;
    ASSERT_EQ(m->setUp(), 1);
    m->coll.genealogy.migrationPossible = false;
  }
  for (int rep = 0; rep < 50; ++rep) {
    ASSERT_EQ(freq.coll.buildTreeNoRecContinousTimeForFreqData(), 1);
    ASSERT_EQ(full.coll.buildTreeNoRecContinousTime(), 1);
    EXPECT_DOUBLE_EQ(freq.coll.genealogy.tree.root->time, full.coll.genealogy.tree.root->time);
    freq.coll.reset(freq.sizes, freq.growth);
    full.coll.reset(full.sizes, full.growth);
  }
}

TEST(TDemeCollection_coalescent, FreqBuilderGivesUpAfterAMillionSteps) {
  // Two copies in two huge demes swapping places by migration: a coalescence is all but
  // impossible within the step limit.
  EngineModel model({1, 1});
  model.sizes[0] = model.sizes[1] = 1000000000000000000L;
  model.matrices[0].rows[0][1] = 1;
  model.matrices[0].rows[1][0] = 1;
  ASSERT_EQ(model.setUp(), 1);
  std::string err;
  EXPECT_EQ(buildCaptured(model.coll, true, err), -1000001);
  EXPECT_EQ(err, "");
}

TEST(TDemeCollection_coalescent, CopiedCollectionBuildsTheSameTrees) {
  // A batch's copy, given a generator with the same seed, builds the master's trees on its own
  // node records.
  EngineModel model({4, 3}, 13);
  model.matrices[0] = EngineModel::matrix({{0, 500}, {500, 0}});
  model.addEvent("3000 1 0 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection copy;
  copy = model.coll;
  GlobalRandom copyGenerator;
  copyGenerator.InitializeGenerator(13);
  copy.randomGenerator = &copyGenerator;
  for (int rep = 0; rep < 20; ++rep) {
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTimeForFreqData(), 1);
    ASSERT_EQ(copy.buildTreeNoRecContinousTimeForFreqData(), 1);
    ASSERT_NE(copy.genealogy.tree.root, model.coll.genealogy.tree.root);
    EXPECT_EQ(copy.genealogy.tree.root->time, model.coll.genealogy.tree.root->time);
    EXPECT_EQ(internalTimes(copy), internalTimes(model.coll));
    EXPECT_EQ(internalTimes(copy).size(), 6u);
    model.coll.reset(model.sizes, model.growth);
    copy.reset(model.sizes, model.growth);
  }
}

TEST(TDemeCollection_coalescent, BuildersRefuseACollectionThatIsNotReady) {
  struct Case {
    const char* what;
    std::function<void(EngineModel&)> spoil;
    const char* message;
  } cases[] = {
      {"no generator", [](EngineModel& m) { m.coll.randomGenerator = nullptr; },
       "TDemeCollection: no random generator to build a tree\n"},
      {"lineage count off its list", [](EngineModel& m) { m.coll.genealogy.demes[0].numLineages = 5; },
       "TDemeCollection: deme 0 counts 5 lineages but holds 3; its sample was not restored before the tree\n"},
      {"rate table too short", [](EngineModel& m) { m.coll.calcInvNChoose2(1); },
       "TDemeCollection: the table of coalescence rates (calcInvNChoose2) does not cover 3 lineages\n"},
  };
  for (const Case& c : cases) {
    for (bool freqData : {false, true}) {
      EngineModel model({3});
      ASSERT_EQ(model.setUp(), 1);
      c.spoil(model);
      std::string err;
      EXPECT_EQ(buildCaptured(model.coll, freqData, err), 0) << c.what;
      EXPECT_EQ(err, c.message) << c.what;
      EXPECT_EQ(model.coll.genealogy.tree.newNodeCount, 0) << c.what;
    }
  }
}
