/*
 * Checks that locus containers copy their storage deeply, also on self-assignment, and how they
 * represent empty shapes: zero columns gives non-null row pointers that are each null, and a
 * default locus gives a null row array.
 */
#include <gtest/gtest.h>

#include "engine/TLocusAsShortIntArray.h"

TEST(TLocusAsShortIntArray, DeepCopyAndSelfAssignment) {
  TLocusAsShortIntArray a(3, 2);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) a.rows[r][c] = static_cast<short>(10 * r + c);
  }
  TLocusAsShortIntArray b(1, 5);
  b = a;
  // Writing to a after the assignment shows b holds its own rows: b still reads 10 * 2 + 1 = 21.
  a.rows[2][1] = -1;
  ASSERT_EQ(b.numRows, 3);
  ASSERT_EQ(b.numCols, 2);
  EXPECT_EQ(b.rows[2][1], 21);
  TLocusAsShortIntArray& alias = b;
  // Self-assignment through a reference must leave the contents intact.
  b = alias;
  EXPECT_EQ(b.rows[1][0], 10);
  TLocusAsShortIntArray c(b);
  // A different row array shows the copy constructor did not share storage.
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
  // Deleting a locus that is already empty leaves rows null.
  target.deleteLocus();
  EXPECT_EQ(target.rows, nullptr);
}

TEST(TLocusAsCharArray, DeepCopyOfEightBitStates) {
  TLocusAsCharArray a(2, 3);
  EXPECT_EQ(a.rows[1][2], 0);  // states start zeroed
  a.rows[1][2] = 'G';
  TLocusAsCharArray b(a);
  a.rows[1][2] = 'T';
  EXPECT_EQ(b.rows[1][2], 'G');
  // Assigning a locus with no columns replaces the earlier rows with a single null row.
  b = TLocusAsCharArray(1, 0);
  EXPECT_EQ(b.numRows, 1);
  EXPECT_EQ(b.rows[0], nullptr);
}

TEST(TLocus, CopiesItsAlleleNames) {
  TLocus a;
  a.alleleNames.Add("A1");
  a.alleleNames.Add("A2");
  TLocus b(a);
  a.alleleNames[0] = "changed";
  ASSERT_EQ(b.alleleNames.count, 2);
  EXPECT_TRUE(b.alleleNames[0] == my_string("A1"));
  EXPECT_TRUE(b.alleleNames[1] == my_string("A2"));
}
