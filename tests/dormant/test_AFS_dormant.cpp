/*
 * Checks the frequency spectra. TSFSCoord turns per-deme counts into a row-major cell index that
 * multiSFS cells and addSFSIndex agree with. AFS arrays can be torn down and rebuilt zeroed, and
 * rescaling leaves cells alone when the divisor is zero or every entry is monomorphic.
 */
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <vector>

#include "dormant/TSFSCoord.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

}  // namespace

TEST(TSFSCoord, CellCoordinatesOfThreeDemesWithAnUnsampledOne) {
  const std::vector<int> sizes{4, 0, 6};
  multiSFS s(sizes, false);
  ASSERT_TRUE(s.sfsCreated);

  TSFSCoord c;
  c.initDadiLike(sizes);
  // Each deme spans size+1 cells, so the unsampled deme spans one: deme 0 steps by 1·7 and deme 1
  // by the 7 cells of deme 2.
  EXPECT_EQ(c.multipliers, (std::vector<int>{7, 7, 1}));
  EXPECT_EQ(c.coords, (std::vector<int>{0, 0, 0}));
  c.coords = {2, 0, 3};
  // 2·7 + 0·7 + 3·1 = 17.
  EXPECT_EQ(c.index(), 17);
  EXPECT_EQ(c.lastCoord(), 3);
  EXPECT_EQ(&s.SFS(c), &s.sfsEntries[17]);
  s.incSFS(c);
  s.incSFSHalf(c);
  // A whole count and a half count land in the same cell.
  EXPECT_EQ(s.sfsEntries[17], 1.5);
  EXPECT_EQ(sum(s.sfsEntries), 1.5);

  // The enumeration of every coordinate gives the same row-major index.
  std::map<std::vector<int>, int, index_cmp_t> map;
  int counter = 0;
  addSFSIndex(0, 3, sizes, map, counter, std::vector<int>(3, 0));
  // There are 5·1·7 cells, since the unsampled deme adds a factor of one.
  EXPECT_EQ(map.size(), 35u);
  EXPECT_EQ(counter, 35);
  EXPECT_EQ(map.at({2, 0, 3}), 17);
  for (const auto& [coord, index] : map) {
    TSFSCoord k;
    k.initDadiLike(sizes);
    k.coords = coord;
    EXPECT_EQ(k.index(), index);
  }
}

TEST(AFS, DeletedLayoutIsEmptyAndCanBeBuiltAgain) {
  AFS s(false);
  s.createArrays({4, 1});
  s.popAFS(0)[1] = 5.0;
  // Only the arrays go; the sample sizes stay until deleteVectors.
  s.deleteJointAFS();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.sampleSizes, (std::vector<int>{4, 1}));
  s.deleteVectors();
  EXPECT_TRUE(s.sampleSizes.empty());
  s.createArrays({4, 1});
  ASSERT_EQ(s.popAFS(0).size(), 5u);
  EXPECT_EQ(s.popAFS(0)[1], 0.0);
}

TEST(AFS, RescaleDividesEveryCellAndPooledResetZeroesThem) {
  AFS s(false);
  s.createPooledArray({2, 2});
  s.popAFS(0)[1] = 3.0;
  s.popAFS(0)[4] = 1.5;
  // A zero divisor leaves every cell as it was.
  s.rescaleSFS(0.0);
  EXPECT_EQ(s.popAFS(0)[1], 3.0);
  s.rescaleSFS(3.0);
  EXPECT_DOUBLE_EQ(s.popAFS(0)[1], 1.0);
  EXPECT_DOUBLE_EQ(s.popAFS(0)[4], 0.5);
  s.totTreeLength = 2.0;
  s.resetPooledArray();
  EXPECT_EQ(sum(s.popAFS(0)), 0.0);
  EXPECT_EQ(static_cast<double>(s.totTreeLength), 0.0);
}

TEST(multiSFS, WithoutMonomorphicSitesTheOtherCellsAreRescaledByTheirShare) {
  multiSFS s({1, 1}, false);
  s.sfsEntries = {0.5, 0.25, 0.125, 0.125};
  s.rescaleSFSIfNoMonomorphicSites();
  // Cell 0 holds 0.5, so the other cells are divided by 1 − 0.5 and cell 0 is cleared.
  EXPECT_EQ(s.sfsEntries, (std::vector<double>{0.0, 0.5, 0.25, 0.25}));
  multiSFS allMonomorphic({1, 1}, false);
  allMonomorphic.sfsEntries = {1.0, 0.0, 0.0, 0.0};
  allMonomorphic.rescaleSFSIfNoMonomorphicSites();
  // With every entry in cell 0 there is nothing to rescale, and the spectrum stays as it is.
  EXPECT_EQ(allMonomorphic.sfsEntries, (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
}
