// Chromosomes of a simulated data set: the loop of one batch over its chromosomes (tree,
// mutations, storage), the merge of the batches into the master collection, and the read-back of
// a data set held in temporary files.

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/TChromSimulation.h"
#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"
#include "foundation/randomStreams.h"

namespace {

// Messages come from parallel batches: one critical section keeps lines whole.
void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

bool hasSNPBlock(const TChromStructure& s) {
  for (int b = 0; b < s.numBlocks; ++b) {
    if (s.block(b).dataType == SNP) return true;
  }
  return false;
}

// Under SNP ascertainment, the tree of a chromosome with SNP blocks must be ascertained: its
// branches polymorphic in the panel (the first ascertainedSize copies of ascertainedDeme) are
// scored, and the tree is kept with probability (ascertained length) / (whole length); otherwise
// a new tree is drawn, at most run.maxAscertainmentTrees in all. The panel's most recent common
// ancestor (tree.ascRoot) and the ascertained length are left for the SNP sprinkler. 1, or 0
// after a message.
int acceptAscertainedTree(TDemeCollection& coll, const TChromStructure& s, int c, const TChromSimulation& run) {
  const TSimSwitches& sw = *coll.switches;
  if (!sw.SNPascertainment) return 1;
  const int firstType = s.numBlocks > 0 ? s.block(0).dataType : -1;
  if (!hasSNPBlock(s)) {
    if (firstType != DNA) {
      writeErrorMessage(
          [](std::ostream& os) { os << "\nImpossible to simulate ascertainment on non-SNP or non-DNA data\n"; });
    }
    return 1;
  }
  GlobalRandom& g = *coll.randomGenerator;
  for (long attempt = 1;; ++attempt) {
    TNode* root = coll.genealogy.tree.root;
    coll.genealogy.wholeTreeLength = 0.0;
    root->computeWholeTreelength(&coll);
    root->resetBranchAscertainmentScores();
    TNode* top =
        coll.genealogy.tree.flagSNPAscertainedBranchesNoShuffling(coll, sw.ascertainedDeme, sw.ascertainedSize);
    if (!top) return 0;  // reported
    coll.genealogy.ascertainedTreeLength = 0.0;
    top->computeAscertainedTreelength(&coll);
    // Draw: whether this tree is kept.
    const double u = g.NormalizedFlatDistributionValue();
    if (coll.genealogy.wholeTreeLength > 0.0 &&
        coll.genealogy.ascertainedTreeLength / coll.genealogy.wholeTreeLength > u) {
      coll.genealogy.tree.ascRoot = top;
      return 1;
    }
    if (attempt >= run.maxAscertainmentTrees) {
      report("No tree of chromosome " + std::to_string(c) + " met the SNP ascertainment condition (a branch "
             "polymorphic in the " + std::to_string(sw.ascertainedSize) + " gene copies of deme " +
             std::to_string(sw.ascertainedDeme) + ") in " + std::to_string(attempt) + " trees");
      return 0;
    }
    coll.reset(*run.demeSizes, *run.growthRates);
    if (!coll.buildTreeNoRecContinousTime()) return 0;
  }
}

// A recombining chromosome: the recorded tree of its first marker, then the walk along its markers,
// which rebuilds the tree wherever recombinations fall and lays the mutations of every stretch of
// markers on the stretch's tree; with run.outputTree, the texts of every distinct tree at the
// marker where it starts. Every replay records its recombination positions (recPositions) and
// counts them (totRecombEvents). 1, or 0 after a message.
int simulateRecombiningChromosome(TDemeCollection& coll, const TChromStructure& s, int c, const TChromSimulation& run) {
  if (!coll.buildFirstTreeForRecCT(c)) {
    report("Unable to build coalescent tree for chromosome " + std::to_string(c));
    return 0;
  }
  MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.newSiteList(c);
  if (!sites) return 0;  // reported
  coll.startSiteColumns(sites, s.totNumMarkers);
  return coll.sprinkleMutationsRec(s, run.outputTree);  // reported
}

// One chromosome of a batch, from its tree to its stored states. 1, or 0 after a message.
int simulateChromosome(TDemeCollection& coll, int c, const TChromSimulation& run) {
  const TChromStructure* s = run.layout->structureOf(c);
  if (!s) {
    report("TDemeCollection::simulateIndependentChroms(): no chromosome structure for chromosome " +
           std::to_string(c));
    return 0;
  }
  coll.genealogy.numMarkers = s->totNumMarkers;
  coll.genealogy.numBlocks = s->numBlocks;
  coll.genealogy.recombining = s->recombines();
  // Every tree starts from the model: events of the last tree changed sizes, growth and matrices.
  coll.reset(*run.demeSizes, *run.growthRates);
  coll.genealogy.tree.ascRoot = nullptr;
  coll.genealogy.mutationCounter = 0;
  if (coll.genealogy.recombining) {
    if (!simulateRecombiningChromosome(coll, *s, c, run)) return 0;
  } else {
    if (!coll.buildTreeNoRecContinousTime() || !acceptAscertainedTree(coll, *s, c, run)) {
      report("Unable to build coalescent tree for chromosome " + std::to_string(c));
      return 0;
    }
    MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.newSiteList(c);
    if (!sites) return 0;  // reported
    coll.startSiteColumns(sites, s->totNumMarkers);
    if (!coll.sprinkleMutationsNoRec(*s, c)) return 0;  // reported
    if (run.outputTree) coll.store.bufferTreeWalk(*coll.genealogy.tree.root, 0);
  }
  const int polymorphic = coll.store.sitesOf(c)->count;
  const long markers = s->totNumMarkers;
  coll.store.chromSites[static_cast<std::size_t>(c)] = markers;
  coll.store.chromPolymSites[static_cast<std::size_t>(c)] = polymorphic;
  // Under infinite sites a position may hold several sites: the simulated sites count each.
  coll.store.totSites += std::max<long>(markers, polymorphic);
  coll.store.totPolymSites += polymorphic;
  if (!coll.storeChromosomeStates()) {
    report("Unable to store the states of chromosome " + std::to_string(c));
    return 0;
  }
  return 1;
}

// The batch's recombination positions after the master's: taken whole when the master has none
// (the first batch), else copied into room reserved once. The batch's list is left empty. 1, or 0
// when memory is short (nothing changed).
int appendRecPositions(MY_TArrayAsVector<TRecPosInfo>& master, MY_TArrayAsVector<TRecPosInfo>& batch) {
  if (master.count == 0) {
    std::swap(master.data, batch.data);
    std::swap(master.limit, batch.limit);
    std::swap(master.count, batch.count);
    batch.Flush();
    return 1;
  }
  if (!master.Reserve(static_cast<long long>(master.count) + batch.count)) return 0;
  std::copy(batch.data, batch.data + batch.count, master.data + master.count);
  master.count += batch.count;
  batch.Flush();
  return 1;
}

}  // namespace

