#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engine/TNodeArray.h"
#include "engine/TTree.h"
#include "foundation/GlobalRandom.h"
#include "tests/support/fourTipTree.h"

namespace {

// Two demes holding the four tips as sampled: tips 0 and 1 in deme 0, tips 2 and 3 in deme 1.
struct SampledDemes {
  MY_TArrayAsVector<TMigrationMatrix> matrices;
  TDemeCollection coll;

  explicit SampledDemes(FourTipTree& t) {
    TMigrationMatrix zero;
    zero.size = 2;
    EXPECT_EQ(zero.allocate_matrix(), 1);
    matrices.Add(zero);
    EXPECT_EQ(coll.create_demes(&matrices), 2);  // the number of demes
    for (int tip = 0; tip < 4; ++tip) coll.genealogy.demes[tip / 2].sampledNodes.Add(&t.tree.node(tip));
  }
};

}  // namespace

TEST(TTree, ConstructorNumbersTwoNMinusOneRecords) {
  TTree tree(5);
  ASSERT_EQ(tree.numNodes(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(tree.node(i).pos, i);
    EXPECT_EQ(tree.node(i).deme, -1);
    EXPECT_EQ(tree.node(i).posInVNL, -1);
    EXPECT_EQ(tree.node(i).ancestor, nullptr);
  }
  EXPECT_EQ(TTree(0).numNodes(), 0);
}

TEST(TTree, LengthsAndDescendantCountsOfFourTipTree) {
  FourTipTree t;
  EXPECT_NEAR(t.tree.root->calcTreeSizeC() / kGen, 1600.0, 1e-6);
  EXPECT_NEAR(t.tree.node(4).calcTreeSizeC() / kGen, 400.0, 1e-6);  // 100 + 100 + its own 200
  EXPECT_NEAR(t.tree.node(3).calcTreeSizeC() / kGen, 600.0, 1e-6);

  EXPECT_EQ(t.tree.root->countDescNew(), 4);
  EXPECT_EQ(t.tree.root->numLeftDesc, 3);
  EXPECT_EQ(t.tree.root->numRightDesc, 1);
  EXPECT_EQ(t.tree.node(5).numDesc, 3);
  EXPECT_EQ(t.tree.node(4).numDesc, 2);
  EXPECT_EQ(t.tree.node(0).numDesc, 1);

  TDemeCollection coll;
  t.tree.root->computeWholeTreelength(&coll);
  EXPECT_NEAR(coll.genealogy.wholeTreeLength / kGen, 1600.0, 1e-6);
}

TEST(TTree, OneTipTreeHasLengthZero) {
  TTree tree(1);
  ASSERT_EQ(tree.numNodes(), 1);
  EXPECT_EQ(tree.node(0).calcTreeSizeC(), 0.0);
}

TEST(TTree, NodeThatIsItsOwnDescendantIsReported) {
  FourTipTree t;
  t.tree.node(4).desc2 = &t.tree.node(4);
  testing::internal::CaptureStderr();
  double length = t.tree.node(5).calcTreeSizeC();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("descendent node is equal to parental node"), std::string::npos);
  // Subtree of node 4 counts -1, then 2-5 (300) and 5-6 (300).
  EXPECT_NEAR(length, -1.0 + 600 * kGen, 1e-12);
}

TEST(TTree, NewickTextForEachLabelKind) {
  FourTipTree t;
  t.tree.node(0).numMutations = 3;
  t.tree.node(2).numMutations = 1;
  t.tree.node(4).numMutations = 2;
  t.tree.node(0).ascScore = 1;
  t.tree.node(5).ascScore = 2;

  EXPECT_EQ(t.newick(TREE_BRANCH_LENGTH),
            "(((1.1:100.00000, 2.1:100.00000):200.00000, 3.2:300.00000):300.00000, 4.2:600.00000);\n");
  EXPECT_EQ(t.newick(TREE_MUTATION_SCALED, 0.01),
            "(((1.1:1.00000, 2.1:1.00000):2.00000, 3.2:3.00000):3.00000, 4.2:6.00000);\n");
  EXPECT_EQ(t.newick(TREE_NUM_MUTATIONS), "(((1.1:3, 2.1:0):2, 3.2:1):0, 4.2:0);\n");
  EXPECT_EQ(t.newick(TREE_ASCERTAINED_LENGTH), "(((1.1:100.00000, 2.1:0):0, 3.2:0):300.00000, 4.2:0);\n");
}

