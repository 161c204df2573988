/*
 * Unit tests of the AFS spectrum class that drive its storage and arithmetic directly, with no
 * simulation. The layout tests check that createArrays keeps one vector per sampled deme and one
 * matrix per sampled pair, looked up through blockIndex, and that the pooled form is a single
 * vector. The remaining tests cover reset, copy, +=, conversion to relative values with the table
 * of minima, folding of vectors and pair matrices, turning observed counts into frequencies, and
 * rescaling on polymorphic sites. Each test builds its own AFS objects.
 */
#include "stats/AFS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Sum of every cell of a matrix, used to check that relative values sum to one and that folding
// keeps the mass.
double total(const SFSMatrix& m) {
  double s = 0;
  for (const auto& row : m) s = std::accumulate(row.begin(), row.end(), s);
  return s;
}

}  // namespace

TEST(AFS, LayoutHasOneVectorPerSampledDemeAndOneMatrixPerSampledPair) {
  AFS s(false);
  // With sizes {3, 0, 2}, deme 1 has no samples, so only demes 0 and 2 count and the total is 5.
  // Each vector has n + 1 cells, for 0..n derived copies.
  s.createArrays({3, 0, 2});
  EXPECT_EQ(s.numDemes, 3);
  EXPECT_EQ(s.numSampledDemes, 2);
  EXPECT_EQ(s.totSampleSize, 5);
  EXPECT_EQ(s.popAFS(0).size(), 4u);
  EXPECT_EQ(s.popAFS(2).size(), 3u);
  // pairAFS(i, j) with i > j has n_i + 1 rows and n_j + 1 columns: 3 rows for deme 2 and 4 columns
  // for deme 0.
  ASSERT_EQ(s.pairAFS(2, 0).size(), 3u);
  for (const auto& row : s.pairAFS(2, 0)) EXPECT_EQ(row.size(), 4u);
  // A deme without samples takes no storage: two vectors and one matrix in all.
  EXPECT_EQ(s.blockIndex, (std::vector<int>{0, -1, 1}));
  EXPECT_EQ(s.sampledDemes, (std::vector<int>{0, 2}));
  ASSERT_EQ(s.jointAFS.size(), 2u);
  EXPECT_EQ(s.jointAFS[0].size(), 1u);
  EXPECT_EQ(s.jointAFS[1].size(), 2u);
  // jointAFS is triangular by block: block row k holds the pair matrices with the earlier sampled
  // demes and then a one-row matrix, whose row is the vector that popAFS returns.
  EXPECT_EQ(&s.popAFS(2), &s.jointAFS[1][1][0]);
  EXPECT_EQ(&s.pairAFS(2, 0), &s.jointAFS[1][0]);
  ASSERT_EQ(s.minSFS.size(), 2u);
  for (const auto& row : s.minSFS)
    for (double m : row) EXPECT_EQ(m, AFS::unsetMinSFS);
  EXPECT_EQ(s.popFileTag, "_DAFpop");
  EXPECT_EQ(AFS(true).jointFileTag, "_jointMAFpop");
}

// Storage follows the sampled demes only: 100000 demes of which two are sampled take two vectors
// and one matrix, and their cells are those of a model of the two demes alone.
TEST(AFS, DemesWithoutSamplesTakeNoStorage) {
  std::vector<int> sizes(100000, 0);
  // The sampled demes lie far apart and are set in reverse order. Blocks follow deme index, so
  // deme 123 becomes block 0 and deme 70000 becomes block 1.
  sizes[70000] = 3;
  sizes[123] = 2;
  AFS many(false);
  many.createArrays(sizes);
  EXPECT_EQ(many.numDemes, 100000);
  ASSERT_EQ(many.jointAFS.size(), 2u);
  ASSERT_EQ(many.minSFS.size(), 2u);
  AFS two(false);
  two.createArrays({2, 3});
  // Equal to the layout built from {2, 3}: deme 123 (2 copies) takes the place of deme 0, and deme
  // 70000 (3 copies) that of deme 1.
  EXPECT_EQ(many.jointAFS, two.jointAFS);
  many.pairAFS(70000, 123)[3][2] = 1.5;
  EXPECT_EQ(many.jointAFS[1][0][3][2], 1.5);
  EXPECT_EQ(many.sampledBlocks(true), (std::vector<std::pair<int, int>>{{70000, 123}}));
  // The copy keeps blockIndex, so lookups by the original deme numbers still work on it.
  AFS copy = many;
  EXPECT_EQ(copy.pairAFS(70000, 123)[3][2], 1.5);
  EXPECT_EQ(copy.blockIndex[123], 0);
  EXPECT_EQ(copy.blockIndex[5], -1);
}

