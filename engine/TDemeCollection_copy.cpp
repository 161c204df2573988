// Full copy of a deme collection: what each batch of a parallel region works on.

#include <algorithm>
#include <new>

#include "engine/TDemeCollection.h"

namespace {

// The node of `tree` in the slot of src (null when src is null or the slot is missing).
TNode* ownNode(TTree& tree, const TNode* src) {
  if (!src || src->pos < 0 || src->pos >= tree.nodes.used) return nullptr;
  return &tree.nodes.nodes[src->pos];
}

// dst holds the entries of src, each moved to the node of the same slot in tree.
void retargetList(TNodeArray& dst, const TNodeArray& src, TTree& tree) {
  dst = src;
  for (int i = 0; i <= dst.lastIndex; ++i) dst[i] = ownNode(tree, src[i]);
}

// Node records of src into dst (same slots, counts and deme counts), links into dst's records;
// then the tree's own fields, whose root and panel root follow into dst's records.
void copyTree(TTree& dst, const TTree& src) {
  const int used = src.nodes.used;
  if (used != dst.nodes.used || dst.demeCountsSize != src.demeCountsSize) {
    // A copy cannot report: short of memory it throws, and the batch that copies fails.
    if (!dst.nodes.allocate(used, src.demeCountsSize) && used > 0) throw std::bad_alloc();
  }
  for (int i = 0; i < dst.nodes.used; ++i) {
    TNode& node = dst.nodes.nodes[i];
    const TNode& from = src.nodes.nodes[i];
    int* counts = node.demeCounts;  // kept: copyNode would drop it
    node.demeCounts = nullptr;
    node.copyNode(from, dst);
    node.demeCounts = counts;
    if (counts && from.demeCounts) std::copy(from.demeCounts, from.demeCounts + src.demeCountsSize, counts);
  }
  dst.demeCountsSize = dst.nodes.used > 0 ? src.demeCountsSize : 0;
  dst = src;
}

template <class T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& p) {
  return p ? std::make_unique<T>(*p) : nullptr;
}

MY_TArrayAsVector<TTinyEvent>* copyOfLog(const MY_TArrayAsVector<TTinyEvent>* log) {
  return log ? new MY_TArrayAsVector<TTinyEvent>(*log) : nullptr;
}

}  // namespace

TDemeCollection::TDemeCollection(const TDemeCollection& other) { *this = other; }

TDemeCollection& TDemeCollection::operator=(const TDemeCollection& other) {
  if (this == &other) return *this;
  copyEssentialStuffForSimulGeneticDataInThreads(other);

  // Spectra of a simulated data set.
  numPolymSites = other.numPolymSites;
  numSimulatedSites = other.numSimulatedSites;
  polymPosList = other.polymPosList;
  bootPolymPosList = other.bootPolymPosList;
  siteProperties = other.siteProperties;
  numMultiAllelicSites = other.numMultiAllelicSites;
  numNoDerivedSites = other.numNoDerivedSites;
  numNoAncestralSites = other.numNoAncestralSites;
  obsMAF = copyOf(other.obsMAF);
  obsDAF = copyOf(other.obsDAF);
  obsPooledMAF = copyOf(other.obsPooledMAF);
  obsPooledDAF = copyOf(other.obsPooledDAF);
  obsMSFS = copyOf(other.obsMSFS);
  obsDSFS = copyOf(other.obsDSFS);
  return *this;
}

void TDemeCollection::copyEssentialStuffForSimulGeneticDataInThreads(const TDemeCollection& other) {
  if (this == &other) return;
  // Stored chromosomes are not copied; the target's own are dropped (its files removed).
  (void)clearStoredData();  // a failed removal is reported; the copy goes on

  // Demographic model.
  if (numDemes != other.numDemes) {
    delete[] demes;
    demes = other.numDemes > 0 ? new TDeme[other.numDemes] : nullptr;
    numDemes = other.numDemes;
  }
  for (int d = 0; d < numDemes; ++d) demes[d] = other.demes[d];
  events = other.events;
  migrMatrices = other.migrMatrices;
  migrationOn = other.migrationOn;
  curMigrMatrix = other.curMigrMatrix;

  // Per-chromosome and run state.
  numMarkers = other.numMarkers;
  numBlocks = other.numBlocks;
  numIndependentChroms = other.numIndependentChroms;
  randomGenerator = other.randomGenerator;
  eventsRescaledCT = other.eventsRescaledCT;
  totalLineages = other.totalLineages;
  migrationPossible = other.migrationPossible;
  totalMigrationRate = other.totalMigrationRate;
  isGrowing = other.isGrowing;
  linRemaining = other.linRemaining;
  presentDayLineages = other.presentDayLineages;
  numRecombinantLineages = other.numRecombinantLineages;
  numActiveDemes = other.numActiveDemes;
  activeDemes = other.activeDemes;
  waitingAncientLineages = other.waitingAncientLineages;

  // Site bookkeeping.
  ascertainedSites = other.ascertainedSites;
  wholeTreeLength = other.wholeTreeLength;
  ascertainedTreeLength = other.ascertainedTreeLength;
  curPolSitesInfo = other.curPolSitesInfo;
  writeCounter = other.writeCounter;
  collectionID = other.collectionID;
  mutationCounter = other.mutationCounter;
  totPolymSites = other.totPolymSites;
  totSites = other.totSites;
  chromSites = other.chromSites;
  chromPolymSites = other.chromPolymSites;
  totRecombEvents = other.totRecombEvents;
  recPositions = other.recPositions;
  curChromosome = other.curChromosome;

  // Genealogy: own node records, and every lineage list pointing at them.
  copyTree(tree, other.tree);
  delete secondTree;
  secondTree = nullptr;
  if (other.secondTree) {
    secondTree = new TTree;
    copyTree(*secondTree, *other.secondTree);
  }
  recombining = other.recombining;
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    const TDeme& from = other.demes[d];
    retargetList(deme.VNL, from.VNL, tree);
    retargetList(deme.VNLR, from.VNLR, tree);
    retargetList(deme.sampledNodes, from.sampledNodes, tree);
    retargetList(deme.recombinantPool, from.recombinantPool, tree);
  }

  // Recorded history. Temporary files stay with the collection that wrote them.
  delete currentEventLog;
  delete previousEventLog;
  currentEventLog = copyOfLog(other.currentEventLog);
  previousEventLog = copyOfLog(other.previousEventLog);
  tempFilesFlag = false;
  clearTreeTexts();  // a copy writes its own trees

  // The expected spectra are not the collection's: a copy fills the same ones until its owner
  // points it at others (a batch at its own).
  expSFS = other.expSFS;
  numEmptyAscertainedTrees = other.numEmptyAscertainedTrees;
}
