#include <gtest/gtest.h>

#include "engine/TLocusAsShortIntArray.h"

TEST(TLocusAsShortIntArray, DeepCopyAndSelfAssignment) {
  TLocusAsShortIntArray a(3, 2);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) a.rows[r][c] = static_cast<short>(10 * r + c);
  }
  TLocusAsShortIntArray b(1, 5);
  b = a;
  a.rows[2][1] = -1;
  ASSERT_EQ(b.numRows, 3);
  ASSERT_EQ(b.numCols, 2);
  EXPECT_EQ(b.rows[2][1], 21);
  TLocusAsShortIntArray& alias = b;
  b = alias;
  EXPECT_EQ(b.rows[1][0], 10);
  TLocusAsShortIntArray c(b);
  EXPECT_NE(c.rows, b.rows);
  EXPECT_EQ(c.rows[0][1], 1);
}

TEST(TLocusAsShortIntArray, ChromosomeWithoutSitesHasNullRows) {
  TLocusAsShortIntArray locus(4, 0);
  ASSERT_EQ(locus.numRows, 4);
  EXPECT_EQ(locus.numCols, 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(locus.rows[r], nullptr);
  TLocusAsShortIntArray copy(2, 2);
  copy = locus;
  EXPECT_EQ(copy.numRows, 4);
  EXPECT_EQ(copy.rows[3], nullptr);
}

TEST(TLocusAsShortIntArray, EmptyLocusLeavesTargetEmpty) {
  TLocusAsShortIntArray target(2, 3);
  target = TLocusAsShortIntArray();
  EXPECT_EQ(target.numRows, 0);
  EXPECT_EQ(target.numCols, 0);
  EXPECT_EQ(target.rows, nullptr);
  target.deleteLocus();
  EXPECT_EQ(target.rows, nullptr);
}
