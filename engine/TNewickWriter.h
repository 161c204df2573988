#pragma once

// Newick texts of gene trees, in two steps. record() walks a tree once and keeps the walk in
// binary: the tips' labels, and for each branch its length in generations, its mutations and
// whether it is ascertained; about as long as the texts, and much quicker to make than them.
// format() makes from recorded walks the text of any kind (formatBoth() the true and the mutation
// text at once, from one reader of the steps), so that the texts of a batch's trees can be made later, on the threads that
// write the tree files. Tips are labelled by slot + 1, "." and sampling deme + 1; the root ends
// the text with ";\n". Branch lengths have 5 decimals, as printf's "%.5f" writes them. The walk
// keeps its own stack (no recursion, however deep the tree) and, like the buffers it writes to,
// keeps its capacity from one tree to the next.

#include <cstddef>
#include <vector>

#include "engine/TNode.h"

class TTextBuffer;

class TNewickWriter {
public:
  // Appends the walk of the tree below root to `walk`. May throw std::bad_alloc.
  void record(const TNode& root, TTextBuffer& walk);
  // Appends the text of kind `type` of the `n` bytes of recorded walks at `walk` (whole trees) to
  // text[0, length), growing text and length as needed; TREE_MUTATION_SCALED takes the lengths
  // times mutRate. 1; or 0 when the walks hold a step this writer does not record, or end inside
  // one (text then holds the texts of the steps before it). May throw std::bad_alloc.
  [[nodiscard]] static int format(const char* walk, std::size_t n, tree_output_type type, std::vector<char>& text,
                                  std::size_t& length, double mutRate = 0.0);
  // The true text (TREE_BRANCH_LENGTH) and the mutation text (TREE_NUM_MUTATIONS) of the walks at
  // once, in one reading of them: trueText[0, trueLength) and mutText[0, mutLength) grow as
  // format() makes them. 1, or 0 as format().
  [[nodiscard]] static int formatBoth(const char* walk, std::size_t n, std::vector<char>& trueText,
                                      std::size_t& trueLength, std::vector<char>& mutText, std::size_t& mutLength);

private:
  struct Step {
    const TNode* node;
    int done;  // 0: the first subtree is being walked; 1: the second
  };
  std::vector<Step> stack_;
};
