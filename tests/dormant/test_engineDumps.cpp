#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engine/TNode.h"
#include "tests/support/engineModel.h"
#include "tests/support/fourTipTree.h"

TEST(engineDumps, ModelListsDemesMatricesAndEvents) {
  EngineModel model({2, 1});
  model.addEvent("100 0 1 1 1 0 0");
  ASSERT_EQ(model.setUp(), 1);
  std::ostringstream out;
  out << model.coll;
  std::string text = out.str();
  EXPECT_NE(text.find("\nDeme #2\n----------\n\n\n#Deme size   : 1000\n#Sample size : 1\n#Growth rate : 0\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nMIGRATION MATRIX 0\n=================\n"), std::string::npos);
  EXPECT_NE(text.find("\nHISTORICAL EVENTS\n=================\n\nEvent #1\n----------\n\n\n#Time             : 100"),
            std::string::npos);
}

// Depth first from the node, first descendant first; internal nodes with their age in whole
// generations (truncated) and the tips below each side.
TEST(engineDumps, NodesFromTheRootDown) {
  FourTipTree t;
  t.tree.node(4).time = 100.5 / TDemeCollection::CTTimeUnit;
  t.tree.node(5).time = 300.75 / TDemeCollection::CTTimeUnit;
  t.tree.root->countDescNew();
  std::ostringstream out;
  t.tree.node(5).print_info(out);
  EXPECT_EQ(out.str(),
            "\nInternal node pos 5\n----------------\nTime since present       : 300\n"
            "No. of left descendents  : 2\nNo. of right descendents : 1\n"
            "\nInternal node pos 4\n----------------\nTime since present       : 100\n"
            "No. of left descendents  : 1\nNo. of right descendents : 1\n"
            "\nTip node pos 0 0\n-----------\n\nTip node pos 1 0\n-----------\n"
            "\nTip node pos 2 1\n-----------\n");
}

// The Newick text of a tree to a stream leaves the stream's format as it was.
TEST(engineDumps, NewickLeavesTheStreamFormatAsItWas) {
  FourTipTree t;
  std::ostringstream out;
  t.tree.root->print_tree_structure(out, TREE_BRANCH_LENGTH, 0.0);
  out << 0.5;
  EXPECT_EQ(out.str().substr(out.str().size() - 4), "\n0.5");
}
