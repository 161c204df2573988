#pragma once

// The state of the genealogy being built by a deme collection: the tree, each deme's lineages with
// the sizes, growth and migration rates in force, the active demes and lineage counters, and for
// recombining chromosomes the recorded history (event logs), the ghosts and the branch records of
// the replay. It lives for one tree: TDemeCollection::reset puts it back to the sample before every
// tree (the tree's records and storage are kept), a new sample rebuilds it
// (create_lineagesNoRec), and a batch starts from a fresh one. Its invariants are verify()'s.

#include <memory>
#include <string>
#include <vector>

#include "engine/TDeme.h"
#include "engine/TTree.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"

class TDemeCollection;
class TDemography;

class TGenealogy {
public:
  // ---- Demes and lineages (TGenealogy.cpp) ----
  std::unique_ptr<TDeme[]> demes;  // owned: numDemes demes, in the model's order
  int numDemes = 0;
  TTree tree;             // tips first (deme by deme), then internal nodes
  int totalLineages = 0;  // lineages not yet coalesced, waiting ancient ones included
  int linRemaining = 0;   // lineages left before the most recent common ancestor
  int presentDayLineages = 0;
  int waitingAncientLineages = 0;  // lineages of ancient samples not yet active
  int numRecombinantLineages = 0;  // over every deme, during a replay
  int numActiveDemes = 0;
  std::vector<int> activeDemes;  // numDemes slots: active deme ids first, -1 when free

  // ---- The model in force at the current time of the tree (changed by events) ----
  int curMigrMatrix = 0;  // index of the matrix in force
  bool migrationOn = true;
  bool migrationPossible = false;
  double totalMigrationRate = 0.0;    // sum of n_i m_i over active demes (FREQ builder)
  bool isGrowing = false;             // some deme grows
  bool zeroSizeWarningGiven = false;  // the current tree was counted among those with a deme of size 0

  // ---- The chromosome in progress ----
  long numMarkers = 0;
  int numBlocks = 0;  // linkage blocks of its structure
  bool recombining = false;

  // ---- Working values of the ascertainment and of the mutation models (per tree and block) ----
  double wholeTreeLength = 0.0;        // CT units, summed by TNode::computeWholeTreelength
  double ascertainedTreeLength = 0.0;  // CT units, summed by TNode::computeAscertainedTreelength
  long mutationCounter = 0;            // mutations laid on the current chromosome
  int microsatLowerBound = 0;          // state range of the current microsatellite block (0, 0: none)
  int microsatUpperBound = 0;
  double storedTreeLength = 0.0;       // CT units: tree length last measured by the sprinklers
  bool storedTreeLengthKnown = false;  // storedTreeLength is the current tree's
  long outOfRangeState = 0;       // a state outside the 16-bit range met by the last node routine, else 0
  bool outOfMemory = false;       // set when a list of the models could not grow; the chromosome reports it
  MY_TArrayAsVector<long> dnaHitPositions{0, 100};  // work lists of the DNA model; capacity kept
  MY_TArrayAsVector<double> dnaHitTimes{0, 100};
  // The pre-order walk of the tree along which DNA hits are placed (a node's branch, then its desc1
  // subtree, then its desc2 subtree; the root, without branch, left out), made only as far as the
  // hits of the current block reach: the nodes walked, the branch lengths summed up to each, and
  // the nodes still to walk with their parents. Capacity kept.
  std::vector<TNode*> dnaWalkNodes;
  std::vector<double> dnaWalkLengths;
  std::vector<std::pair<TNode*, const TNode*>> dnaWalkPending;
  long dnaSiteMark = 0;  // columnMark of the branches hit at the DNA site being laid
  bool snpCandidatesKept = false;      // tree.candidates hold the lists of the current tree for:
  double snpCandidatesMinFreq = 0.0;   // this minimum frequency
  bool snpDescendantsCounted = false;  // numDesc is set on the current tree

