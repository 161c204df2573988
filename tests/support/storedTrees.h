#pragma once

// The trees a data-set store holds as walks, read back as texts in their order, for the tests.

#include <string>
#include <vector>

#include "engine/TDataSetStore.h"
#include "engine/TNewickWriter.h"

struct StoredTree {
  long position = 0;
  std::string trueText;  // branch lengths in generations
  std::string mutText;   // mutations per branch
};

// Every tree of the store, from memory and from the files; a text that cannot be read or made is
// empty.
inline std::vector<StoredTree> storedTrees(const TDataSetStore& store) {
  std::vector<StoredTree> trees;
  for (const TTreeWalks& segment : store.treeSegments) {
    for (std::size_t k = 0; k < segment.numParts(); ++k) {
      std::string walks(segment.partBytes(k), '\0');
      std::string message;
      const bool read = segment.readPart(k, walks.data(), message);
      std::size_t at = 0;
      for (std::size_t i = segment.partFirst(k); i < segment.partFirst(k + 1); ++i) {
        const TTreeWalks::Record& record = segment.records()[i];
        StoredTree tree;
        tree.position = record.position;
        if (read && at + record.length <= walks.size()) {
          std::vector<char> t, m;
          std::size_t trueLength = 0, mutLength = 0;
          if (TNewickWriter::formatBoth(walks.data() + at, record.length, t, trueLength, m, mutLength)) {
            tree.trueText.assign(t.data(), trueLength);
            tree.mutText.assign(m.data(), mutLength);
          }
        }
        at += record.length;
        trees.push_back(tree);
      }
    }
  }
  return trees;
}
