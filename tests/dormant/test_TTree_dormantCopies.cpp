#include <gtest/gtest.h>

#include "engine/TNode.h"
#include "engine/TNodeArray.h"
#include "engine/TTree.h"
#include "tests/support/fourTipTree.h"

TEST(TTree, NodeCopiesOwnTheirSiteListsAndDemeCounts) {
  TNode a;
  a.time = 1.5;
  a.demeCounts = new int[2]{3, 4};
  a.polymSites = new MY_TArrayAsVector<short>(4, 10);
  a.polymSites->Add(7);
  TNode b;
  b.copyDeep(a, 2);
  a.demeCounts[0] = 0;
  (*a.polymSites)[0] = 0;
  EXPECT_EQ(b.time, 1.5);
  EXPECT_EQ(b.demeCounts[0], 3);
  EXPECT_EQ((*b.polymSites)[0], 7);
  b.copyDeep(b, 2);
  EXPECT_EQ(b.demeCounts[1], 4);
  const TNode empty;
  b.copyDeep(empty, 2);
  EXPECT_EQ(b.demeCounts, nullptr);
  EXPECT_EQ(b.polymSites, nullptr);
}

TEST(TTree, RecordCopiesPointIntoTheGivenTree) {
  FourTipTree t;
  t.tree.resetNodePolymSites();
  t.tree.node(3).polymSites->Add(2);
  TTree other(4);
  // A vector of 9 records keeps its storage for 7; an empty one grows to 7.
  TVecNodes large;
  ASSERT_EQ(large.allocate(9, 0), 1);
  TNode* storage = large.nodes;
  for (TVecNodes* copy : {&large, &other.spareNodes}) {
    ASSERT_EQ(copy->copyVecTreeForRecs(t.tree.nodes, other), 1);
    ASSERT_EQ(copy->used, 7);
    for (int i = 0; i < 7; ++i) {
      const TNode& from = t.tree.node(i);
      const TNode& to = copy->nodes[i];
      EXPECT_EQ(to.time, from.time) << i;
      EXPECT_EQ(to.desc1, from.desc1 ? &other.node(from.desc1->pos) : nullptr) << i;
      EXPECT_EQ(to.desc2, from.desc2 ? &other.node(from.desc2->pos) : nullptr) << i;
      EXPECT_EQ(to.ancestor, from.ancestor ? &other.node(from.ancestor->pos) : nullptr) << i;
    }
    ASSERT_NE(copy->nodes[3].polymSites, t.tree.node(3).polymSites);
    EXPECT_EQ((*copy->nodes[3].polymSites)[0], 2);
  }
  EXPECT_EQ(large.nodes, storage);
  EXPECT_EQ(large.capacity, 9);
  EXPECT_EQ(other.spareNodes.capacity, 7);
}
