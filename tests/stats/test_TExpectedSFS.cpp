#include "stats/TExpectedSFS.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/TDemeCollection.h"

TEST(TExpectedSFS, BatchResultsAreIndependentCopiesThatSumIntoTheRunSpectra) {
  AFS daf(false);
  daf.createArrays({2, 1});
  daf.pairAFS(1, 0)[1][1] = 2.0;
  daf.totTreeLength = 2.0;
  multiSFS msfs({2, 1}, true);
  msfs.sfsEntries[3] = 1.5;
  msfs.totTreeLength = 1.5;

  TExpectedSFS batch(nullptr, &daf, nullptr, &msfs);
  EXPECT_EQ(batch.MAF, nullptr);
  EXPECT_EQ(batch.DSFS, nullptr);
  ASSERT_NE(batch.DAF, nullptr);
  ASSERT_NE(batch.MSFS, nullptr);
  daf.pairAFS(1, 0)[1][1] = 100.0;  // the batch keeps its own cells
  msfs.sfsEntries[3] = 100.0;
  EXPECT_EQ(batch.DAF->pairAFS(1, 0)[1][1], 2.0);
  EXPECT_EQ(batch.MSFS->sfsEntries[3], 1.5);
  EXPECT_TRUE(batch.MSFS->isMAF);

  // Two batches summed into empty run spectra.
  AFS runDAF(false);
  multiSFS runMSFS(true);
  for (int b = 0; b < 2; ++b) {
    runDAF += *batch.DAF;
    runMSFS += *batch.MSFS;
  }
  EXPECT_EQ(runDAF.pairAFS(1, 0)[1][1], 4.0);
  EXPECT_EQ(runDAF.totTreeLength, 4.0L);
  EXPECT_EQ(runMSFS.sfsEntries[3], 3.0);
  EXPECT_EQ(runMSFS.totTreeLength, 3.0L);
}

TEST(TExpectedSFS, SwapWithExchangesEachSpectrumWithItsCollectionMember) {
  TDemeCollection coll;
  coll.expDAF = std::make_unique<AFS>(false);
  const AFS* collDAF = coll.expDAF.get();
  TExpectedSFS spectra;
  spectra.MAF = std::make_unique<AFS>(true);
  spectra.DSFS = std::make_unique<multiSFS>(false);
  spectra.MSFS = std::make_unique<multiSFS>(true);
  const AFS* maf = spectra.MAF.get();
  const multiSFS* dsfs = spectra.DSFS.get();
  const multiSFS* msfs = spectra.MSFS.get();

  spectra.swapWith(coll);
  EXPECT_EQ(coll.expMAF.get(), maf);
  EXPECT_EQ(coll.expDSFS.get(), dsfs);
  EXPECT_EQ(coll.expMSFS.get(), msfs);
  EXPECT_EQ(spectra.DAF.get(), collDAF);
  EXPECT_EQ(coll.expDAF, nullptr);
  EXPECT_EQ(spectra.MAF, nullptr);
  EXPECT_EQ(spectra.DSFS, nullptr);
  EXPECT_EQ(spectra.MSFS, nullptr);
}
