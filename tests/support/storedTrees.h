#pragma once

// The tree texts a data-set store holds, read back in their order, for the tests.

#include <string>
#include <vector>

#include "engine/TDataSetStore.h"
#include "engine/TNewickWriter.h"

struct StoredTree {
  long position = 0;
  std::string trueText;  // branch lengths in generations
  std::string mutText;   // mutations per branch
};

// Every tree of the store, from memory and from the files; a text that cannot be read is empty
// (its reader said why).
inline std::vector<StoredTree> storedTrees(const TDataSetStore& store) {
  std::vector<StoredTree> trees;
  for (const TTreeTexts& segment : store.treeSegments) {
    for (std::size_t k = 0; k < segment.numParts(); ++k) {
      std::string walks(segment.partBytes(k), '\0');
      const bool read = segment.readPart(k, walks.data());
      std::size_t at = 0;
      for (std::size_t i = segment.partFirst(k); i < segment.partFirst(k + 1); ++i) {
        const TTreeTexts::Record& record = segment.records()[i];
        StoredTree tree;
        tree.position = record.position;
        if (read && at + record.length <= walks.size()) {
          std::vector<char> text;
          text.resize(TNewickWriter::format(walks.data() + at, record.length, TREE_BRANCH_LENGTH, text, 0));
          tree.trueText.assign(text.begin(), text.end());
          text.clear();
          text.resize(TNewickWriter::format(walks.data() + at, record.length, TREE_NUM_MUTATIONS, text, 0));
          tree.mutText.assign(text.begin(), text.end());
        }
        at += record.length;
        trees.push_back(tree);
      }
    }
  }
  return trees;
}
