// Expected site frequency spectra from the branches of gene trees: the per-branch rules and the
// collection's passes over a finished tree.

#include "engine/expectedSFS.h"

#include <cassert>

#include "engine/TDemeCollection.h"

namespace {

// Copies in deme d of a branch with counts `counts`, or of its complement.
template <bool Complement>
inline int countIn(const AFS& s, const int* counts, int d) {
  // Copies of deme d carried by the branch, or by the rest of the sample: with 10 sampled in d and
  // a branch of 3, the complement is 7.
  return Complement ? s.sampleSizes[d] - counts[d] : counts[d];
}

// w into the per-deme cell of every sampled deme and the pair cell of every sampled pair (the
// spectrum's blocks are those of its sampled demes, by rank).
template <bool Complement>
void addToDemeCells(AFS& s, const int* counts, double w) {
  // Rank r is the block of sampled deme s.sampledDemes[r]; its per-deme cell is row 0 of its
  // diagonal block, indexed by its copy count a.
  const int numSampled = static_cast<int>(s.sampledDemes.size());
  for (int r = 0; r < numSampled; ++r) {
    std::vector<SFSMatrix>& row = s.jointAFS[r];
    const int a = countIn<Complement>(s, counts, s.sampledDemes[r]);
    row[r][0][a] += w;
    // Each pair is filled once, in the lower triangle only: block [r][q] is indexed first by deme
    // r's count, then by deme q's.
    for (int q = 0; q < r; ++q) row[q][a][countIn<Complement>(s, counts, s.sampledDemes[q])] += w;
  }
}

// Flat index of a cell: row-major over all demes, last deme fastest.
template <bool Complement>
int multiIndex(const multiSFS& s, const int* counts) {
  // Example with sample sizes 2 and 3 and counts (1, 2): index goes 0*3+1 = 1, then 1*4+2 = 6.
  int index = 0;
  for (int d = 0; d < s.numDemes; ++d) index = index * (s.sampleSizes[d] + 1) + countIn<Complement>(s, counts, d);
  return index;
}

// Which side of the fold a branch of c copies among n falls on.
enum class Fold { Counts, Complement, Half };
// With n = 10, c = 3 is Counts, 7 is Complement and 5 is Half.
inline Fold foldOf(int c, int n) {
  const int twice = 2 * c;
  if (twice == n) return Fold::Half;
  return twice < n ? Fold::Counts : Fold::Complement;
}

// At exactly half the branch cannot be given to one side, so its length is split evenly between
// the counts cell and the complement cell.
void addFoldedToDemeCells(AFS& s, const TNode* node, int n, double len) {
  switch (foldOf(node->numSampledDesc, n)) {
    case Fold::Counts:
      addToDemeCells<false>(s, node->demeCounts, len);
      break;
    case Fold::Complement:
      addToDemeCells<true>(s, node->demeCounts, len);
      break;
    case Fold::Half:
      addToDemeCells<false>(s, node->demeCounts, 0.5 * len);
      addToDemeCells<true>(s, node->demeCounts, 0.5 * len);
      break;
  }
}

// Same fold rule as the joint cells, on the flat multi-deme cells.
void addFoldedToMultiCells(multiSFS& s, const TNode* node, int n, double len) {
  std::vector<double>& cells = s.sfsEntries;
  switch (foldOf(node->numSampledDesc, n)) {
    case Fold::Counts:
      cells[multiIndex<false>(s, node->demeCounts)] += len;
      break;
    case Fold::Complement:
      cells[multiIndex<true>(s, node->demeCounts)] += len;
      break;
    case Fold::Half:
      cells[multiIndex<false>(s, node->demeCounts)] += 0.5 * len;
      cells[multiIndex<true>(s, node->demeCounts)] += 0.5 * len;
      break;
  }
}

// Adds to cells only; totTreeLength is left to the caller, so the ascertained pass can use this
// without growing the total.
void addToPooledCells(TDemeCollection* coll, const TNode* node, double len) {
  const int c = node->numSampledDesc;
  const int n = coll->genealogy.tree.n;
  // Only enabled spectra that exist are touched. The derived cell is the count itself.
  if (coll->switches->compDAF && coll->expDAF()) coll->expDAF()->jointAFS[0][0][0][c] += len;
  // The pooled minor spectrum gives the whole branch to cell n/2 at exactly half.
  if (coll->switches->compMAF && coll->expMAF()) coll->expMAF()->jointAFS[0][0][0][2 * c > n ? n - c : c] += len;
}

}  // namespace

// Needs expDAF to exist: it is used without a check. The total tree length grows with every branch
// passed here.
void updateJointDSFS(TNode* node, double& len, TDemeCollection* coll) {
  AFS& s = *coll->expDAF();
  s.totTreeLength += len;
  addToDemeCells<false>(s, node->demeCounts, len);
}

void updateJointMSFS(TNode* node, double& len, TDemeCollection* coll) {
  AFS& s = *coll->expMAF();
  s.totTreeLength += len;
  addFoldedToDemeCells(s, node, coll->genealogy.tree.n, len);
}

