#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/nucleotideTable.h"
#include "tests/support/quietConsole.h"
#include "tests/support/sfsTestModel.h"

#define LORVANE_COUNT_ALLOCATIONS_ONLY  // test_TDemeCollection_coalescentAllocations.cpp counts them
#include "tests/support/countingAllocator.h"
#include "tests/stats/stats_test_util.h"

namespace {

constexpr double kGen = 1.0 / TDemeCollection::CTTimeUnit;  // one generation in CT units


TBlock block(int type, long first, long markers, double mutRate) {
  TBlock b;
  b.dataType = type;
  b.firstPos = first;
  b.numMarkers = markers;
  b.lastPos = first + markers - 1;
  b.mutRate = mutRate;
  return b;
}

TChromStructure structureOf(const std::vector<TBlock>& blocks) {
  TChromStructure s;
  s.blocks = blocks.data();
  s.numBlocks = static_cast<int>(blocks.size());
  for (const TBlock& b : blocks) s.totNumMarkers += b.numMarkers;
  return s;
}

// The four-tip tree below (times in generations), with its site columns ready.
//
//              6            time 600 generations
//             / \           6 = (5, 3)
//            5   \          time 300
//           / \   \         5 = (4, 2)
//          4   \   \        time 100
//         / \   \   \       4 = (0, 1)
//        0   1   2   3      time 0
//
// Branches: 0: 100, 1: 100, 4: 200, 2: 300, 5: 300, 3: 600; 1600 generations in all.
// Pre-order walk: 6, 5, 4, 0, 1, 2, 3; summed lengths after each branch: 300, 500, 600, 700,
// 1000, 1600.
struct FourTips : QuietConsole, HandTree {
  MY_TArrayAsVector<TPolymSiteInfo> sites{10, 10};

  explicit FourTips(long seed = 1) : HandTree({4}, seed) {
    join(0, 1, 100 * kGen);
    join(4, 2, 300 * kGen);
    join(5, 3, 600 * kGen);
    coll.startSiteColumns(&sites, 1000);
  }

  TNode& node(int i) { return coll.genealogy.tree.node(i); }
  // State of tip i at a column held; internal nodes keep no column.
  short state(int i, long column) { return coll.store.columns.get(i, column); }
  std::vector<short> tips(int column) {
    std::vector<short> out;
    for (int i = 0; i < 4; ++i) out.push_back(state(i, column));
    return out;
  }
  void expectConsistent() {
    std::string why;
    EXPECT_TRUE(coll.verifySiteColumns(&why)) << why;
  }
};

// Two tips joined 500 generations ago.
struct TwoTips : QuietConsole, HandTree {
  MY_TArrayAsVector<TPolymSiteInfo> sites{10, 10};
  explicit TwoTips(long seed) : HandTree({2}, seed) {
    join(0, 1, 500 * kGen);
    coll.startSiteColumns(&sites, 1000);
  }
};

// True when `g` has made exactly `draws` more uniform draws than `before`.
bool advancedBy(GlobalRandom before, GlobalRandom g, int draws) {
  for (int k = 0; k < draws; ++k) before.NormalizedFlatDistributionValue();
  for (int k = 0; k < 5; ++k) {
    if (before.NormalizedFlatDistributionValue() != g.NormalizedFlatDistributionValue()) return false;
  }
  return true;
}

}  // namespace

// ---- Columns ----

// Every marker opens one column with its record; each node starts from its parent's state at that
// column and adds the mutations of its own branch (standard: +1 each; microsatellite with single
// steps: +-1 each), so that over the columns a tip's states add up to the mutations on its path
// (standard), or have their parity and no larger sizes (microsatellite).
TEST(TDemeCollection_mutations, ColumnsStartFromTheParentsState) {
  for (int type : {STANDARD, MICROSAT}) {
    FourTips t(3);
    TBlock b = block(type, 10, 40, 0.004);
    ASSERT_EQ(type == STANDARD ? t.coll.sprinkleStandardMutationsNoRec(b) : t.coll.sprinkleMicrosatMutationsNoRec(b), 1);
    ASSERT_EQ(t.sites.count, 40);
    EXPECT_EQ(t.coll.store.columns.numColumns(), 40);
    EXPECT_TRUE(t.coll.store.columns.wide()) << "these states need 16 bits";
    t.expectConsistent();
    int changed = 0;
    for (int c = 0; c < 40; ++c) {
      EXPECT_EQ(t.sites[c].position, 10 + c);
      EXPECT_EQ(t.sites[c].dataType, type);
      EXPECT_EQ(t.sites[c].nucleotideRow, 0);
    }
    // numMutations counts the mutations of every marker on the branch (the mutation trees).
    for (int i = 0; i < 4; ++i) {
      long sum = 0, absSum = 0;
      for (int c = 0; c < 40; ++c) {
        sum += t.state(i, c);
        absSum += std::abs(t.state(i, c));
        changed += t.state(i, c) != 0;
      }
      long path = 0;
      for (const TNode* v = &t.node(i); v; v = v->ancestor) path += v->numMutations;
      if (type == STANDARD) {
        EXPECT_EQ(sum, path) << "tip " << i;
      } else {
        EXPECT_LE(absSum, path) << "tip " << i;
        EXPECT_EQ((sum + path) % 2, 0) << "tip " << i;
      }
    }
    EXPECT_EQ(t.node(6).numMutations, 0) << "the root has no branch";
    EXPECT_GT(changed, 20) << "mutations were laid";
  }
}

