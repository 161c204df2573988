#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/TDemeCollection.h"
#include "tests/support/quietConsole.h"
#include "tests/support/engineModel.h"

// Helpers of the recombination tests: chromosome structures, the trees handed by the walk, and
// snapshots of trees and logs.

// Blocks laid end to end; prevRecRate and positions follow from the order.
struct ChromModel {
  std::vector<TBlock> blocks;
  TChromStructure view;

  void add(long markers, double recRate, int dataType = STANDARD) {
    TBlock b;
    b.numMarkers = markers;
    b.recRate = recRate;
    b.dataType = dataType;
    b.prevRecRate = blocks.empty() ? 0.0 : blocks.back().recRate;
    b.firstPos = blocks.empty() ? 0 : blocks.back().lastPos + 1;
    b.lastPos = b.firstPos + markers - 1;
    blocks.push_back(b);
  }
  const TChromStructure& structure() {
    view.blocks = blocks.data();
    view.numBlocks = static_cast<int>(blocks.size());
    view.totNumMarkers = 0;
    view.totRecRate = 0.0;
    for (const TBlock& b : blocks) {
      view.totNumMarkers += b.numMarkers;
      view.totRecRate += b.recRate * static_cast<double>(b.numMarkers > 0 ? b.numMarkers - 1 : 0) + b.prevRecRate;
    }
    return view;
  }
};

// One node of a tree as slots and values, so that trees can be compared after the records moved.
struct NodeImage {
  double time;
  int desc1, desc2, ancestor, deme;
  bool operator==(const NodeImage&) const = default;
};

inline std::vector<NodeImage> treeImage(const TTree& tree) {
  std::vector<NodeImage> image;
  for (int k = 0; k < tree.n + tree.newNodeCount; ++k) {
    const TNode& node = tree.node(k);
    image.push_back({node.time, node.desc1 ? node.desc1->pos : -1, node.desc2 ? node.desc2->pos : -1,
                     node.ancestor ? node.ancestor->pos : -1, node.deme});
  }
  return image;
}

struct RecordImage {
  int type;
  double time;
  int pos1, pos2, deme, deme2, eventIndex;
  bool operator==(const RecordImage&) const = default;
};

inline std::vector<RecordImage> logImage(const MY_TArrayAsVector<TTinyEvent>* log) {
  std::vector<RecordImage> image;
  for (int i = 0; log && i < log->count; ++i) {
    const TTinyEvent& e = (*log)[i];
    image.push_back({e.type, e.time, e.pos1, e.pos2, e.deme, e.deme2, e.eventIndex});
  }
  return image;
}

// Tips below the root and structure of a finished tree: every tip once, every child younger than
// its parent and naming it. Empty when well formed, else what is wrong.
inline std::string treeProblem(const TTree& tree) {
  if (!tree.root) return "no root";
  if (tree.root->ancestor) return "the root has an ancestor";
  if (tree.newNodeCount != tree.n - 1) return "internal nodes: " + std::to_string(tree.newNodeCount);
  std::vector<int> seen(static_cast<size_t>(tree.numNodes()), 0);
  std::vector<const TNode*> stack{tree.root};
  int tips = 0;
  while (!stack.empty()) {
    const TNode* node = stack.back();
    stack.pop_back();
    if (node->pos < 0 || node->pos >= tree.numNodes() || &tree.node(node->pos) != node) return "foreign node";
    if (seen[static_cast<size_t>(node->pos)]++) return "node " + std::to_string(node->pos) + " reached twice";
    if (!node->desc1 || !node->desc2) {
      if (node->desc1 || node->desc2) return "node with one child";
      if (node->pos >= tree.n) return "internal node without children";
      ++tips;
      continue;
    }
    for (const TNode* child : {node->desc1, node->desc2}) {
      if (child->ancestor != node) return "child does not name its parent";
      if (child->time > node->time) return "child older than its parent";
      stack.push_back(child);
    }
  }
  if (tips != tree.n) return "tips: " + std::to_string(tips);
  return "";
}

// What the walk hands over: every stretch, and the trees (images) at the stretches that changed.
// "" when the summed branch lengths the tree keeps (below lengthSumsValid) are those of its
// records now, summed afresh in slot order; else where they differ.
inline std::string lengthSumsProblem(const TTree& tree) {
  double sum = 0.0;
  for (int k = 0; k < tree.lengthSumsValid; ++k) {
    const TNode& node = tree.node(k);
    if (node.ancestor) sum += node.ancestor->time - node.time;
    if (tree.lengthSums[static_cast<std::size_t>(k)] != sum) return "summed length of slot " + std::to_string(k);
  }
  return "";
}

struct SpanLog {
  std::vector<TMarkerSpan> spans;
  std::vector<std::vector<NodeImage>> trees;  // one per stretch
  std::string problem;                         // first malformed tree
  bool keepTrees = true;

  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    auto& log = *static_cast<SpanLog*>(context);
    log.spans.push_back(span);
    if (log.problem.empty()) {
      std::string why = treeProblem(coll.genealogy.tree);
      if (why.empty()) why = lengthSumsProblem(coll.genealogy.tree);
      if (!why.empty()) log.problem = "marker " + std::to_string(span.first) + ": " + why;
    }
    if (log.keepTrees) log.trees.push_back(treeImage(coll.genealogy.tree));
    return 1;
  }
};

