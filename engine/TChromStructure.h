#pragma once

// One chromosome structure as the engine sees it: the linkage blocks laid end to end and their
// totals. The run settings own the blocks (one list per structure) and hand the engine this view,
// so engine operations never need the run settings themselves.

#include "engine/TBlock.h"

struct TChromStructure {
  const TBlock* blocks = nullptr;  // not owned: numBlocks blocks, in chromosome order
  int numBlocks = 0;
  long totNumMarkers = 0;          // markers of all blocks
  double totRecRate = 0.0;         // total recombination rate of the chromosome; 0: no recombination
  double totMutRate = 0.0;         // sum of markers x mutation rate
  bool hasMixedDataTypes = false;  // some block's type differs from the one before it

  const TBlock& block(int b) const { return blocks[b]; }
  bool recombines() const { return totRecRate != 0.0; }
};
