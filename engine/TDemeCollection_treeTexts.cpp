// Newick texts of the trees a batch builds, kept until they are written to the tree files.

#include <sstream>

#include "engine/TDemeCollection.h"

namespace {

// Appends the tree text of the root's kind to out, through a stream reused between trees.
void appendText(std::string& out, const TNode& root, tree_output_type type) {
  thread_local std::ostringstream text;
  text.str(std::string());
  text.clear();
  root.print_tree_structure(text, type, 0.0);
  out += text.view();
}

}  // namespace

void TDemeCollection::bufferTreeTexts(long position) {
  if (!tree.root) return;
  TreeText record;
  record.position = position;
  record.trueBegin = treeTexts.size();
  appendText(treeTexts, *tree.root, TREE_BRANCH_LENGTH);
  record.mutBegin = treeTexts.size();
  appendText(treeTexts, *tree.root, TREE_NUM_MUTATIONS);
  record.end = treeTexts.size();
  treeTextRecords.push_back(record);
}

void TDemeCollection::refreshMutationTreeText() {
  if (!tree.root || treeTextRecords.empty()) return;
  TreeText& last = treeTextRecords.back();
  treeTexts.resize(last.mutBegin);
  appendText(treeTexts, *tree.root, TREE_NUM_MUTATIONS);
  last.end = treeTexts.size();
}

void TDemeCollection::clearTreeTexts() {
  treeTexts.clear();
  treeTextRecords.clear();
}
