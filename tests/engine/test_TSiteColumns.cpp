#include <gtest/gtest.h>

#include <vector>

#include "engine/TSiteColumns.h"

namespace {

// A state that differs for every tip and column, within the 8-bit range of DNA and SNP sites.
short narrowState(int tip, long column) { return static_cast<short>((tip * 7 + column * 3) % 4); }

}  // namespace

// A column opens with every tip at 0, also in storage that earlier columns filled; columns cross
// the blocks they are kept in without moving.
TEST(TSiteColumns, ColumnsOpenAtZeroAcrossBlocks) {
  const int tips = 5;
  const long columns = 2 * TSiteColumns::blockColumns + 3;
  TSiteColumns c;
  c.start(tips);
  for (int round = 0; round < 2; ++round) {
    for (long k = 0; k < columns; ++k) {
      ASSERT_EQ(c.open(false), k);
      for (int t = 0; t < tips; ++t) ASSERT_EQ(c.get(t, k), 0) << "round " << round << " column " << k;
      for (int t = 0; t < tips; ++t) c.set(t, k, static_cast<short>(narrowState(t, k) + round));
    }
    EXPECT_EQ(c.numColumns(), columns);
    for (long k = 0; k < columns; ++k) {
      for (int t = 0; t < tips; ++t) ASSERT_EQ(c.get(t, k), narrowState(t, k) + round);
    }
    c.clear();
    EXPECT_EQ(c.numColumns(), 0);
  }
}

// A column that needs 16 bits turns every column held into 16-bit states, keeping them, whether
// the storage must grow (first round) or already has the room (after a clear, second round).
TEST(TSiteColumns, WideColumnKeepsTheNarrowOnes) {
  const int tips = 3;
  const long narrow = TSiteColumns::blockColumns + 10;
  TSiteColumns c;
  c.start(tips);
  for (int round = 0; round < 2; ++round) {
    for (long k = 0; k < narrow; ++k) {
      ASSERT_EQ(c.open(false), k);
      for (int t = 0; t < tips; ++t) c.set(t, k, narrowState(t, k));
    }
    ASSERT_FALSE(c.wide());
    const long wide = c.open(true);
    ASSERT_EQ(wide, narrow);
    EXPECT_TRUE(c.wide());
    for (int t = 0; t < tips; ++t) c.set(t, wide, static_cast<short>(-30000 + t));
    const long after = c.open(false);  // stays 16-bit
    c.set(1, after, 500);
    for (long k = 0; k < narrow; ++k) {
      for (int t = 0; t < tips; ++t) ASSERT_EQ(c.get(t, k), narrowState(t, k)) << "round " << round << " column " << k;
    }
    for (int t = 0; t < tips; ++t) EXPECT_EQ(c.get(t, wide), -30000 + t);
    EXPECT_EQ(c.get(1, after), 500);
    EXPECT_EQ(c.get(0, after), 0);
    c.clear();
    EXPECT_FALSE(c.wide()) << "a new chromosome starts at 8 bits";
  }
}

// The rows copied out hold each listed tip's states at every column, in the order the tips are
// listed, for several destinations at once and more tips than one tile; with release, the columns
// are left empty.
TEST(TSiteColumns, RowsOutFollowTheListedTips) {
  const int tips = 150;
  const long columns = TSiteColumns::blockColumns + 37;
  for (bool wide : {false, true}) {
    for (bool release : {false, true}) {
      TSiteColumns c;
      c.start(tips);
      for (long k = 0; k < columns; ++k) {
        ASSERT_EQ(c.open(wide), k);
        for (int t = 0; t < tips; ++t) c.set(t, k, static_cast<short>(narrowState(t, k) + (wide ? 1000 * t : 0)));
      }
      // Two destinations: the odd tips in reverse order, and the first 100 tips.
      std::vector<int> odd, first;
      for (int t = tips - 1; t >= 0; --t) {
        if (t % 2) odd.push_back(t);
      }
      for (int t = 0; t < 100; ++t) first.push_back(t);
      std::vector<std::vector<short>> oddRows(odd.size(), std::vector<short>(columns, -1));
      std::vector<std::vector<short>> firstRows(first.size(), std::vector<short>(columns, -1));
      std::vector<short*> oddPtr, firstPtr;
      for (auto& r : oddRows) oddPtr.push_back(r.data());
      for (auto& r : firstRows) firstPtr.push_back(r.data());
      const TSiteColumns::RowsOut<short> outs[2] = {{odd.data(), static_cast<int>(odd.size()), oddPtr.data()},
                                                    {first.data(), static_cast<int>(first.size()), firstPtr.data()}};
      std::vector<std::vector<short>> expected(tips);
      for (int t = 0; t < tips; ++t) {
        for (long k = 0; k < columns; ++k) expected[t].push_back(c.get(t, k));
      }
      c.copyRowsOut(outs, 2, release);
      for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(oddRows[i], expected[odd[i]]) << "tip " << odd[i];
      for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(firstRows[i], expected[first[i]]) << "tip " << first[i];
      EXPECT_EQ(c.numColumns(), release ? 0 : columns);
      if (release) {
        ASSERT_EQ(c.open(false), 0);  // storage made again
        for (int t = 0; t < tips; ++t) EXPECT_EQ(c.get(t, 0), 0);
      }
    }
  }
}