// The draws come in their fixed order: standard data one Poisson count per branch (desc1 first);
// DNA the hit count, the hits' sites, their times, the site's nucleotide row, one draw per
// transition; SNP one uniform per marker, compared with the normalised branch lengths.
TEST(TDemeCollection_mutations, DrawsComeInTheirOrder) {
  const double unit = TDemeCollection::CTTimeUnit;
  int dnaSeedsWithHits = 0;
  for (long seed = 1; seed <= 20; ++seed) {
    {  // standard
      TwoTips t(seed);
      GlobalRandom replay = t.generator;
      TBlock b = block(STANDARD, 0, 1, 0.002);
      ASSERT_EQ(t.coll.sprinkleStandardMutationsNoRec(b), 1);
      const TNode& root = *t.coll.genealogy.tree.root;
      const double left = replay.PoissonDistributionValue((root.time - root.desc1->time) * 0.002 * unit);
      const double right = replay.PoissonDistributionValue((root.time - root.desc2->time) * 0.002 * unit);
      EXPECT_EQ(t.coll.store.columns.get(root.desc1->pos, 0), left);
      EXPECT_EQ(t.coll.store.columns.get(root.desc2->pos, 0), right);
      EXPECT_TRUE(advancedBy(replay, t.generator, 0));
    }
    {  // SNP: both tips hold half the length
      TwoTips t(seed);
      GlobalRandom replay = t.generator;
      TBlock b = block(SNP, 0, 6, 0.0);
      ASSERT_EQ(t.coll.sprinkleSNPMutationsNoRec(b), 1);
      ASSERT_EQ(t.sites.count, 6);
      for (int c = 0; c < 6; ++c) {
        const bool left = replay.NormalizedFlatDistributionValue() <= 0.5;
        EXPECT_EQ(t.coll.store.columns.get(0, c), left ? 1 : 0);
        EXPECT_EQ(t.coll.store.columns.get(1, c), left ? 0 : 1);
      }
      EXPECT_TRUE(advancedBy(replay, t.generator, 0));
    }
    {  // DNA on one site: every hit joins the one column
      TwoTips t(seed);
      GlobalRandom replay = t.generator;
      TBlock b = block(DNA, 0, 1, 0.004);
      b.transitionRate = 1.0;
      ASSERT_EQ(t.coll.sprinkleDNAMutationsNoRec(b), 1);
      const TNode& root = *t.coll.genealogy.tree.root;
      const double length = t.coll.genealogy.tree.root->calcTreeSizeC();
      const int hits = static_cast<int>(replay.PoissonDistributionValue(length * 0.004 * 1.0 * unit));
      for (int h = 0; h < hits; ++h) replay.NormalizedFlatDistributionValue();  // sites
      std::vector<double> times;
      for (int h = 0; h < hits; ++h) times.push_back(replay.NormalizedFlatDistributionValue() * length);
      if (hits >= 2) ++dnaSeedsWithHits;
      ASSERT_EQ(t.sites.count, hits == 0 ? 0 : 1);
      if (hits == 0) {
        EXPECT_TRUE(advancedBy(replay, t.generator, 0));
        continue;  // the last check of this seed
      }
      const int row = static_cast<int>(replay.NormalizedFlatDistributionValue() * 8);
      for (int h = 0; h < hits; ++h) replay.NormalizedFlatDistributionValue();  // transition or not
      const int onLeft = static_cast<int>(
          std::count_if(times.begin(), times.end(), [&](double x) { return x <= root.time - root.desc1->time; }));
      EXPECT_EQ(t.sites[0].nucleotideRow, row);
      EXPECT_EQ(root.desc1->numMutations, onLeft);
      EXPECT_EQ(root.desc2->numMutations, hits - onLeft);
      EXPECT_EQ(t.coll.store.columns.get(root.desc1->pos, 0), onLeft % 2);
      EXPECT_EQ(t.coll.store.columns.get(root.desc2->pos, 0), (hits - onLeft) % 2);
      EXPECT_TRUE(advancedBy(replay, t.generator, 0));
    }
  }
  EXPECT_GT(dnaSeedsWithHits, 5);
}

