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
    for (std::size_t k = 0; k < segment.numParts(); ++k) {
      TTextBuffer t, m;
      const bool read = segment.readPart(k, false, t) && segment.readPart(k, true, m);
      std::size_t atTrue = 0, atMut = 0;
      for (std::size_t i = segment.partFirst(k); i < segment.partFirst(k + 1); ++i) {
        const TTreeTexts::Record& record = segment.records()[i];
        StoredTree tree;
        tree.position = record.position;
        if (read && atTrue + record.trueLength <= t.size() && atMut + record.mutLength <= m.size()) {
          tree.trueText = std::string(t.view().substr(atTrue, record.trueLength));
          tree.mutText = std::string(m.view().substr(atMut, record.mutLength));
        }
        atTrue += record.trueLength;
        atMut += record.mutLength;
        trees.push_back(tree);
      }
    }
  }
  return trees;
}
