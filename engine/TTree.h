#pragma once

#include <climits>
#include <vector>

#include "engine/TNode.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"

class TDemeCollection;

// Owning vector of node records, numbered by slot.
class TVecNodes {
public:
  TNode* nodes = nullptr;  // owned
  int used = 0;
  int capacity = 0;

  TVecNodes() = default;
  TVecNodes(const TVecNodes&) = delete;
  TVecNodes& operator=(const TVecNodes&) = delete;
  ~TVecNodes() { deleteArray(); }

  // Replaces the records by n default ones numbered 0..n-1; with countsSize > 0 each gets a
  // zeroed demeCounts array of that many entries. Returns 1, or 0 (vector empty) when memory
  // is short.
  [[nodiscard]] int allocate(int n, int countsSize);
  // Frees every record (with its deme counts); pointer null, used and capacity 0.
  void deleteArray();
  // Copies the used records of src (deme counts deep; storage grows only when
  // src holds more records), then points every copied node's desc1, desc2 and ancestor at the
  // record of the same slot in tree's nodes. Returns 1, or 0 (vector empty) when memory is short.
  // No caller in the program (dormant/TTree_dormantCopies.cpp); the live path is the assignment
  // of the genealogy (TGenealogy::operator=).
  [[nodiscard]] int copyVecTreeForRecs(const TVecNodes& src, const TTree& tree);
};

// Gene tree of n sampled tips held as 2n - 1 node records: tips in slots 0..n-1 in sample order,
// the internal node of the k-th coalescence in slot n + k. The last internal node made is the
// root (the most recent common ancestor).
class TTree {
public:
  // Most tips a tree may have: its 2n - 1 records and the coalescence rates of up to 2n
  // lineages (the demography's invNChoose2) are counted with ints.
  static constexpr int maxTips = INT_MAX / 2;

  int n = 0;                 // tips
  int numMarkers = 0;        // markers of the current chromosome
  TNode* root = nullptr;     // not owned: a record of nodes; null until the tree is complete
  TNode* ascRoot = nullptr;  // not owned: ancestor of the ascertainment panel, when scored
  MY_TIArrayAsVector<TNode> candidates;         // not owning: branches eligible for an SNP
  MY_TArrayAsVector<double> candidateLengths;   // their lengths
  TVecNodes nodes;           // the 2n - 1 records
  TVecNodes spareNodes;      // second vector of the two-tree path
  int newNodeCount = 0;      // internal nodes made so far
  int recCounter1 = 0;       // working counters of the recombination code
  int recCounter2 = 0;
  MY_TArrayAsVector<TRecLocation>* recLocations = nullptr;  // owned: recombinations on the tree
  int numRecLocations = 0;
  int demeCountsSize = 0;    // entries of every node's demeCounts (the number of demes when allocated)

  // Allocates 2n - 1 numbered records without deme counts; no records for n < 1 or n > maxTips.
  explicit TTree(int const& tips = 0);
  // Copies as operator= does. No caller in the program (dormant/TTree_dormantCopies.cpp); the
  // live path is operator=.
  TTree(const TTree& other);
  // Copies n, numMarkers, the counters and the recombination locations; the node records are
  // not copied. root and ascRoot point at the records of the same slots in this tree's own
  // nodes (null when this tree has no such record).
  TTree& operator=(const TTree& other);
  ~TTree();

  // Keeps the records when they exist for the same tip count and deme count; otherwise
  // reallocates 2n - 1 numbered records, each with zeroed deme counts of numDemes entries.
  // Returns 1, or 0 with a message for n < 1, n > maxTips or a memory failure.
  [[nodiscard]] int allocate_tree(int const& tips, int numDemes);
  // Frees every record; the spare vector's used count becomes 0.
  void deleteNodes();

  int numNodes() const { return nodes.used; }
  TNode& node(int i) { return nodes.nodes[i]; }
  const TNode& node(int i) const { return nodes.nodes[i]; }

  // Clears the invalid and recombinant flags of every record.
  void resetNodesStatus();

  // Scores the branches above the first ascertainedSize sampled tips of ascertainedDeme
  // (ascScore = panel tips below) and returns the panel's most recent common ancestor, whose
  // score is set to 0; the root (score 0) when the panel is empty. A panel of one copy is its
  // own MRCA, so no branch is ascertained. The caller resets the scores first. Returns null, with
  // a message, when the tree has no root or the deme does not exist.
  TNode* flagSNPAscertainedBranchesNoShuffling(TDemeCollection& coll, int ascertainedDeme, int ascertainedSize);
  // The same scoring, as used by the expected-spectrum code.
  TNode* flagSNPAscertainedBranchesIndirectAccessToNodes(TDemeCollection& coll, int ascertainedDeme,
                                                         int ascertainedSize);