// Once the cap of columns is held, the next column first writes the columns held to the gene
// copies' temporary files and empties the columns; a write-out that fails fails the column, and
// the sprinkling names the block and chromosome.
TEST(TDemeCollection_mutations, FullColumnListsAreWrittenOutBeforeTheNextColumn) {
  ScratchDir dir;
  FourTips t;
  t.coll.store.workingDirectory = dir.str() + "/";
  t.switches.numPolSitesToKeepInMemory = 3;
  std::vector<TBlock> blocks{block(STANDARD, 0, 3, 0.001)};
  ASSERT_EQ(t.coll.sprinkleMutationsNoRec(structureOf(blocks), 0), 1) << "exactly the cap stays in memory";
  EXPECT_EQ(t.coll.store.columns.numColumns(), 3);
  EXPECT_FALSE(t.coll.store.tempFilesFlag);
  std::vector<std::string> held;  // file text of each tip's three states
  for (int i = 0; i < 4; ++i) {
    std::string text;
    for (int c = 0; c < 3; ++c) {
      text += ' ';
      text += std::to_string(t.state(i, c));
      text += ' ';
    }
    held.push_back(text);
  }
  EXPECT_EQ(t.coll.openSiteColumn(3, STANDARD), 0);
  EXPECT_EQ(t.sites.count, 4);
  EXPECT_EQ(t.coll.store.columns.numColumns(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readWholeFile(t.coll.store.tempFileName(1, i + 1)), held[i]) << i;
  EXPECT_EQ(t.coll.store.removeTempFiles(), 1);

  FourTips u;
  u.switches.numPolSitesToKeepInMemory = 3;
  u.coll.store.workingDirectory = dir.str() + "/missing/";
  blocks = {block(STANDARD, 0, 5, 0.001)};
  testing::internal::CaptureStderr();
  EXPECT_EQ(u.coll.sprinkleMutationsNoRec(structureOf(blocks), 4), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to create the directory " + dir.str() + "/missing/garbage0"), std::string::npos) << err;
  EXPECT_NE(err.find("block 1 of chromosome 4"), std::string::npos) << err;
  EXPECT_EQ(u.sites.count, 3);
}

// ---- DNA ----

// Lays the hits of one DNA site on a fresh walk of t's tree, at a new column.
template <class Tree>
long layHits(Tree& t, const std::vector<double>& times, double transitionRate) {
  MY_TArrayAsVector<double> hits(static_cast<int>(times.size()) + 1, 5);
  for (double x : times) hits.Add(x);
  const long column = t.coll.openSiteColumn(0, DNA, 0);
  EXPECT_EQ(t.coll.startDNAWalk(), 1);
  EXPECT_EQ(t.coll.layDNAHits(column, hits.count, hits, transitionRate), 1);
  return column;
}

// Hits fall in pre-order (a node's branch, then its desc1 subtree, then its desc2 subtree) on the
// branch whose summed length first reaches their time; a hit at time 0 falls on the first branch,
// never on the root, and a hit past the summed lengths on the last branch.
TEST(TDemeCollection_mutations, DNAHitsFallInPreOrder) {
  FourTips t;
  const long column = layHits(t, {0.0, 550.0 * kGen, 650.0 * kGen, 900.0 * kGen, 1600.0 * (1 + 1e-12) * kGen}, 1.0);
  ASSERT_EQ(column, 0);
  // transitions only: node 5 1, node 4 inherits 1, nodes 0, 1 and 2 back to 0, node 3 1
  const short expected[4] = {0, 0, 0, 1};
  const long mutations[7] = {1, 1, 1, 1, 0, 1, 0};
  for (int i = 0; i < 7; ++i) {
    if (i < 4) {
      EXPECT_EQ(t.state(i, 0), expected[i]) << "tip " << i;
    }
    EXPECT_EQ(t.node(i).numMutations, mutations[i]) << "node " << i;
  }
  t.expectConsistent();
}

namespace {

// The DNA site as a whole walk of the tree lays it: every node in pre-order adds its branch to
// acc, the pending hits up to acc fall on it, each drawing from g; hits left past the end fall on
// the last node walked. Writes the tips' states and counts each node's hits.
struct ReferenceDNASite {
  ReferenceDNASite(const std::vector<double>& h, double rate, GlobalRandom& generator)
      : hits(h), transitionRate(rate), g(generator) {}
  const std::vector<double>& hits;
  double transitionRate;
  GlobalRandom& g;
  std::vector<short> tips;
  std::vector<long> counts;
  std::size_t next = 0;
  double acc = 0.0;
  const TNode* last = nullptr;
  short lastState = 0;

  short mutate(short s) {
    if (g.NormalizedFlatDistributionValue() < transitionRate) return s < 2 ? 1 - s : 5 - s;
    const bool first = g.YesOrNo();
    if (s < 2) return first ? 2 : 3;
    return first ? 0 : 1;
  }
  void walk(const TNode* node, const TNode* parent, short state) {
    if (parent) {
      acc += parent->time - node->time;
      for (; next < hits.size() && hits[next] <= acc; ++next) {
        state = mutate(state);
        ++counts[static_cast<std::size_t>(node->pos)];
      }
      last = node;
      lastState = state;
    }
    if (!node->desc1 && !node->desc2) tips[static_cast<std::size_t>(node->pos)] = state;
    if (node->desc1) walk(node->desc1, node, state);
    if (node->desc2) walk(node->desc2, node, state);
  }
  void lay(const TTree& tree) {
    tips.assign(static_cast<std::size_t>(tree.n), 0);
    counts.assign(static_cast<std::size_t>(tree.numNodes()), 0);
    walk(tree.root, nullptr, 0);
    for (; last && next < hits.size(); ++next) {
      lastState = mutate(lastState);
      ++counts[static_cast<std::size_t>(last->pos)];
    }
    if (last) tips[static_cast<std::size_t>(last->pos)] = lastState;
  }
};

}  // namespace

// On random trees, sites of one to a dozen hits (several on one branch, on branches below others,
// past the end by rounding) give the tips, the mutation counts and the draws of the whole walk.
TEST(TDemeCollection_mutations, DNASitesLayAsTheWholeWalkDoes) {
  const QuietConsole quiet;
  int nested = 0;
  for (long seed = 1; seed <= 40; ++seed) {
    HandTree h({static_cast<int>(5 + seed % 30)}, seed);
    GlobalRandom shape;
    shape.InitializeGenerator(seed);
    h.randomTree(shape);
    MY_TArrayAsVector<TPolymSiteInfo> sites(10, 10);
    h.coll.startSiteColumns(&sites, 100);
    TTree& tree = h.coll.genealogy.tree;
    const double length = tree.root->calcTreeSizeC();
    for (int site = 0; site < 20; ++site) {
      std::vector<double> hits;
      const int numHits = 1 + static_cast<int>(shape.NormalizedFlatDistributionValue() * 12);
      for (int k = 0; k < numHits; ++k) hits.push_back(shape.NormalizedFlatDistributionValue() * length);
      if (site % 5 == 0) hits.back() = length * (1 + 1e-12);
      if (site % 7 == 0) hits.push_back(hits.front());  // two hits at one time
      std::sort(hits.begin(), hits.end());
      const double rate = site % 2 ? 0.33 : 0.9;
      for (int i = 0; i < tree.numNodes(); ++i) tree.node(i).numMutations = 0;
      GlobalRandom copy = h.generator;
      ReferenceDNASite reference{hits, rate, copy};
      reference.lay(tree);
      const long column = layHits(h, hits, rate);
      ASSERT_GE(column, 0);
      for (int t = 0; t < tree.n; ++t) {
        ASSERT_EQ(h.coll.store.columns.get(t, column), reference.tips[t]) << "seed " << seed << " site " << site;
      }
      int hitNodes = 0;
      for (int i = 0; i < tree.numNodes(); ++i) {
        ASSERT_EQ(tree.node(i).numMutations, reference.counts[i]) << "seed " << seed << " node " << i;
        hitNodes += tree.node(i).numMutations > 0;
      }
      nested += hitNodes > 1 && hitNodes < numHits;
      ASSERT_TRUE(advancedBy(copy, h.generator, 0)) << "seed " << seed << " site " << site;
    }
  }
  EXPECT_GT(nested, 50) << "sites with several hits on one branch";
}

// Each row of the nucleotide table holds A, C, G and T once, states 0 and 1 the two purines or the
// two pyrimidines and states 2 and 3 the other pair; a transition keeps a state in its pair, a
// transversion moves it to the other pair, either state of which is drawn.
TEST(TDemeCollection_mutations, SubstitutionsFollowTheNucleotideTable) {
  auto purine = [](char c) { return c == 'A' || c == 'G'; };
  std::set<std::string> rows;
  for (int r = 0; r < numNucleotideRows; ++r) {
    std::string row;
    for (int s = 0; s < 4; ++s) row += nucleotideChar(r, s);
    rows.insert(row);
    std::string sorted = row;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "ACGT") << row;
    EXPECT_EQ(purine(row[0]), purine(row[1])) << row;
    EXPECT_EQ(purine(row[2]), purine(row[3])) << row;
    EXPECT_NE(purine(row[0]), purine(row[2])) << row;
  }
  EXPECT_EQ(rows.size(), 8u);

  // Two hits on the branch of tip 3, 200 times: the states after the first and the second hit.
  struct Case {
    double transitionRate;
    std::set<short> first, second;
  };
  for (const Case& c : {Case{1.0, {1}, {0}}, Case{0.0, {2, 3}, {0, 1}}}) {
    std::set<short> seenFirst, seenSecond;
    FourTips t;
    const std::vector<double> one{1500 * kGen}, two{1500 * kGen, 1550 * kGen};
    for (int k = 0; k < 200; ++k) {
      for (const std::vector<double>& hits : {one, two}) {
        const long column = layHits(t, hits, c.transitionRate);
        (hits.size() == 1 ? seenFirst : seenSecond).insert(t.state(3, column));
      }
    }
    EXPECT_EQ(seenFirst, c.first) << "transition rate " << c.transitionRate;
    EXPECT_EQ(seenSecond, c.second) << "transition rate " << c.transitionRate;
  }
}

// A block of one site takes every hit: one column without the infinite-site switch, one column per
// hit with it (all at the same position). The mutation counts on the branches add up to the hits
// of this tree's sprinkling alone, however often the tree is sprinkled.
TEST(TDemeCollection_mutations, DNAOneSiteBlockAndMutationCounts) {
  for (int infinite : {0, 1}) {
    FourTips t(5);
    t.switches.useInfiniteSiteModel = infinite;
    std::vector<TBlock> blocks{block(DNA, 7, 1, 0.005)};  // 8 hits expected
    for (int round = 0; round < 3; ++round) {
      t.coll.startSiteColumns(&t.sites, 1);
      ASSERT_EQ(t.coll.sprinkleMutationsNoRec(structureOf(blocks), 0), 1);
      const long hits = t.coll.genealogy.mutationCounter;
      long onBranches = 0;
      for (int i = 0; i < 7; ++i) onBranches += t.node(i).numMutations;
      EXPECT_EQ(onBranches, hits);
      EXPECT_EQ(t.node(6).numMutations, 0) << "the root has no branch";
      EXPECT_GT(hits, 1);
      EXPECT_EQ(t.sites.count, infinite ? hits : 1);
      for (int c = 0; c < t.sites.count; ++c) EXPECT_EQ(t.sites[c].position, 7);
      t.expectConsistent();
    }
  }
}

// Under the infinite-site switch hits at one position make several sites, each holding one hit
// and so two states among the tips; positions stay sorted.
TEST(TDemeCollection_mutations, InfiniteSitesRepeatPositions) {
  FourTips t(2);
  t.switches.useInfiniteSiteModel = 1;
  ASSERT_EQ(t.coll.sprinkleDNAMutationsNoRec(block(DNA, 0, 3, 0.01)), 1);  // 48 hits on 3 sites expected
  ASSERT_EQ(t.sites.count, t.coll.genealogy.mutationCounter);
  ASSERT_GT(t.sites.count, 3);
  for (int c = 0; c < t.sites.count; ++c) {
    std::set<short> states;
    for (short s : t.tips(c)) states.insert(s);
    EXPECT_EQ(states.size(), 2u) << "column " << c;
  }
  t.expectConsistent();
}

// ---- Microsatellites ----

// With range constraint R the states stay within the block's bounds and reach both; without one
// they wander further.
TEST(TDemeCollection_mutations, MicrosatelliteStatesStayWithinTheirRange) {
  struct Case {
    int range;
    int lower, upper;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 1}, Case{4, -1, 2}, Case{5, -2, 2}}) {
    for (double geom : {0.0, 0.5}) {
      FourTips t(11);
      TBlock b = block(MICROSAT, 0, 200, 0.01);  // 16 mutations per tree expected
      b.rangeConstraint = c.range;
      b.geomParam = geom;
      ASSERT_EQ(t.coll.sprinkleMicrosatMutationsNoRec(b), 1);
      EXPECT_EQ(t.coll.genealogy.microsatLowerBound, c.lower);
      EXPECT_EQ(t.coll.genealogy.microsatUpperBound, c.upper);
      int lowest = 0, highest = 0;
      for (int col = 0; col < 200; ++col) {
        for (int i = 0; i < 4; ++i) {
          lowest = std::min<int>(lowest, t.state(i, col));
          highest = std::max<int>(highest, t.state(i, col));
        }
      }
      if (c.range == 0) {
        EXPECT_LT(lowest, -2);
        EXPECT_GT(highest, 2);
      } else {
        EXPECT_EQ(lowest, c.lower) << "R " << c.range << " p " << geom;
        EXPECT_EQ(highest, c.upper) << "R " << c.range << " p " << geom;
      }
    }
  }
}

