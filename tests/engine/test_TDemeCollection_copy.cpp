#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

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
    TTree& t = coll.genealogy.tree;
    join(3, 0, 2, 1.0);
    join(4, 3, 1, 3.0);
    t.newNodeCount = 2;
    t.root = &t.node(4);
    for (int i = 0; i < t.numNodes(); ++i) t.node(i).demeCounts[i % 2] = i + 10;
    spectra.DAF = std::make_unique<AFS>(false);
    spectra.DAF->createArrays(coll.demography.sampleSizes());
    coll.expSFS = &spectra;
  }

  TExpectedSFS spectra;

  void join(int parent, int a, int b, double t) {
    TNode& p = coll.genealogy.tree.node(parent);
    p.time = t;
    p.desc1 = &coll.genealogy.tree.node(a);
    p.desc2 = &coll.genealogy.tree.node(b);
    p.desc1->ancestor = &p;
    p.desc2->ancestor = &p;
  }
};

// Every node pointer of `copy` points at the record of the same slot in the copy's own tree.
void expectOwnPointers(const TDemeCollection& copy, const TDemeCollection& source) {
  const TTree& t = copy.genealogy.tree;
  auto own = [&t](const TNode* p) { return p == nullptr || (p >= &t.node(0) && p < &t.node(0) + t.numNodes()); };
  ASSERT_EQ(t.numNodes(), source.genealogy.tree.numNodes());
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->pos, source.genealogy.tree.root->pos);
  EXPECT_TRUE(own(t.root));
  for (int i = 0; i < t.numNodes(); ++i) {
    const TNode& n = t.node(i);
    const TNode& s = source.genealogy.tree.node(i);
    EXPECT_TRUE(own(n.desc1) && own(n.desc2) && own(n.ancestor)) << "node " << i;
    EXPECT_EQ(n.desc1 ? n.desc1->pos : -1, s.desc1 ? s.desc1->pos : -1) << "node " << i;
    EXPECT_EQ(n.ancestor ? n.ancestor->pos : -1, s.ancestor ? s.ancestor->pos : -1) << "node " << i;
    EXPECT_EQ(n.time, s.time);
    for (int d = 0; d < source.genealogy.tree.demeCountsSize; ++d) EXPECT_EQ(n.demeCounts[d], s.demeCounts[d]);
  }
  for (int d = 0; d < copy.demography.numDemes(); ++d) {
    for (const TNodeArray* list : {&copy.genealogy.demes[d].VNL, &copy.genealogy.demes[d].sampledNodes}) {
      for (int i = 0; i < list->size(); ++i) EXPECT_TRUE(own((*list)[i])) << "deme " << d;
    }
    EXPECT_EQ(copy.genealogy.demes[d].VNL.size(), source.genealogy.demes[d].VNL.size());
    EXPECT_EQ(copy.genealogy.demes[d].sampledNodes.size(), source.genealogy.demes[d].sampledNodes.size());
  }
}

}  // namespace

// A full copy shares nothing with its source but the matrix list, the generator and the expected
// spectra: its tree and lineage lists are its own, so a batch can simulate on it while another
// works on the source.
TEST(TDemeCollectionCopy, CopyOwnsItsTreeAndLists) {
  SourceModel m;
  auto copy = std::make_unique<TDemeCollection>();
  *copy = m.coll;
  expectOwnPointers(*copy, m.coll);
  EXPECT_EQ(copy->demography.migrMatrices, m.coll.demography.migrMatrices);
  EXPECT_EQ(copy->randomGenerator, m.coll.randomGenerator);
  EXPECT_EQ(copy->demography.events.count, 1);
  EXPECT_EQ(copy->demography.demes[0].initEmigrationRate, 0.5);
  // The expected spectra are the owner's to re-point (a batch points its copy at its own).
  EXPECT_EQ(copy->expSFS, &m.spectra);

  copy->genealogy.tree.node(3).time = 99.0;
  copy->reset(m.sizes, m.growth);
  EXPECT_EQ(m.coll.genealogy.tree.node(3).time, 1.0);
  EXPECT_EQ(m.coll.genealogy.tree.root, &m.coll.genealogy.tree.node(4));

  // Assigning a collection of another shape replaces the demes and the tree.
  EngineModel other({3, 3, 3});
  ASSERT_EQ(other.setUp(), 1);
  other.coll = m.coll;
  expectOwnPointers(other.coll, m.coll);
  EXPECT_EQ(other.coll.demography.numDemes(), 2);
}

// A batch's working copy takes the model by value and starts from a fresh genealogy and an empty
// store: nothing of the master's tree, lists or stored data comes with it, and what the
// batch changes stays its own.
TEST(TDemeCollectionCopy, BatchCopyTakesTheModelAndStartsEmpty) {
  SourceModel m;
  m.coll.store.newSiteList(0)->Add(TPolymSiteInfo{});
  m.coll.store.totSites = 7;
  TDemeCollection batch;
  batch.copyEssentialStuffForSimulGeneticDataInThreads(m.coll);
  EXPECT_EQ(batch.demography.events.count, 1);
  EXPECT_EQ(batch.demography.demes[0].initEmigrationRate, 0.5);
  EXPECT_EQ(batch.randomGenerator, m.coll.randomGenerator);
  EXPECT_EQ(batch.genealogy.numDemes, 2);
  EXPECT_EQ(batch.genealogy.tree.numNodes(), 0);
  EXPECT_EQ(batch.genealogy.demes[0].VNL.size(), 0);
  EXPECT_EQ(batch.store.sitesOf(0), nullptr);
  EXPECT_EQ(batch.store.totSites, 0);

  ASSERT_EQ(batch.create_lineagesNoRec(m.samples, 100), 1);
  ASSERT_EQ(batch.genealogy.tree.numNodes(), 5);  // three tips
  EXPECT_NE(batch.genealogy.demes[0].VNL[0], m.coll.genealogy.demes[0].VNL[0]);
  batch.demography.demes[0].sampleSize = 9;
  EXPECT_EQ(m.coll.demography.demes[0].sampleSize, 2);
  ASSERT_NE(m.coll.store.sitesOf(0), nullptr);
  EXPECT_EQ(m.coll.store.sitesOf(0)->count, 1);
  EXPECT_EQ(m.coll.store.totSites, 7);
}
