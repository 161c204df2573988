/*
 * Answers per-chromosome questions about a data set's structures: which structure a chromosome
 * uses, how many markers it has, and which block's data type holds at a position. numSites and
 * getDataType both go through structureOf for the chromosome-to-structure mapping. getDataType
 * finds the block by binary search.
 */
#include "engine/TDataSetLayout.h"

#include <algorithm>

const TChromStructure* TDataSetLayout::structureOf(int c) const {
  if (structures.empty() || c < 0) return nullptr;
  // A single structure serves every chromosome; otherwise c indexes the list, and a c past its end
  // gives null.
  const std::size_t s = structures.size() == 1 ? 0 : static_cast<std::size_t>(c);
  return s < structures.size() ? &structures[s] : nullptr;
}

long TDataSetLayout::numSites(int c) const {
  const TChromStructure* s = structureOf(c);
  return s ? s->totNumMarkers : 0;
}

int TDataSetLayout::getDataType(int c, long position) const {
  long runEnd = 0;
  return getDataType(c, position, runEnd);
}

int TDataSetLayout::getDataType(int c, long position, long& runEnd) const {
  runEnd = position + 1;
  const TChromStructure* s = structureOf(c);
  if (!s || !s->blocks || s->numBlocks <= 0) return STANDARD;
  // Blocks lie end to end: the first whose last position reaches `position` holds it.
  const TBlock* end = s->blocks + s->numBlocks;
  // Blocks laid end to end in chromosome order are sorted by lastPos, which partition_point needs.
  // Example: with blocks [0,9] and [10,19], position 12 finds the second block, so runEnd is 20.
  const TBlock* b = std::partition_point(s->blocks, end, [&](const TBlock& block) { return block.lastPos < position; });
  // A position in a gap before the found block, or past the last block, reads as STANDARD, with
  // runEnd left at position + 1.
  if (b == end || b->firstPos > position) return STANDARD;
  runEnd = b->lastPos + 1;
  return b->dataType;
}

DataType TDataSetLayout::projectFileDataType() const {
  // -1 means no block has been seen yet; after that, every block must match the first block's
  // type.
  int type = -1;
  for (const TChromStructure& s : structures) {
    for (int b = 0; s.blocks && b < s.numBlocks; ++b) {
      if (type < 0) {
        type = s.blocks[b].dataType;
      } else if (s.blocks[b].dataType != type) {
        return STANDARD;
      }
    }
  }
  return type < 0 ? STANDARD : static_cast<DataType>(type);
}