// A state at a bound moves inward with no direction draw: with bounds [0, 1] a root given three
// single steps goes 0, 1, 0, 1 and draws only its children's Poisson counts; with geometric steps
// it draws the step size alone and is held at the upper bound.
TEST(TDemeCollection_mutations, MicrosatelliteStateAtABoundMovesInwardWithoutADraw) {
  FourTips t;
  ASSERT_EQ(t.coll.setMicrosatBounds(2), 1);
  struct Case {
    int nMut;
    double geom;
    short rootState;
    int draws;  // beyond the six Poisson counts of the branches (one draw each at rate 0)
  };
  for (const Case& c : {Case{3, 0.0, 1, 0}, Case{2, 0.0, 0, 0}, Case{1, 0.5, 1, 1}}) {
    const long column = t.coll.openSiteColumn(0, MICROSAT);
    GlobalRandom before = t.generator;
    ASSERT_EQ(t.coll.genealogy.tree.root->newAddMicrosatMutation(c.nMut, column, 0.0, 2, c.geom, nullptr, &t.coll), 1);
    EXPECT_EQ(t.node(6).columnState, c.rootState);
    for (int i = 4; i < 6; ++i) EXPECT_EQ(t.node(i).columnState, c.rootState) << "nodes inherit";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.state(i, column), c.rootState) << "tips inherit";
    EXPECT_TRUE(advancedBy(before, t.generator, 6 + c.draws)) << "nMut " << c.nMut << " p " << c.geom;
  }
}

