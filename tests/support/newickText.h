#pragma once

// The Newick text of a tree as the tree files get it: its walk recorded, then formatted.

#include <string>
#include <vector>

#include "engine/TNewickWriter.h"
#include "foundation/TTextBuffer.h"

inline std::string newickText(const TNode& root, tree_output_type type, double mutRate = 0.0) {
  TNewickWriter writer;
  TTextBuffer walk;
  writer.record(root, walk);
  std::vector<char> text;
  const std::size_t n = TNewickWriter::format(walk.data(), walk.size(), type, text, 0, mutRate);
  return std::string(text.data(), n);
}
