#include "stats/multiSFS.h"

#include <gtest/gtest.h>

#include <numeric>

#include "stats/TObsAFS.h"

namespace {

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

}  // namespace

TEST(multiSFS, LayoutOfThreeDemesWithAnUnsampledOne) {
  multiSFS s({4, 0, 6}, false);
  ASSERT_TRUE(s.sfsCreated);
  EXPECT_EQ(s.totSFSEntries, 35);
  EXPECT_EQ(s.sfsEntries.size(), 35u);
  EXPECT_EQ(s.validDemes, (std::vector<int>{0, 2}));
  EXPECT_EQ(s.multiFileTag, "_DSFS");
  EXPECT_EQ(s.popFileTag, "_DAFpop");
  EXPECT_EQ(sum(s.sfsEntries), 0.0);
}

TEST(multiSFS, MoreThanAMillionCellsIsRefusedForGood) {
  multiSFS ok({999, 999}, true);  // 1000 x 1000 cells
  EXPECT_TRUE(ok.sfsCreated);
  EXPECT_EQ(ok.totSFSEntries, 1000000);
  EXPECT_EQ(ok.multiFileTag, "_MSFS");

  testing::internal::CaptureStderr();
  multiSFS big({100, 9900}, false);  // 101 x 9901 = 1000001 cells
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(big.creationFailed);
  EXPECT_FALSE(big.sfsCreated);
  EXPECT_TRUE(big.sfsEntries.empty());
  EXPECT_EQ(err,
            "multiSFS::createSFSdadiLike(): Unable to create multiJointSFS as totSFSEntries (1000001) is out of "
            "bounds [1;1e6]\n");
  EXPECT_FALSE(big.createSFSdadiLike({2, 2}));
}

