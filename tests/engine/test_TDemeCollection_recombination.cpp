#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/recombinationModel.h"

// The recorded first tree of a recombining chromosome and the walk over its markers.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

struct WalkCase {
  const char* name;
  std::vector<std::tuple<long, double, int>> blocks;  // markers, recombination rate, data type
  int firstBlockDone;
  long firstHanded;  // first marker the walk hands
};

// Runs the first tree and the walk of `chrom` on a one-deme sample of n; fills log.
int walk(EngineModel& model, ChromModel& chrom, int firstBlockDone, SpanLog& log) {
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  if (coll.buildFirstTreeForRecCT(0) != 1) return -1;
  return coll.buildNextRecTreesCT(chrom.structure(), firstBlockDone, &SpanLog::hook, &log);
}

}  // namespace

TEST(TDemeCollection_recombination, WalkHandsEveryMarkerOnceInOrder) {
  QuietConsole quiet;
  const std::vector<WalkCase> cases = {
      {"one marker", {{1, 1e-3, STANDARD}}, 0, 0},
      {"mixed blocks", {{50, 2e-6, STANDARD}, {30, 1e-6, SNP}, {3000, 1e-7, DNA}, {20, 5e-6, MICROSAT}}, 0, 0},
      {"DNA first block done by the caller", {{500, 1e-7, DNA}, {40, 2e-6, SNP}, {300, 1e-7, DNA}}, 1, 500},
      {"RFLP first block", {{10, 1e-6, RFLP}, {30, 2e-6, STANDARD}}, 0, 0},
      {"FREQ first block", {{10, 1e-6, FREQ}, {30, 2e-6, MICROSAT}}, 0, 0},
      {"many recombinations per DNA interval", {{200, 2e-4, DNA}}, 0, 0},
  };
  for (const WalkCase& c : cases) {
    for (long seed = 1; seed <= 5; ++seed) {
      EngineModel model({8}, seed);
      ASSERT_EQ(model.setUp(), 1);
      ChromModel chrom;
      long total = 0;
      for (auto [markers, rate, type] : c.blocks) {
        chrom.add(markers, rate, type);
        total += markers;
      }
      SpanLog log;
      ASSERT_EQ(walk(model, chrom, c.firstBlockDone, log), 1) << c.name;
      ASSERT_EQ(log.problem, "") << c.name;
      ASSERT_FALSE(log.spans.empty()) << c.name;
      long expectedFirst = c.firstHanded;
      int recombinations = 0;
      for (size_t i = 0; i < log.spans.size(); ++i) {
        const TMarkerSpan& s = log.spans[i];
        ASSERT_EQ(s.first, expectedFirst) << c.name << " span " << i;
        ASSERT_LE(s.first, s.last) << c.name;
        const TBlock& block = chrom.blocks[static_cast<size_t>(s.block)];
        EXPECT_GE(s.first, block.firstPos) << c.name;
        EXPECT_LE(s.last, block.lastPos) << c.name;
        if (block.dataType != DNA) {
          EXPECT_EQ(s.first, s.last) << c.name;
        }
        // A stretch whose tree is said to be unchanged holds the tree of the stretch before.
        if (i == 0) {
          EXPECT_EQ(s.treeChanged, c.firstBlockDone == 0) << c.name;
        } else if (!s.treeChanged) {
          EXPECT_EQ(log.trees[i], log.trees[i - 1]) << c.name << " span " << i;
        } else {
          EXPECT_NE(log.trees[i], log.trees[i - 1]) << c.name << " span " << i;
        }
        if (s.first == 0) {
          EXPECT_EQ(s.numRecombinations, 0);
        }
        recombinations += s.numRecombinations;
        expectedFirst = s.last + 1;
      }
      EXPECT_EQ(expectedFirst, total) << c.name;
      // Every recombination is recorded once, at the first marker of the tree that follows it.
      EXPECT_EQ(model.coll.store.totRecombEvents, recombinations) << c.name;
      ASSERT_EQ(model.coll.store.recPositions.count, recombinations) << c.name;
      std::map<long, int> recorded;
      for (int i = 0; i < model.coll.store.recPositions.count; ++i) {
        ++recorded[model.coll.store.recPositions[i].position];
      }
      for (const TMarkerSpan& s : log.spans) {
        if (s.numRecombinations > 0) {
          EXPECT_EQ(recorded[s.first], s.numRecombinations) << c.name << " marker " << s.first;
        }
      }
    }
  }
}

TEST(TDemeCollection_recombination, OneMarkerDrawsNothingAfterTheFirstTree) {
  QuietConsole quiet;
  EngineModel model({6}, 9);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(1, 0.5);
  model.coll.genealogy.recombining = true;
  ASSERT_EQ(model.coll.buildFirstTreeForRecCT(0), 1);
  GlobalRandom before = model.generator;
  SpanLog log;
  ASSERT_EQ(model.coll.buildNextRecTreesCT(chrom.structure(), 0, &SpanLog::hook, &log), 1);
  ASSERT_EQ(log.spans.size(), 1u);
  EXPECT_EQ(before.NormalizedFlatDistributionValue(), model.generator.NormalizedFlatDistributionValue());
}

