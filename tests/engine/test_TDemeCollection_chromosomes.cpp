// The chromosomes of a simulated data set in batches: each batch on a working copy of the master
// collection, merged into the master in batch order.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "engine/TChromSimulation.h"
#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "tests/support/handDataSet.h"
#include "tests/support/quietConsole.h"
#include "tests/support/storedTrees.h"

namespace {

using Bounds = std::vector<std::pair<int, int>>;

// Chromosomes simulated by the coalescent and the mutation models on a hand-set model: a master
// collection (data.coll) with its site lists, and the plan every batch reads.
struct ChromosomeRun {
  QuietConsole quiet;
  HandDataSet data;
  GlobalRandom letters;  // the layout's generator: not drawn by the chromosome loop
  TDataSetLayout layout;
  TChromSimulation plan;

  ChromosomeRun(std::initializer_list<int> samples, int numChroms, std::vector<HandStructure> structures)
      : data(samples, std::vector<std::vector<HandSite>>(static_cast<std::size_t>(numChroms)), std::move(structures)) {
    // Demes exchange migrants (rates in CT units), so that every genealogy has a root.
    TMigrationMatrix& m = data.matrices[0];
    for (int i = 0; i < m.size; ++i) {
      for (int j = 0; j < m.size; ++j) m.rows[i][j] = i == j ? 0.0 : 1e-3 * TDemeCollection::CTTimeUnit;
    }
    EXPECT_EQ(data.setUp(), 1);
    layout = data.layout(letters);
    plan.layout = &layout;
    plan.demeSizes = &data.sizes;
    plan.growthRates = &data.growth;
    plan.dataSetSeed = 12345;
  }

  // A working copy of the master for batch b, as the driver makes it.
  std::unique_ptr<TDemeCollection> batch(int b, int first, int end) {
    auto c = std::make_unique<TDemeCollection>();
    c->copyEssentialStuffForSimulGeneticDataInThreads(data.coll);
    c->store.collectionID = b + 1;
    EXPECT_EQ(c->ReserveLoci(end - first), 1);
    EXPECT_EQ(c->create_lineagesNoRec(data.EngineModel::samples, 100), 1);
    return c;
  }

  // The data set simulated by the given batches (in order) under the memory cap, merged into the
  // master. 1 when every batch and every merge succeeded.
  int simulate(const Bounds& bounds, int cap) {
    data.switches.numPolSitesToKeepInMemory = cap;
    TDemeCollection& master = data.coll;
    EXPECT_EQ(master.clearStoredData(), 1);
    master.store.totSites = master.store.totPolymSites = master.store.totRecombEvents = 0;
    std::vector<std::unique_ptr<TDemeCollection>> batches;
    for (std::size_t b = 0; b < bounds.size(); ++b) {
      batches.push_back(batch(static_cast<int>(b), bounds[b].first, bounds[b].second));
      if (!batches.back()->simulateIndependentChroms(0, bounds[b].first, bounds[b].second, plan)) return 0;
    }
    for (std::size_t b = 0; b < bounds.size(); ++b) {
      if (!master.collectSimulatedDataInBatch(*batches[b], bounds[b].first, bounds[b].second)) return 0;
    }
    return 1;
  }
};

// DNA, microsatellites, SNPs and standard data on one chromosome.
HandStructure mixedTypes() {
  HandStructure s({{DNA, 400}, {MICROSAT, 3}, {SNP, 4}, {STANDARD, 2}});
  s.blocks[0].mutRate = 2e-5;
  s.blocks[1].mutRate = 5e-4;
  s.blocks[1].geomParam = 0.2;
  s.blocks[3].mutRate = 5e-4;
  return s;
}

// DNA and SNPs alone: states of 8 bits.
HandStructure dnaAndSNPs() {
  HandStructure s({{DNA, 400}, {SNP, 4}});
  s.blocks[0].mutRate = 2e-5;
  return s;
}

// Temporary directories of the master and of batches 1 to 12 under the run's directory.
int garbageDirectories(const HandDataSet& data) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data.dir.str())) {
    n += entry.path().filename().string().rfind("garbage", 0) == 0;
  }
  return n;
}

}  // namespace