// ---- Standard data, rate 0, RFLP, states out of range ----

// Blocks that lay no mutation: standard and microsatellite at rate 0 give columns of 0; DNA at
// rate 0 and RFLP or FREQ blocks give no column at all.
TEST(TDemeCollection_mutations, BlocksWithoutMutations) {
  struct Case {
    int type;
    int columns;
  };
  for (const Case& c : {Case{STANDARD, 6}, Case{MICROSAT, 6}, Case{DNA, 0}, Case{RFLP, 0}, Case{FREQ, 0}}) {
    FourTips t;
    std::vector<TBlock> blocks{block(c.type, 0, 6, 0.0)};
    ASSERT_EQ(t.coll.sprinkleMutationsNoRec(structureOf(blocks), 0), 1);
    EXPECT_EQ(t.sites.count, c.columns) << "type " << c.type;
    for (int col = 0; col < t.sites.count; ++col) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(t.state(i, col), 0);
    }
    t.expectConsistent();
  }
}

// A state that would leave the 16-bit range fails the chromosome with a message naming the state
// and the block; no state wraps round.
TEST(TDemeCollection_mutations, StatesBeyondSixteenBitsFailTheChromosome) {
  struct Case {
    TBlock b;
    const char* model;
  };
  TBlock standard = block(STANDARD, 20, 2, 100.0);
  TBlock microsat = block(MICROSAT, 20, 2, 100.0);
  microsat.geomParam = 0.9999999;
  for (const Case& c : {Case{standard, "standard"}, Case{microsat, "microsatellite"}}) {
    FourTips t;
    std::vector<TBlock> blocks{block(DNA, 0, 20, 0.0), c.b};
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.coll.sprinkleMutationsNoRec(structureOf(blocks), 2), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("the ") + c.model + " state "), std::string::npos) << err;
    EXPECT_NE(err.find("at position 20 (block of positions 20 to 21)"), std::string::npos) << err;
    EXPECT_NE(err.find("block 2 of chromosome 2"), std::string::npos) << err;
    EXPECT_NE(t.coll.genealogy.outOfRangeState, 0);
    EXPECT_TRUE(t.coll.genealogy.outOfRangeState > 32767 || t.coll.genealogy.outOfRangeState < -32768);
  }
}

