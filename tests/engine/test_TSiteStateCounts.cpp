#include <gtest/gtest.h>

#include <vector>

#include "engine/TSiteStateCounts.h"

// Counts reach the largest sample a deme holds, in the narrow and the wide table alike, at the
// site and deme they were added to and nowhere else.
TEST(TSiteStateCounts, CountsUpToTheLargestSample) {
  for (int maxSample : {65535, 70000}) {
    SCOPED_TRACE(maxSample);
    TSiteStateCounts table;
    // Sites 0, 1 on chromosome 0, site 2 on chromosome 1; deme 1 unsampled takes no row.
    table.reset({2, 1}, {1, 0, maxSample}, false);
    ASSERT_EQ(table.numSites(), 3);
    EXPECT_EQ(table.siteIndex(1, 0), 2);
    for (int g = 0; g < maxSample; ++g) table.add(table.siteIndex(1, 0), 2, g, 3);
    table.add(table.siteIndex(0, 1), 0, 0, 2);
    table.finish();
    int counts[4];
    table.countsOf(2, 2, counts);
    EXPECT_EQ(counts[3], maxSample);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);
    for (int d : {0, 1}) {
      table.countsOf(2, d, counts);
      EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 0);
    }
    table.totalsOf(1, counts);
    EXPECT_EQ(std::vector<int>(counts, counts + 4), (std::vector<int>{0, 0, 1, 0}));
  }
}

// A state outside 0..3 is kept, not counted; the first per site in deme then copy order is the
// one reported, whatever order the copies were added in. The panel's copies other than the first
// make a site polymorphic when they differ from it.
TEST(TSiteStateCounts, InvalidStatesAndPanelSites) {
  TSiteStateCounts table;
  table.reset({3}, {4, 4}, true);
  table.add(1, 1, 0, -1);
  table.add(1, 0, 2, 7);
  table.add(1, 0, 3, 9);
  for (int g = 0; g < 3; ++g) {
    table.addPanel(0, g, 1);
    table.addPanel(2, g, static_cast<short>(g == 2 ? 0 : 1));
  }
  table.finish();
  const TSiteStateCounts::Invalid* bad = table.invalidAt(1);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->deme, 0);
  EXPECT_EQ(bad->copy, 2);
  EXPECT_EQ(bad->state, 7);
  EXPECT_EQ(table.invalidAt(0), nullptr);
  EXPECT_EQ(table.invalidAt(2), nullptr);
  int counts[4];
  table.countsOf(1, 0, counts);
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 0);
  EXPECT_FALSE(table.panelPolymorphic(0));
  EXPECT_FALSE(table.panelPolymorphic(1));
  EXPECT_TRUE(table.panelPolymorphic(2));
}

// A table for the panel alone keeps no counts and no invalid state, and still finds the panel's
// polymorphic sites.
TEST(TSiteStateCounts, PanelAloneKeepsNoCounts) {
  TSiteStateCounts table;
  table.reset({2}, {3, 0, 2}, true, false);
  EXPECT_FALSE(table.counting());
  table.add(0, 0, 0, 9);
  table.add(1, 2, 1, 1);
  table.addPanel(1, 0, 0);
  table.addPanel(1, 1, 2);
  table.finish();
  EXPECT_EQ(table.invalidAt(0), nullptr);
  int counts[4];
  table.totalsOf(1, counts);
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 0);
  EXPECT_TRUE(table.panelPolymorphic(1));
  EXPECT_FALSE(table.panelPolymorphic(0));
}

// Rows of states added by threads that each keep their own states outside 0..3 count as the states
// added one by one; merged in any order, the states outside 0..3 name the first in deme then copy
// order at each site.
TEST(TSiteStateCounts, RowsFromSeveralThreadsMergeToTheFirstInvalidState) {
  TSiteStateCounts table;
  table.reset({2, 2}, {3, 2}, false);
  const short deme0[3][4] = {{0, 1, 5, 3}, {0, -1, 2, 6}, {3, 3, 3, 3}};
  const char deme1[2][4] = {{1, 1, 9, 0}, {2, 0, 1, 0}};
  // Thread a adds deme 1 and copy 2 of deme 0, thread b copies 0 and 1 of deme 0: neither in order.
  TSiteStateCounts::InvalidStates a;
  TSiteStateCounts::InvalidStates b;
  for (int g = 1; g >= 0; --g) table.addStates(0, 1, g, deme1[g], 4, a);
  table.addStates(0, 0, 2, deme0[2], 4, a);
  table.addStates(0, 0, 1, deme0[1], 4, b);
  table.addStates(0, 0, 0, deme0[0], 4, b);
  for (const auto* sink : {&a, &b}) table.mergeInvalid(*sink);
  table.finish();
  struct Case {
    int site;
    std::vector<int> deme0, deme1;  // counts of states 0..3
    int badDeme, badCopy, badState;  // -1: none
  };
  const Case cases[] = {
      {0, {2, 0, 0, 1}, {0, 1, 1, 0}, -1, -1, 0},
      {1, {0, 1, 0, 1}, {1, 1, 0, 0}, 0, 1, -1},
      {2, {0, 0, 1, 1}, {0, 1, 0, 0}, 0, 0, 5},
      {3, {0, 0, 0, 2}, {2, 0, 0, 0}, 0, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    int counts[4];
    table.countsOf(c.site, 0, counts);
    EXPECT_EQ(std::vector<int>(counts, counts + 4), c.deme0);
    table.countsOf(c.site, 1, counts);
    EXPECT_EQ(std::vector<int>(counts, counts + 4), c.deme1);
    const TSiteStateCounts::Invalid* bad = table.invalidAt(c.site);
    ASSERT_EQ(bad != nullptr, c.badDeme >= 0);
    if (bad) {
      EXPECT_EQ(std::vector<int>({bad->deme, bad->copy, bad->state}), std::vector<int>({c.badDeme, c.badCopy, c.badState}));
    }
  }
}