  // ---- Recorded history and replay (recombining chromosomes) ----
  std::unique_ptr<MY_TArrayAsVector<TTinyEvent>> currentEventLog;   // steps of the tree being built
  std::unique_ptr<MY_TArrayAsVector<TTinyEvent>> previousEventLog;  // steps of the last tree
  std::vector<TRecBranch> recBranches;  // one per node slot; TRecLocation::branch points here
  bool recordingTree = false;           // the builder in progress logs its steps (first recombining tree)
  bool lineagesInVNLR = false;          // lineage counts follow VNLR: set by a replay, cleared when a builder starts
  bool recTreeChanged = false;          // the last replay gave a tree that differs from the one before
  double recTreeLength = 0.0;           // total branch length (CT units) of the nodes made in this tree
  int recCoalescencesReplayed = 0;      // recorded coalescences replayed so far in this replay
  int ghostsUsed = 0;                   // ghost nodes in use in this replay
  std::vector<double> recStartGrowthRates;  // per deme, at the start of the chromosome's first tree
  long recReplays = 0;                      // replays since the genealogy was made (statistics)
  long recReplaysFromCheckpoint = 0;        // those that started from a checkpoint
  // Checkpoints of the replay: the state a replay reaches after the first `record` records of the
  // current log, replayed as they stand (fast-forwarded, TDemeCollection_replay.cpp), kept so that
  // a later replay whose first recombination lies above them starts there instead of from the
  // sample. Taken as the lineages fall to each power of two (from
  // TDemeCollection::replayCheckpointMinLineages up). They hold as long as the log keeps those
  // records and the tree their nodes: a replay drops those above its first recombination, a new
  // recorded tree drops them all.
  struct ReplayCheckpoint {
    int record = 0;             // records replayed
    double lastTime = 0.0;      // time of the last of them
    int nodesMade = 0;          // internal nodes made (tree.newNodeCount), one per coalescence
    double treeLength = 0.0;    // recTreeLength
    bool migrationPossible = false;
    std::vector<int> activeDemes;         // the active list, in order
    std::vector<int> demeLineages;        // per deme: its lineages (VNL entries)
    std::vector<double> emigrationRates;  // per deme
    std::vector<TNode*> lineages;         // not owned: every deme's VNL in turn
  };
  std::vector<ReplayCheckpoint> replayCheckpoints;  // slots: the first numReplayCheckpoints, by record
  int numReplayCheckpoints = 0;
  // Console lines of the recombining chromosome in progress, written in one piece under the
  // critical section when its walk ends (or once recConsoleTextLimit is held), so that lines of
  // chromosomes simulated on other threads do not come between them.
  std::string recConsoleText;
  static constexpr std::size_t recConsoleTextLimit = std::size_t{1} << 20;

  // ---- Two-tree path of the dormant four-gamete statistics ----
  std::unique_ptr<TTree> secondTree;  // the shape of the first tree
  double firstTreeLength = 0.0;

  // Called before every step of the builders and the replay and once after the last, when set:
  // tests check verify() with it. Not copied.
  using StepObserver = void (*)(const TDemeCollection& coll, void* context);
  StepObserver stepObserver = nullptr;
  void* stepObserverContext = nullptr;  // not owned

  TGenealogy() = default;
  TGenealogy(const TGenealogy& other) = delete;
  // Deep copy between trees (no replay in progress): every node pointer of the copy (tree links,
  // lineage lists, root) points into the copy's own tree. Ghosts, branch records, replay
  // checkpoints and the step observer are not copied.
  TGenealogy& operator=(const TGenealogy& other);
  ~TGenealogy();

  // n demes with the default state, deme ids 0..n-1, each with the model's growth rate and size at
  // time 0 (existing lineage lists stay as they are); an empty active list of n slots.
  void createDemes(const TDemography& model);
  // Every deme inactive, the active list empty.
  void clearActiveList();
  // Sum of lineages x emigration rate over the active demes.
  double sumMigrationRates() const;

