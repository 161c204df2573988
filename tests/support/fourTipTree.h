#pragma once

// A hand-built gene tree of four tips in two demes, for the tree and node tests.

#include <string>

#include "engine/TDemeCollection.h"
#include "tests/support/newickText.h"
#include "engine/TTree.h"
#include "foundation/TTextBuffer.h"

inline constexpr double kGen = 1.0 / TDemeCollection::CTTimeUnit;  // one generation in CT units

// Hand-built tree of four tips; times in generations.
//
//              6            time 600
//             / \          6 = (5, 3)
//            5   \         time 300
//           / \   \        5 = (4, 2)
//          4   \   \       time 100
//         / \   \   \      4 = (0, 1)
//        0   1   2   3      time 0
//  deme: 0   0   1   1      (sampling demes)
//
// Branches: 0-4 100, 1-4 100, 4-5 200, 2-5 300, 5-6 300, 3-6 600; total 1600 generations.
struct FourTipTree {
  TTree tree{4};

  FourTipTree() {
    const int sampling[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      tree.node(i).samplingDeme = sampling[i];
      tree.node(i).deme = sampling[i];
    }
    join(4, 0, 1, 100);
    join(5, 4, 2, 300);
    join(6, 5, 3, 600);
    tree.root = &tree.node(6);
  }

  void join(int parent, int left, int right, double generations) {
    TNode& p = tree.node(parent);
    p.time = generations * kGen;
    p.desc1 = &tree.node(left);
    p.desc2 = &tree.node(right);
    tree.node(left).ancestor = &p;
    tree.node(right).ancestor = &p;
  }

  std::string newick(tree_output_type type, double mutRate = 0.0) const {
    return newickText(*tree.root, type, mutRate);
  }
};
