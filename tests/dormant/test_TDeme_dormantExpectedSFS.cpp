#include <gtest/gtest.h>

#include <memory>

#include "engine/TDemeCollection.h"
#include "tests/support/sfsTestModel.h"

namespace {

struct StepsResult {
  std::unique_ptr<AFS> daf, maf;
  double totalMigrationRate = 0.0;
  int newNodes = 0;
  int inbred = 0;  // individuals of deme 0 coalesced at time 0
};

// Deme 0: two individuals (tips 0-3, F = 0.6); deme 1: two individuals (tips 4-7, F = 0).
// The same steps from the same seed: inbreeding of deme 0 at time 0, the coalescences of deme
// 0, individual 1 of deme 1 by hand, then the coalescences of deme 1. With `sfsForms` each step
// adds its branches to the expected spectra at once; otherwise the finished steps are added
// afterwards, as the FREQ builder's commit does.
StepsResult runSteps(bool sfsForms) {
  HandTree h({4, 4}, 11);
  h.switches.compDAF = true;
  h.switches.compMAF = true;
  h.inbreeding[0] = 0.6;
  EXPECT_EQ(h.coll.initialize_inbreeding_coefficients(h.inbreeding), 1);
  h.createExpectedSpectra();
  h.activatePresentDemes();
  TDemeCollection& coll = h.coll;
  TDeme& d0 = coll.genealogy.demes[0];
  TDeme& d1 = coll.genealogy.demes[1];
  d0.emigrationRate = 3.0;
  d1.emigrationRate = 5.0;
  coll.genealogy.totalMigrationRate = 4 * 3.0 + 4 * 5.0;

  StepsResult r;
  r.inbred = sfsForms ? d0.implementInbreedingAndUpdateSFS(coll, 0.0) : d0.implementInbreeding(coll, 0.0);
  double t = 0.0;
  while (d0.numLineages > 1) {
    t += 0.001;
    if (sfsForms) {
      EXPECT_EQ(d0.implementCoalEventCTForFreqDataAndUpdateSFS(coll, t, false), 1);
    } else {
      EXPECT_EQ(d0.implementCoalEventCTForFreqData(coll, t, false), 1);
    }
  }
  MY_TArrayAsVector<int> individual1(0, 1);
  individual1.Add(1);
  if (sfsForms) {
    d1.implementMultipLeCoalEventsCTForInbreedingAndUpdateSFS(coll, t, individual1);
  } else {
    d1.implementMultipLeCoalEventsCTForInbreeding(coll, t, individual1);
  }
  while (d1.numLineages > 1) {
    t += 0.0007;
    if (sfsForms) {
      EXPECT_EQ(d1.implementCoalEventCTOfTwoGenesForInbreedingAndUpdateSFS(coll, t, 0, d1.numLineages - 1, false), 1);
    } else {
      EXPECT_EQ(d1.implementCoalEventCTOfTwoGenesForInbreeding(coll, t, 0, d1.numLineages - 1, false), 1);
    }
  }
  if (!sfsForms) coll.addTreeToExpectedSFS();
  r.daf = std::make_unique<AFS>(*coll.expDAF());
  r.maf = std::make_unique<AFS>(*coll.expMAF());
  r.totalMigrationRate = coll.genealogy.totalMigrationRate;
  r.newNodes = coll.genealogy.tree.newNodeCount;
  return r;
}

}  // namespace

// The step forms that update the expected spectra at once add, cell by cell and in the same
// order, what the FREQ builder's commit adds once the same steps are done.
TEST(TDemeSfsSteps, StepFormsAddWhatTheCommitOfTheSameStepsAdds) {
  StepsResult now = runSteps(true);
  StepsResult later = runSteps(false);
  ASSERT_EQ(now.newNodes, 6);  // three in each deme
  ASSERT_EQ(now.inbred, 1);
  EXPECT_EQ(later.inbred, 1);
  EXPECT_EQ(now.newNodes, later.newNodes);
  EXPECT_GT(now.daf->totTreeLength, 0.0L);
  EXPECT_EQ(now.daf->totTreeLength, later.daf->totTreeLength);
  EXPECT_EQ(now.maf->totTreeLength, later.maf->totTreeLength);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(now.daf->popAFS(d), later.daf->popAFS(d)) << d;
    EXPECT_EQ(now.maf->popAFS(d), later.maf->popAFS(d)) << d;
  }
  EXPECT_EQ(now.daf->pairAFS(1, 0), later.daf->pairAFS(1, 0));
  EXPECT_EQ(now.maf->pairAFS(1, 0), later.maf->pairAFS(1, 0));
  // Each coalescence took its deme's emigration rate off the total: 32 - 3 x 3 - 3 x 5.
  EXPECT_EQ(now.totalMigrationRate, 8.0);
  EXPECT_EQ(later.totalMigrationRate, 8.0);
}
