#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/moments.h"

// Distributions of the trees built by the continuous-time coalescent against closed forms.
// Sizes N are in gene copies (a pair coalesces at rate 1/N per generation); migration matrix
// entries are stored in CT units (rate per generation x CTTimeUnit); times are compared in
// generations. Every check passes when the replicate mean lies within 4 standard errors.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

// Builds `reps` trees (reset between them) and gathers stat(tree) over them.
Moments simulate(EngineModel& model, int reps, const std::function<double(const TTree&)>& stat,
                 bool freqData = false) {
  Moments m;
  for (int r = 0; r < reps; ++r) {
    int result = freqData ? model.coll.buildTreeNoRecContinousTimeForFreqData() : model.coll.buildTreeNoRecContinousTime();
    if (result != 1) {
      ADD_FAILURE() << "tree " << r << " failed";
      return {};
    }
    m.add(stat(model.coll.genealogy.tree));
    model.coll.reset(model.sizes, model.growth);
  }
  return m;
}

double rootTime(const TTree& tree) { return tree.root->time * unit; }

// Time of the node joining tips a and b.
double pairTime(const TTree& tree, int a, int b) {
  std::vector<const TNode*> up;
  for (const TNode* n = &tree.node(a); n; n = n->ancestor) up.push_back(n);
  for (const TNode* n = &tree.node(b); n; n = n->ancestor) {
    for (const TNode* m : up) {
      if (m == n) return n->time * unit;
    }
  }
  return -1.0;
}

double totalLength(const TTree& tree) {
  double sum = 0.0;
  for (int k = 0; k < tree.numNodes(); ++k) {
    const TNode& node = tree.node(k);
    if (node.ancestor) sum += node.ancestor->time - node.time;
  }
  return sum * unit;
}

int tipsBelow(const TNode* node) { return node->desc1 ? tipsBelow(node->desc1) + tipsBelow(node->desc2) : 1; }

// Mean pair coalescence time for a deme whose size u generations back is size(u): the integral
// of exp(-Lambda(u)), Lambda(u) = integral of 1 / size, both by the trapezoid rule.
double meanPairTimeByHazard(const std::function<double(double)>& size, double step) {
  double hazard = 0.0, mean = 0.0, u = 0.0;
  double survival = 1.0, rate = 1.0 / size(0.0);
  while (survival > 1e-14) {
    double nextRate = 1.0 / size(u + step);
    hazard += 0.5 * step * (rate + nextRate);
    double nextSurvival = std::exp(-hazard);
    mean += 0.5 * step * (survival + nextSurvival);
    survival = nextSurvival;
    rate = nextRate;
    u += step;
  }
  return mean;
}

}  // namespace

TEST(CoalescentStatistics, OneDemeMrcaTimeTotalLengthAndRootSplit) {
  // n lineages coalesce at rate C(k,2)/N: E[T_MRCA] = sum_k N / C(k,2) = 2N(1 - 1/n); each level
  // k adds k N / C(k,2) = 2N/(k-1) of length: E[L] = 2N sum_{i<n} 1/i. The root's first child
  // holds j tips with probability 1/(n-1), j = 1..n-1.
  const int n = 8, reps = 400000;
  const double N = 1000;
  EngineModel model({n}, 101);
  ASSERT_EQ(model.setUp(), 1);
  std::vector<int> split(n, 0);
  Moments mrca = simulate(model, reps, [&](const TTree& tree) {
    ++split[tipsBelow(tree.root->desc1)];
    return rootTime(tree);
  });
  expectWithinSE(mrca, 2 * N * (1 - 1.0 / n), "one deme: T_MRCA");
  double harmonic = 0.0;
  for (int i = 1; i < n; ++i) harmonic += 1.0 / i;
  Moments length = simulate(model, reps, totalLength);
  expectWithinSE(length, 2 * N * harmonic, "one deme: total length");
  const double p = 1.0 / (n - 1);
  for (int j = 1; j < n; ++j) {
    expectWithinSE(split[j] / double(reps), p, frequencySE(p, reps),
                    "one deme: root split " + std::to_string(j) + " | " + std::to_string(n - j));
  }
}

TEST(CoalescentStatistics, SymmetricIslandModelPairTimes) {
  // d demes of N copies, one lineage leaves at total rate m (m/(d-1) to each other deme).
  // Within a deme: E = dN; between demes: E = dN + (d-1)/(2m).
  const int d = 3, reps = 400000;
  const double N = 1000, m = 0.0005;
  struct Case {
    std::vector<int> samples;
    double expected;
  } cases[] = {{{2, 0, 0}, d * N}, {{1, 1, 0}, d * N + (d - 1) / (2 * m)}};
  for (const Case& c : cases) {
    EngineModel model(c.samples, 202);
    double rate = m / (d - 1) * unit;
    model.matrices[0] = EngineModel::matrix({{0, rate, rate}, {rate, 0, rate}, {rate, rate, 0}});
    ASSERT_EQ(model.setUp(), 1);
    Moments s = simulate(model, reps, rootTime);
    expectWithinSE(s, c.expected, c.samples[0] == 2 ? "island: pair within a deme" : "island: pair between demes");
  }
}

