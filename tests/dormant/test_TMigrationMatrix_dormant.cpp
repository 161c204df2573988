/*
 * Tests TMigrationMatrix equality, its generated layouts, normalisation by the sum of entries,
 * filling and clearing, and reading a matrix from a text file. A file holds a size followed by
 * that many rows. fromRows and entries turn nested vectors into a matrix and back, so each case
 * compares whole matrices. The file cases capture stderr and check both the return code and the
 * message text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/TMigrationMatrix.h"
#include "tests/support/migrationMatrixRows.h"

namespace {

// testing::TempDir ends in a path separator, so the name is appended directly.
std::string tempPath(const char* name) { return testing::TempDir() + name; }

}  // namespace

TEST(TMigrationMatrix, EqualOnlyWhenAllocatedOfOneSizeAndEntryByEntry) {
  TMigrationMatrix a = fromRows({{0, 1}, {2, 0}});
  TMigrationMatrix b(a);
  EXPECT_EQ(b == a, 1);
  b.rows[0][1] = 9;
  EXPECT_EQ(b == a, 0);
  EXPECT_EQ(fromRows({{0}}) == a, 0);
  // A default matrix is not allocated, so even two of them compare as 0. A 1 x 1 and a 2 x 2
  // matrix differ by size alone.
  EXPECT_EQ(TMigrationMatrix() == TMigrationMatrix(), 0);
}

// At rate 2 every neighbour entry is 2. With 3 demes, ring and island coincide because each deme's
// two others are its neighbours. The linear layout gives its end demes one neighbour each, and a
// single deme has only a zero entry.
TEST(TMigrationMatrix, GeneratedLayouts) {
  using Rows = std::vector<std::vector<double>>;
  struct Case {
    int n;
    Matrix_Type type;
    Rows expected;
  } cases[] = {
      {3, RING_STEPPING_STONE, {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}},
      {4, LINEAR_STEPPING_STONE, {{0, 2, 0, 0}, {2, 0, 2, 0}, {0, 2, 0, 2}, {0, 0, 2, 0}}},
      {3, ISLAND, {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}},
      {1, RING_STEPPING_STONE, {{0}}},
      {1, LINEAR_STEPPING_STONE, {{0}}},
  };
  for (const Case& c : cases) {
    TMigrationMatrix m(c.n, c.type, 2.0);
    EXPECT_EQ(entries(m), c.expected) << "layout " << c.type << " n " << c.n;
  }

  // Torus of 3 x 3 demes: deme 4 (centre) reaches 1, 3, 5, 7; deme 0 wraps to 2, 6.
  TMigrationMatrix torus(3, TORUS_STEPPING_STONE, 1.0);
  // A 3 x 3 torus has 9 demes, each with four neighbours at rate 1 once the edges wrap, so every
  // off-diagonal row sum is 4.
  ASSERT_EQ(torus.size, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(torus.rowSumOffDiagonal(i), 4.0) << i;
  EXPECT_EQ(torus.rows[4][1] + torus.rows[4][3] + torus.rows[4][5] + torus.rows[4][7], 4.0);
  EXPECT_EQ(torus.rows[0][2] + torus.rows[0][6] + torus.rows[0][1] + torus.rows[0][3], 4.0);
  EXPECT_FALSE(torus.hasNonZeroDiagonal());
}

TEST(TMigrationMatrix, NormalisationDividesBySum) {
  TMigrationMatrix m = fromRows({{0, 1}, {3, 0}});
  // Each entry is divided by the total 1 + 3 = 4, so the 3 becomes 0.75. An all-zero matrix has
  // nothing to divide by and returns 0.
  EXPECT_EQ(m.compute_total_migration_prob(), 1);
  EXPECT_EQ(m.totalMigrationProb, 4.0);
  EXPECT_EQ(m.rows[1][0], 0.75);
  TMigrationMatrix zero = fromRows({{0, 0}, {0, 0}});
  EXPECT_EQ(zero.compute_total_migration_prob(), 0);
  // set_elems writes every entry, the diagonal included. On an unallocated matrix it returns 0.
  EXPECT_EQ(zero.set_elems(2.5), 1);
  EXPECT_EQ(zero.rows[1][1], 2.5);
  zero.reset_matrix();
  EXPECT_EQ(zero.rows[0][1], 0.0);
  EXPECT_EQ(TMigrationMatrix().set_elems(1.0), 0);
}

TEST(TMigrationMatrix, ReadingFromFiles) {
  // The failing cases are a missing file, a short row, a size that is not a number and a negative
  // size, each with its own message fragment.
  struct Case {
    const char* content;  // null: no file at all
    int result;
    const char* message;
  } cases[] = {
      {"2\n0 0.1\n0.2 0\n", 1, nullptr},
      {nullptr, 0, "read_from_file(): bad stream"},
      {"2\n0 0.1\n0.2\n", 0, "M): bad stream"},
      {"two\n", 0, "S): bad stream"},
      {"-3\n", 0, "negative size"},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string path = tempPath(("matrix_" + std::to_string(k++) + ".txt").c_str());
    // The old file is removed first, so that a null content really means no file exists.
    std::remove(path.c_str());
    if (c.content) std::ofstream(path) << c.content;
    TMigrationMatrix m;
    testing::internal::CaptureStderr();
    int result = m.read_from_file(path.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << path;
    // fileName is kept whether or not the read succeeds.
    EXPECT_EQ(m.fileName, path);
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(entries(m), (std::vector<std::vector<double>>{{0, 0.1}, {0.2, 0}}));
    }
  }

  // File names longer than any fixed buffer are kept whole.
  std::string longName = tempPath(std::string(300, 'x').c_str());
  // No file has this 300-character name, so the read fails, yet fileName must still hold the whole
  // path.
  TMigrationMatrix m;
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.read_from_file(longName.c_str()), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.fileName, longName);
}