int TDemeCollection::simulateIndependentChroms(int, int first, int end, const TChromSimulation& run) {
  store.failedChromosome = -1;
  store.totSites = 0;
  store.totPolymSites = 0;
  store.totRecombEvents = 0;
  store.recPositions.Flush();
  genealogy.presentDayLineages = count_initially_active_lineages();
  if (first >= end) return 1;
  if (!run.layout || !run.demeSizes || !run.growthRates || first < 0) {
    report(
        "TDemeCollection::simulateIndependentChroms(): the data set is not set up (structures or demography "
        "missing)");
    store.failedChromosome = first;
    return 0;
  }
  if (static_cast<int>(store.chromSites.size()) < end) store.chromSites.resize(static_cast<std::size_t>(end), 0);
  if (static_cast<int>(store.chromPolymSites.size()) < end) {
    store.chromPolymSites.resize(static_cast<std::size_t>(end), 0);
  }
  // Each chromosome draws from its own stream; the batch's generator is given back at the end.
  GlobalRandom* const batchGenerator = randomGenerator;
  GlobalRandom chromGenerator;
  randomGenerator = &chromGenerator;
  int done = 1;
  for (int c = first; c < end; ++c) {
    // A stop asked for by a signal ends the batch between two chromosomes, as a failure does.
    if (interruptionSignal() != 0) {
      store.failedChromosome = c;
      done = 0;
      break;
    }
    store.curChromosome = c;
    chromGenerator.InitializeGenerator(deriveStreamSeed(run.dataSetSeed, RandomStream::Chromosome, c));
    if (!simulateChromosome(*this, c, run)) {
      store.failedChromosome = c;
      done = 0;
      break;
    }
  }
  randomGenerator = batchGenerator;
  return done;
}

int TDemeCollection::collectSimulatedDataInBatch(TDemeCollection& batch, int first, int end,
                                                 const TThreadTeam& team) {
  const int count = end > first ? end - first : 0;
  if (batch.store.numStoredChroms != count || (count > 0 && batch.store.firstStoredChrom != first)) {
    report("TDemeCollection::collectSimulatedDataInBatch(): the batch of chromosomes " + std::to_string(first) +
           " to " + std::to_string(end - 1) + " stored " + std::to_string(batch.store.numStoredChroms) +
           " chromosomes from chromosome " + std::to_string(batch.store.firstStoredChrom));
    return 0;
  }
  if (switches->outputVeldra && batch.store.totRecombEvents != batch.store.recPositions.count) {
    report("TDemeCollection::collectSimulatedDataInBatch(): the batch counts " +
           std::to_string(batch.store.totRecombEvents) + " recombinations but lists " +
           std::to_string(batch.store.recPositions.count));
    return 0;
  }
  if (static_cast<int>(store.chromSites.size()) < end) store.chromSites.resize(static_cast<std::size_t>(end), 0);
  if (static_cast<int>(store.chromPolymSites.size()) < end) {
    store.chromPolymSites.resize(static_cast<std::size_t>(end), 0);
  }
  if (count > 0 && (static_cast<int>(batch.store.chromSites.size()) < end ||
                    static_cast<int>(batch.store.chromPolymSites.size()) < end)) {
    report("TDemeCollection::collectSimulatedDataInBatch(): the batch has no site counts for its chromosomes");
    return 0;
  }
  if (!appendRecPositions(store.recPositions, batch.store.recPositions)) {
    report("TDemeCollection::collectSimulatedDataInBatch(): memory error !");
    return 0;
  }
  store.totRecombEvents += batch.store.totRecombEvents;
  store.totSites += batch.store.totSites;
  store.totPolymSites += batch.store.totPolymSites;
  for (int c = first; c < end; ++c) {
    store.chromSites[static_cast<std::size_t>(c)] = batch.store.chromSites[static_cast<std::size_t>(c)];
    store.chromPolymSites[static_cast<std::size_t>(c)] = batch.store.chromPolymSites[static_cast<std::size_t>(c)];
  }
  if (batch.genealogy.recombining) genealogy.recombining = true;
  return appendStoredDataOf(batch, team);
}

