/*
 * Tests TExpectedSFS, which holds up to four optional spectra (MAF, DAF, DSFS, MSFS) behind unique
 * pointers. A batch built from raw spectrum pointers gets its own copies of the cells and tree
 * lengths. Copy construction and assignment duplicate the spectra instead of sharing them. Batches
 * sum into run spectra with +=, and isFinite flags an infinite or NaN value in any cell or tree
 * length.
 */
#include "stats/TExpectedSFS.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>


TEST(TExpectedSFS, BatchResultsAreIndependentCopiesThatSumIntoTheRunSpectra) {
  AFS daf(false);
  daf.createArrays({2, 1});
  daf.pairAFS(1, 0)[1][1] = 2.0;
  daf.totTreeLength = 2.0;
  multiSFS msfs({2, 1}, true);
  msfs.sfsEntries[3] = 1.5;
  msfs.totTreeLength = 1.5;

  // The arguments go in the order MAF, DAF, DSFS, MSFS: a null argument leaves that spectrum
  // empty, and the others are copied, so the edits to daf and msfs below never reach the batch.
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
  // Adding the same batch twice doubles each value: the pair cell goes from 2 to 4 and its tree
  // length from 2 to 4; the multidimensional cell goes from 1.5 to 3.
  for (int b = 0; b < 2; ++b) {
    runDAF += *batch.DAF;
    runMSFS += *batch.MSFS;
  }
  EXPECT_EQ(runDAF.pairAFS(1, 0)[1][1], 4.0);
  EXPECT_EQ(runDAF.totTreeLength, 4.0L);
  EXPECT_EQ(runMSFS.sfsEntries[3], 3.0);
  EXPECT_EQ(runMSFS.totTreeLength, 3.0L);
}

TEST(TExpectedSFS, CopiesOwnTheirSpectra) {
  TExpectedSFS run;
  run.DAF = std::make_unique<AFS>(false);
  run.DAF->createArrays({2});
  run.DAF->popAFS(0)[1] = 3.0;
  TExpectedSFS batch(run);
  ASSERT_NE(batch.DAF, nullptr);
  // The copy points at a different AFS object, so writing 7 into it leaves the run's 3 as it was.
  EXPECT_NE(batch.DAF.get(), run.DAF.get());
  EXPECT_EQ(batch.MAF, nullptr);
  batch.DAF->popAFS(0)[1] = 7.0;
  EXPECT_EQ(run.DAF->popAFS(0)[1], 3.0);
  batch = run;
  EXPECT_EQ(batch.DAF->popAFS(0)[1], 3.0);
  batch = batch;  // self-assignment keeps the spectra
  ASSERT_NE(batch.DAF, nullptr);
  EXPECT_EQ(batch.DAF->popAFS(0)[1], 3.0);
}

// Spectra whose cells or tree length overflowed are told apart from usable ones, whichever of the
// four spectra holds the value.
TEST(TExpectedSFS, SpectraWithACellOrTreeLengthThatIsNotFiniteAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    void (*spoil)(TExpectedSFS&, double);
  };
  const Case cases[] = {
      {"pair cell", [](TExpectedSFS& s, double v) { s.DAF->pairAFS(1, 0)[1][1] = v; }},
      {"deme cell", [](TExpectedSFS& s, double v) { s.MAF->popAFS(0)[2] = v; }},
      {"tree length", [](TExpectedSFS& s, double v) { s.DAF->totTreeLength = v; }},
      {"multidimensional cell", [](TExpectedSFS& s, double v) { s.DSFS->sfsEntries[3] = v; }},
  };
  for (const Case& c : cases) {
    for (double bad : {inf, -inf, nan}) {
      TExpectedSFS s;
      s.MAF = std::make_unique<AFS>(true);
      s.MAF->createArrays({2, 1});
      s.DAF = std::make_unique<AFS>(false);
      s.DAF->createArrays({2, 1});
      s.DSFS = std::make_unique<multiSFS>(std::vector<int>{2, 1}, false);
      // 1e308 is near the largest double but still finite, so the spectra must pass isFinite
      // before any cell is spoiled.
      s.DAF->pairAFS(1, 0)[1][1] = 1e308;
      EXPECT_TRUE(s.isFinite()) << c.what;
      c.spoil(s, bad);
      EXPECT_FALSE(s.isFinite()) << c.what << " " << bad;
    }
  }
  EXPECT_TRUE(TExpectedSFS().isFinite());  // no spectrum, nothing that is not finite
}