TEST(TDemeCollection_recombination, BlockWithoutInnerRateRecombinesOnlyAtItsJunction) {
  // Block 1 has recRate 0: only its first marker, across the junction at block 0's rate, can
  // follow a recombination; its DNA twin likewise.
  QuietConsole quiet;
  for (int type : {STANDARD, DNA}) {
    int atJunction = 0;
    for (long seed = 1; seed <= 20; ++seed) {
      EngineModel model({6}, seed);
      ASSERT_EQ(model.setUp(), 1);
      ChromModel chrom;
      chrom.add(5, 1e-4);
      chrom.add(200, 0.0, type);
      SpanLog log;
      ASSERT_EQ(walk(model, chrom, 0, log), 1);
      for (const TMarkerSpan& s : log.spans) {
        if (s.block != 1) continue;
        if (s.first == 5) {
          atJunction += s.numRecombinations > 0;
        } else {
          EXPECT_EQ(s.numRecombinations, 0) << "marker " << s.first;
        }
      }
      if (type == DNA) {
        EXPECT_EQ(log.spans.back().last, 204);
      }
    }
    EXPECT_GT(atJunction, 5) << "type " << type;
  }
}

TEST(TDemeCollection_recombination, DNASiteWithoutRecombinationKeepsItsTree) {
  // About 1.5 recombinations expected per interval: some intervals draw none and their sites share
  // a tree; the mean number per interval is r x tree length.
  QuietConsole quiet;
  EngineModel model({4}, 21);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  const double r = 2.5e-4;  // per generation between sites; tree of 4 copies of N = 1000: ~3667 generations
  chrom.add(3000, r, DNA);
  SpanLog log;
  log.keepTrees = false;
  ASSERT_EQ(walk(model, chrom, 0, log), 1);
  int shared = 0;
  for (const TMarkerSpan& s : log.spans) shared += s.last > s.first;
  EXPECT_GT(shared, 20);
  EXPECT_EQ(log.spans.back().last, 2999);
}

TEST(TDemeCollection_recombination, HookThatFailsStopsTheWalk) {
  QuietConsole quiet;
  EngineModel model({5}, 4);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(100, 1e-5);
  model.coll.genealogy.recombining = true;
  ASSERT_EQ(model.coll.buildFirstTreeForRecCT(0), 1);
  struct Counter {
    int calls = 0;
    static int hook(TDemeCollection&, const TMarkerSpan&, void* context) {
      return ++static_cast<Counter*>(context)->calls < 10 ? 1 : 0;
    }
  } counter;
  EXPECT_EQ(model.coll.buildNextRecTreesCT(chrom.structure(), 0, &Counter::hook, &counter), 0);
  EXPECT_EQ(counter.calls, 10);
}

TEST(TDemeCollection_recombination, FirstTreeLogsEveryEventOnceInTimeOrder) {
  // Deme 0's two copies (size 10) join long before the ancient sample of deme 1 enters at 3000
  // generations: the tree has a root for a while, yet the events between that time and the true
  // end are logged where they happen, each once, and the inbreeding coalescences of the activated
  // sample follow its activation record.
  QuietConsole quiet;
  for (long seed = 1; seed <= 20; ++seed) {
    EngineModel model({2, 4}, seed);
    model.sizes[0] = 10;
    model.matrices[0] = EngineModel::matrix({{0, 0}, {0.001 * unit, 0}});
    model.ages[1] = 3000;
    model.inbreeding[1] = 1.0;
    model.events.Add(THistoricalEvent::sampleActivationEvent(1, 3000));
    model.addEvent("1000 0 0 0 2 keep keep");
    model.addEvent("4000 1 0 1 1 keep keep");
    model.addEvent("9000000 0 0 0 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    coll.genealogy.recombining = true;
    ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1);
    const auto log = logImage(coll.genealogy.currentEventLog.get());
    std::vector<int> seen(static_cast<size_t>(coll.demography.events.count), 0);
    int coalescences = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(log[i - 1].time, log[i].time) << "seed " << seed << " record " << i;
      }
      if (log[i].type == TINY_HISTORICAL) ++seen[static_cast<size_t>(log[i].eventIndex)];
      if (log[i].type == TINY_COALESCENCE) ++coalescences;
      if (log[i].type == TINY_COALESCENCE && log[i].time == 3000 / unit) {
        // Inbreeding at the activation: the activation record (event 0) came first.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(seen[0], 1) << "seed " << seed;
      }
    }
    for (int count : seen) EXPECT_EQ(count, 1) << "seed " << seed;
    EXPECT_EQ(coalescences, coll.genealogy.tree.n - 1);
  }
}