TEST(CoalescentStatistics, OneWayMigrationMovesLineagesFromRowToColumn) {
  // Entry (0, 1) = m is the rate at which a lineage of deme 0 moves to deme 1, looking back:
  // the copy of deme 0 reaches deme 1 after 1/m on average, then the pair coalesces there in
  // N1: E = 1/m + N1 (reading the matrix the other way round would give 1/m + N0).
  const int reps = 400000;
  const double m = 0.001, N0 = 500, N1 = 3000;
  EngineModel model({1, 1}, 303);
  model.sizes[0] = static_cast<long>(N0);
  model.sizes[1] = static_cast<long>(N1);
  model.matrices[0] = EngineModel::matrix({{0, m * unit}, {0, 0}});
  ASSERT_EQ(model.setUp(), 1);
  Moments s = simulate(model, reps, rootTime);
  expectWithinSE(s, 1 / m + N1, "one-way migration: pair time");
}

TEST(CoalescentStatistics, DemographicEventsSplitAndSizeChange) {
  // Split: deme 1 joins deme 0 at T and deme 0's size becomes c N0: a pair taken one from each
  // deme coalesces at T + c N0. Size change by c at T in a deme of N: E = integral of the
  // survival e^{-u/N} up to T, plus e^{-T/N} times the mean c N after it:
  // E = N(1 - e^{-T/N}) + e^{-T/N} c N.
  const int reps = 400000;
  const double N = 1000, T = 2000, c = 3;
  {
    EngineModel model({1, 1}, 404);
    model.addEvent("2000 1 0 1 3 0 keep");
    ASSERT_EQ(model.setUp(), 1);
    Moments s = simulate(model, reps, rootTime);
    expectWithinSE(s, T + c * N, "split into an ancestor: pair time");
  }
  {
    const double Tc = 500, cc = 4;
    EngineModel model({2}, 405);
    model.addEvent("500 0 0 0 4 0 keep");
    ASSERT_EQ(model.setUp(), 1);
    Moments s = simulate(model, reps, rootTime);
    expectWithinSE(s, N * (1 - std::exp(-Tc / N)) + std::exp(-Tc / N) * cc * N, "size change: pair time");
  }
}

TEST(CoalescentStatistics, ExponentialGrowthPairTimesFollowTheHazard) {
  // Size u generations back: N exp(r u) (r > 0: larger in the past). E[T_2] = integral of
  // exp(-Lambda(u)), integrated numerically here. r < 0: N = 10000, r = -0.001 (about 2015).
  // r > 0: N = 1000, r = 0.001 until an event at 2000 generations stops the growth (the r < 0
  // case stops at 100000, long after every pair has coalesced). The pair of
  // deme 0 shares the tree with a constant deme 1 of 20 copies whose coalescences interleave
  // steps (and size updates) with the growing deme's waits; the two join only at 10^9.
  const int reps = 400000;
  struct Case {
    double N, r;
    const char* stop;  // event ending the growth
    std::function<double(double)> size;
  } cases[] = {
      {10000, -0.001, "100000 0 0 0 1 0 keep",
       [](double u) { return 10000 * std::exp(-0.001 * std::min(u, 100000.0)); }},
      {1000, 0.001, "2000 0 0 0 1 0 keep",
       [](double u) { return 1000 * std::exp(0.001 * std::min(u, 2000.0)); }},
  };
  for (const Case& c : cases) {
    double expected = meanPairTimeByHazard(c.size, 0.05);
    EngineModel model({2, 20}, 505);
    model.sizes[0] = static_cast<long>(c.N);
    model.growth[0] = c.r;
    model.addEvent(c.stop);
    model.addEvent("1000000000 1 0 1 1 keep keep");
    ASSERT_EQ(model.setUp(), 1);
    Moments s = simulate(model, reps, [](const TTree& tree) { return pairTime(tree, 0, 1); });
    expectWithinSE(s, expected, c.r < 0 ? "growth r < 0: pair time" : "growth r > 0 (stopped): pair time");
    if (c.r < 0) {
      EXPECT_NEAR(expected, 2015, 5);
    }
  }
}

TEST(CoalescentStatistics, AncientSampleEntersAtItsAgeInWholeGenerations) {
  // Deme 1 holds one copy sampled 2500.7 generations ago (it enters at generation 2500) and
  // joins deme 0 at once; deme 0's single present copy waits alone until then: E = 2500 + N.
  const int reps = 400000;
  const double N = 1000;
  EngineModel model({1, 1}, 606);
  model.ages[1] = 2500.7;
  model.events.Add(THistoricalEvent::sampleActivationEvent(1, 2500.7));
  model.addEvent("2500 1 0 1 1 keep keep");
  ASSERT_EQ(model.setUp(), 1);
  ASSERT_EQ(model.tip(1)->time * unit, 2500);
  Moments s = simulate(model, reps, rootTime);
  expectWithinSE(s, 2500 + N, "ancient sample age 2500.7: pair time");
}