void updateMultiMSFS(TNode* node, double& len, TDemeCollection* coll) {
  multiSFS& s = *coll->expMSFS();
  s.totTreeLength += len;
  addFoldedToMultiCells(s, node, coll->genealogy.tree.n, len);
}

// Unfolded, so the counts cell is always used, never the complement.
void updateMultiDSFS(TNode* node, double const& len, TDemeCollection* coll) {
  multiSFS& s = *coll->expDSFS();
  s.totTreeLength += len;
  s.sfsEntries[multiIndex<false>(s, node->demeCounts)] += len;
}

// Two branches in one call: both lengths go into the total and each into its own cell.
void updateMultiDSFS(TNode* a, TNode* b, double const& lenA, double const& lenB, TDemeCollection* coll) {
  multiSFS& s = *coll->expDSFS();
  s.totTreeLength += lenA + lenB;
  s.sfsEntries[multiIndex<false>(s, a->demeCounts)] += lenA;
  s.sfsEntries[multiIndex<false>(s, b->demeCounts)] += lenB;
}

// The pooled pass, unlike the ascertained one, also grows each enabled spectrum's total length.
void updatePooledExpSFSBranch(TNode* node, double len, TDemeCollection* coll) {
  if (coll->switches->compDAF && coll->expDAF()) coll->expDAF()->totTreeLength += len;
  if (coll->switches->compMAF && coll->expMAF()) coll->expMAF()->totTreeLength += len;
  addToPooledCells(coll, node, len);
}

// Ascertained branches fill cells only: no spectrum's totTreeLength changes here.
void addAscertainedBranchToJointSFS(TNode* node, double len, TDemeCollection* coll) {
  if (coll->switches->compDAF && coll->expDAF()) addToDemeCells<false>(*coll->expDAF(), node->demeCounts, len);
  if (coll->switches->compMAF && coll->expMAF()) addFoldedToDemeCells(*coll->expMAF(), node, coll->genealogy.tree.n, len);
}

void addAscertainedBranchToMultiSFS(TNode* node, double len, TDemeCollection* coll) {
  if (coll->switches->compDAF && coll->expDSFS()) {
    multiSFS& s = *coll->expDSFS();
    s.sfsEntries[multiIndex<false>(s, node->demeCounts)] += len;
  }
  if (coll->switches->compMAF && coll->expMSFS()) {
    addFoldedToMultiCells(*coll->expMSFS(), node, coll->genealogy.tree.n, len);
  }
}

// The same cells as the unascertained pooled pass, without the total.
void addAscertainedBranchToPooledSFS(TNode* node, double len, TDemeCollection* coll) {
  addToPooledCells(coll, node, len);
}

// ---- Collection passes ----

void TDemeCollection::addTreeToExpectedSFS() {
  // Every node's deme counts must cover every deme, since the cell routines read counts[d] for
  // each.
  assert(genealogy.tree.demeCountsSize >= genealogy.numDemes);
  // Internal nodes sit after the n tips, so this visits only the nodes added by coalescence.
  for (int k = 0; k < genealogy.tree.newNodeCount; ++k) {
    genealogy.tree.node(genealogy.tree.n + k).updateExpSFSFromAncestor(this);
  }
}

void TDemeCollection::updateExpAFSAscForDNASNPs() {
  TNode* root = genealogy.tree.root;
  if (!root) return;
  if (switches->isMultiSFS) {
    // Descendant counts are computed before the branches are flagged, which reads them.
    root->calcCurrentTotTreeSizeAndDescNodeCountsmultiSFS(this);
  } else {
    root->calcCurrentPopTreeSizesAndDescNodeCounts(this);
  }
  root->resetBranchAscertainmentScores();
  TNode* top = genealogy.tree.flagSNPAscertainedBranchesIndirectAccessToNodes(*this, switches->ascertainedDeme,
                                                                              switches->ascertainedSize);
  genealogy.tree.ascRoot = top;
  // Reset first, so that the test below sees this tree's ascertained length alone.
  genealogy.ascertainedTreeLength = 0.0;
  if (top) top->computeAscertainedTreelength(this);
  // A tree with no ascertained branch, or one of zero length, is counted and adds nothing to any
  // spectrum.
  if (!top || genealogy.ascertainedTreeLength == 0.0) {
    ++numEmptyAscertainedTrees;
    return;
  }
  // Pooled takes precedence over multi-deme, which takes precedence over joint per-deme spectra.
  if (switches->computePooledSFS) {
    top->updatePooledExpSFSAsc(true, this);
  } else if (switches->isMultiSFS) {
    top->updateExpSFSAscNew(true, this);
  } else {
    top->updateExpAFSfromNodeAscForDNASNPsNew(true, this);
  }
}

// Only spectra that exist are reset; the zero-size tree count and deme are left as they are.
void TDemeCollection::zeroExpectedSpectra() {
  if (expMAF()) expMAF()->resetArrays();
  if (expDAF()) expDAF()->resetArrays();
  if (expMSFS()) expMSFS()->resetSFS();
  if (expDSFS()) expDSFS()->resetSFS();
  numEmptyAscertainedTrees = 0;
}