  // ---- Recombination (TTree_recombination.cpp) ----
  // Places nRec recombinations uniformly on the branches of the tree of length treeLength (CT
  // units): nRec positions drawn from coll's generator (U x treeLength each), sorted, turned into
  // recLocations sorted by time; numRecLocations = their number. Makes coll's branch records when
  // it has none. nRec 0 empties the lists. Returns numRecLocations.
  int locateRecombinationsOnTreeC(int nRec, double treeLength, TDemeCollection* coll);
  std::vector<double> recDrawnPositions;  // positions of the last placement, ascending
  // Total branch length of the tree made so far (every record with an ancestor), CT units; equals
  // root->calcTreeSizeC() on a finished tree, without recursion.
  double totalLengthCT() const;
  // The branches laid end to end in slot order, as the placement and totalLengthCT add them:
  // lengthSums[k] = the lengths of the records 0..k with an ancestor, summed in that order. Slots
  // below lengthSumsValid hold; the rest are summed when needed. Along a recombining chromosome
  // (lengthSumsKept) a replay keeps the sums below the first record it changed; otherwise every
  // placement sums them anew.
  std::vector<double> lengthSums;
  int lengthSumsValid = 0;
  bool lengthSumsKept = false;
  // The first slot k >= from whose summed length exceeds x (summing up to there); the records
  // used when none does.
  int slotBeyondLength(double x, int from);
  // totalLengthCT from the sums.
  double summedLength();
  // The sums from `slot` on no longer hold (its record, or one after it, changed).
  void dropLengthSumsFrom(int slot) {
    if (lengthSumsValid > slot) lengthSumsValid = slot > 0 ? slot : 0;
  }

  // ---- Expected spectra (engine/TNode_expSFS.cpp) ----
  // Whole-tree pass from root: pooled, else multidimensional, else per-deme and pair spectra.
  static void updateExpAFSForDNASNPs(TNode* root, TDemeCollection* coll);

  // ---- Mutation models (TTree_mutations.cpp) ----
  // numMutations = 0 on every record: on the records countMutations raised since the last reset,
  // the only ones above 0 (on all records when they did not fit the list).
  void resetMutationCounts();
  // numMutations of `node` (a record of this tree) grows by m, the record listed for the next
  // reset. Never allocates: a full list makes the next reset clear every record.
  void countMutations(TNode& node, long m) {
    if (m != 0) ++mutationCountChanges;
    if (m != 0 && node.numMutations == 0) {
      if (mutatedSlots.size() < mutatedSlots.capacity()) {
        mutatedSlots.push_back(node.pos);
      } else {
        mutatedSlotsOverflow = true;
      }
    }
    node.numMutations += m;
  }
  // Room in the list for every record (kept when memory is short: resets then clear every record).
  void reserveMutatedSlots();
  std::vector<int> mutatedSlots;      // slots countMutations raised since the last reset
  bool mutatedSlotsOverflow = false;  // some did not fit
  long mutationCountChanges = 0;      // calls of countMutations that changed a count, ever
  // Empties the SNP candidate lists (the next choice builds them again).
  void clearCandidates();
  // Length-weighted choice of a branch for an SNP among the branches whose derived frequency
  // numDesc / n reaches minFreq; the candidate lists are built (descendant counts already set by
  // countDescNew) only when empty. Draws one uniform. Never returns a branch of length 0 or the
  // root; null when no branch of positive length qualifies.
  TNode* getRootNodeForMutation(double const& minFreq, TDemeCollection* coll);
  // The same on a tree of a recombining chromosome (pos, the marker, does not change the choice);
  // the lists are built by getListofMatchingNodesRec.
  TNode* getRootNodeForMutation(double const& minFreq, long pos, TDemeCollection* coll);
  // Appends, in pre-order below node, every node with an ancestor whose numDesc / n reaches
  // minFreq, with its branch length in generations; total sums the lengths.
  void getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& cands, MY_TArrayAsVector<double>& lengths,
                                   double& total, double const& minFreq);
  // The same for the tree of marker pos of a recombining chromosome: the lists of the tree as it
  // stands (ghosts of the replay are never in it; the root, without ancestor, is skipped).
  void getListofMatchingNodesRec(TNode* node, long pos, MY_TIArrayAsVector<TNode>& cands,
                                 MY_TArrayAsVector<double>& lengths, double& total, double const& minFreq);
  // The first candidate at which the running sum of the normalised lengths reaches u, skipping
  // lengths of 0; the last candidate of positive length when rounding leaves the sum below u;
  // null when none has a positive length.
  TNode* chooseCandidate(double u) const;

private:
  // Builds the candidate lists when empty (by the recombining lister when recombining), then
  // draws one uniform and chooses.
  TNode* chooseBranchForMutation(double minFreq, bool recombining, long pos, TDemeCollection* coll);
};