TEST(TTree, MigratedTipKeepsItsSamplingLabel) {
  FourTipTree t;
  std::string before = t.newick(TREE_BRANCH_LENGTH);
  t.tree.node(2).deme = 0;  // lineage of tip 3 moved to deme 0 before coalescing
  t.tree.node(0).deme = 1;
  EXPECT_EQ(t.newick(TREE_BRANCH_LENGTH), before);
}

TEST(TTree, AllocateKeepsRecordsForSameTipCountAndReallocatesOtherwise) {
  TTree tree;
  ASSERT_EQ(tree.allocate_tree(3, 2), 1);
  ASSERT_EQ(tree.numNodes(), 5);
  ASSERT_NE(tree.node(0).demeCounts, nullptr);
  EXPECT_EQ(tree.node(4).demeCounts[1], 0);
  tree.node(4).time = 7.0;
  TNode* records = tree.nodes.nodes;

  ASSERT_EQ(tree.allocate_tree(3, 2), 1);
  EXPECT_EQ(tree.nodes.nodes, records);
  EXPECT_EQ(tree.node(4).time, 7.0);

  ASSERT_EQ(tree.allocate_tree(6, 2), 1);  // a larger sample after a new set-up
  EXPECT_EQ(tree.n, 6);
  EXPECT_EQ(tree.numNodes(), 11);
  EXPECT_EQ(tree.node(10).pos, 10);

  testing::internal::CaptureStderr();
  EXPECT_EQ(tree.allocate_tree(0, 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("at least one tip"), std::string::npos);
}

// 2n - 1 records are counted with an int: a tip count beyond maxTips is refused before any
// arithmetic could wrap, and the tree keeps the records it had.
TEST(TTree, TipCountWhoseRecordsDoNotFitAnIntIsRefused) {
  TTree tree;
  ASSERT_EQ(tree.allocate_tree(2, 1), 1);
  for (int tips : {TTree::maxTips + 1, 1100000000, INT_MAX}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree.allocate_tree(tips, 1), 0) << tips;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("at most 1073741823 tips"), std::string::npos) << tips;
    EXPECT_EQ(tree.n, 2);
    EXPECT_EQ(tree.numNodes(), 3);
  }
  EXPECT_EQ(2LL * TTree::maxTips + 1, static_cast<long long>(INT_MAX));  // rates up to 2n lineages fit
  TTree unsized(INT_MAX);
  EXPECT_EQ(unsized.numNodes(), 0);
}

TEST(TTree, CopyPointsRootIntoItsOwnRecords) {
  FourTipTree t;
  t.tree.numMarkers = 12;
  t.tree.newNodeCount = 3;
  t.tree.recLocations = new MY_TArrayAsVector<TRecLocation>(2, 100);
  TRecLocation location;
  location.time = 0.25;
  t.tree.recLocations->Add(location);

  TTree copy(4);
  copy = t.tree;
  EXPECT_EQ(copy.numMarkers, 12);
  EXPECT_EQ(copy.newNodeCount, 3);
  EXPECT_EQ(copy.root, &copy.node(6));
  ASSERT_NE(copy.recLocations, nullptr);
  EXPECT_NE(copy.recLocations, t.tree.recLocations);
  ASSERT_EQ(copy.recLocations->count, 1);
  EXPECT_EQ((*copy.recLocations)[0].time, 0.25);

  TTree empty;
  empty = t.tree;
  EXPECT_EQ(empty.root, nullptr);  // no records of its own to point at

  TTree& same = t.tree;
  t.tree = same;
  EXPECT_EQ(t.tree.root, &t.tree.node(6));
  ASSERT_NE(t.tree.recLocations, nullptr);
  EXPECT_EQ(t.tree.recLocations->count, 1);
}