// A list of the models that cannot grow (memory has run out) fails the chromosome with one message
// naming the block and the chromosome, for every data type.
TEST(TDemeCollection_mutations, ListThatCannotGrowNamesTheBlockAndChromosome) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations cannot be made to fail under AddressSanitizer";
  for (int type : {DNA, SNP, MICROSAT, STANDARD}) {
    SCOPED_TRACE("type " + std::to_string(type));
    FourTips t;
    // 40 markers open more columns than the lists start with (11), so that they must grow.
    TBlock b = block(type, 20, 40, 1.0 / 400);
    std::vector<TBlock> blocks{block(DNA, 0, 20, 0.0), b};
    testing::internal::CaptureStderr();
    allocationsBeforeFailure = 0;
    const int done = t.coll.sprinkleMutationsNoRec(structureOf(blocks), 2);
    const bool failed = allocationsBeforeFailure.load() < 0;
    allocationsBeforeFailure = -1;
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << "no allocation was made";
    EXPECT_EQ(done, 0);
    EXPECT_EQ(err, "Not enough memory for the sites of block 2 of chromosome 2\n");
    EXPECT_FALSE(t.coll.genealogy.outOfMemory);
  }
}

// ---- SNPs ----

// Candidates are the branches whose derived frequency reaches minFreq, with their lengths
// normalised to sum 1; the root, which has no branch, is never one.
TEST(TDemeCollection_mutations, SNPCandidatesReachTheMinimumFrequency) {
  struct Case {
    double minFreq;
    std::vector<int> nodes;       // pre-order
    std::vector<double> lengths;  // generations
  };
  const std::vector<Case> cases{
      {0.0, {5, 4, 0, 1, 2, 3}, {300, 200, 100, 100, 300, 600}},
      {0.5, {5, 4}, {300, 200}},
      {0.75, {5}, {300}},
      {1.0, {}, {}},
  };
  for (const Case& c : cases) {
    FourTips t;
    t.coll.genealogy.tree.root->countDescNew();
    t.coll.genealogy.tree.clearCandidates();
    TNode* chosen = t.coll.genealogy.tree.getRootNodeForMutation(c.minFreq, &t.coll);
    const TTree& tree = t.coll.genealogy.tree;
    ASSERT_EQ(tree.candidates.count, static_cast<int>(c.nodes.size())) << "minFreq " << c.minFreq;
    double total = 0.0;
    for (double l : c.lengths) total += l;
    for (int i = 0; i < tree.candidates.count; ++i) {
      EXPECT_EQ(tree.candidates[i]->pos, c.nodes[i]);
      EXPECT_NEAR(tree.candidateLengths[i], c.lengths[i] / total, 1e-12);
    }
    EXPECT_EQ(chosen == nullptr, c.nodes.empty());
  }
}

