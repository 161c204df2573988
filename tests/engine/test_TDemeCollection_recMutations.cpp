// Mutations along recombining chromosomes: every stretch of markers gets its sites on its own
// tree, every distinct tree is kept once where it starts, and the chromosome loop records the
// recombinations it placed.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/TChromSimulation.h"
#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/handDataSet.h"
#include "tests/support/recombinationModel.h"
#include "tests/support/storedTrees.h"

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

// The switches of these tests: a DNA site is one hit (its derived tips are a clade), every
// column stays in memory.
void useRecMutationSwitches(TSimSwitches& sw) {
  sw.useInfiniteSiteModel = 1;
  sw.numPolSitesToKeepInMemory = 0;
}

struct BlockSpec {
  int type;
  long markers;
  double recRate;
  double mutRate;
  double minFreq = 0.0;
};

// Blocks of every type with recombination within and between them; an RFLP block first.
const std::vector<BlockSpec> mixedBlocks = {{RFLP, 5, 1e-4, 0.0},      {DNA, 300, 2e-6, 5e-6},
                                            {SNP, 12, 1e-4, 0.0, 0.2}, {MICROSAT, 6, 1e-4, 5e-4},
                                            {STANDARD, 6, 1e-4, 5e-4}, {DNA, 150, 2e-6, 5e-6}};

// A recombining chromosome on two demes of 1000 gene copies (5 and 4 sampled) exchanging migrants,
// its first tree built and its site columns started.
struct RecChromosome {
  QuietConsole quiet;
  EngineModel model;
  ChromModel chrom;
  MY_TArrayAsVector<TPolymSiteInfo> sites{10, 10};

  RecChromosome(long seed, const std::vector<BlockSpec>& blocks) : model({5, 4}, seed) {
    useRecMutationSwitches(model.switches);
    const double m = 5e-4 * unit;
    model.matrices[0] = EngineModel::matrix({{0, m}, {m, 0}});
    EXPECT_EQ(model.setUp(), 1);
    for (const BlockSpec& b : blocks) {
      chrom.add(b.markers, b.recRate, b.type);
      chrom.blocks.back().mutRate = b.mutRate;
      chrom.blocks.back().minFreq = b.minFreq;
    }
    TDemeCollection& coll = model.coll;
    coll.genealogy.recombining = true;
    EXPECT_EQ(coll.buildFirstTreeForRecCT(0), 1);
    coll.startSiteColumns(&sites, chrom.structure().totNumMarkers);
  }
  TDemeCollection& coll() { return model.coll; }
};

// Sorted tips below every node of the current tree.
std::set<std::vector<int>> clades(const TTree& tree) {
  std::set<std::vector<int>> out;
  for (int k = 0; k < tree.n + tree.newNodeCount; ++k) {
    std::vector<int> tips;
    std::vector<const TNode*> stack{&tree.node(k)};
    while (!stack.empty()) {
      const TNode* node = stack.back();
      stack.pop_back();
      if (!node->desc1) tips.push_back(node->pos);
      if (node->desc1) stack.push_back(node->desc1);
      if (node->desc2) stack.push_back(node->desc2);
    }
    std::sort(tips.begin(), tips.end());
    out.insert(tips);
  }
  return out;
}

// Mutations on the path from a tip up to the root (the root's own count is 0).
long pathMutations(const TNode* tip) {
  long sum = 0;
  for (const TNode* node = tip; node; node = node->ancestor) sum += node->numMutations;
  return sum;
}

// Checks, after every stretch, that the sites just laid lie in the stretch, carry the block's
// type and fit the stretch's tree.
struct SiteCheck {
  const TChromStructure* structure = nullptr;
  std::string problem;
  int checked[5] = {0, 0, 0, 0, 0};  // sites checked, by data type