  // The record the next internal node takes (slot n + newNodeCount), as it stands; null when the
  // tree has none left.
  TNode* nextInternalNode() {
    const int slot = tree.n + tree.newNodeCount;
    return slot < tree.nodes.used ? &tree.nodes.nodes[slot] : nullptr;
  }
  // The tree's next internal node (slot n + newNodeCount) joins a and b in deme at time t; deme
  // and genealogy counts fall by one and the node is the root once one lineage is left. The caller
  // puts it in the lineage lists. Null, with a message starting with `who`, when the tree has no
  // record left.
  TNode* newInternalNode(TNode* a, TNode* b, TDeme& deme, double t, const char* who) {
    const int slot = tree.n + tree.newNodeCount;
    if (slot >= tree.nodes.used) [[unlikely]] {
      reportNoNodeLeft(deme.demeID, who);
      return nullptr;
    }
    TNode* node = &tree.nodes.nodes[slot];
    ++tree.newNodeCount;
    node->time = t;
    node->desc1 = a;
    node->desc2 = b;
    node->ancestor = nullptr;
    node->deme = deme.demeID;
    a->ancestor = node;
    b->ancestor = node;
    --deme.numLineages;
    --totalLineages;
    if (--linRemaining == 1) tree.root = node;
    return node;
  }
  // newInternalNode for a replay: the node's replay state cleared (valid, not recombinant, in no
  // list, no branch record) and its two branches added to recTreeLength.
  TNode* newReplayNode(TNode* a, TNode* b, TDeme& deme, double t) {
    TNode* node = newInternalNode(a, b, deme, t, "TDemeCollection::replayBuildTreeWithRecs: ");
    if (!node) return nullptr;
    node->invalid = false;
    node->recombinant = false;
    node->posInVNL = -1;
    node->posInVNLR = -1;
    node->recordIndex = -1;
    recTreeLength += 2.0 * t - a->time - b->time;
    return node;
  }

  // Appends one step to the current log (created with 1000 records, step 5000, on first use). 0
  // when the log cannot grow.
  int logStep(const TTinyEvent& step) {
    if (!currentEventLog) return logStepSlow(step);
    MY_TArrayAsVector<TTinyEvent>& log = *currentEventLog;
    if (log.count >= log.limit) return logStepSlow(step);
    log[log.count++] = step;
    return 1;
  }
  // The current log, created or emptied.
  MY_TArrayAsVector<TTinyEvent>& freshCurrentLog();

  // Next ghost node of this replay (the pool grows when full); null when memory is short.
  TNode* newGhost();
  // True when node is one of this genealogy's ghost nodes (TGenealogy_verify.cpp).
  bool isGhostNode(const TNode* node) const;

  // ---- Invariants (TGenealogy_verify.cpp) ----
  // True when the genealogy is consistent between two steps: every lineage list agrees with its
  // count and with the positions and demes its nodes store, lineages in lists have not coalesced,
  // the active list holds exactly the demes that say they are active (every deme with lineages
  // among them), the lineage counters match the lists (and the ancient lineages still waiting),
  // every internal node made so far is the ancestor of its two children and no younger than
  // them, and a root without ancestor is set once one lineage is left. During and after a replay
  // (lineagesInVNLR) the counts follow VNLR instead: every VNLR lineage is normal (at its VNL slot)
  // or recombinant (in its deme's pool), every VNL entry is a normal lineage of VNLR or one of the
  // genealogy's ghosts, the recombinant counts match the pools, and a deme holding any entry is
  // active. Otherwise false, with the first violation described in *why when given.
  [[nodiscard]] bool verify(std::string* why = nullptr) const;

private:
  // The message of newInternalNode when the tree has no record left.
  [[gnu::cold]] static void reportNoNodeLeft(int deme, const char* who);
  int logStepSlow(const TTinyEvent& step);
  // Ghost nodes in chunks that never move, so that pointers to them stay valid as the pool grows.
  std::vector<std::unique_ptr<TNode[]>> ghostChunks;
  static constexpr int ghostChunkSize = 256;
};
