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
      std::string t(segment.partBytes(k, false), '\0');
      std::string m(segment.partBytes(k, true), '\0');
      const bool read = segment.readPart(k, false, t.data()) && segment.readPart(k, true, m.data());
      std::size_t atTrue = 0, atMut = 0;
      for (std::size_t i = segment.partFirst(k); i < segment.partFirst(k + 1); ++i) {
        const TTreeTexts::Record& record = segment.records()[i];
        StoredTree tree;
        tree.position = record.position;
        if (read && atTrue + record.trueLength <= t.size() && atMut + record.mutLength <= m.size()) {
          tree.trueText = t.substr(atTrue, record.trueLength);
          tree.mutText = m.substr(atMut, record.mutLength);
        }
        atTrue += record.trueLength;
        atMut += record.mutLength;
        trees.push_back(tree);
      }
    }
  }
  return trees;
}
