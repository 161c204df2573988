/*
 * Checks the migration matrix in several ways: allocation gives zeros at the current size, the
 * display format, deep copying and self-assignment, and how a draw within a row's off-diagonal sum
 * picks a destination deme.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "engine/TMigrationMatrix.h"
#include "tests/support/migrationMatrixRows.h"

TEST(TMigrationMatrix, AllocateGivesZerosAndKeepsTheSizeWhenCalledAgain) {
  TMigrationMatrix m;
  m.size = 3;
  ASSERT_EQ(m.allocate_matrix(), 1);
  EXPECT_EQ(entries(m), std::vector<std::vector<double>>(3, std::vector<double>(3, 0.0)));
  m.rows[1][2] = 4.0;
  ASSERT_EQ(m.allocate_matrix(), 1);  // a fresh zero matrix of the same size, not an empty one
  EXPECT_EQ(m.size, 3);
  EXPECT_EQ(m.rows[1][2], 0.0);
  EXPECT_EQ(m.de_allocate_matrix(), 1);
  EXPECT_EQ(m.size, 0);
  EXPECT_EQ(m.rows, nullptr);
}

TEST(TMigrationMatrix, DisplayOfEmptyAndFilledMatrix) {
  std::ostringstream empty;
  TMigrationMatrix().display_matrix(empty);
  EXPECT_EQ(empty.str(), "Matrix contains no data\n");

  std::ostringstream out;
  out << fromRows({{0, 0.5}, {1e-3, 0}});
  // Each entry prints with 7 decimals and a trailing space, each row ends in a newline, and one
  // more newline closes the matrix.
  EXPECT_EQ(out.str(), " 0.0000000  0.5000000 \n 0.0010000  0.0000000 \n\n");
}

TEST(TMigrationMatrix, DeepCopyAndSelfAssignment) {
  TMigrationMatrix a = fromRows({{0, 1}, {2, 0}});
  a.fileName = "m.txt";
  TMigrationMatrix b(a);
  a.rows[0][1] = 9;
  EXPECT_EQ(b.rows[0][1], 1);
  EXPECT_EQ(b.fileName, "m.txt");
  b = a;
  EXPECT_EQ(entries(b), entries(a));
  TMigrationMatrix& alias = b;
  b = alias;
  // The 9 written into a reached b through the earlier assignment and survives the
  // self-assignment.
  EXPECT_EQ(entries(b), (std::vector<std::vector<double>>{{0, 9}, {2, 0}}));
  b = TMigrationMatrix();
  EXPECT_EQ(b.rows, nullptr);
  EXPECT_EQ(b.size, 0);
}

TEST(TMigrationMatrix, DiagonalIsNeverARate) {
  // A lineage of deme 0 with row [5, 1] leaves at rate 1, always towards deme 1.
  TMigrationMatrix m = fromRows({{5, 1}, {0, 0}});
  EXPECT_TRUE(m.hasNonZeroDiagonal());
  EXPECT_EQ(m.rowSumOffDiagonal(0), 1.0);
  EXPECT_EQ(m.rowSumOffDiagonal(1), 0.0);
  // Only off-diagonal entries count, so draws in [0, 1) pick deme 1, and a draw equal to the sum
  // of 1.0 returns -1.
  EXPECT_EQ(m.destinationForDraw(0, 0.0), 1);
  EXPECT_EQ(m.destinationForDraw(0, 0.999), 1);
  EXPECT_EQ(m.destinationForDraw(0, 1.0), -1);
  // A row whose off-diagonal sum is 0 has no destination for any draw.
  EXPECT_EQ(m.destinationForDraw(1, 0.0), -1);
  EXPECT_FALSE(fromRows({{0, 1}, {1, 0}}).hasNonZeroDiagonal());
}

TEST(TMigrationMatrix, DestinationFollowsTheRunningRowSum) {
  TMigrationMatrix m = fromRows({{0, 1, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  struct Case {
    double draw;
    int destination;
  } cases[] = {{0.0, 1}, {0.99, 1}, {1.0, 3}, {3.99, 3}, {4.0, -1}};
  // Row 0 sums to 4: draws in [0, 1) pick deme 1, draws in [1, 4) pick deme 3, and a draw of 4
  // returns -1.
  for (const Case& c : cases) EXPECT_EQ(m.destinationForDraw(0, c.draw), c.destination) << c.draw;
}
