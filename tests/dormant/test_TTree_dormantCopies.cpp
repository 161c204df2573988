/*
 * Checks two node-copying routines. TNode::copyDeep gives the copy a demeCounts array of its own.
 * TVecNodes::copyVecTreeForRecs copies a tree's node records with their links redirected into
 * another tree.
 */
#include <gtest/gtest.h>

#include "engine/TNode.h"
#include "engine/TNodeArray.h"
#include "engine/TTree.h"
#include "tests/support/fourTipTree.h"

TEST(TTree, NodeCopiesOwnTheirDemeCounts) {
  TNode a;
  a.time = 1.5;
  a.columnState = 7;
  a.demeCounts = new int[2]{3, 4};
  TNode b;
  // The second argument, 2, is the number of deme counts copied. Changing a afterwards leaves b's
  // count at 3.
  b.copyDeep(a, 2);
  a.demeCounts[0] = 0;
  EXPECT_EQ(b.time, 1.5);
  EXPECT_EQ(b.columnState, 7);
  EXPECT_EQ(b.demeCounts[0], 3);
  // Copying a node onto itself keeps its counts. Copying an empty node leaves demeCounts null.
  b.copyDeep(b, 2);
  EXPECT_EQ(b.demeCounts[1], 4);
  const TNode empty;
  b.copyDeep(empty, 2);
  EXPECT_EQ(b.demeCounts, nullptr);
}

TEST(TTree, RecordCopiesPointIntoTheGivenTree) {
  FourTipTree t;
  TTree other(4);
  // A vector of 9 records keeps its storage for 7; an empty one grows to 7.
  TVecNodes large;
  ASSERT_EQ(large.allocate(9, 0), 1);
  TNode* storage = large.nodes;
  for (TVecNodes* copy : {&large, &other.spareNodes}) {
    // Each record's desc1, desc2 and ancestor must point at the node with the same pos in other,
    // not at a node of the source tree.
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
  }
  // 9 slots hold the 7 records without a new allocation, while the empty vector grows to exactly
  // 7.
  EXPECT_EQ(large.nodes, storage);
  EXPECT_EQ(large.capacity, 9);
  EXPECT_EQ(other.spareNodes.capacity, 7);
}