// The data set is the same whether the chromosomes go through one batch, three, or one batch
// each, and whether their states wait in memory or in the temporary files: each chromosome draws
// from a stream of its own, and the merge keeps chromosome order.
TEST(DataSetChromosomes, BatchingAndMemoryCapChangeNothing) {
  ChromosomeRun run({4, 3}, 10, {mixedTypes()});
  const Bounds single = {{0, 10}};
  const Bounds three = {{0, 4}, {4, 7}, {7, 10}};
  Bounds each;
  for (int c = 0; c < 10; ++c) each.emplace_back(c, c + 1);

  ASSERT_EQ(run.simulate(single, 0), 1);
  const std::string reference = run.data.samples(run.data.coll, 0);
  std::vector<int> sites;
  int total = 0;
  for (int c = 0; c < 10; ++c) {
    sites.push_back(run.data.coll.store.sitesOf(c)->count);
    total += sites.back();
  }
  EXPECT_EQ(run.data.coll.store.totPolymSites, total);
  EXPECT_EQ(run.data.coll.store.numStoredChroms, 10);
  EXPECT_EQ(run.data.coll.store.loci[0].count, 10);
  EXPECT_GT(total, 100);

  for (const Bounds* bounds : {&three, static_cast<const Bounds*>(&each)}) {
    for (int cap : {0, 3, 1}) {
      SCOPED_TRACE(std::to_string(bounds->size()) + " batches, cap " + std::to_string(cap));
      ASSERT_EQ(run.simulate(*bounds, cap), 1);
      EXPECT_EQ(run.data.coll.store.tempFilesFlag, cap > 0);
      EXPECT_EQ(run.data.samples(run.data.coll, 0), reference);
      EXPECT_EQ(run.data.coll.store.totPolymSites, total);
      for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(run.data.coll.store.sitesOf(c)->count, sites[c]) << c;
        EXPECT_EQ(run.data.coll.store.chromPolymSites[c], sites[c]) << c;
      }
      // The batches' directories went with the merge; the master's stays until the data set ends.
      EXPECT_EQ(garbageDirectories(run.data), cap > 0 ? 1 : 0);
    }
  }
  EXPECT_EQ(run.data.coll.clearStoredData(), 1);
  EXPECT_EQ(garbageDirectories(run.data), 0);
}

// The states of a data set held in temporary files are counted per site and deme as the loci of
// the memory road give them (counted here by hand from those loci), with the same panel sites and
// states outside 0..3 (microsatellites), and the files stay for the project file.
TEST(DataSetChromosomes, TempFilesTallyTheStatesOfTheMemoryRoad) {
  // 16-bit loci (mixed types) and 8-bit ones (DNA and SNPs alone).
  ChromosomeRun run({5, 2}, 4, {mixedTypes(), dnaAndSNPs(), dnaAndSNPs(), mixedTypes()});
  ASSERT_EQ(run.simulate({{0, 2}, {2, 4}}, 0), 1);
  ASSERT_FALSE(run.data.coll.store.tempFilesFlag);
  // By hand: states 0..3 per (chromosome, site, deme), the first state outside them, and the sites
  // where deme 0's first 3 copies differ.
  struct Expected {
    int counts[2][4] = {};
    int badDeme = -1, badCopy = -1;
    short badState = 0;
    bool panel = false;
  };
  std::vector<std::vector<Expected>> expected(4);
  for (int c = 0; c < 4; ++c) {
    const int numSites = run.data.coll.store.sitesOf(c)->count;
    expected[c].resize(static_cast<std::size_t>(numSites));
    for (int k = 0; k < numSites; ++k) {
      Expected& e = expected[c][k];
      for (int d = 0; d < 2; ++d) {
        const TStoredLocus& locus = *run.data.coll.store.loci[d][c];
        for (int g = 0; g < locus.numRows(); ++g) {
          const short s = locus.state(g, k);
          if (s >= 0 && s <= 3) {
            ++e.counts[d][s];
          } else if (e.badDeme < 0) {
            e.badDeme = d;
            e.badCopy = g;
            e.badState = s;
          }
          if (d == 0 && g < 3 && s != locus.state(0, k)) e.panel = true;
        }
      }
    }
  }
  int panelSites = 0;
  int badSites = 0;
  for (int cap : {0, 2}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    ASSERT_EQ(run.simulate({{0, 2}, {2, 4}}, cap), 1);
    ASSERT_EQ(run.data.coll.store.tempFilesFlag, cap > 0);
    // Threads that share out the sites (and, from the files, read several copies at once) count
    // the same.
    for (int threads : {1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      TDataSetSpectra spectra;
      ASSERT_EQ(spectra.tallySiteStates(run.data.coll, 0, 3, true, TThreadTeam{threads}), 1);
      const TSiteStateCounts& table = spectra.stateCounts;
      for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < static_cast<int>(expected[c].size()); ++k) {
          const Expected& e = expected[c][k];
          const int site = table.siteIndex(c, k);
          for (int d = 0; d < 2; ++d) {
            int counts[4];
            table.countsOf(site, d, counts);
            for (int s = 0; s < 4; ++s) EXPECT_EQ(counts[s], e.counts[d][s]) << c << " " << k << " " << d << " " << s;
          }
          const TSiteStateCounts::Invalid* bad = table.invalidAt(site);
          ASSERT_EQ(bad != nullptr, e.badDeme >= 0) << c << " " << k;
          if (bad) {
            EXPECT_EQ(std::make_tuple(bad->deme, bad->copy, bad->state), std::make_tuple(e.badDeme, e.badCopy, e.badState));
          }
          EXPECT_EQ(table.panelPolymorphic(site), e.panel) << c << " " << k;
          if (cap == 0 && threads == 1) {
            panelSites += e.panel;
            badSites += e.badDeme >= 0;
          }
        }
      }
    }
    EXPECT_EQ(garbageDirectories(run.data), cap > 0 ? 1 : 0);
  }
  // The fixture shows both kinds of site.
  EXPECT_GT(panelSites, 0);
  EXPECT_GT(badSites, 0);
}

