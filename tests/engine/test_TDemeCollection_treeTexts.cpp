#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engineModel.h"

// A batch keeps the texts of its trees, in order, until they are written: the true-tree text
// (branch lengths in generations) and the mutation-tree text (mutations per branch) of each tree,
// exactly as the tree prints them, and nothing for a tree without root.
TEST(TDemeCollection_treeTexts, BufferedTextsAreTheTreesOwnInOrder) {
  EngineModel model({5});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  std::string expectedTrue[2], expectedMut[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(coll.buildTreeNoRecContinousTime(), 1);
    coll.tree.root->desc1->numMutations = 3 + k;
    std::ostringstream t, m;
    coll.tree.root->print_tree_structure(t, TREE_BRANCH_LENGTH, 0.0);
    coll.tree.root->print_tree_structure(m, TREE_NUM_MUTATIONS, 0.0);
    expectedTrue[k] = t.str();
    expectedMut[k] = m.str();
    coll.bufferTreeTexts(10 * k);
    coll.reset(model.sizes, model.growth);
  }
  coll.bufferTreeTexts(99);  // reset: no root, nothing kept
  ASSERT_EQ(coll.treeTextRecords.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const TDemeCollection::TreeText& r = coll.treeTextRecords[k];
    EXPECT_EQ(r.position, 10 * k);
    EXPECT_EQ(coll.treeTexts.substr(r.trueBegin, r.mutBegin - r.trueBegin), expectedTrue[k]);
    EXPECT_EQ(coll.treeTexts.substr(r.mutBegin, r.end - r.mutBegin), expectedMut[k]);
  }
  EXPECT_NE(expectedMut[0], expectedMut[1]);
  // A copy (a batch) starts without texts; clearing keeps nothing.
  TDemeCollection copy(coll);
  EXPECT_TRUE(copy.treeTextRecords.empty());
  EXPECT_TRUE(copy.treeTexts.empty());
  coll.clearTreeTexts();
  EXPECT_TRUE(coll.treeTextRecords.empty());
}
