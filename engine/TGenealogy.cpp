// The genealogy state of a deme collection: its demes' lineages, the tree's next node, the event
// log, the ghost pool and the deep copy.

#include "engine/TGenealogy.h"

#include <algorithm>
#include <new>

#include "engine/TDemography.h"
#include "engine/errorMessage.h"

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

std::unique_ptr<MY_TArrayAsVector<TTinyEvent>> copyOfLog(const std::unique_ptr<MY_TArrayAsVector<TTinyEvent>>& log) {
  return log ? std::make_unique<MY_TArrayAsVector<TTinyEvent>>(*log) : nullptr;
}

}  // namespace

TGenealogy::~TGenealogy() = default;

TGenealogy& TGenealogy::operator=(const TGenealogy& other) {
  if (this == &other) return *this;
  if (numDemes != other.numDemes) {
    demes = other.numDemes > 0 ? std::make_unique<TDeme[]>(static_cast<std::size_t>(other.numDemes)) : nullptr;
    numDemes = other.numDemes;
  }
  for (int d = 0; d < numDemes; ++d) demes[d] = other.demes[d];
  copyTree(tree, other.tree);
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    const TDeme& from = other.demes[d];
    retargetList(deme.VNL, from.VNL, tree);
    retargetList(deme.VNLR, from.VNLR, tree);
    retargetList(deme.sampledNodes, from.sampledNodes, tree);
    retargetList(deme.recombinantPool, from.recombinantPool, tree);
  }
  totalLineages = other.totalLineages;
  linRemaining = other.linRemaining;
  presentDayLineages = other.presentDayLineages;
  waitingAncientLineages = other.waitingAncientLineages;
  numRecombinantLineages = other.numRecombinantLineages;
  numActiveDemes = other.numActiveDemes;
  activeDemes = other.activeDemes;

  curMigrMatrix = other.curMigrMatrix;
  migrationOn = other.migrationOn;
  migrationPossible = other.migrationPossible;
  totalMigrationRate = other.totalMigrationRate;
  isGrowing = other.isGrowing;

  numMarkers = other.numMarkers;
  numBlocks = other.numBlocks;
  recombining = other.recombining;

  wholeTreeLength = other.wholeTreeLength;
  ascertainedTreeLength = other.ascertainedTreeLength;
  mutationCounter = other.mutationCounter;

  currentEventLog = copyOfLog(other.currentEventLog);
  previousEventLog = copyOfLog(other.previousEventLog);
  numReplayCheckpoints = 0;  // they name the other genealogy's nodes
  secondTree.reset();
  if (other.secondTree) {
    secondTree = std::make_unique<TTree>();
    copyTree(*secondTree, *other.secondTree);
  }
  return *this;
}

void TGenealogy::createDemes(const TDemography& model) {
  const int n = model.numDemes();
  if (n != numDemes) {
    demes = n > 0 ? std::make_unique<TDeme[]>(static_cast<std::size_t>(n)) : nullptr;
    numDemes = n;
  }
  const TDeme defaults;
  for (int d = 0; d < numDemes; ++d) {
    TDeme& deme = demes[d];
    deme = defaults;
    deme.demeID = d;
    deme.set_growth_rate(model.demes[static_cast<std::size_t>(d)].growthRate);
    deme.CTsize = model.demes[static_cast<std::size_t>(d)].initCTsize;
  }
  activeDemes.assign(static_cast<std::size_t>(numDemes), -1);
  numActiveDemes = 0;
  curMigrMatrix = 0;
}

void TGenealogy::clearActiveList() {
  for (int d = 0; d < numDemes; ++d) demes[d].activeIndex = -1;
  for (int& slot : activeDemes) slot = -1;
  numActiveDemes = 0;
}

double TGenealogy::sumMigrationRates() const {
  double sum = 0.0;
  for (int k = 0; k < numActiveDemes; ++k) {
    const TDeme& deme = demes[activeDemes[static_cast<std::size_t>(k)]];
    sum += deme.numLineages * deme.emigrationRate;
  }
  return sum;
}

void TGenealogy::reportNoNodeLeft(int deme, const char* who) {
  writeErrorMessage([&](std::ostream& os) {
    os << who << "the tree has no node left for a coalescence in deme " << deme << std::endl;
  });
}

int TGenealogy::logStepSlow(const TTinyEvent& step) {
  if (!currentEventLog) currentEventLog = std::make_unique<MY_TArrayAsVector<TTinyEvent>>(1000, 5000);
  return currentEventLog->Add(step) != 0;
}

MY_TArrayAsVector<TTinyEvent>& TGenealogy::freshCurrentLog() {
  if (!currentEventLog) currentEventLog = std::make_unique<MY_TArrayAsVector<TTinyEvent>>(1000, 5000);
  currentEventLog->Flush();
  numReplayCheckpoints = 0;
  return *currentEventLog;
}

TNode* TGenealogy::newGhost() {
  const int chunk = ghostsUsed / ghostChunkSize;
  if (chunk >= static_cast<int>(ghostChunks.size())) {
    try {
      ghostChunks.push_back(std::make_unique<TNode[]>(ghostChunkSize));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return &ghostChunks[static_cast<std::size_t>(chunk)][ghostsUsed++ % ghostChunkSize];
}
