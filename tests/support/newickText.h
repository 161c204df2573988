#pragma once

// The Newick text of a tree as the tree files get it: its walk recorded, then formatted; "" when
// the writer does not read back the walk it recorded.

#include <string>
#include <vector>

#include "engine/TNewickWriter.h"
#include "foundation/TTextBuffer.h"

inline std::string newickText(const TNode& root, tree_output_type type, double mutRate = 0.0) {
  TNewickWriter writer;
  TTextBuffer walk;
  writer.record(root, walk);
  std::vector<char> text;
  std::size_t n = 0;
  if (!TNewickWriter::format(walk.data(), walk.size(), type, text, n, mutRate)) return std::string();
  return std::string(text.data(), n);
}