TEST(multiSFS, AddingIntoAnEmptySpectrumCopiesItThenAddsCells) {
  multiSFS batch({1, 2}, false);
  batch.sfsEntries = {0, 1, 2, 3, 4, 5};
  batch.totTreeLength = 15;
  batch.numSims = 4;

  multiSFS sum(false);
  sum += batch;
  EXPECT_EQ(sum.sfsEntries, batch.sfsEntries);
  EXPECT_EQ(sum.sampleSizes, batch.sampleSizes);
  EXPECT_EQ(sum.totSFSEntries, 6);
  EXPECT_EQ(sum.totTreeLength, 15.0L);
  EXPECT_EQ(sum.numSims, 4);
  EXPECT_TRUE(sum.sfsCreated);

  sum += batch;
  EXPECT_EQ(sum.sfsEntries, (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(sum.totTreeLength, 30.0L);
  EXPECT_EQ(sum.numSims, 4);
}

TEST(multiSFS, RelativeValuesSumToOneAfterTheZeroFill) {
  multiSFS s({2, 1}, false);
  s.sfsEntries = {6, 2, 0, 1.5, 0, 0.5};  // branch lengths, two empty cells
  s.totTreeLength = 10;
  ASSERT_EQ(s.setSFSRelativeValuesAndComputeMinSFS(nullptr, false, TSpectrumSwitches{}), 1);
  EXPECT_NEAR(sum(s.sfsEntries), 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(s.minSFSEntry, 0.05);
  // Empty cells take min(1e-8, 0.05 / 100) before the renormalisation by 1 / (1 + 2e-8).
  EXPECT_DOUBLE_EQ(s.sfsEntries[2], 1e-8 / (1 + 2e-8));
  EXPECT_DOUBLE_EQ(s.sfsEntries[0], 0.6 / (1 + 2e-8));
  EXPECT_FALSE(s.absoluteValues);
}

TEST(multiSFS, EmptyAscertainedSpectrumIsFilledWithTheSmallValue) {
  multiSFS s({1, 1}, false);
  ASSERT_EQ(s.setSFSRelativeValuesAndComputeMinSFS(nullptr, true, TSpectrumSwitches{}), 1);
  const double f = 1 / (1 + 3e-8);
  EXPECT_EQ(s.sfsEntries[0], 0.0);
  for (int k = 1; k < 4; ++k) EXPECT_DOUBLE_EQ(s.sfsEntries[k], 1e-8 * f);
}

TEST(multiSFS, ZeroTreeLengthIsReportedAndCellsAreKept) {
  multiSFS s({1, 1}, false);
  s.sfsEntries = {0, 1, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.setSFSRelativeValuesAndComputeMinSFS(nullptr, false, TSpectrumSwitches{}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("total tree length is 0"), std::string::npos);
  EXPECT_EQ(s.sfsEntries, (std::vector<double>{0, 1, 0, 0}));
  EXPECT_TRUE(s.absoluteValues);
}

TEST(multiSFS, ValidCellListDecidesWhatIsFilledAndWhatCountsAsInvalidMass) {
  TObsAFS obs;
  obs.DSFS.emplace_back(false);
  ASSERT_TRUE(obs.DSFS[0].createSFSdadiLike({1, 1}));

  struct Case {
    std::vector<int> valid;
    std::vector<double> expected;  // relative values already
    std::vector<double> observed;
    std::vector<double> result;
    double invalidExpSum;
  };
  const double z = 1e-8;  // min(1e-8, smallest cell / 100)
  const Case cases[] = {
      // Nothing to fill: listed cells keep their values.
      {{0, 3}, {0.5, 0, 0, 0.5}, {10, 0, 0, 4}, {0.5, 0, 0, 0.5}, 0.0},
      // Cell 3 is filled, listed cells renormalised; unlisted cell 1 seen in the data is invalid mass.
      {{0, 3}, {0.5, 0.5, 0, 0}, {10, 0.5, 0, 2}, {0.5 / (1 + z), 0.5, 0, z / (1 + z)}, 0.5},
      // Invalid cells after the last listed one still count.
      {{0, 1}, {0.4, 0.3, 0.2, 0.1}, {10, 5, 0, 0.5}, {0.4, 0.3, 0.2, 0.1}, 0.1},
  };
  // The valid cells are the observation's own: the same result once the list read from the file
  // is gone (a later run scoring the same observations), or when it describes another file.
  const std::optional<std::vector<int>> lists[] = {std::nullopt, std::vector<int>{0, 1, 2, 3}};
  for (const Case& c : cases) {
    for (int l = 0; l < 3; ++l) {
      obs.validSFSEntries = l == 0 ? std::optional<std::vector<int>>(c.valid) : lists[l - 1];
      obs.DSFS[0].sfsEntries = c.observed;
      multiSFS e({1, 1}, false);
      e.sfsEntries = c.expected;
      e.absoluteValues = false;
      e.minSFSEntry = 0.1;
      ASSERT_EQ(e.setSFSRelativeValuesAndComputeMinSFS(&obs, false, TSpectrumSwitches{}), 1);
      for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(e.sfsEntries[k], c.result[k]) << "cell " << k << ", list " << l;
      EXPECT_DOUBLE_EQ(e.invalidExpSum, c.invalidExpSum) << "list " << l;
    }
  }

  // Without an observation of its kind the cells listed from the last file read are still
  // renormalised and no mass is invalid.
  TObsAFS listOnly;
  listOnly.validSFSEntries = std::vector<int>{0, 3};
  multiSFS e({1, 1}, false);
  e.sfsEntries = {0.5, 0.5, 0, 0};
  e.absoluteValues = false;
  e.minSFSEntry = 0.5;
  ASSERT_EQ(e.setSFSRelativeValuesAndComputeMinSFS(&listOnly, false, TSpectrumSwitches{}), 1);
  EXPECT_DOUBLE_EQ(e.sfsEntries[3], z / (1 + z));
  EXPECT_EQ(e.invalidExpSum, 0.0);
}

// Each allele kind takes its valid cells from its own observation: a minor-allele expectation
// is filled where the minor-allele data have counts, whatever the derived-allele data hold.
TEST(multiSFS, EachAlleleKindFillsTheCellsOfItsOwnObservation) {
  TObsAFS obs;
  obs.DSFS.emplace_back(false);
  obs.MSFS.emplace_back(true);
  ASSERT_TRUE(obs.DSFS[0].createSFSdadiLike({1, 1}));
  ASSERT_TRUE(obs.MSFS[0].createSFSdadiLike({1, 1}));
  obs.DSFS[0].sfsEntries = {10, 3, 0, 0};  // derived data: cells 0 and 1
  obs.MSFS[0].sfsEntries = {10, 0, 0, 3};  // minor data: cells 0 and 3
  const double z = 1e-8;
  for (bool isMAF : {true, false}) {
    multiSFS e({1, 1}, isMAF);
    e.sfsEntries = {0.5, 0, 0.5, 0};
    e.absoluteValues = false;
    e.minSFSEntry = 0.5;
    ASSERT_EQ(e.setSFSRelativeValuesAndComputeMinSFS(&obs, false, TSpectrumSwitches{}), 1);
    const int filled = isMAF ? 3 : 1;
    const int untouched = isMAF ? 1 : 3;
    EXPECT_DOUBLE_EQ(e.sfsEntries[filled], z / (1 + z)) << (isMAF ? "minor" : "derived");
    EXPECT_EQ(e.sfsEntries[untouched], 0.0) << (isMAF ? "minor" : "derived");
  }
}

TEST(multiSFS, ObservedCountsBecomeFrequenciesWithTheirInvalidShare) {
  multiSFS s({1, 1}, false);
  s.sfsEntries = {90, 6, 0.5, 3.5};
  s.setExpJointAFStoObs(TSpectrumSwitches{});
  EXPECT_DOUBLE_EQ(s.sfsEntries[0], 0.9);
  EXPECT_DOUBLE_EQ(s.sfsEntries[1], 0.6);
  EXPECT_DOUBLE_EQ(s.sfsEntries[2], 0.05);
  EXPECT_DOUBLE_EQ(s.sfsEntries[3], 0.35);
  EXPECT_DOUBLE_EQ(s.invalidExpSum, 0.05);  // cell 2 is below the minimum count of 1
}
