#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/TDemeCollection.h"
#include "engineModel.h"
#include "run/TSimSettings.h"
#include "run/globals.h"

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
    coll.expDAF = std::make_unique<AFS>(false);
    coll.expDAF->createArrays(coll);
    coll.expDAF->pairAFS(1, 0)[1][1] = 2.5;
    coll.expDSFS = std::make_unique<multiSFS>(coll, false);
    coll.expDSFS->sfsEntries[4] = 1.5;
  }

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

// A copy shares nothing with its source but the matrix list and the generator: its tree, lineage
// lists and spectra are its own, so a batch can simulate on it while another works on the source.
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
    ASSERT_NE(copy->expDAF, nullptr);
    ASSERT_NE(copy->expDSFS, nullptr);
    EXPECT_EQ(copy->expDAF->pairAFS(1, 0)[1][1], 2.5);
    EXPECT_EQ(copy->expDSFS->sfsEntries[4], 1.5);
    ASSERT_NE(copy->sfsCoords[0], nullptr);
    EXPECT_EQ(copy->sfsCoords[0]->multipliers, m.coll.sfsCoords[0]->multipliers);

    copy->tree.node(3).time = 99.0;
    copy->expDAF->pairAFS(1, 0)[1][1] = 0.0;
    copy->reset(m.sizes, m.growth);
    EXPECT_EQ(m.coll.tree.node(3).time, 1.0);
    EXPECT_EQ(m.coll.expDAF->pairAFS(1, 0)[1][1], 2.5);
    EXPECT_EQ(m.coll.tree.root, &m.coll.tree.node(4));
  }
  // Assigning a collection of another shape replaces the demes and the tree.
  EngineModel other({3, 3, 3});
  ASSERT_EQ(other.setUp(), 1);
  other.coll = m.coll;
  expectOwnPointers(other.coll, m.coll);
  EXPECT_EQ(other.coll.numDemes, 2);
}

// Copies of the run settings are made inside parallel regions: they write no process-wide table
// (the sentinels below would be overwritten by a set-up of the copy's demes).
TEST(TDemeCollectionCopy, SettingsCopyWritesNoProcessWideTable) {
  TSimSettings master;
  std::ifstream in(std::string(LORVANE_EXAMPLES_DIR) + "/two_demes_split_freq.par");
  const bool console = consoleOutput;
  consoleOutput = false;
  ASSERT_EQ(master.readInputFile(in, true, 0, false), 1);
  consoleOutput = console;
  ASSERT_EQ(master.setUpDemeCollection(), 1);
  const int numPop = TNode::numPop;
  TNode::numPop = 42;
  TDemeCollection::initIsGrowthRate = true;
  TSimSettings copy(master);
  EXPECT_EQ(TNode::numPop, 42);
  EXPECT_TRUE(TDemeCollection::initIsGrowthRate);
  TNode::numPop = numPop;
  TDemeCollection::initIsGrowthRate = false;
  EXPECT_EQ(copy.demeCollection.numDemes, master.demeCollection.numDemes);
  EXPECT_EQ(copy.demeCollection.migrMatrices, &copy.migrationMatrices);
  EXPECT_EQ(copy.demeCollection.tree.numNodes(), master.demeCollection.tree.numNodes());
  EXPECT_EQ(copy.demeCollection.events.count, master.demeCollection.events.count);
}
