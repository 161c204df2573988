#pragma once

// The tree texts a data-set store holds, read back in their order, for the tests.

#include <string>
#include <vector>

#include "engine/TDataSetStore.h"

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
    TTreeTexts::Reader trueTexts(segment, false);
    TTreeTexts::Reader mutTexts(segment, true);
    for (const TTreeTexts::Record& record : segment.records()) {
      TTextBuffer t, m;
      StoredTree tree;
      tree.position = record.position;
      if (trueTexts.copy(record.trueLength, t)) tree.trueText = std::string(t.view());
      if (mutTexts.copy(record.mutLength, m)) tree.mutText = std::string(m.view());
      trees.push_back(tree);
    }
  }
  return trees;
}