// The choice walks the normalised lengths and never returns a branch of length 0; when rounding
// leaves the running sum below the draw it returns the last branch of positive length.
TEST(TDemeCollection_mutations, SNPChoiceSkipsBranchesOfLengthZero) {
  FourTips t;
  TTree& tree = t.coll.genealogy.tree;
  tree.clearCandidates();
  const double lengths[4] = {0.0, 0.3, 0.0, 0.3};  // sums to 0.6 only
  for (int i = 0; i < 4; ++i) {
    tree.candidates.Add(&t.node(i));
    tree.candidateLengths.Add(lengths[i]);
  }
  struct Case {
    double u;
    int node;
  };
  for (const Case& c : {Case{0.0, 1}, Case{0.3, 1}, Case{0.31, 3}, Case{0.6, 3}, Case{0.999999999, 3}}) {
    const TNode* chosen = tree.chooseCandidate(c.u);
    ASSERT_NE(chosen, nullptr) << "u " << c.u;
    EXPECT_EQ(chosen->pos, c.node) << "u " << c.u;
  }
  tree.candidateLengths[1] = tree.candidateLengths[3] = 0.0;
  EXPECT_EQ(tree.chooseCandidate(0.0), nullptr);
}

// SNP columns: with minFreq the derived state 1 sits on at least minFreq x tips copies; when no
// branch reaches it the block falls back to every branch with state 2; rate 0 gives exactly one
// column per marker, a positive rate under the infinite-site switch several at some markers.
TEST(TDemeCollection_mutations, SNPColumnsByMinimumFrequencyAndRate) {
  struct Case {
    double minFreq;
    short derived;
    int minDerivedTips;
  };
  for (const Case& c : {Case{0.0, 1, 1}, Case{0.5, 1, 2}, Case{0.75, 1, 3}, Case{1.0, 2, 1}}) {
    FourTips t(7);
    TBlock b = block(SNP, 3, 50, 0.0);
    b.minFreq = c.minFreq;
    ASSERT_EQ(t.coll.sprinkleSNPMutationsNoRec(b), 1);
    ASSERT_EQ(t.sites.count, 50);
    EXPECT_EQ(t.coll.genealogy.mutationCounter, 50);
    for (int col = 0; col < 50; ++col) {
      EXPECT_EQ(t.sites[col].position, 3 + col);
      EXPECT_EQ(t.sites[col].dataType, SNP);
      int derived = 0;
      for (short s : t.tips(col)) {
        EXPECT_TRUE(s == 0 || s == c.derived) << "state " << s;
        derived += s == c.derived;
      }
      EXPECT_GE(derived, c.minDerivedTips);
      EXPECT_LT(derived, 4) << "the root never carries the SNP";
    }
    t.expectConsistent();
  }
  for (int infinite : {0, 1}) {
    FourTips t(9);
    t.switches.useInfiniteSiteModel = infinite;
    TBlock b = block(SNP, 0, 200, 0.001);  // 1.6 SNPs per marker expected
    ASSERT_EQ(t.coll.sprinkleSNPMutationsNoRec(b), 1);
    int repeated = 0;
    for (int col = 1; col < t.sites.count; ++col) repeated += t.sites[col].position == t.sites[col - 1].position;
    if (infinite) {
      EXPECT_GT(repeated, 20);
      EXPECT_GT(t.sites.count, 200);
    } else {
      EXPECT_EQ(repeated, 0);
      EXPECT_LT(t.sites.count, 200) << "some markers draw no SNP";
    }
    t.expectConsistent();
  }
}

