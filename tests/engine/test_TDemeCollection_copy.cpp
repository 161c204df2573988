#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engineModel.h"

namespace {

// Two demes (samples 2 and 1), a migration matrix, an event and a finished tree:
//   node 3 = (tip 0, tip 2) at t = 1, root 4 = (node 3, tip 1) at t = 3.
struct SourceModel : EngineModel {
  SourceModel() : EngineModel({2, 1}, 7) {
    matrices[0].rows[0][1] = 0.5;
    matrices[0].rows[1][0] = 0.25;
    addMatrix({{0, 0}, {0, 0}});
    addEvent("1000 1 0 1 1 0 1");
    EXPECT_EQ(setUp(), 1);
    TTree& t = coll.tree;
    join(3, 0, 2, 1.0);
    join(4, 3, 1, 3.0);
    t.newNodeCount = 2;
    t.root = &t.node(4);
    for (int i = 0; i < t.numNodes(); ++i) t.node(i).demeCounts[i % 2] = i + 10;
    spectra.DAF = std::make_unique<AFS>(false);
    spectra.DAF->createArrays(coll.demeSampleSizes());
    coll.expSFS = &spectra;
    coll.obsDAF = std::make_unique<AFS>(false);
    coll.obsDAF->createArrays(coll.demeSampleSizes());
    coll.obsDAF->pairAFS(1, 0)[1][1] = 2.5;
    coll.obsDSFS = std::make_unique<multiSFS>(coll.demeSampleSizes(), false);
    coll.obsDSFS->sfsEntries[4] = 1.5;
  }

  TExpectedSFS spectra;

  void join(int parent, int a, int b, double t) {
    TNode& p = coll.tree.node(parent);
    p.time = t;
    p.desc1 = &coll.tree.node(a);
    p.desc2 = &coll.tree.node(b);
    p.desc1->ancestor = &p;
    p.desc2->ancestor = &p;
  }
};

// Every node pointer of `copy` points at the record of the same slot in the copy's own tree.
void expectOwnPointers(const TDemeCollection& copy, const TDemeCollection& source) {
  const TTree& t = copy.tree;
  auto own = [&t](const TNode* p) { return p == nullptr || (p >= &t.node(0) && p < &t.node(0) + t.numNodes()); };
  ASSERT_EQ(t.numNodes(), source.tree.numNodes());
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->pos, source.tree.root->pos);
  EXPECT_TRUE(own(t.root));
  for (int i = 0; i < t.numNodes(); ++i) {
    const TNode& n = t.node(i);
    const TNode& s = source.tree.node(i);
    EXPECT_TRUE(own(n.desc1) && own(n.desc2) && own(n.ancestor)) << "node " << i;
    EXPECT_EQ(n.desc1 ? n.desc1->pos : -1, s.desc1 ? s.desc1->pos : -1) << "node " << i;
    EXPECT_EQ(n.ancestor ? n.ancestor->pos : -1, s.ancestor ? s.ancestor->pos : -1) << "node " << i;
    EXPECT_EQ(n.time, s.time);
    for (int d = 0; d < source.tree.demeCountsSize; ++d) EXPECT_EQ(n.demeCounts[d], s.demeCounts[d]);
  }
  for (int d = 0; d < copy.numDemes; ++d) {
    for (const TNodeArray* list : {&copy.demes[d].VNL, &copy.demes[d].sampledNodes}) {
      for (int i = 0; i < list->size(); ++i) EXPECT_TRUE(own((*list)[i])) << "deme " << d;
    }
    EXPECT_EQ(copy.demes[d].VNL.size(), source.demes[d].VNL.size());
    EXPECT_EQ(copy.demes[d].sampledNodes.size(), source.demes[d].sampledNodes.size());
  }
}

}  // namespace

// A copy shares nothing with its source but the matrix list, the generator and the expected
// spectra: its tree, lineage lists and observed spectra are its own, so a batch can simulate on it
// while another works on the source.
TEST(TDemeCollectionCopy, CopyOwnsItsTreeListsAndSpectra) {
  SourceModel m;
  for (int form = 0; form < 2; ++form) {
    std::unique_ptr<TDemeCollection> copy;
    if (form == 0) {
      copy = std::make_unique<TDemeCollection>(m.coll);
    } else {
      copy = std::make_unique<TDemeCollection>();
      *copy = m.coll;  // assignment over an empty collection
    }
    expectOwnPointers(*copy, m.coll);
    EXPECT_EQ(copy->migrMatrices, m.coll.migrMatrices);
    EXPECT_EQ(copy->randomGenerator, m.coll.randomGenerator);
    EXPECT_EQ(copy->events.count, 1);
    EXPECT_EQ(copy->demes[0].initEmigrationRate, 0.5);
    // The expected spectra are the owner's to re-point (a batch points its copy at its own).
    EXPECT_EQ(copy->expSFS, &m.spectra);
    ASSERT_NE(copy->obsDAF, nullptr);
    ASSERT_NE(copy->obsDSFS, nullptr);
    EXPECT_EQ(copy->obsDAF->pairAFS(1, 0)[1][1], 2.5);
    EXPECT_EQ(copy->obsDSFS->sfsEntries[4], 1.5);

    copy->tree.node(3).time = 99.0;
    copy->obsDAF->pairAFS(1, 0)[1][1] = 0.0;
    copy->reset(m.sizes, m.growth);
    EXPECT_EQ(m.coll.tree.node(3).time, 1.0);
    EXPECT_EQ(m.coll.obsDAF->pairAFS(1, 0)[1][1], 2.5);
    EXPECT_EQ(m.coll.tree.root, &m.coll.tree.node(4));
  }
  // Assigning a collection of another shape replaces the demes and the tree.
  EngineModel other({3, 3, 3});
  ASSERT_EQ(other.setUp(), 1);
  other.coll = m.coll;
  expectOwnPointers(other.coll, m.coll);
  EXPECT_EQ(other.coll.numDemes, 2);
}