TEST(AFS, PooledLayoutIsOneVectorOverAllGeneCopies) {
  AFS s(true);
  // Pooled, the copies of all demes form one sample of 5, so there is one vector of 6 cells
  // whatever the split between demes.
  s.createPooledArray({3, 0, 2});
  EXPECT_EQ(s.numDemes, 1);
  EXPECT_EQ(s.sampleSizes, std::vector<int>{5});
  EXPECT_EQ(s.numSampledDemes, 1);
  EXPECT_EQ(s.popAFS(0).size(), 6u);
  s.createPooledArray({0, 0});
  EXPECT_EQ(s.numSampledDemes, 0);
  EXPECT_EQ(s.popAFS(0).size(), 1u);
}

TEST(AFS, CreatingTheSameLayoutAgainKeepsCellsAnotherRebuilds) {
  AFS s(false);
  s.createArrays({2, 1});
  s.popAFS(0)[1] = 5.0;
  // Equal sizes leave the storage in place and the cell survives. Different sizes rebuild the
  // storage with zeroed cells.
  s.createArrays({2, 1});
  EXPECT_EQ(s.popAFS(0)[1], 5.0);
  s.createArrays({4, 1});
  EXPECT_EQ(s.popAFS(0).size(), 5u);
  EXPECT_EQ(s.popAFS(0)[1], 0.0);
}

TEST(AFS, ResetZeroesCellsAndTreeLengthButKeepsSimulationCount) {
  AFS s(false);
  s.createArrays({2, 1});
  s.popAFS(0)[2] = 3.0;
  s.pairAFS(1, 0)[1][1] = 4.0;
  s.totTreeLength = 7.0;
  s.numSims = 11;
  s.absoluteValues = false;
  s.minSFS[1][0] = 0.5;
  // Clears one batch's data (cells, tree length, minima back to the sentinel) but keeps numSims
  // and the absoluteValues flag.
  s.resetArrays();
  EXPECT_EQ(s.popAFS(0)[2], 0.0);
  EXPECT_EQ(s.pairAFS(1, 0)[1][1], 0.0);
  EXPECT_EQ(s.totTreeLength, 0.0L);
  EXPECT_EQ(s.minSFS[1][0], AFS::unsetMinSFS);
  EXPECT_EQ(s.numSims, 11);
  EXPECT_FALSE(s.absoluteValues);
}

TEST(AFS, CopyKeepsCellsAndCountsButNotTheMinimumTable) {
  AFS s(true);
  s.createArrays({2, 1});
  s.pairAFS(1, 0)[0][2] = 1.5;
  s.totTreeLength = 2.5;
  s.numSims = 3;
  AFS copy(false);
  // Assignment brings the source's isMAF flag and file tags along with its cells. Both assignment
  // and copy construction leave minSFS empty.
  copy = s;
  EXPECT_TRUE(copy.isMAF);
  EXPECT_EQ(copy.popFileTag, "_MAFpop");
  EXPECT_EQ(copy.pairAFS(1, 0)[0][2], 1.5);
  EXPECT_EQ(copy.totTreeLength, 2.5L);
  EXPECT_EQ(copy.numSims, 3);
  EXPECT_EQ(copy.sampleSizes, s.sampleSizes);
  EXPECT_TRUE(copy.minSFS.empty());
  EXPECT_TRUE(AFS(s).minSFS.empty());
}

