// Chromosome structures: the linkage blocks of each independent chromosome and their totals.

#include "run/TSimSettings.h"

namespace {

// Needed because createNewChromStructures allocates these arrays with new and leaves them
// uninitialized; only numBlocks is value-initialized there.
void zeroStructureTotals(TSimSettings& s, int k) {
  s.totNumMarkers[k] = 0;
  s.totRecRate[k] = 0.0;
  s.totMutRate[k] = 0.0;
  s.hasMixedDataTypes[k] = false;
}

void zeroCurrentBlockValues(TSimSettings& s) {
  s.curTransitionRate = 0.0;
  s.curRecRate = 0.0;
  s.curMutRate = 0.0;
  s.curGeomParam = 0.0;
  s.curRangeConstraint = 0;
}

}  // namespace

// A call with n below 1 stops after clean() and the zeroed block values and allocates nothing;
// otherwise every array gets one entry per structure, indexed 0 to n-1.
void TSimSettings::createNewChromStructures(int n) {
  clean();
  zeroCurrentBlockValues(*this);
  if (n < 1) return;
  numChromStructures = n;
  totNumMarkers = new long[n];
  totRecRate = new double[n];
  totMutRate = new double[n];
  hasMixedDataTypes = new bool[n];
  numBlocks = new int[n]();
  blockMarkerCounts = new MY_TArrayAsVector<int>[n];  // 11 slots, step 10 each
  blocks = new MY_TArrayAsVector<TBlock>[n];
  for (int k = 0; k < n; ++k) zeroStructureTotals(*this, k);
}

// Empties each structure's lists and totals but keeps the arrays, so the structure count stays;
// always returns 1.
int TSimSettings::resetChromStructures() {
  for (int k = 0; k < numChromStructures; ++k) {
    blocks[k].Flush();
    blockMarkerCounts[k].Flush();
    zeroStructureTotals(*this, k);
  }
  zeroCurrentBlockValues(*this);
  return 1;
}

// Places the block after the last one: if that one ended at lastPos 9, a block of 5 markers gets
// firstPos 10 and lastPos 14. The recombination total is left to finishChromStructure, which must
// run after the last addBlock.
void TSimSettings::addBlock(int s, TBlock block) {
  MY_TArrayAsVector<TBlock>& list = blocks[s];
  if (list.count > 0) {
    const TBlock& previous = list[list.count - 1];
    block.prevRecRate = previous.recRate;
    block.firstPos = previous.lastPos + 1;
  } else {
    block.prevRecRate = 0.0;
    block.firstPos = 0;
  }
  block.lastPos = block.firstPos + block.numMarkers - 1;
  list.Add(block);
  blockMarkerCounts[s].Add(static_cast<int>(block.numMarkers));
  totNumMarkers[s] += block.numMarkers;
  totMutRate[s] += static_cast<double>(block.numMarkers) * block.mutRate;
}

void TSimSettings::finishChromStructure(int s) {
  const MY_TArrayAsVector<TBlock>& list = blocks[s];
  double total = 0.0;
  bool mixed = false;
  for (int b = 0; b < list.count; ++b) {
    // n markers span n-1 intervals: blocks of 5 markers at 0.01 and 3 at 0.02, plus the 0.01
    // junction, give 0.04 + 0.04 + 0.01 = 0.09.
    total += static_cast<double>(list[b].numMarkers - 1) * list[b].recRate;
    if (b > 0) {
      // The junction with the block before counts once, at that block's rate.
      if (list[b].prevRecRate != 0.0) total += list[b].prevRecRate;
      if (list[b].dataType != list[b - 1].dataType) mixed = true;
    }
  }
  totRecRate[s] = total;
  hasMixedDataTypes[s] = mixed;
}

// Totals are copied at call time, so a view taken before finishChromStructure holds an old
// totRecRate and hasMixedDataTypes.
TChromStructure TSimSettings::chromStructure(int s) const {
  TChromStructure view;
  view.blocks = blocks[s].data;
  view.numBlocks = blocks[s].count;
  view.totNumMarkers = totNumMarkers[s];
  view.totRecRate = totRecRate[s];
  view.totMutRate = totMutRate[s];
  view.hasMixedDataTypes = hasMixedDataTypes[s];
  return view;
}
