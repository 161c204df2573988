#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/moments.h"
#include "tests/support/recombinationModel.h"
#include "tests/support/smcModel.h"

// The sequentially Markov variants of the replay against closed forms, within 4 standard errors of
// the replicate count. Times in CT units; a pair coalesces at rate 1/N, N the deme's CT size.

// SMC2: one recombinant lineage (tip 0, cut at t0), two normal lineages and the discarded lineage
// of tip 0 with weight k. The partners weigh 2 + k, so the discarded lineage is picked with
// probability k / (2 + k); picked at time t, it is rejoined with probability
// 1 - ((k - 1) / k) exp(-(t - t0) / N), else its weight falls by one and nothing else changes.
TEST(DormantRecombination, SMC2RejoinsADiscardedLineageWithItsProbability) {
  struct Case {
    int k;
    double elapsed;  // (t - t0) / N
  };
  for (const Case& c : {Case{3, 0.7}, Case{5, 0.2}, Case{1, 0.5}}) {
    CutDeme model(3, {0}, 0.0, 23);
    model.switches.SMC2 = true;
    TDemeCollection& coll = model.coll;
    TDeme& deme = coll.genealogy.demes[0];
    const double N = coll.demography.demes[0].initCTsize, t0 = 0.0002, t = t0 + c.elapsed * N;
    const int reps = 40000;
    int picked = 0, rejoined = 0;
    for (int r = 0; r < reps; ++r) {
      model.restart({0}, t0);
      TNode* ghost = model.ghost(0);
      ghost->recWorkIndex = c.k;
      const int result = deme.implementCoalEventRecCTSMC2(coll, t);
      ASSERT_GE(result, 1);
      if (result == 2) {
        ++picked;  // refused: the weight fell, the lineage stays recombinant
        ASSERT_EQ(ghost->recWorkIndex, c.k - 1);
        ASSERT_EQ(deme.numRecombinantLineages, 1);
        ASSERT_EQ(coll.genealogy.tree.newNodeCount, 0);
      } else if (coll.genealogy.tree.newNodeCount == 0) {
        ++picked;  // rejoined: back in the ghost's place, no node made
        ++rejoined;
        ASSERT_GE(model.tip(0)->posInVNL, 0);
        ASSERT_EQ(deme.VNL[model.tip(0)->posInVNL], model.tip(0));
        ASSERT_FALSE(model.tip(0)->recombinant);
      }
      std::string why;
      ASSERT_TRUE(coll.genealogy.verify(&why)) << why;
    }
    const std::string k = "SMC2, weight " + std::to_string(c.k);
    const double pPick = c.k / (2.0 + c.k);
    expectWithinSE(static_cast<double>(picked) / reps, pPick, frequencySE(pPick, reps), k + ": P(picked)");
    const double pRejoin = 1.0 - (c.k - 1.0) / c.k * std::exp(-c.elapsed);
    if (c.k == 1) {
      EXPECT_EQ(rejoined, picked);  // a discarded lineage of weight 1 is always rejoined
    } else {
      expectWithinSE(static_cast<double>(rejoined) / picked, pRejoin, frequencySE(pRejoin, picked),
                     k + ": P(rejoined | picked)");
    }
  }
}

// Strict SMC on two gene copies: the tree of height T ~ Exp(N) is cut once at a point s uniform on
// its two branches (E[s] = N / 2); the cut lineage cannot rejoin its old branch and joins the
// other lineage at rate 1/N from s on, so the new height is s + Exp(N): mean 3N/2.
TEST(DormantRecombination, StrictSMCSecondTreeHeight) {
  QuietConsole quiet;
  EngineModel model({2}, 31);
  model.switches.pureSMC = true;
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  const double N = coll.demography.demes[0].initCTsize;
  const int reps = 20000;
  Moments height;
  for (int r = 0; r < reps; ++r) {
    coll.reset(model.sizes, model.growth);
    ASSERT_EQ(coll.buildRandomFirstTreeForRecCTFast(), 1);
    ASSERT_TRUE(coll.implementRecombinationsOnSecondTree(1, coll.genealogy.tree.totalLengthCT()));
    height.add(coll.genealogy.tree.root->time / N);
  }
  expectWithinSE(height, 1.5, "strict SMC, two copies: second tree height / N");
}