TEST(CoalescentStatistics, InbredIndividualCoalescesAtItsSamplingTimeWithProbabilityF) {
  // One individual (two copies) with F = 0.3, sampled today or 1500 generations ago: with
  // probability F the copies coalesce at the sampling time, else after N more on average:
  // E = a + (1 - F) N.
  const int reps = 400000;
  const double N = 1000, F = 0.3;
  for (double age : {0.0, 1500.0}) {
    EngineModel model({2}, 707);
    model.inbreeding[0] = F;
    model.ages[0] = age;
    if (age > 0) model.events.Add(THistoricalEvent::sampleActivationEvent(0, age));
    ASSERT_EQ(model.setUp(), 1);
    int instant = 0;
    Moments s = simulate(model, reps, [&](const TTree& tree) {
      if (rootTime(tree) == age) ++instant;
      return rootTime(tree);
    });
    expectWithinSE(s, age + (1 - F) * N, age > 0 ? "inbred ancient individual: pair time" : "inbred present individual: pair time");
    expectWithinSE(instant / double(reps), F, frequencySE(F, reps),
                    age > 0 ? "inbred ancient individual: P(instant)" : "inbred present individual: P(instant)");
  }
}

namespace {

// Records, per completed tree, the branch length above every node by its number of tips.
struct BranchRecorder {
  int n = 0;
  std::vector<Moments> cells;  // share of the tree length above each tip count
  int trees = 0;
  void record(const TDemeCollection& coll) {
    const TTree& tree = coll.genealogy.tree;
    std::vector<double> above(n, 0.0);
    std::vector<int>& tips = scratch;
    tips.assign(tree.numNodes(), 1);
    double length = 0.0;
    // Internal nodes arrive in coalescence order, so their children's counts are known.
    for (int k = 0; k < tree.newNodeCount; ++k) {
      const TNode& node = tree.node(tree.n + k);
      tips[node.pos] = tips[node.desc1->pos] + tips[node.desc2->pos];
      for (const TNode* child : {node.desc1, node.desc2}) {
        above[tips[child->pos]] += node.time - child->time;
        length += node.time - child->time;
      }
    }
    for (int i = 1; i < n; ++i) cells[i].add(above[i] / length);
    ++trees;
  }
  std::vector<int> scratch;
};

}  // namespace

TEST(CoalescentStatistics, FreqTreesGiveTheExpectedDerivedSpectrumOfOneDeme) {
  // Under the standard coalescent the share of tree length above i of n tips is (1/i)/a_n,
  // a_n = sum_{j<n} 1/j. The FREQ builder uses expected waits here, so every tree has the same
  // length and the share is a mean over trees.
  const int n = 10, reps = 200000;
  EngineModel model({n}, 808);
  ASSERT_EQ(model.setUp(), 1);
  BranchRecorder recorder;
  recorder.n = n;
  recorder.cells.assign(n, Moments{});
  for (int r = 0; r < reps; ++r) {
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTimeForFreqData(), 1);
    recorder.record(model.coll);
    model.coll.reset(model.sizes, model.growth);
  }
  ASSERT_EQ(recorder.trees, reps);
  double an = 0.0;
  for (int j = 1; j < n; ++j) an += 1.0 / j;
  for (int i = 1; i < n; ++i) {
    expectWithinSE(recorder.cells[i], (1.0 / i) / an, "FREQ one deme: DAF cell " + std::to_string(i));
  }
}

TEST(CoalescentStatistics, FreqBuilderKeepsTheMeanTreeLengthOfTheFullBuilder) {
  // Two demes exchanging migrants, then one deme left with no event: the FREQ builder's
  // expected waits and running migration total must leave the mean total length unchanged.
  const int reps = 400000;
  auto makeModel = [](long seed) {
    EngineModel* model = new EngineModel({3, 2}, seed);
    model->matrices[0] = EngineModel::matrix({{0, 400}, {700, 0}});
    model->addEvent("1500 1 0 1 2 keep nomig");
    return model;
  };
  std::unique_ptr<EngineModel> freq(makeModel(909)), full(makeModel(910));
  ASSERT_EQ(freq->setUp(), 1);
  ASSERT_EQ(full->setUp(), 1);
  Moments a = simulate(*freq, reps, totalLength, true);
  Moments b = simulate(*full, reps, totalLength, false);
  expectWithinSE(a.mean(), b.mean(), std::hypot(a.se(), b.se()), "FREQ vs full builder: total length");
}
