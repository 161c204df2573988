#pragma once

#include <iosfwd>
#include <vector>

template <class T>
class MY_TArrayAsVector;
class TDemeCollection;
class TTree;
struct TRecLocation;

// Label written after each branch of a tree in Newick text.
enum tree_output_type : int {
  TREE_BRANCH_LENGTH = 0,       // length in generations
  TREE_MUTATION_SCALED = 1,     // length in generations times the mutation rate
  TREE_NUM_MUTATIONS = 2,       // mutations laid on the branch
  TREE_ASCERTAINED_LENGTH = 3   // length in generations on ascertained branches, else 0
};

// One node of a gene tree: a sampled tip or the ancestor created by a coalescence. Times are in
// continuous-time units (generations / TDemeCollection::CTTimeUnit). Nodes live in a tree's node
// vector; the pointers to other nodes are not owned.
class TNode {
public:
  double time = 0.0;
  TNode* desc1 = nullptr;     // not owned; null for a tip
  TNode* desc2 = nullptr;     // not owned; null for a tip
  TNode* ancestor = nullptr;  // not owned; null for the root
  int numDesc = 0;            // tips below (a tip counts itself), set by countDescNew
  int numSampledDesc = 0;     // tips below, set by the spectrum passes
  long numMutations = 0;      // mutations on the branch above the node
  int samplingDeme = -1;      // deme where the tip was sampled; never changes
  int deme = -1;              // deme where the lineage currently is
  int pos = -1;               // slot in the tree's node vector
  int recordIndex = -1;       // branch record of the recombination placement
  int posInVNL = -1;          // slot in its deme's list of normal lineages
  int posInVNLR = -1;         // slot in its deme's list of lineages of the tree being built
  bool invalid = false;       // recombinations on this branch no longer matter
  bool recombinant = false;   // the lineage has left the recorded history
  double samplingTime = 0.0;  // continuous time at which the tip was sampled
  int ascScore = 0;           // ascertainment-panel tips below the branch
  int recWorkIndex = 0;       // working values of the recombination code
  double recWorkTime1 = 0.0;
  double recWorkTime2 = 0.0;
  int numLeftDesc = 0;        // numDesc of desc1
  int numRightDesc = 0;       // numDesc of desc2
  int* demeCounts = nullptr;  // owned: tips below per deme, its tree's demeCountsSize entries
  // The node's state at the site column being filled, while a mutation model walks the tree (a
  // tip's states are kept in the data set's site columns, an internal node's nowhere else), and
  // the column it belongs to (a DNA site's hit branches).
  short columnState = 0;
  long columnMark = -1;

  TNode() = default;
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;
  ~TNode();

  // Deep copy: the numDemeCounts per-deme counts are copied, the node pointers are not
  // re-targeted. No caller in the program (dormant/TTree_dormantCopies.cpp); the live path is
  // copyNode.
  void copyDeep(const TNode& other, int numDemeCounts);

  // Copies every scalar field, leaves this node without deme counts, and points
  // desc1, desc2 and ancestor at the nodes of the same slots in tree.
  void copyNode(const TNode& src, const TTree& tree);
  // Only the re-targeting of copyNode.
  void copyNodePointers(const TNode& src, const TTree& tree);

  // Recomputes numDesc, numLeftDesc and numRightDesc below the node; returns numDesc.
  int countDescNew();
  // Length of every branch below the node plus the node's own branch, continuous-time units.
  // A node without ancestor has no branch of its own. -1.0 replaces the subtree of a node that
  // is its own descendant (with a message).
  double calcTreeSizeC();
  // Adds the length of every branch below the node to coll->wholeTreeLength.
  void computeWholeTreelength(TDemeCollection* coll);
  // Adds the length of every branch below the node whose ascScore is not 0 to
  // coll->ascertainedTreeLength.
  void computeAscertainedTreelength(TDemeCollection* coll);
  // ascScore = 0 on this node and every node below.
  void resetBranchAscertainmentScores();
  // Walks the ascertained branches below the node, accumulating their lengths in acc, and sets
  // found to the first branch at which acc reaches target (null when none does). Draws one
  // uniform per node with two descendants from coll's generator to choose which side comes first.
  void locateRootNodeForAscertainedSNP(double const& target, double& acc, TNode*& found, TDemeCollection* coll);

