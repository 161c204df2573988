#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/expectedSFS.h"
#include "tests/support/sfsTestModel.h"

namespace {

// ---- A slow reference: every branch's descendant tips found by walking the subtree ----

void tipsBelow(const TNode* v, std::vector<int>& counts) {
  if (!v->desc1) {
    ++counts[v->samplingDeme];
    return;
  }
  tipsBelow(v->desc1, counts);
  tipsBelow(v->desc2, counts);
}

// w into the per-deme and pair cells of the given counts (sampled demes only).
void addCells(AFS& s, const std::vector<int>& k, double w) {
  for (int i = 0; i < s.numDemes; ++i) {
    if (s.sampleSizes[i] == 0) continue;
    s.popAFS(i)[k[i]] += w;
    for (int j = 0; j < i; ++j)
      if (s.sampleSizes[j] != 0) s.pairAFS(i, j)[k[i]][k[j]] += w;
  }
}

// Row-major cell of the counts k, last deme fastest, every deme with n_d + 1 values.
int cellIndex(const std::vector<int>& sizes, const std::vector<int>& k) {
  int index = 0;
  for (std::size_t d = 0; d < sizes.size(); ++d) index = index * (sizes[d] + 1) + k[d];
  return index;
}

struct Reference {
  AFS daf{false}, maf{true}, pooledDAF{false}, pooledMAF{true};
  multiSFS dsfs{false}, msfs{true};

  explicit Reference(HandTree& h) {
    TDemeCollection& c = h.coll;
    std::vector<int> sizes = c.demography.sampleSizes();
    daf.createArrays(sizes);
    maf.createArrays(sizes);
    pooledDAF.createPooledArray(sizes);
    pooledMAF.createPooledArray(sizes);
    EXPECT_TRUE(dsfs.createSFSdadiLike(sizes));
    EXPECT_TRUE(msfs.createSFSdadiLike(sizes));
    const int n = c.genealogy.tree.n;
    for (int v = 0; v < c.genealogy.tree.numNodes(); ++v) {
      const TNode& node = c.genealogy.tree.node(v);
      if (!node.ancestor) continue;
      const double len = node.ancestor->time - node.time;
      std::vector<int> k(c.demography.numDemes(), 0);
      tipsBelow(&node, k);
      int total = 0;
      std::vector<int> complement(c.demography.numDemes());
      for (int d = 0; d < c.demography.numDemes(); ++d) {
        total += k[d];
        complement[d] = sizes[d] - k[d];
      }
      addCells(daf, k, len);
      dsfs.sfsEntries[cellIndex(sizes, k)] += len;
      pooledDAF.popAFS(0)[total] += len;
      pooledMAF.popAFS(0)[std::min(total, n - total)] += len;
      if (2 * total < n) {
        addCells(maf, k, len);
        msfs.sfsEntries[cellIndex(sizes, k)] += len;
      } else if (2 * total > n) {
        addCells(maf, complement, len);
        msfs.sfsEntries[cellIndex(sizes, complement)] += len;
      } else {
        addCells(maf, k, len / 2);
        addCells(maf, complement, len / 2);
        msfs.sfsEntries[cellIndex(sizes, k)] += len / 2;
        msfs.sfsEntries[cellIndex(sizes, complement)] += len / 2;
      }
      for (AFS* s : {static_cast<AFS*>(&daf), static_cast<AFS*>(&maf), static_cast<AFS*>(&pooledDAF),
                     static_cast<AFS*>(&pooledMAF), static_cast<AFS*>(&dsfs), static_cast<AFS*>(&msfs)})
        s->totTreeLength += len;
    }
  }
};

void expectSameCells(const AFS& got, const AFS& want) {
  ASSERT_EQ(got.jointAFS.size(), want.jointAFS.size());
  for (std::size_t i = 0; i < want.jointAFS.size(); ++i)
    for (std::size_t j = 0; j < want.jointAFS[i].size(); ++j)
      for (std::size_t a = 0; a < want.jointAFS[i][j].size(); ++a)
        for (std::size_t b = 0; b < want.jointAFS[i][j][a].size(); ++b)
          EXPECT_NEAR(got.jointAFS[i][j][a][b], want.jointAFS[i][j][a][b], 1e-9)
              << "block [" << i << "][" << j << "] cell (" << a << ", " << b << ")";
  EXPECT_NEAR(static_cast<double>(got.totTreeLength), static_cast<double>(want.totTreeLength), 1e-9);
}

void expectSameCells(const multiSFS& got, const multiSFS& want) {
  ASSERT_EQ(got.sfsEntries.size(), want.sfsEntries.size());
  for (std::size_t k = 0; k < want.sfsEntries.size(); ++k)
    EXPECT_NEAR(got.sfsEntries[k], want.sfsEntries[k], 1e-9) << "cell " << k;
  EXPECT_NEAR(static_cast<double>(got.totTreeLength), static_cast<double>(want.totTreeLength), 1e-9);
}

// An unsampled deme and uneven samples; an even total of 4 (branches at exactly half); one deme.
std::unique_ptr<HandTree> makeModel(int which) {
  switch (which) {
    case 0:
      return std::make_unique<HandTree>(std::initializer_list<int>{3, 0, 2, 3});
    case 1:
      return std::make_unique<HandTree>(std::initializer_list<int>{2, 2});
    default:
      return std::make_unique<HandTree>(std::initializer_list<int>{5});
  }
}

enum class Layout { PerDemeAndPairs, Multidimensional, Pooled };

struct PassCase {
  const char* name;
  Layout layout;
  bool daf;
  bool maf;
  bool wholeTree;  // whole-tree pass from the root; else coalescence by coalescence
};

class ExpectedSFSPass : public ::testing::TestWithParam<PassCase> {};

}  // namespace

