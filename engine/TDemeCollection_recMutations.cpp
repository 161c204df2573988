// Mutations along a recombining chromosome: the walk over the markers hands every stretch of
// markers sharing one tree to the models of the non-recombining chromosomes, and keeps the text of
// every distinct tree.

#include <climits>
#include <iostream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"

namespace {

// A Poisson count as an int (counts beyond INT_MAX are cut there).
int countFrom(double value) { return value < static_cast<double>(INT_MAX) ? static_cast<int>(value) : INT_MAX; }

void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

// What the walk's hook needs: the chromosome's blocks, whether trees are kept, and which block
// failed.
struct RecMutationWalk {
  const TChromStructure* structure = nullptr;
  bool outputTree = false;
  int failedBlock = -1;

  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    RecMutationWalk& walk = *static_cast<RecMutationWalk*>(context);
    if (coll.layMutationsOnSpan(span, walk.structure->block(span.block), walk.outputTree)) return 1;
    walk.failedBlock = span.block;
    return 0;
  }
};

}  // namespace

int TDemeCollection::sprinkleMutationsRec(const TChromStructure& structure, bool outputTree) {
  genealogy.mutationCounter = 0;
  RecMutationWalk walk;
  walk.structure = &structure;
  walk.outputTree = outputTree;
  if (buildNextRecTreesCT(structure, 0, &RecMutationWalk::hook, &walk)) return 1;
  if (walk.failedBlock >= 0) {
    reportBlockFailure(walk.failedBlock, store.curChromosome, "TDemeCollection::sprinkleMutationsRec()");
  } else {
    report("Unable to build coalescent tree for chromosome " + std::to_string(store.curChromosome));
  }
  return 0;
}

void TDemeCollection::forgetSNPCandidates() {
  genealogy.tree.clearCandidates();
  genealogy.snpCandidatesKept = false;
  genealogy.snpDescendantsCounted = false;
}

int TDemeCollection::layMutationsOnSpan(const TMarkerSpan& span, const TBlock& b, bool outputTree) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::layMutationsOnSpan(): the tree has no root");
    return 0;
  }
  if (span.treeChanged) {
    // Measured when a model needs it, once per tree.
    genealogy.storedTreeLengthKnown = false;
    genealogy.tree.resetMutationCounts();
    forgetSNPCandidates();
  }
  int done = 1;
  const long countChanges = genealogy.tree.mutationCountChanges;
  if (b.dataType == DNA) {
    done = sprinkleDNAMutationsRec(span.first, span.last, b, true);
  } else {
    // Outside DNA a stretch is one marker; each marker is laid on its own.
    for (long pos = span.first; done && pos <= span.last; ++pos) {
      switch (b.dataType) {
        case MICROSAT:
          done = sprinkleMicrosatMutationsRec(pos, b);
          break;
        case STANDARD:
          done = sprinkleStandardMutationsRec(pos, b);
          break;
        case SNP:
          done = sprinkleSNPMutationsRec(pos, b, true);
          break;
        default:  // RFLP and FREQ blocks carry no site; their trees still count
          break;
      }
    }
  }
  if (!done) return 0;
  // A tree's mutation text counts the mutations of every stretch laid on it (written again only
  // when the stretch laid some).
  if (outputTree) {
    if (span.treeChanged) {
      store.bufferTreeWalk(*genealogy.tree.root, span.first);
    } else if (genealogy.tree.mutationCountChanges != countChanges) {
      store.refreshMutationTreeWalk(*genealogy.tree.root);
    }
  }
  return 1;
}

int TDemeCollection::sprinkleDNAMutationsRec(long first, long last, TBlock const& b, bool sameTree) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::sprinkleDNAMutationsRec(): the tree has no root");
    return 0;
  }
  if (!sameTree) genealogy.storedTreeLengthKnown = false;
  // Without mutations the hits are none whatever the length: the tree is not measured.
  return sprinkleDNAMutationsNoRec(first, last + 1, b.mutRate, b.transitionRate,
                                   b.mutRate > 0.0 ? mutationTreeLength() : 0.0);
}

int TDemeCollection::sprinkleMicrosatMutationsRec(long pos, TBlock const& b) {
  return setMicrosatBounds(b.rangeConstraint) && sprinkleMicrosatMarker(pos, b);
}

int TDemeCollection::sprinkleStandardMutationsRec(long pos, TBlock const& b) { return sprinkleStandardMarker(pos, b); }

int TDemeCollection::sprinkleSNPMutationsRec(long pos, TBlock const& b, bool sameTree) {
  TNode* root = genealogy.tree.root;
  if (!root) {
    report("TDemeCollection::sprinkleSNPMutationsRec(): the tree has no root");
    return 0;
  }
  if (!sameTree) {
    genealogy.storedTreeLengthKnown = false;
    forgetSNPCandidates();
  }
  int m = 1;
  if (b.mutRate > 0.0) {
    // Draw: SNPs at this marker.
    m = countFrom(randomGenerator->PoissonDistributionValue(b.mutRate * mutationTreeLength() * CTTimeUnit));
    if (m < 1) return 1;
  }
  if (!switches->useInfiniteSiteModel) m = 1;
  if (!genealogy.snpDescendantsCounted) {
    root->countDescNew();
    genealogy.snpDescendantsCounted = true;
  }
  for (int i = 0; i < m; ++i) {
    // Lists built for another minimum (the fallback's) are built again for this one.
    if (!genealogy.snpCandidatesKept || genealogy.snpCandidatesMinFreq != b.minFreq) genealogy.tree.clearCandidates();
    genealogy.snpCandidatesKept = true;
    genealogy.snpCandidatesMinFreq = b.minFreq;
    short mutState = 1;
    TNode* mutated = genealogy.tree.getRootNodeForMutation(b.minFreq, pos, this);
    if (!mutated) {
      // No branch reaches the minimum frequency: any branch.
      genealogy.tree.clearCandidates();
      genealogy.snpCandidatesMinFreq = 0.0;
      mutState = 2;
      mutated = genealogy.tree.getRootNodeForMutation(0.0, pos, this);
    }
    if (genealogy.outOfMemory) return 0;
    if (!writeSNPColumn(pos, mutated, mutState)) return 0;
    ++genealogy.mutationCounter;
  }
  return 1;
}