// Under SNP ascertainment every SNP lies on a branch below the panel's common ancestor and carries
// derived state 3.
TEST(TDemeCollection_mutations, AscertainedSNPsCarryState3) {
  FourTips t(4);
  t.switches.SNPascertainment = true;
  TTree& tree = t.coll.genealogy.tree;
  tree.root->resetBranchAscertainmentScores();
  tree.ascRoot = tree.flagSNPAscertainedBranchesNoShuffling(t.coll, 0, 2);  // tips 0 and 1: node 4
  ASSERT_EQ(tree.ascRoot, &t.node(4));
  t.coll.genealogy.ascertainedTreeLength = 0.0;
  tree.ascRoot->computeAscertainedTreelength(&t.coll);
  ASSERT_EQ(t.coll.sprinkleSNPMutationsNoRec(block(SNP, 0, 40, 0.0)), 1);
  ASSERT_EQ(t.sites.count, 40);
  int onTip0 = 0;
  for (int col = 0; col < 40; ++col) {
    const std::vector<short> s = t.tips(col);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[0] + s[1], 3) << "column " << col;
    onTip0 += s[0] == 3;
  }
  EXPECT_GT(onTip0, 5);
  EXPECT_LT(onTip0, 35);
}

// ---- Driver ----

// The driver lays block after block in chromosome order, writes the MRCA line when asked, and
// fails with a message when the tree has no root.
TEST(TDemeCollection_mutations, DriverLaysEveryBlockInOrder) {
  FourTips t(6);
  setConsoleOutput(true);
  t.node(6).time = 600.5 * kGen;  // whole generations are printed
  TBlock dna = block(DNA, 0, 100, 0.0005);
  TBlock msat = block(MICROSAT, 100, 5, 0.001);
  TBlock rflp = block(RFLP, 105, 5, 0.001);
  TBlock snp = block(SNP, 110, 5, 0.0);
  TBlock standard = block(STANDARD, 115, 5, 0.001);
  std::vector<TBlock> blocks{dna, msat, rflp, snp, standard};
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.coll.sprinkleMutationsNoRec(structureOf(blocks), 3), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MRCA time for non-recombining chromosome structure 3: 600\n");
  t.expectConsistent();
  const int dnaSites = t.sites.count - 15;
  ASSERT_GT(dnaSites, 0);
  for (int c = 0; c < t.sites.count; ++c) {
    const TPolymSiteInfo& s = t.sites[c];
    const int expectedType = c < dnaSites ? DNA : c < dnaSites + 5 ? MICROSAT : c < dnaSites + 10 ? SNP : STANDARD;
    EXPECT_EQ(s.dataType, expectedType) << "column " << c;
    if (c >= dnaSites) {
      const int k = c - dnaSites;
      EXPECT_EQ(s.position, k < 5 ? 100 + k : k < 10 ? 110 + k - 5 : 115 + k - 10);
    } else {
      EXPECT_LT(s.position, 100);
    }
  }

  FourTips u;
  u.coll.genealogy.tree.root = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(u.coll.sprinkleMutationsNoRec(structureOf(blocks), 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Simulations did not converge. No MRCA found!"),
            std::string::npos);
}

// Once the column lists have grown to what a chromosome needs, laying its mutations again, every
// data type included, allocates nothing.
TEST(TDemeCollection_mutations, SprinklingAllocatesNothingOnceColumnListsAreSized) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  QuietConsole quiet;
  HandTree h({30}, 8);
  GlobalRandom shape;
  shape.InitializeGenerator(3);
  h.randomTree(shape);
  const double length = h.coll.genealogy.tree.root->calcTreeSizeC() * TDemeCollection::CTTimeUnit;  // generations
  std::vector<TBlock> blocks{block(DNA, 0, 2000, 60 / (length * 2000)), block(MICROSAT, 2000, 20, 2 / length),
                             block(SNP, 2020, 20, 0.0), block(STANDARD, 2040, 20, 2 / length)};
  blocks[2].minFreq = 0.1;
  const TChromStructure structure = structureOf(blocks);
  MY_TArrayAsVector<TPolymSiteInfo> sites(10, 10);
  auto lay = [&] {
    h.coll.startSiteColumns(&sites, structure.totNumMarkers);
    return h.coll.sprinkleMutationsNoRec(structure, 0);
  };
  long before = allocationCount.load();
  for (int k = 0; k < 20; ++k) ASSERT_EQ(lay(), 1);
  EXPECT_GT(allocationCount.load() - before, 0) << "the count sees the lists being sized";
  before = allocationCount.load();
  long columns = 0;
  for (int k = 0; k < 200; ++k) {
    ASSERT_EQ(lay(), 1);
    columns += sites.count;
  }
  EXPECT_EQ(allocationCount.load() - before, 0);
  EXPECT_GT(columns, 200 * 100);
  std::string why;
  EXPECT_TRUE(h.coll.verifySiteColumns(&why)) << why;
}