TEST(AFS, AddingIntoAnEmptySpectrumCopiesItThenAddsCellsAndTreeLengths) {
  AFS batch(false);
  batch.createArrays({2, 1});
  batch.pairAFS(1, 0)[1][1] = 2.0;
  batch.popAFS(0)[1] = 0.5;
  batch.totTreeLength = 3.0;
  batch.numSims = 7;

  AFS sum(false);
  // The target has no layout yet, so the first += adopts the batch's sizes, cells, tree length and
  // count.
  sum += batch;
  EXPECT_EQ(sum.sampleSizes, batch.sampleSizes);
  EXPECT_EQ(sum.pairAFS(1, 0)[1][1], 2.0);
  EXPECT_EQ(sum.totTreeLength, 3.0L);
  EXPECT_EQ(sum.numSims, 7);

  sum += batch;
  EXPECT_EQ(sum.pairAFS(1, 0)[1][1], 4.0);
  EXPECT_EQ(sum.popAFS(0)[1], 1.0);
  EXPECT_EQ(sum.totTreeLength, 6.0L);
  EXPECT_EQ(sum.numSims, 7);  // simulation counts are set by the caller, not summed
}

TEST(AFS, RelativeValuesSumToOneAndRecordTheSmallestCell) {
  // Two sampled demes: every branch goes to the joint matrix, whose cells then sum to the tree length.
  AFS s(false);
  s.createArrays({2, 3});
  SFSMatrix& m = s.pairAFS(1, 0);
  // The cells sum to 9, so cell [2][0] becomes 3/9 and the smallest positive cell, 0.25, becomes
  // 0.25/9.
  m = {{0, 1.25, 0.5}, {2, 0, 0.25}, {3, 1, 0}, {0.5, 0.25, 0.25}};
  s.totTreeLength = total(m);
  ASSERT_EQ(s.setAFSRelativeValuesAndComputeMinSFS(false), 1);
  EXPECT_NEAR(total(s.pairAFS(1, 0)), 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(s.pairAFS(1, 0)[2][0], 3.0 / 9.0);
  EXPECT_DOUBLE_EQ(s.minSFS[1][0], 0.25 / 9.0);
  EXPECT_EQ(s.minSFS[0][0], AFS::unsetMinSFS);  // an empty vector has no positive cell
  EXPECT_FALSE(s.absoluteValues);

  // Converting again does nothing.
  ASSERT_EQ(s.setAFSRelativeValuesAndComputeMinSFS(false), 1);
  EXPECT_DOUBLE_EQ(s.pairAFS(1, 0)[2][0], 3.0 / 9.0);
}

TEST(AFS, UnderAscertainmentEachDemeIsScaledByItsOwnVector) {
  AFS s(false);
  s.createArrays({2, 1, 2});
  s.popAFS(0) = {1, 2, 1};         // sum 4
  s.popAFS(1) = {0, 0};            // sum 0: left as it is
  s.popAFS(2) = {3, 1, 0};         // sum 4
  s.pairAFS(2, 0) = {{1, 1, 0}, {1, 0, 0}, {0, 0, 1}};  // scaled by 1/4 like deme 2's vector
  s.pairAFS(1, 0) = {{0, 2, 0}, {0, 0, 0}};            // deme 1's vector is empty: left as it is
  // With ascertainment, each vector is divided by its own sum, and pair (i, j) by the sum of deme
  // i's vector. A zero sum leaves the cells as they are and their minima unset.
  ASSERT_EQ(s.setAFSRelativeValuesAndComputeMinSFS(true), 1);
  EXPECT_EQ(s.popAFS(0), (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(s.popAFS(2), (std::vector<double>{0.75, 0.25, 0}));
  EXPECT_EQ(s.pairAFS(2, 0)[0][1], 0.25);
  EXPECT_EQ(s.minSFS[0][0], 0.25);
  EXPECT_EQ(s.minSFS[2][0], 0.25);
  EXPECT_EQ(s.pairAFS(1, 0), (SFSMatrix{{0, 2, 0}, {0, 0, 0}}));
  EXPECT_EQ(s.minSFS[1][1], AFS::unsetMinSFS);
  EXPECT_EQ(s.minSFS[1][0], AFS::unsetMinSFS);
}

TEST(AFS, ZeroTreeLengthIsReportedInsteadOfFillingCellsWithNaN) {
  AFS s(false);
  s.createArrays({3});
  s.popAFS(0) = {0, 2, 0, 0};
  // Conversion divides by totTreeLength, which is left at zero here. The call returns 0 with a
  // message and keeps the absolute counts rather than writing NaN.
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.setAFSRelativeValuesAndComputeMinSFS(false), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("total tree length is 0"), std::string::npos) << err;
  EXPECT_EQ(s.popAFS(0), (std::vector<double>{0, 2, 0, 0}));
  EXPECT_TRUE(s.absoluteValues);
}

TEST(AFS, FoldingAVectorAddsEachCellToItsComplement) {
  struct Case {
    std::vector<double> in, folded;
  };
  // Cell k is added into cell n - k whenever k > n / 2 and is then zeroed. For n = 5 this gives 10
  // + 5, 1 + 4 and 2 + 3. With the upper half at zero, a second fold changes nothing.
  const Case cases[] = {
      {{10, 1, 2, 3, 4}, {14, 4, 2, 0, 0}},       // n = 4: cell 2 kept
      {{10, 1, 2, 3, 4, 5}, {15, 5, 5, 0, 0, 0}},  // n = 5: cell 3 into cell 2
      {{7, 3}, {10, 0}},                           // n = 1
  };
  for (const Case& c : cases) {
    AFS s(false);
    s.createArrays({static_cast<int>(c.in.size()) - 1});
    s.popAFS(0) = c.in;
    s.fold1POPAFS();
    EXPECT_EQ(s.popAFS(0), c.folded);
    s.fold1POPAFS();
    EXPECT_EQ(s.popAFS(0), c.folded) << "folding twice changes nothing";
  }
}

// Reference fold of a pair matrix: each cell merged with its complement (ni - a, nj - b) into the
// one with the smaller a + b, the two sharing their total on the middle anti-diagonal.
SFSMatrix referencePairFold(const SFSMatrix& m) {
  const int ni = static_cast<int>(m.size()) - 1, nj = static_cast<int>(m[0].size()) - 1;
  SFSMatrix out(ni + 1, std::vector<double>(nj + 1, 0.0));
  for (int a = 0; a <= ni; ++a)
    for (int b = 0; b <= nj; ++b) {
      const int mine = a + b, theirs = (ni - a) + (nj - b);
      // A cell is its own complement only at the centre (ni/2, nj/2), which needs both sizes even.
      // It keeps its value.
      const bool self = (a == ni - a && b == nj - b);
      // Cells whose complement has the smaller index sum are left at zero. On the middle
      // anti-diagonal, each cell of a pair takes half of their total.
      if (self)
        out[a][b] = m[a][b];
      else if (mine < theirs)
        out[a][b] = m[a][b] + m[ni - a][nj - b];
      else if (mine == theirs)
        out[a][b] = 0.5 * (m[a][b] + m[ni - a][nj - b]);
    }
  return out;
}

TEST(AFS, FoldingAPairKeepsTheMassWhateverTheSampleSizes) {
  // Sizes (n_i, n_j): equal, unequal with an odd sum, unequal with an even sum, tiny.
  const std::pair<int, int> sizes[] = {{2, 2}, {2, 1}, {3, 2}, {4, 2}, {1, 1}, {5, 1}};
  for (auto [ni, nj] : sizes) {
    AFS s(false);
    // Sizes {nj, ni} make deme 1 hold ni copies, so pairAFS(1, 0) is (ni + 1) x (nj + 1). The
    // cells are filled 1, 2, 3, ... so that every cell is distinct.
    s.createArrays({nj, ni});
    SFSMatrix& m = s.pairAFS(1, 0);
    double v = 1;
    for (auto& row : m)
      for (double& cell : row) cell = v++;
    const SFSMatrix original = m;
    s.fold2POPAFS();
    EXPECT_DOUBLE_EQ(total(m), total(original)) << ni << "," << nj;
    EXPECT_EQ(m, referencePairFold(original)) << ni << "," << nj;
    const SFSMatrix once = m;
    s.fold2POPAFS();
    EXPECT_EQ(m, once) << "folding twice changes nothing";
  }
}

TEST(AFS, FoldingAnEqualSizedPairMatchesTheHandWorkedExample) {
  AFS s(false);
  s.createArrays({2, 2});
  // By the reference: [0][0] = 1 + 9, [0][1] = 2 + 8 and [1][0] = 4 + 6. The centre 5 is kept, and
  // the anti-diagonal corners 3 and 7 share their 10 as 5 each.
  s.pairAFS(1, 0) = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  s.fold2POPAFS();
  EXPECT_EQ(s.pairAFS(1, 0), (SFSMatrix{{10, 10, 5}, {10, 5, 0}, {5, 0, 0}}));
}

TEST(AFS, ObservedCountsBecomeFrequencies) {
  struct Case {
    bool includeMono;
    std::vector<double> expected;
  };
  // Deme 0 is unsampled. Deme 1's counts sum to 100 and, with monomorphic sites, are divided by
  // 100. Without them, cell 0 is zeroed and the other cells are divided by their own sum, 10.
  for (const Case& c : {Case{true, {0.9, 0.06, 0.04}}, Case{false, {0, 0.6, 0.4}}}) {
    AFS s(false);
    s.createArrays({0, 2});
    s.popAFS(1) = {90, 6, 4};
    s.setExpJointAFStoObs(TSpectrumSwitches{c.includeMono, 1.0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.popAFS(1)[k], c.expected[k], 1e-15) << k;
  }

  // Several sampled demes: the pair matrices are normalised, the vectors left as they are.
  AFS two(false);
  two.createArrays({1, 1});
  two.popAFS(0) = {8, 2};
  two.pairAFS(1, 0) = {{6, 2}, {1, 1}};
  two.setExpJointAFStoObs(TSpectrumSwitches{});
  EXPECT_EQ(two.popAFS(0), (std::vector<double>{8, 2}));
  const SFSMatrix expected{{0.6, 0.2}, {0.1, 0.1}};
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) EXPECT_NEAR(two.pairAFS(1, 0)[a][b], expected[a][b], 1e-15);
}

TEST(AFS, ConditioningOnPolymorphicSitesRescalesAllButTheMonomorphicCell) {
  AFS s(false);
  s.createArrays({2, 1});
  s.popAFS(0) = {0.5, 0.25, 0.25};
  s.pairAFS(1, 0) = {{0.75, 0.125, 0}, {0.125, 0, 0}};
  AFS vectorsOnly = s;
  // Every cell except the monomorphic one is divided by 1 - that cell: 0.25 / 0.5 = 0.5 in the
  // vector and 0.125 / 0.25 = 0.5 in the matrix.
  s.rescaleSFSForPolymorphicSites(false);
  EXPECT_EQ(s.popAFS(0), (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(s.pairAFS(1, 0), (SFSMatrix{{0.75, 0.5, 0}, {0.5, 0, 0}}));
  // With true, only the per-deme vectors are rescaled, and the pair keeps 0.125.
  vectorsOnly.rescaleSFSForPolymorphicSites(true);
  EXPECT_EQ(vectorsOnly.pairAFS(1, 0)[0][1], 0.125);

  // Folded variant: divided by the sum of the polymorphic cells; an all-monomorphic vector is kept.
  AFS f(true);
  f.createArrays({3});
  f.popAFS(0) = {5, 1, 3, 0};
  // The polymorphic cells 1 and 3 sum to 4, which gives 0.25 and 0.75. Cell 0 keeps its 5.
  f.rescaleSFSForPolymorphicSitesWithFoldedSFS(true);
  EXPECT_EQ(f.popAFS(0), (std::vector<double>{5, 0.25, 0.75, 0}));
  f.popAFS(0) = {1, 0, 0, 0};
  f.rescaleSFSForPolymorphicSitesWithFoldedSFS(true);
  EXPECT_EQ(f.popAFS(0), (std::vector<double>{1, 0, 0, 0}));
}