  void fail(const TMarkerSpan& span, const std::string& what) {
    if (problem.empty()) {
      problem = "stretch " + std::to_string(span.first) + "-" + std::to_string(span.last) + ": " + what;
    }
  }

  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    SiteCheck& check = *static_cast<SiteCheck*>(context);
    const TBlock& b = check.structure->block(span.block);
    const int before = coll.store.curPolSitesInfo->count;
    // The mutation counts of a tree grow with every stretch laid on it; a new tree starts at 0.
    std::vector<long> pathBefore(static_cast<std::size_t>(coll.genealogy.tree.n), 0);
    for (int t = 0; t < coll.genealogy.tree.n && !span.treeChanged; ++t) {
      pathBefore[t] = pathMutations(&coll.genealogy.tree.node(t));
    }
    if (!coll.layMutationsOnSpan(span, b, false)) return 0;
    std::string why;
    if (!coll.verifySiteColumns(&why)) check.fail(span, why);
    // The stretch's sites were laid with the length of the stretch's tree, measured for it.
    const bool measured = coll.genealogy.storedTreeLengthKnown;
    if (measured && coll.genealogy.storedTreeLength != coll.genealogy.tree.totalLengthCT()) {
      check.fail(span, "tree length of another tree");
    }
    if (!measured && b.mutRate > 0.0 && b.dataType == DNA) check.fail(span, "DNA sites laid on an unmeasured tree");
    const TTree& tree = coll.genealogy.tree;
    const std::set<std::vector<int>> below = clades(tree);
    for (int k = before; k < coll.store.curPolSitesInfo->count; ++k) {
      const TPolymSiteInfo& site = (*coll.store.curPolSitesInfo)[k];
      if (site.position < span.first || site.position > span.last) check.fail(span, "site outside the stretch");
      if (site.dataType != b.dataType) check.fail(span, "site of another type");
      std::vector<int> derived;
      for (int t = 0; t < tree.n; ++t) {
        const short state = coll.store.columns.get(t, k);
        if (state != 0) derived.push_back(t);
        // Outside DNA a stretch is one marker: its mutations are what the counts grew by.
        const long steps = pathMutations(&tree.node(t)) - pathBefore[t];
        if (b.dataType == STANDARD && state != steps) {
          check.fail(span, "standard state is not the count of mutations above the tip");
        }
        // Single steps: a state has the parity of the steps above the tip, and no more of them.
        if (b.dataType == MICROSAT && ((state - steps) % 2 != 0 || std::abs(state) > steps)) {
          check.fail(span, "microsatellite state does not follow the steps above the tip");
        }
      }
      if ((b.dataType == DNA || b.dataType == SNP) && !derived.empty() && !below.count(derived)) {
        check.fail(span, "the derived copies of site " + std::to_string(k) + " are no clade of the stretch's tree");
      }
      ++check.checked[b.dataType];
    }
    return 1;
  }
};

// Every stretch as handed, with its tree, and what layMutationsOnSpan made of it; with
// freshLists, the SNP candidate lists are built again for every stretch.
struct SpanRecorder {
  const TChromStructure* structure = nullptr;
  bool freshLists = false;
  std::vector<TMarkerSpan> spans;
  std::vector<std::vector<NodeImage>> trees;

  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    SpanRecorder& r = *static_cast<SpanRecorder*>(context);
    r.spans.push_back(span);
    r.trees.push_back(treeImage(coll.genealogy.tree));
    if (r.freshLists) coll.forgetSNPCandidates();
    return coll.layMutationsOnSpan(span, r.structure->block(span.block), true);
  }
};

std::vector<std::tuple<long, int, int>> siteRecords(const MY_TArrayAsVector<TPolymSiteInfo>& sites) {
  std::vector<std::tuple<long, int, int>> out;
  for (int k = 0; k < sites.count; ++k) out.emplace_back(sites[k].position, sites[k].dataType, sites[k].nucleotideRow);
  return out;
}