TEST(TTree, PanelOfTwoScoresItsBranchesAndReturnsItsAncestor) {
  FourTipTree t;
  SampledDemes demes(t);
  TDemeCollection& coll = demes.coll;

  t.tree.root->resetBranchAscertainmentScores();
  TNode* panelRoot = t.tree.flagSNPAscertainedBranchesNoShuffling(coll, 1, 2);
  EXPECT_EQ(panelRoot, t.tree.root);
  EXPECT_EQ(t.tree.node(2).ascScore, 1);
  EXPECT_EQ(t.tree.node(3).ascScore, 1);
  EXPECT_EQ(t.tree.node(5).ascScore, 1);
  EXPECT_EQ(t.tree.node(4).ascScore, 0);
  EXPECT_EQ(panelRoot->ascScore, 0);
  coll.genealogy.ascertainedTreeLength = 0.0;
  panelRoot->computeAscertainedTreelength(&coll);
  EXPECT_NEAR(coll.genealogy.ascertainedTreeLength / kGen, 300.0 + 300.0 + 600.0, 1e-6);

  t.tree.root->resetBranchAscertainmentScores();
  EXPECT_EQ(t.tree.flagSNPAscertainedBranchesNoShuffling(coll, 1, 0), t.tree.root);
  EXPECT_EQ(t.tree.node(2).ascScore, 0);
}

TEST(TTree, PanelMrcaAndAscertainedLengthByPanelSize) {
  // A panel of one gene copy sees no polymorphism: its MRCA is the copy itself and no branch is
  // ascertained (the sites of simulated data are ascertained the same way). A panel larger than
  // the deme's sample is the whole sample.
  struct Case {
    int deme, size;
    int panelRoot;           // slot of the returned node
    double ascertainedGens;  // length of the ascertained branches below it
  } cases[] = {
      {0, 2, 4, 200.0},  // tips 0 and 1: branches 0-4 and 1-4
      {0, 1, 0, 0.0},    // tip 0 alone
      {1, 1, 2, 0.0},    // tip 2 alone
      {0, 3, 4, 200.0},  // deme 0 has two tips
      {1, 2, 6, 1200.0},
  };
  for (const Case& c : cases) {
    FourTipTree t;
    SampledDemes demes(t);
    TDemeCollection& coll = demes.coll;
    t.tree.root->resetBranchAscertainmentScores();
    TNode* panelRoot = t.tree.flagSNPAscertainedBranchesNoShuffling(coll, c.deme, c.size);
    ASSERT_EQ(panelRoot, &t.tree.node(c.panelRoot)) << c.deme << " " << c.size;
    EXPECT_EQ(panelRoot->ascScore, 0);
    coll.genealogy.ascertainedTreeLength = 0.0;
    panelRoot->computeAscertainedTreelength(&coll);
    EXPECT_NEAR(coll.genealogy.ascertainedTreeLength / kGen, c.ascertainedGens, 1e-6) << c.deme << " " << c.size;
  }
}

// The node records are reused tree after tree: a score the root slot kept from an earlier tree
// (where it was an inner node of a panel walk) must not make the root the panel's ancestor before
// the panel's tips are counted.
TEST(TTree, ScoresLeftByAnEarlierTreeAreCleared) {
  FourTipTree t;
  SampledDemes demes(t);
  for (int i = 0; i < t.tree.numNodes(); ++i) t.tree.node(i).ascScore = 7;
  t.tree.root->resetBranchAscertainmentScores();
  for (int i = 0; i < t.tree.numNodes(); ++i) EXPECT_EQ(t.tree.node(i).ascScore, 0) << i;
  EXPECT_EQ(t.tree.flagSNPAscertainedBranchesNoShuffling(demes.coll, 0, 2), &t.tree.node(4));
}