  // Newick text of the subtree, as TNewickWriter writes it, to a stream (its format left as it
  // was). No caller in the program (dormant/engineDumps.cpp): the tree files use TNewickWriter.
  void print_tree_structure(std::ostream& os, tree_output_type const& type, double const& mutRate) const;
  // Dump of the node followed by its subtree in pre-order. No caller in the program
  // (dormant/engineDumps.cpp).
  void print_info(std::ostream& os) const;

  // ---- Recombination (TTree_recombination.cpp) ----
  // Called on the root of coll's tree: lays the tree's branches end to end (in the order of their
  // node slots), turns the sorted positions (CT units along that line) from index next on into
  // locations on the branches they fall on, and gives every branch that took a location its
  // branch record (coll->recBranches[slot]; the replay hands the other branches to their lineages
  // as it goes). The walk stops at the last location: acc is the length laid up to there;
  // branchesHit counts the branches that took a location.
  void findRecTimesC(double& acc, const std::vector<double>& positions, MY_TArrayAsVector<TRecLocation>& locations,
                     int nRec, int& next, TDemeCollection* coll, int& branchesHit);

  // ---- Expected spectra from tree branches (engine/TNode_expSFS.cpp) ----
  // Tip counts are those of the deme where the tip was SAMPLED. Lengths are CT units.
  // At the coalescence that made this node: counts of the node (and of tip children), then the
  // branches to its two children go into the collection's spectra as the switches ask.
  void updateExpSFSFromAncestor(TDemeCollection* coll);
  // Whole-tree passes, post-order below this node (each node with an ancestor adds its branch):
  // per-deme and pair spectra; multidimensional spectra; pooled spectra.
  void updateExpAFSfromNodeForDNASNPs(TDemeCollection* coll);
  void updateExpSFS(TDemeCollection* coll);
  void updatePooledExpSFS(TDemeCollection* coll);
  // Counts below the node, and every branch length added to the tree-length sums of the per-deme
  // (or pooled) / multidimensional spectra. The sums run over every tree of the run.
  void calcCurrentPopTreeSizesAndDescNodeCounts(TDemeCollection* coll);
  void calcCurrentTotTreeSizeAndDescNodeCountsmultiSFS(TDemeCollection* coll);
  // Ascertained branches (ascScore not 0) below the node into the cells, not the tree lengths;
  // the top node's own branch is left out.
  void updateExpAFSfromNodeAscForDNASNPsNew(bool top, TDemeCollection* coll);
  void updateExpSFSAscNew(bool top, TDemeCollection* coll);
  void updatePooledExpSFSAsc(bool top, TDemeCollection* coll);
  // numSampledDesc and the numCounts demeCounts of a tip (1 in its sampling deme) or of an
  // internal node (sum of its children's).
  void setSampledCounts(int numCounts);

  // ---- Mutation models (TNode_mutations.cpp) ----
  // Node routines of the mutation models: called on the root with parent null, they set the node's
  // columnState (0 at the root, else from the parent's columnState), write it to the site column
  // `column` when the node is a tip, and recurse into desc1, then desc2. Draws come from
  // coll->randomGenerator. 1, or 0 when a state would leave the 16-bit range
  // (coll->outOfRangeState holds it; the caller reports it).

  // Standard data: state = parent's state + nMut; numMutations grows by nMut (it counts the
  // mutations of every marker laid on the tree); each child's nMut is a Poisson count over its
  // branch.
  [[nodiscard]] int newAddStandardMutation(int const& nMut, long const& column, double const& mutRate,
                                           TNode const* parent, TDemeCollection* coll);
  // Stepwise microsatellite: nMut steps from the parent's state (geometric sizes for geomParam
  // in (0, 1), single steps otherwise), kept within coll's bounds when range is not 0;
  // numMutations grows by nMut.
  [[nodiscard]] int newAddMicrosatMutation(int const& nMut, long const& column, double const& mutRate,
                                           int const& range, double const& geomParam, TNode const* parent,
                                           TDemeCollection* coll);
  // Every tip below the node (the node itself when a tip) takes `state` at `column` of coll's site
  // columns.
  void setTipStatesBelow(long column, short state, TDemeCollection& coll) const;

private:
  void copyScalars(const TNode& other);
};

// Dump of one node; no caller in the program (dormant/engineDumps.cpp).
std::ostream& operator<<(std::ostream& os, const TNode& node);