std::vector<std::vector<short>> tipStates(const TDemeCollection& coll) {
  std::vector<std::vector<short>> out;
  for (int t = 0; t < coll.genealogy.tree.n; ++t) {
    out.emplace_back();
    for (long k = 0; k < coll.store.columns.numColumns(); ++k) out.back().push_back(coll.store.columns.get(t, k));
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

// Sites of every type fall inside their stretch and fit the tree of that stretch: the derived
// copies of a DNA site (one hit each) or an SNP are the tips below one branch of it, a standard
// state counts the mutations above its tip, and a microsatellite state of single steps has their
// parity. The site columns stay consistent after every stretch. An RFLP first block gets no site,
// and the blocks after it get theirs.
TEST(TDemeCollection_recMutations, SitesOfEveryStretchFitTheStretchsTree) {
  int checked[5] = {0, 0, 0, 0, 0};
  for (long seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    RecChromosome c(seed, mixedBlocks);
    SiteCheck check;
    check.structure = &c.chrom.structure();
    ASSERT_EQ(c.coll().buildNextRecTreesCT(*check.structure, 0, &SiteCheck::hook, &check), 1);
    EXPECT_EQ(check.problem, "");
    for (int t = 0; t < 5; ++t) checked[t] += check.checked[t];
  }
  EXPECT_EQ(checked[RFLP], 0);
  for (int type : {DNA, SNP, MICROSAT, STANDARD}) EXPECT_GT(checked[type], 20) << "data type " << type;
}

// sprinkleMutationsRec is the walk with layMutationsOnSpan at every stretch: the same sites,
// states and tree texts from the same seed. A tree text is kept exactly at the stretches whose
// tree is new, at their first marker, and each kept tree differs from the one before; a stretch
// whose tree did not change has the tree of the stretch before. The recombinations recorded are
// those placed before the stretches, at their first markers.
TEST(TDemeCollection_recMutations, EveryDistinctTreeIsKeptOnceWhereItStarts) {
  long distinct = 0;
  for (long seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    RecChromosome whole(seed, mixedBlocks);
    RecChromosome stepwise(seed, mixedBlocks);
    ASSERT_EQ(whole.coll().sprinkleMutationsRec(whole.chrom.structure(), true), 1);
    SpanRecorder r;
    r.structure = &stepwise.chrom.structure();
    ASSERT_EQ(stepwise.coll().buildNextRecTreesCT(*r.structure, 0, &SpanRecorder::hook, &r), 1);

    EXPECT_EQ(siteRecords(whole.sites), siteRecords(stepwise.sites));
    EXPECT_EQ(tipStates(whole.coll()), tipStates(stepwise.coll()));
    const std::vector<StoredTree> wholeTrees = storedTrees(whole.coll().store);
    const std::vector<StoredTree> stepTrees = storedTrees(stepwise.coll().store);
    ASSERT_EQ(wholeTrees.size(), stepTrees.size());
    for (std::size_t i = 0; i < wholeTrees.size(); ++i) {
      EXPECT_EQ(wholeTrees[i].position, stepTrees[i].position);
      EXPECT_EQ(wholeTrees[i].trueText, stepTrees[i].trueText);
      EXPECT_EQ(wholeTrees[i].mutText, stepTrees[i].mutText);
    }
    EXPECT_GT(whole.sites.count, 0);
    // SNP candidates kept along the chromosome choose as lists built for every marker.
    RecChromosome fresh(seed, mixedBlocks);
    SpanRecorder f;
    f.structure = &fresh.chrom.structure();
    f.freshLists = true;
    ASSERT_EQ(fresh.coll().buildNextRecTreesCT(*f.structure, 0, &SpanRecorder::hook, &f), 1);
    EXPECT_EQ(siteRecords(whole.sites), siteRecords(fresh.sites));
    EXPECT_EQ(tipStates(whole.coll()), tipStates(fresh.coll()));

    const TDemeCollection& coll = stepwise.coll();
    std::vector<long> keptAt;
    std::vector<long> recAt;
    for (std::size_t i = 0; i < r.spans.size(); ++i) {
      const TMarkerSpan& span = r.spans[i];
      if (span.treeChanged) keptAt.push_back(span.first);
      for (int k = 0; k < span.numRecombinations; ++k) recAt.push_back(span.first);
      if (i == 0) continue;
      EXPECT_EQ(r.trees[i] != r.trees[i - 1], span.treeChanged) << "stretch from " << span.first;
    }
    ASSERT_EQ(stepTrees.size(), keptAt.size());
    for (std::size_t i = 0; i < keptAt.size(); ++i) {
      EXPECT_EQ(stepTrees[i].position, keptAt[i]);
      if (i > 0) {
        EXPECT_NE(stepTrees[i].trueText, stepTrees[i - 1].trueText) << "tree " << i;
      }
    }
    EXPECT_EQ(keptAt.front(), 0);
    std::vector<long> recorded;
    for (int k = 0; k < coll.store.recPositions.count; ++k) {
      EXPECT_EQ(coll.store.recPositions[k].chromosome, coll.store.curChromosome);
      recorded.push_back(coll.store.recPositions[k].position);
    }
    EXPECT_EQ(recorded, recAt);
    EXPECT_EQ(coll.store.totRecombEvents, coll.store.recPositions.count);
    EXPECT_LE(static_cast<long>(keptAt.size()), 1 + coll.store.totRecombEvents);
    distinct += static_cast<long>(keptAt.size());
  }
  EXPECT_GT(distinct, 6 * 5);  // the chromosomes recombined
}

// Kept candidate lists choose the same SNP branches as lists built afresh for every marker, also
// when two blocks of different minimum frequencies alternate on one tree and when no branch
// reaches the minimum (every SNP then falls back to any branch, state 2).
TEST(TDemeCollection_recMutations, KeptSNPCandidatesChooseAsListsBuiltAfresh) {
  struct Case {
    const char* what;
    std::vector<TBlock> blocks;  // used in turn, one marker each
  };
  auto snp = [](double minFreq, double mutRate) {
    TBlock b;
    b.dataType = SNP;
    b.minFreq = minFreq;
    b.mutRate = mutRate;
    return b;
  };
  const std::vector<Case> cases = {
      {"one SNP per marker, minimum 0", {snp(0.0, 0.0)}},
      {"Poisson SNPs, minimum 0.3", {snp(0.3, 2e-4)}},
      {"minimum above every branch", {snp(1.0, 0.0)}},
      {"alternating minimums", {snp(0.3, 0.0), snp(1.0, 0.0), snp(0.0, 2e-4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QuietConsole quiet;
    std::vector<std::vector<std::vector<short>>> states;
    std::vector<std::vector<std::tuple<long, int, int>>> records;
    for (bool kept : {true, false}) {
      EngineModel model({6, 3}, 11);
      useRecMutationSwitches(model.switches);
      const double m = 5e-4 * unit;
      model.matrices[0] = EngineModel::matrix({{0, m}, {m, 0}});
      ASSERT_EQ(model.setUp(), 1);
      ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
      MY_TArrayAsVector<TPolymSiteInfo> sites(10, 10);
      model.coll.startSiteColumns(&sites, 200);
      for (long pos = 0; pos < 200; ++pos) {
        const TBlock& b = c.blocks[static_cast<std::size_t>(pos) % c.blocks.size()];
        ASSERT_EQ(model.coll.sprinkleSNPMutationsRec(pos, b, kept && pos > 0), 1);
      }
      std::string why;
      EXPECT_TRUE(model.coll.verifySiteColumns(&why)) << why;
      states.push_back(tipStates(model.coll));
      records.push_back(siteRecords(sites));
      if (!kept) continue;
      // States: 1 on a branch that reaches the minimum (here 0.3 x 9 tips: 3 copies at least), 2
      // when none does.
      for (int k = 0; k < sites.count; ++k) {
        int derived = 0;
        short state = 0;
        for (const auto& tip : states.back()) {
          if (tip[k] != 0) {
            ++derived;
            state = tip[k];
          }
        }
        const double minFreq = c.blocks[static_cast<std::size_t>(sites[k].position) % c.blocks.size()].minFreq;
        EXPECT_EQ(state, minFreq >= 1.0 ? 2 : 1) << "site " << k;
        if (state == 1) {
          EXPECT_GE(derived, minFreq > 0.0 ? 3 : 1) << "site " << k;
        }
      }
    }
    EXPECT_EQ(states[0], states[1]);
    EXPECT_EQ(records[0], records[1]);
    EXPECT_GE(records[0].size(), 200u);
  }
}

// With console output the lines of a recombining chromosome are held while it is walked (so that
// other threads' lines cannot come between them) and written together at its end: the first
// tree's, then one per marker in order with the recombinations before it, then an empty line.
TEST(TDemeCollection_recMutations, ConsoleLinesOfAChromosomeLeaveTogether) {
  struct Watch {
    const TChromStructure* structure = nullptr;
    std::ostringstream* out = nullptr;
    bool wroteEarly = false;
    std::vector<int> recs;
    static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
      Watch& w = *static_cast<Watch*>(context);
      w.wroteEarly = w.wroteEarly || !w.out->str().empty();
      w.recs.push_back(span.numRecombinations);
      return coll.layMutationsOnSpan(span, w.structure->block(span.block), false);
    }
  };
  const QuietConsole quiet;
  EngineModel model({6}, 4);
  useRecMutationSwitches(model.switches);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(40, 2e-4, SNP);
  std::ostringstream out;
  std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
  setConsoleOutput(true);
  model.coll.genealogy.recombining = true;
  MY_TArrayAsVector<TPolymSiteInfo> sites(10, 10);
  model.coll.startSiteColumns(&sites, 40);
  Watch w;
  w.structure = &chrom.structure();
  w.out = &out;
  const int built = model.coll.buildFirstTreeForRecCT(3);
  const int walked = model.coll.buildNextRecTreesCT(*w.structure, 0, &Watch::hook, &w);
  std::cout.rdbuf(console);
  setConsoleOutput(false);
  ASSERT_EQ(built, 1);
  ASSERT_EQ(walked, 1);
  EXPECT_FALSE(w.wroteEarly);
  EXPECT_TRUE(model.coll.genealogy.recConsoleText.empty());
  const std::vector<std::string> text = linesOf(out.str());
  ASSERT_EQ(text.size(), 42u) << out.str();
  EXPECT_EQ(text[0], "Chrom struct. : 3");
  for (int p = 0; p < 40; ++p) {
    const std::string start = "MRCA time on tree at locus " + std::to_string(p) + ": ";
    EXPECT_EQ(text[static_cast<std::size_t>(p) + 1].rfind(start, 0), 0u) << text[static_cast<std::size_t>(p) + 1];
    const std::string end = "\t(" + std::to_string(w.recs[p]) + " recs)";
    EXPECT_TRUE(text[static_cast<std::size_t>(p) + 1].ends_with(end)) << text[static_cast<std::size_t>(p) + 1];
  }
  EXPECT_GT(std::count_if(w.recs.begin(), w.recs.end(), [](int r) { return r > 0; }), 3);
  EXPECT_EQ(text[41], "");
  // The last line gives the last tree's root height in generations.
  const std::string last = "MRCA time on tree at locus 39: " +
                           std::to_string(static_cast<long>(model.coll.genealogy.tree.root->time * unit)) + "\t(";
  EXPECT_EQ(text[40].rfind(last, 0), 0u) << text[40];
}

// A block whose mutations cannot be laid fails the chromosome and is named.
TEST(TDemeCollection_recMutations, BlockThatFailsEndsTheChromosome) {
  RecChromosome c(2, {{DNA, 50, 1e-5, 1e-5}, {STANDARD, 3, 1e-4, 100.0}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(c.coll().sprinkleMutationsRec(c.chrom.structure(), false), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("leaves the range of allelic states"), std::string::npos) << err;
  EXPECT_NE(err.find("the mutations of block 2 of chromosome 0 could not be laid"), std::string::npos) << err;
}

// The chromosome loop simulates recombining chromosomes: their recombination positions are
// recorded with their chromosome, in chromosome order, inside the chromosome and counted; every
// tree text starts at 0 or at one of them, and a chromosome comes out the same whether simulated
// alone or with the others.
TEST(TDemeCollection_recMutations, ChromosomeLoopRecordsTheRecombinationsOfEveryChromosome) {
  const QuietConsole quiet;
  HandStructure s({{DNA, 400}, {SNP, 10}, {MICROSAT, 4}});
  s.blocks[0].mutRate = 5e-6;
  s.blocks[0].recRate = 2e-6;
  s.blocks[1].recRate = s.blocks[1].prevRecRate = 1e-4;
  s.blocks[2].recRate = s.blocks[2].prevRecRate = 1e-4;
  s.blocks[2].mutRate = 5e-4;
  s.blocks[1].prevRecRate = 2e-6;
  const int numChroms = 4;
  HandDataSet data({5, 3}, std::vector<std::vector<HandSite>>(numChroms), {s});
  useRecMutationSwitches(data.switches);
  TMigrationMatrix& m = data.matrices[0];
  m.rows[0][1] = m.rows[1][0] = 5e-4 * unit;
  ASSERT_EQ(data.setUp(), 1);
  GlobalRandom letters;
  TDataSetLayout layout = data.layout(letters);
  layout.structures[0].totRecRate = 2e-6 * 399 + 2e-6 + 1e-4 * 9 + 1e-4 * 4;
  ASSERT_TRUE(layout.structures[0].recombines());
  TChromSimulation plan;
  plan.layout = &layout;
  plan.demeSizes = &data.sizes;
  plan.growthRates = &data.growth;
  plan.dataSetSeed = 77;
  plan.outputTree = true;
  auto batch = [&](int first, int end) {
    auto c = std::make_unique<TDemeCollection>();
    c->copyEssentialStuffForSimulGeneticDataInThreads(data.coll);
    c->store.collectionID = 1;
    EXPECT_EQ(c->ReserveLoci(end - first), 1);
    EXPECT_EQ(c->create_lineagesNoRec(data.EngineModel::samples, 100), 1);
    EXPECT_EQ(c->simulateIndependentChroms(0, first, end, plan), 1);
    return c;
  };
  auto all = batch(0, numChroms);
  EXPECT_EQ(all->store.totRecombEvents, all->store.recPositions.count);
  EXPECT_GT(all->store.totRecombEvents, numChroms);
  std::vector<std::vector<long>> positions(numChroms);
  int lastChrom = 0;
  for (int k = 0; k < all->store.recPositions.count; ++k) {
    const TRecPosInfo& r = all->store.recPositions[k];
    ASSERT_TRUE(r.chromosome >= lastChrom && r.chromosome < numChroms) << k;
    lastChrom = r.chromosome;
    EXPECT_TRUE(r.position >= 1 && r.position < 414) << r.position;
    if (!positions[r.chromosome].empty()) {
      EXPECT_GE(r.position, positions[r.chromosome].back());
    }
    positions[r.chromosome].push_back(r.position);
  }
  // Tree texts: chromosome after chromosome, each from position 0 on, at recombination positions.
  int chrom = -1;
  long previous = 0;
  for (const StoredTree& t : storedTrees(all->store)) {
    if (t.position == 0) {
      ++chrom;
    } else {
      ASSERT_GE(chrom, 0);
      EXPECT_GT(t.position, previous);
      const std::vector<long>& p = positions[chrom];
      EXPECT_TRUE(std::binary_search(p.begin(), p.end(), t.position)) << t.position;
    }
    previous = t.position;
  }
  EXPECT_EQ(chrom, numChroms - 1);

  for (int c = 0; c < numChroms; ++c) {
    auto alone = batch(c, c + 1);
    std::vector<long> own;
    for (int k = 0; k < alone->store.recPositions.count; ++k) own.push_back(alone->store.recPositions[k].position);
    EXPECT_EQ(own, positions[c]) << "chromosome " << c;
    EXPECT_EQ(alone->store.chromPolymSites[c], all->store.chromPolymSites[c]);
  }
}

// A tree of length 0 (the two gene copies of a fully inbred individual join at time 0) has no
// branch to carry a recombination or a mutation: the whole chromosome is one stretch on that tree,
// with no recombination and no site.
TEST(TDemeCollection_recMutations, TreeOfLengthZeroRecombinesNowhere) {
  const QuietConsole quiet;
  EngineModel model({2}, 3);
  useRecMutationSwitches(model.switches);
  model.inbreeding[0] = 1.0;
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(1000, 1.0, DNA);
  chrom.blocks.back().mutRate = 1.0;
  chrom.add(5, 1.0, SNP);
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
  ASSERT_EQ(coll.genealogy.tree.totalLengthCT(), 0.0);
  MY_TArrayAsVector<TPolymSiteInfo> sites(10, 10);
  coll.startSiteColumns(&sites, 1005);
  SpanRecorder r;
  r.structure = &chrom.structure();
  ASSERT_EQ(coll.buildNextRecTreesCT(*r.structure, 0, &SpanRecorder::hook, &r), 1);
  ASSERT_EQ(r.spans.size(), 6u);  // the DNA block, then each SNP marker
  EXPECT_EQ(r.spans[0].first, 0);
  EXPECT_EQ(r.spans[0].last, 999);
  EXPECT_EQ(coll.store.totRecombEvents, 0);
  EXPECT_EQ(coll.store.recPositions.count, 0);
  EXPECT_EQ(coll.store.numTrees(), 1u);
  // The SNPs find no branch: their columns hold the ancestral state only.
  EXPECT_EQ(sites.count, 5);
  for (int k = 0; k < sites.count; ++k) EXPECT_EQ(sites[k].dataType, SNP);
  for (const auto& tip : tipStates(coll)) EXPECT_EQ(std::count(tip.begin(), tip.end(), 0), 5);
}