TEST(TTree, LengthProportionalChoiceOfAnAscertainedBranch) {
  FourTipTree t;
  // Ascertained branches below the root: 5-6 (300), 3-6 (600), 2-5 (300); 4-5 is not.
  t.tree.node(5).ascScore = 2;
  t.tree.node(3).ascScore = 1;
  t.tree.node(2).ascScore = 1;
  TDemeCollection coll;
  GlobalRandom generator;
  generator.InitializeGenerator(11);
  coll.randomGenerator = &generator;

  // A target beyond the ascertained length (1200 generations) finds nothing.
  double acc = 0.0;
  TNode* found = nullptr;
  t.tree.root->locateRootNodeForAscertainedSNP(1300 * kGen, acc, found, &coll);
  EXPECT_EQ(found, nullptr);
  EXPECT_NEAR(acc / kGen, 1200.0, 1e-6);

  // The root draws which side comes first: desc2 (3-6, 600) when the draw is below 0.5, else
  // desc1 (5-6, 300). A target of 250 ends on the first branch visited.
  GlobalRandom peek = generator;
  bool desc2First = peek.NormalizedFlatDistributionValue() < 0.5;
  acc = 0.0;
  found = nullptr;
  t.tree.root->locateRootNodeForAscertainedSNP(250 * kGen, acc, found, &coll);
  EXPECT_EQ(found, desc2First ? &t.tree.node(3) : &t.tree.node(5));

  // A target of 1000 needs the walk below 5: desc2 first gives 3-6 (600), 5-6 (900), 2-5
  // (1200: found 2); desc1 first gives 5-6 (300), 2-5 (600), 3-6 (1200: found 3).
  peek = generator;
  desc2First = peek.NormalizedFlatDistributionValue() < 0.5;
  acc = 0.0;
  found = nullptr;
  t.tree.root->locateRootNodeForAscertainedSNP(1000 * kGen, acc, found, &coll);
  EXPECT_EQ(found, desc2First ? &t.tree.node(2) : &t.tree.node(3));
}

TEST(TNodeArray, DroppingAnEntryMovesTheLastIntoItsSlot) {
  TNode nodes[4];
  TNodeArray list;
  for (TNode& node : nodes) list.Add(&node, &TNode::posInVNL);
  EXPECT_EQ(list.capacity, 7);  // 0 -> 1 -> 3 -> 7
  EXPECT_EQ(nodes[3].posInVNL, 3);

  EXPECT_EQ(list.removeAt(1, &TNode::posInVNL), &nodes[1]);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1], &nodes[3]);
  EXPECT_EQ(nodes[3].posInVNL, 1);
  EXPECT_EQ(list.items[3], nullptr);

  EXPECT_EQ(list.removeAt(2, &TNode::posInVNL), &nodes[2]);  // the last entry itself
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(nodes[2].posInVNL, 2);  // a dropped node keeps what it had

  TNodeArray copy;
  copy = list;
  EXPECT_EQ(copy.size(), 2);
  EXPECT_EQ(copy[1], &nodes[3]);
  copy = copy;
  EXPECT_EQ(copy.size(), 2);
  list.clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.items[0], nullptr);
  EXPECT_EQ(copy[0], &nodes[0]);
}

// A reset of the mutation counts clears every count raised since the last one, whether the raised
// records fit the list (room made for every record) or not (no room: every record is cleared).
TEST(TTree, MutationCountResetClearsEveryCount) {
  for (bool room : {true, false}) {
    FourTipTree t;
    if (room) t.tree.reserveMutatedSlots();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < t.tree.numNodes(); ++i) t.tree.countMutations(t.tree.node(i), (i + round) % 3);
      t.tree.countMutations(t.tree.node(2), 4);
      EXPECT_EQ(t.tree.node(2).numMutations, 4 + (2 + round) % 3);
      t.tree.resetMutationCounts();
      for (int i = 0; i < t.tree.numNodes(); ++i) EXPECT_EQ(t.tree.node(i).numMutations, 0) << room << " " << i;
      EXPECT_TRUE(t.tree.mutatedSlots.empty());
    }
  }
}
