/*
 * Manages a tree's flat node storage and finds the node where an SNP ascertainment panel's tips
 * meet. TVecNodes owns 2*tips-1 nodes, each holding its own index in pos, which lets assignment
 * re-point root and ascRoot into this tree's array. allocate_tree reallocates only when the tip
 * count or counter size changes.
 */
#include "engine/TTree.h"

#include <iostream>
#include <new>

#include "engine/TDemeCollection.h"

int TVecNodes::allocate(int n, int countsSize) {
  deleteArray();
  // Fewer than one node is not an error: the array stays empty and the call reports success.
  if (n < 1) return 1;
  try {
    nodes = new TNode[n];
    capacity = n;
    used = n;
    for (int i = 0; i < n; ++i) {
      nodes[i].pos = i;
      if (countsSize > 0) nodes[i].demeCounts = new int[countsSize]();
    }
  } catch (const std::bad_alloc&) {
    // Frees what was built before the failure, leaving an empty array.
    deleteArray();
    return 0;
  }
  return 1;
}

void TVecNodes::deleteArray() {
  delete[] nodes;
  nodes = nullptr;
  used = 0;
  capacity = 0;
}

TTree::TTree(int const& tips) {
  candidates.ownsElements = false;
  // Outside 1..maxTips no nodes are made and n keeps its default.
  if (tips >= 1 && tips <= maxTips) {
    n = tips;
    (void)nodes.allocate(2 * tips - 1, 0);  // short of memory the tree holds no record: builders refuse it
  }
}

TTree::~TTree() { delete recLocations; }

TTree& TTree::operator=(const TTree& other) {
  if (this == &other) return *this;
  n = other.n;
  numMarkers = other.numMarkers;
  newNodeCount = other.newNodeCount;
  recCounter1 = other.recCounter1;
  recCounter2 = other.recCounter2;
  numRecLocations = other.numRecLocations;
  mutatedSlots = other.mutatedSlots;
  mutatedSlotsOverflow = other.mutatedSlotsOverflow;
  // Node contents are not copied: root and ascRoot map to the node with the same pos in this
  // tree's own array, or to null when that index lies outside it.
  auto ownSlot = [this](const TNode* src) -> TNode* {
    if (!src || src->pos < 0 || src->pos >= nodes.used) return nullptr;
    return &nodes.nodes[src->pos];
  };
  root = ownSlot(other.root);
  ascRoot = ownSlot(other.ascRoot);
  delete recLocations;
  recLocations = nullptr;
  if (other.recLocations && other.recLocations->count > 0) {
    recLocations = new MY_TArrayAsVector<TRecLocation>(other.recLocations->count, 100);
    for (int i = 0; i < other.recLocations->count; ++i) recLocations->Add((*other.recLocations)[i]);
  }
  return *this;
}

int TTree::allocate_tree(int const& tips, int numDemes) {
  if (tips < 1) {
    std::cerr << "TTree::allocate_tree(): a tree needs at least one tip (" << tips << " asked)" << std::endl;
    return 0;
  }
  if (tips > maxTips) {
    std::cerr << "TTree::allocate_tree(): a tree holds at most " << maxTips << " tips (" << tips << " asked)"
              << std::endl;
    return 0;
  }
  int countsSize = numDemes > 0 ? numDemes : 0;
  // With the same tips and counter size the existing nodes are kept, contents included.
  if (nodes.nodes && n == tips && demeCountsSize == countsSize) return 1;
  root = nullptr;
  ascRoot = nullptr;
  newNodeCount = 0;
  // A rooted binary tree with tips leaves has tips-1 inner nodes, so 5 tips need 9 nodes.
  if (!nodes.allocate(2 * tips - 1, countsSize)) {
    n = 0;
    demeCountsSize = 0;
    std::cerr << "TTree::allocate_tree(): memory error !" << std::endl;
    return 0;
  }
  n = tips;
  demeCountsSize = countsSize;
  return 1;
}

void TTree::deleteNodes() {
  nodes.deleteArray();
  spareNodes.used = 0;
  root = nullptr;
  ascRoot = nullptr;
  demeCountsSize = 0;
}

void TTree::resetNodesStatus() {
  for (int i = 0; i < nodes.used; ++i) {
    nodes.nodes[i].invalid = false;
    nodes.nodes[i].recombinant = false;
  }
}

TNode* TTree::flagSNPAscertainedBranchesNoShuffling(TDemeCollection& coll, int ascertainedDeme, int ascertainedSize) {
  if (!root) {
    std::cerr << "TTree::flagSNPAscertainedBranches(): the tree has no root" << std::endl;
    return nullptr;
  }
  if (ascertainedSize < 1) {
    root->ascScore = 0;
    return root;
  }
  if (ascertainedDeme < 0 || ascertainedDeme >= coll.genealogy.numDemes) {
    std::cerr << "TTree::flagSNPAscertainedBranches(): ascertained deme " << ascertainedDeme << " is not among the "
              << coll.genealogy.numDemes << " demes" << std::endl;
    return nullptr;
  }
  const TNodeArray& tips = coll.genealogy.demes[ascertainedDeme].sampledNodes;
  // The panel is capped at the deme's sampled tips.
  int panel = ascertainedSize < tips.size() ? ascertainedSize : tips.size();
  TNode* panelRoot = nullptr;
  // Each panel tip climbs to the root, adding 1 to the ascScore of every node on its way. Given
  // scores starting at 0, a node reaches panel only once every panel tip has passed it, so the
  // first one to do so is their lowest common ancestor. Example: A and B meet at X, X and C meet
  // at Y, panel 3: X ends at 2, and Y reaches 3 on C's climb.
  for (int i = 0; i < panel; ++i) {
    TNode* node = tips[i];
    // A panel of one copy is its own MRCA: it sees no polymorphic branch.
    if (++node->ascScore >= panel && !panelRoot) panelRoot = node;
    if (panelRoot) continue;
    while (node->ancestor) {
      node = node->ancestor;
      ++node->ascScore;
      if (!panelRoot && node->ascScore >= panel) panelRoot = node;
    }
  }
  // If no node reached the count, the root stands for the panel.
  if (!panelRoot) panelRoot = root;
  panelRoot->ascScore = 0;
  return panelRoot;
}

TNode* TTree::flagSNPAscertainedBranchesIndirectAccessToNodes(TDemeCollection& coll, int ascertainedDeme,
                                                              int ascertainedSize) {
  return flagSNPAscertainedBranchesNoShuffling(coll, ascertainedDeme, ascertainedSize);
}