// Random genealogies with an unsampled deme, uneven samples and an even total (folding at
// exactly half), lineages scattered over demes as migration leaves them: every pass gives the
// cells of the slow reference, tip counts always by sampling deme.
TEST_P(ExpectedSFSPass, MatchesTheSlowReference) {
  const PassCase& pc = GetParam();
  for (long seed : {3L, 17L, 91L}) {
    for (int model = 0; model < 3; ++model) {
      std::unique_ptr<HandTree> tree = makeModel(model);
      HandTree& h = *tree;
      h.switches.compDAF = pc.daf;
      h.switches.compMAF = pc.maf;
      h.switches.isMultiSFS = pc.layout == Layout::Multidimensional;
      h.switches.computePooledSFS = pc.layout == Layout::Pooled;
      GlobalRandom g;
      g.InitializeGenerator(seed);
      h.randomTree(g);
      h.createExpectedSpectra();
      if (pc.wholeTree)
        TTree::updateExpAFSForDNASNPs(h.coll.genealogy.tree.root, &h.coll);
      else
        h.coll.addTreeToExpectedSFS();
      Reference ref(h);
      TDemeCollection& c = h.coll;
      switch (pc.layout) {
        case Layout::PerDemeAndPairs:
          if (pc.daf) expectSameCells(*c.expDAF(), ref.daf);
          if (pc.maf) expectSameCells(*c.expMAF(), ref.maf);
          break;
        case Layout::Multidimensional:
          if (pc.daf) expectSameCells(*c.expDSFS(), ref.dsfs);
          if (pc.maf) expectSameCells(*c.expMSFS(), ref.msfs);
          break;
        case Layout::Pooled:
          if (pc.daf) expectSameCells(*c.expDAF(), ref.pooledDAF);
          if (pc.maf) expectSameCells(*c.expMAF(), ref.pooledMAF);
          break;
      }
      // A spectrum that was not asked for stays empty.
      if (pc.layout != Layout::Multidimensional && !pc.maf) {
        EXPECT_EQ(c.expMAF()->totTreeLength, 0.0L);
      }
      if (pc.layout == Layout::Multidimensional && !pc.daf) {
        EXPECT_EQ(c.expDSFS()->totTreeLength, 0.0L);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ExpectedSFSPass,
    ::testing::Values(PassCase{"JointBothByCoalescence", Layout::PerDemeAndPairs, true, true, false},
                      PassCase{"JointBothWholeTree", Layout::PerDemeAndPairs, true, true, true},
                      PassCase{"JointMinorOnly", Layout::PerDemeAndPairs, false, true, false},
                      PassCase{"MultiBothByCoalescence", Layout::Multidimensional, true, true, false},
                      PassCase{"MultiBothWholeTree", Layout::Multidimensional, true, true, true},
                      PassCase{"MultiMinorOnly", Layout::Multidimensional, false, true, true},
                      PassCase{"PooledBoth", Layout::Pooled, true, true, true},
                      PassCase{"PooledDerivedOnly", Layout::Pooled, true, false, true}),
    [](const ::testing::TestParamInfo<PassCase>& p) { return std::string(p.param.name); });

// Two demes, a tip that migrated before coalescing:
//
//   t = 3         4
//                / \   node 4 = (node 3, tip 1)
//   t = 1       3   |
//              / \  |  node 3 = (tip 0, tip 2)
//   t = 0     0   2  1
//   sampled   0   1  0  (tip 0 now sits in deme 1)
//
// Branches: tip 0 (1, counts 1|0), tip 2 (1, counts 0|1), node 3 (2, counts 1|1), tip 1 (3, 1|0).
TEST(ExpectedSFS, TipCountsInTheDemeWhereItWasSampled) {
  HandTree h{2, 1};
  h.switches.compDAF = true;
  h.tip(0)->deme = 1;
  h.join(h.join(0, 2, 1.0), h.tip(1), 3.0);
  h.createExpectedSpectra();
  h.coll.addTreeToExpectedSFS();
  const AFS& daf = *h.coll.expDAF();
  // With two sampled demes the per-deme vectors are filled as well as the pair matrix.
  EXPECT_EQ(daf.popAFS(0), (std::vector<double>{1, 6, 0}));
  EXPECT_EQ(daf.popAFS(1), (std::vector<double>{4, 3}));
  EXPECT_EQ(daf.pairAFS(1, 0), (SFSMatrix{{0, 4, 0}, {1, 2, 0}}));
  EXPECT_EQ(daf.totTreeLength, 7.0L);
}

// SNP ascertainment, panel = the first two copies of deme 0 (tips 0 and 1):
//
//   t = 5            6      the panel's common ancestor is the root
//                  / \  (6 = (5, 1))
//   t = 2         5   |
//                / \  |
//   t = 1       4   | |
//              / \  | |
//   t = 0     0   2 3 1
//   deme      0   0 1 0
//
// Ascertained branches (a panel tip below, under the root): 5 (3, counts 2|1), 4 (1, 2|0),
// tip 0 (1, 1|0), tip 1 (5, 1|0). Tree length 13.
TEST(ExpectedSFS, AscertainedBranchesFillCellsAndTreeLengthsAccumulateOverTrees) {
  HandTree h{3, 1};
  h.switches.compDAF = true;
  h.switches.compMAF = true;
  h.switches.SNPascertainment = true;
  h.switches.ascertainedDeme = 0;
  h.switches.ascertainedSize = 2;
  h.join(h.join(h.join(0, 2, 1.0), h.tip(3), 2.0), h.tip(1), 5.0);
  h.createExpectedSpectra();
  for (int tree = 1; tree <= 2; ++tree) {
    h.coll.updateExpAFSAscForDNASNPs();
    EXPECT_DOUBLE_EQ(h.coll.genealogy.ascertainedTreeLength, 10.0);
    const AFS& daf = *h.coll.expDAF();
    EXPECT_EQ(daf.popAFS(0), (std::vector<double>{0, 6.0 * tree, 4.0 * tree, 0}));
    EXPECT_EQ(daf.popAFS(1), (std::vector<double>{7.0 * tree, 3.0 * tree}));
    EXPECT_EQ(daf.pairAFS(1, 0), (SFSMatrix{{0, 6.0 * tree, 1.0 * tree, 0}, {0, 0, 3.0 * tree, 0}}));
    // Tree lengths of every tree add up, for the probability of a monomorphic site.
    EXPECT_EQ(daf.totTreeLength, 13.0L * tree);
    EXPECT_EQ(h.coll.expMAF()->totTreeLength, 13.0L * tree);
  }
  // Minor allele, n = 4: node 5 (3 copies) folds to its complement 1|0, node 4 (2 copies) gives
  // half to 2|0 and half to 1|1; the tips keep their counts.
  EXPECT_EQ(h.coll.expMAF()->popAFS(0), (std::vector<double>{0, 19, 1, 0}));
  EXPECT_EQ(h.coll.numEmptyAscertainedTrees, 0);

  // A panel without copies leaves nothing ascertained: the tree adds no cell, once counted.
  h.switches.ascertainedSize = 0;
  h.coll.zeroExpectedSpectra();
  h.coll.updateExpAFSAscForDNASNPs();
  EXPECT_EQ(h.coll.numEmptyAscertainedTrees, 1);
  EXPECT_EQ(h.coll.expDAF()->popAFS(0), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(h.coll.expDAF()->totTreeLength, 13.0L);
}
