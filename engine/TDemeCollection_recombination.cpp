// Recombination along a chromosome: the recorded first tree and the walk over the markers.

#include <climits>
#include <cmath>
#include <iostream>
#include <new>
#include <string>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "engine/randomDraws.h"
#include "foundation/GlobalRandom.h"
#include "foundation/console.h"
#include "foundation/interruption.h"

int TDemeCollection::buildRecordedTree(int (TDemeCollection::*build)()) {
  genealogy.recStartGrowthRates.resize(static_cast<size_t>(genealogy.numDemes));
  for (int d = 0; d < genealogy.numDemes; ++d) {
    genealogy.recStartGrowthRates[static_cast<size_t>(d)] = genealogy.demes[d].growthRate;
    // The first tree does not use VNLR; the ancient samples that enter are appended to it.
    genealogy.demes[d].VNLR.clear();
    genealogy.demes[d].recombinantPool.clear();
    genealogy.demes[d].numRecombinantLineages = 0;
  }
  genealogy.numRecombinantLineages = 0;
  genealogy.freshCurrentLog();
  genealogy.tree.numRecLocations = 0;
  genealogy.recordingTree = true;
  const int built = (this->*build)();
  genealogy.recordingTree = false;
  return built;
}

int TDemeCollection::buildFirstTreeForRecCT(int chrom) {
  flushRecConsoleText();  // lines of a chromosome whose walk never came
  const int built = buildRecordedTree(&TDemeCollection::buildTreeNoRecContinousTime);
  if (built != 1 || !genealogy.tree.root) {
    writeErrorMessage([](std::ostream& os) { os << "Simulations did not converge: no MRCA found!" << std::endl; });
    return 0;
  }
  if (consoleOutput) {
    genealogy.recConsoleText += "Chrom struct. : " + std::to_string(chrom) + "\n";
    writeMarkerTreeLine(0, 0);
  }
  return 1;
}

void TDemeCollection::flushRecConsoleText() {
  if (genealogy.recConsoleText.empty()) return;
#pragma omp critical
  { std::cout << genealogy.recConsoleText; }
  genealogy.recConsoleText.clear();
}

void TDemeCollection::createRecBranchArray() {
  genealogy.recBranches.assign(static_cast<size_t>(2 * (genealogy.tree.n > 0 ? genealogy.tree.n : 1)), TRecBranch{});
}

int TDemeCollection::placeAndReplay(long pos, int nRec, bool& changed, double& length) {
  genealogy.tree.locateRecombinationsOnTreeC(nRec, length, this);
  if (!replayBuildTreeWithRecs(pos)) return 0;
  if (genealogy.recTreeChanged) {
    changed = true;
    length = genealogy.recTreeLength;
  }
  return 1;
}

int TDemeCollection::recombinationCount(double draw, long pos, double length, int& nRec) {
  if (draw <= static_cast<double>(INT_MAX)) {
    nRec = draw > 0.0 ? static_cast<int>(draw) : 0;
    return 1;
  }
  nRec = 0;
  writeErrorMessage([&](std::ostream& os) {
    os << "Chromosome " << store.curChromosome << ": " << draw << " recombinations before marker " << pos
       << " on a tree of " << length * CTTimeUnit << " generations, more than can be counted (" << INT_MAX
       << "): the recombination rate is too high for this model" << std::endl;
  });
  return 0;
}

int TDemeCollection::recombineBeforeMarker(long pos, double mean, int& nRec, bool& changed, double& length) {
  nRec = 0;
  if (!(mean > 0.0)) return 1;
  // Draw: the number of recombinations since the marker before.
  if (!recombinationCount(randomGenerator->PoissonDistributionValue(mean), pos, length, nRec)) return 0;
  if (nRec == 0) return 1;
  return placeAndReplay(pos, nRec, changed, length);
}

