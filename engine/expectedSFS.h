#pragma once

// One branch of a gene tree into the expected spectra of a collection. Under the infinite-sites
// model a mutation on a branch is carried by exactly the sampled copies below it, so the branch's
// length goes to the cell of its descendant counts (node->demeCounts, node->numSampledDesc, set
// by TNode::setSampledCounts). Lengths are continuous-time units. Minor-allele spectra fold on
// the total count c of the n sampled copies: c < n/2 keeps the counts, c > n/2 takes the
// complementary counts (n_d - count in every deme), c = n/2 gives half to each.

class TDemeCollection;
class TNode;

// Derived-allele per-deme vectors (every sampled deme) and pair matrices (every sampled pair),
// and their tree length.
void updateJointDSFS(TNode* node, double& len, TDemeCollection* coll);
// Minor-allele per-deme vectors and pair matrices, folded, and their tree length.
void updateJointMSFS(TNode* node, double& len, TDemeCollection* coll);
// Minor-allele multidimensional spectrum, folded, and its tree length.
void updateMultiMSFS(TNode* node, double& len, TDemeCollection* coll);
// Derived-allele multidimensional spectrum: one branch, or two branches at once (their summed
// length goes to the tree length).
void updateMultiDSFS(TNode* node, double const& len, TDemeCollection* coll);
void updateMultiDSFS(TNode* a, TNode* b, double const& lenA, double const& lenB, TDemeCollection* coll);
// Pooled spectra (one vector over all copies): derived cell c, minor cell min(c, n - c).
void updatePooledExpSFSBranch(TNode* node, double len, TDemeCollection* coll);

// The cells of the same rules without the tree lengths: ascertained branches.
void addAscertainedBranchToJointSFS(TNode* node, double len, TDemeCollection* coll);
void addAscertainedBranchToMultiSFS(TNode* node, double len, TDemeCollection* coll);
void addAscertainedBranchToPooledSFS(TNode* node, double len, TDemeCollection* coll);