// A batch of no chromosome does nothing; a batch keeps the texts of its trees in chromosome order.
TEST(DataSetChromosomes, EmptyBatchAndTreeWalks) {
  ChromosomeRun run({3}, 3, {HandStructure({{DNA, 50}})});
  auto empty = run.batch(0, 1, 1);
  EXPECT_EQ(empty->simulateIndependentChroms(0, 1, 1, run.plan), 1);
  EXPECT_EQ(empty->store.numStoredChroms, 0);
  EXPECT_EQ(empty->store.totSites, 0);
  EXPECT_EQ(empty->store.numTrees(), 0u);
  EXPECT_EQ(run.data.coll.collectSimulatedDataInBatch(*empty, 1, 1), 1);

  run.plan.outputTree = true;
  auto batch = run.batch(0, 0, 3);
  ASSERT_EQ(batch->simulateIndependentChroms(0, 0, 3, run.plan), 1);
  const std::vector<StoredTree> trees = storedTrees(batch->store);
  ASSERT_EQ(trees.size(), 3u);
  for (const StoredTree& t : trees) EXPECT_EQ(t.position, 0);
  // Trees of different chromosomes differ: each chromosome drew its own.
  EXPECT_NE(trees[0].trueText, trees[1].trueText);
}

// A chromosome that fails ends its batch with its number; the chromosomes before it stay stored,
// those after it are not simulated.
TEST(DataSetChromosomes, FailedChromosomeEndsTheBatch) {
  HandStructure ok({{DNA, 100}});
  ok.blocks[0].mutRate = 1e-5;
  // A standard state counts the mutations from the root: far beyond 16 bits at this rate.
  HandStructure overflow({{STANDARD, 1}});
  overflow.blocks[0].mutRate = 100.0;
  ChromosomeRun run({4}, 3, {ok, overflow, ok});
  auto batch = run.batch(0, 0, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(batch->simulateIndependentChroms(0, 0, 3, run.plan), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("leaves the range of allelic states"), std::string::npos) << err;
  EXPECT_EQ(batch->store.failedChromosome, 1);
  EXPECT_EQ(batch->store.numStoredChroms, 1);
  EXPECT_EQ(batch->store.firstStoredChrom, 0);
  // The merge refuses the batch: it did not store the chromosomes it was given.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.data.coll.collectSimulatedDataInBatch(*batch, 0, 3), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stored 1 chromosomes"), std::string::npos);
}

// The header states the recombinations the merge lists: a batch whose count and list disagree is
// refused.
TEST(DataSetChromosomes, MergeRefusesRecombinationCountsThatDoNotMatchTheirPositions) {
  ChromosomeRun run({3}, 2, {HandStructure({{DNA, 20}})});
  auto batch = run.batch(0, 0, 2);
  ASSERT_EQ(batch->simulateIndependentChroms(0, 0, 2, run.plan), 1);
  batch->store.recPositions.Add(TRecPosInfo{0, 7});
  batch->store.recPositions.Add(TRecPosInfo{1, 3});
  batch->store.totRecombEvents = 2;
  ASSERT_EQ(run.data.coll.collectSimulatedDataInBatch(*batch, 0, 2), 1);
  EXPECT_EQ(run.data.coll.store.totRecombEvents, 2);
  EXPECT_EQ(run.data.coll.store.recPositions.count, 2);

  auto other = run.batch(1, 0, 2);
  ASSERT_EQ(other->simulateIndependentChroms(0, 0, 2, run.plan), 1);
  other->store.totRecombEvents = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.data.coll.collectSimulatedDataInBatch(*other, 0, 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("counts 1 recombinations but lists 0"), std::string::npos);
}

// The merge keeps every batch's recombination positions after those of the batches before it, in
// chromosome order, as one batch of all the chromosomes lists them; without a project file (-x),
// which alone writes them, they are only counted.
TEST(DataSetChromosomes, MergedRecombinationPositionsFollowTheBatchesOrAreOnlyCounted) {
  for (bool projectFile : {true, false}) {
    SCOPED_TRACE(projectFile ? "project file" : "no project file");
    HandStructure dna({{DNA, 3000}});
    dna.blocks[0].recRate = 2e-5;
    ChromosomeRun run({4, 3}, 5, {dna});
    run.layout.structures[0].totRecRate = 2e-5 * 2999;
    run.data.switches.outputVeldra = projectFile;
    auto all = run.batch(0, 0, 5);
    ASSERT_EQ(all->simulateIndependentChroms(0, 0, 5, run.plan), 1);
    ASSERT_GT(all->store.totRecombEvents, 20);
    ASSERT_EQ(all->store.recPositions.count, projectFile ? all->store.totRecombEvents : 0);
    std::vector<std::pair<int, long>> expected;
    for (int k = 0; k < all->store.recPositions.count; ++k) {
      expected.emplace_back(all->store.recPositions[k].chromosome, all->store.recPositions[k].position);
    }
    ASSERT_EQ(run.simulate({{0, 2}, {2, 3}, {3, 5}}, 0), 1);
    const TDataSetStore& merged = run.data.coll.store;
    EXPECT_EQ(merged.totRecombEvents, all->store.totRecombEvents);
    std::vector<std::pair<int, long>> got;
    for (int k = 0; k < merged.recPositions.count; ++k) {
      got.emplace_back(merged.recPositions[k].chromosome, merged.recPositions[k].position);
    }
    EXPECT_EQ(got, expected);
  }
}

// Under SNP ascertainment the tree of a chromosome whose own structure holds SNPs is drawn again
// until accepted, so every SNP is polymorphic in the panel, even when the first structure is DNA;
// a panel that can never see a polymorphism fails the chromosome after the allowed trees.
TEST(DataSetChromosomes, SNPAscertainmentUsesTheChromosomesStructure) {
  HandStructure dna({{DNA, 100}});
  dna.blocks[0].mutRate = 1e-5;
  HandStructure snp({{SNP, 30}});
  ChromosomeRun run({6, 4}, 2, {dna, snp});
  run.data.switches.SNPascertainment = true;
  run.data.switches.ascertainedDeme = 1;
  run.data.switches.ascertainedSize = 3;
  ASSERT_EQ(run.simulate({{0, 2}}, 0), 1);
  const MY_TArrayAsVector<TPolymSiteInfo>& sites = *run.data.coll.store.sitesOf(1);
  ASSERT_EQ(sites.count, 30);
  const TStoredLocus& panel = *run.data.coll.store.loci[1][1];
  for (int k = 0; k < sites.count; ++k) {
    int derived = 0;
    for (int g = 0; g < 3; ++g) {
      EXPECT_TRUE(panel.state(g, k) == 0 || panel.state(g, k) == 3) << k;
      derived += panel.state(g, k) == 3;
    }
    EXPECT_TRUE(derived == 1 || derived == 2) << "site " << k << " is not polymorphic in the panel";
  }

  // One gene copy sees no polymorphism: no tree is ever accepted.
  run.data.switches.ascertainedSize = 1;
  run.plan.maxAscertainmentTrees = 20;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.simulate({{0, 2}}, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No tree of chromosome 1 met the SNP ascertainment condition (a branch polymorphic in the 1 "
                     "gene copies of deme 1) in 20 trees"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Unable to build coalescent tree for chromosome 1"), std::string::npos) << err;
}
