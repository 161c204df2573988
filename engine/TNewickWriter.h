#pragma once

// Newick texts of gene trees, written into text buffers: one walk of the tree serves one or two
// texts that differ only in their branch labels (the true and the mutation tree of a genealogy).
// Tips are labelled by slot + 1, "." and sampling deme + 1; the root ends the text with ";\n".
// Branch lengths have 5 decimals, as printf's "%.5f" writes them. The walk keeps its own stack
// (no recursion, however deep the tree) and, like the buffers it writes to, keeps its capacity
// from one tree to the next.

#include <vector>

#include "engine/TNode.h"

class TTextBuffer;

class TNewickWriter {
public:
  // One text to write: where it goes and the label of its branches.
  struct Output {
    TTextBuffer* text = nullptr;  // not owned
    tree_output_type type = TREE_BRANCH_LENGTH;
    double mutRate = 0.0;  // TREE_MUTATION_SCALED: lengths in generations times this rate
  };

  // Appends the text of the tree below root to each of the `count` outputs (1 or 2). May throw
  // std::bad_alloc.
  void append(const TNode& root, const Output* outputs, int count);
  void append(const TNode& root, TTextBuffer& text, tree_output_type type, double mutRate = 0.0);

private:
  struct Step {
    const TNode* node;
    int done;  // 0: the first subtree is being written; 1: the second
  };
  std::vector<Step> stack_;
  // The walk, in order: Texts takes "(" (put), ", " (comma), each tip with its branch (tip) and
  // the end of each internal node with its branch (close).
  template <class Texts>
  void walk(const TNode& root, Texts& texts);
};