int TDemeCollection::walkDNABlock(long first, long last, int block, const TBlock& b, int recsAtStart, bool& changed,
                                  double& length, TMarkerHook hook, void* hookContext) {
  GlobalRandom& random = *randomGenerator;
  TMarkerSpan span;
  span.block = block;
  long start = first;  // first site of the current tree
  for (;;) {
    if (stopRequested()) return 0;  // a stop asked for by a signal: said by the run
    // Recombination probability between two sites; a tree shorter than a generation has none.
    const double perSite = std::trunc(length * CTTimeUnit) * b.recRate;
    long next = last + 1;  // first site of the next tree
    int nRec = 0;
    if (perSite > 0.0 && perSite < 1.0) {
      // Draw: the sites before the next interval that recombines (geometric).
      const double gap = std::floor(std::log(nonzeroUniform(random)) / std::log1p(-perSite)) + 1.0;
      if (gap <= static_cast<double>(last - start)) {
        next = start + static_cast<long>(gap);
        nRec = 1;
      }
    } else if (perSite >= 1.0) {
      // Several recombinations per interval are likely: a Poisson draw per interval.
      const double mean = b.recRate * length * CTTimeUnit;
      for (long site = start + 1; site <= last; ++site) {
        // Draw: the number of recombinations between site - 1 and site.
        if (!recombinationCount(random.PoissonDistributionValue(mean), site, length, nRec)) return 0;
        if (nRec > 0) {
          next = site;
          break;
        }
      }
    }
    span.first = start;
    span.last = next - 1;
    span.treeChanged = changed;
    span.numRecombinations = recsAtStart;
    if (hook && !hook(*this, span, hookContext)) return 0;
    changed = false;
    if (next > last) return 1;
    if (!placeAndReplay(next, nRec, changed, length)) return 0;
    start = next;
    recsAtStart = nRec;
  }
}

int TDemeCollection::buildNextRecTreesCT(const TChromStructure& chrom, int firstBlockDone, TMarkerHook hook,
                                         void* hookContext) {
  // The chromosome's console lines go out together when the walk ends, however it ends.
  // The summed branch lengths of its trees are kept from one replay to the next along the walk.
  struct ConsoleAtEnd {
    TDemeCollection& coll;
    ~ConsoleAtEnd() {
      coll.flushRecConsoleText();
      coll.genealogy.tree.lengthSumsKept = false;
    }
  } consoleAtEnd{*this};
  genealogy.tree.lengthSumsValid = 0;
  genealogy.tree.lengthSumsKept = true;
  if (!genealogy.tree.root || !randomGenerator) {
    writeErrorMessage([](std::ostream& os) { os << "Simulations did not converge: no MRCA found!" << std::endl; });
    return 0;
  }
  double length = genealogy.tree.totalLengthCT();
  bool changed = firstBlockDone == 0;  // the first tree has not been handed yet
  long pos = 0;
  for (int b = 0; b < chrom.numBlocks; ++b) {
    const TBlock& block = chrom.block(b);
    if (b < firstBlockDone) {
      pos += block.numMarkers;
      continue;
    }
    for (long k = 0; k < block.numMarkers; ++k, ++pos) {
      if (stopRequested()) return 0;  // a stop asked for by a signal: said by the run
      int nRec = 0;
      if (pos > 0) {
        const double rate = k == 0 ? block.prevRecRate : block.recRate;
        if (!recombineBeforeMarker(pos, rate * length * CTTimeUnit, nRec, changed, length)) return 0;
      }
      if (block.dataType == DNA) {
        // The block's sites from here on share trees between its own recombinations.
        const long last = pos + block.numMarkers - 1;
        if (!walkDNABlock(pos, last, b, block, nRec, changed, length, hook, hookContext)) return 0;
        pos = last + 1;
        break;
      }
      if (!changed && nRec == 0) writeMarkerTreeLine(pos, 0);
      TMarkerSpan span;
      span.first = span.last = pos;
      span.block = b;
      span.treeChanged = changed;
      span.numRecombinations = nRec;
      if (hook && !hook(*this, span, hookContext)) return 0;
      changed = false;
    }
  }
  if (consoleOutput) genealogy.recConsoleText += "\n";
  return 1;
}
