#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/moments.h"
#include "tests/support/quietConsole.h"

// Site data laid by the mutation models against closed forms. One deme of N gene copies (a pair
// coalesces at rate 1/N per generation), n sampled copies, mutation rates per marker (or site) per
// generation, theta = 2 N mu x sites, a_n = sum_{i<n} 1/i. Every check passes when the replicate
// mean lies within 4 standard errors.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

TBlock block(int type, long markers, double mutRate) {
  TBlock b;
  b.dataType = type;
  b.numMarkers = markers;
  b.lastPos = markers - 1;
  b.mutRate = mutRate;
  return b;
}

// One deme of N = 1000 copies with n sampled; its trees carry site columns.
// One deme of n sampled copies, the mutation models under the infinite-site switch (-I) or not;
// the console is off.
struct Deme {
  QuietConsole quiet;
  EngineModel model;
  MY_TArrayAsVector<TPolymSiteInfo> sites{10, 10};
  Deme(int n, long seed, int infiniteSites) : model({n}, seed) {
    model.switches.useInfiniteSiteModel = infiniteSites;
    EXPECT_EQ(model.setUp(), 1);
  }
  TDemeCollection& coll() { return model.coll; }
  // A new coalescent tree with empty columns.
  void newTree() {
    model.coll.reset(model.sizes, model.growth);
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    model.coll.startSiteColumns(&sites, 1000);
  }
  // The same tree with its columns emptied.
  void sameTree() { model.coll.startSiteColumns(&sites, 1000); }
  int n() const { return model.coll.genealogy.tree.n; }
  short tipState(int tip, int column) { return model.coll.store.columns.get(tip, column); }
  double lengthGenerations() { return model.coll.genealogy.tree.root->calcTreeSizeC() * unit; }
};

double harmonic(int n, int power) {
  double sum = 0.0;
  for (int i = 1; i < n; ++i) sum += 1.0 / std::pow(i, power);
  return sum;
}

}  // namespace

TEST(MutationStatistics, DNASegregatingSitesUnderInfiniteSites) {
  // Each hit is a site of its own, so S = the hits: Poisson with mean mu x sites x L given the
  // tree, E[L] = 2N a_n generations: E[S] = theta a_n, Var[S] = theta a_n + theta^2 sum_{i<n} 1/i^2.
  const int n = 10, reps = 20000, numSites = 1000;
  const double N = 1000, theta = 5.0, mu = theta / (2 * N * numSites);
  Deme deme(n, 31, 1);
  const TBlock b = block(DNA, numSites, mu);
  std::vector<double> S;
  int monomorphic = 0;
  for (int r = 0; r < reps; ++r) {
    deme.newTree();
    ASSERT_EQ(deme.coll().sprinkleDNAMutationsNoRec(b), 1);
    S.push_back(deme.sites.count);
    for (int c = 0; c < deme.sites.count; ++c) {
      int derived = 0;
      for (int t = 0; t < n; ++t) derived += deme.tipState(t, c) != 0;
      monomorphic += derived == 0 || derived == n;
    }
  }
  const Summary s = summarise(S);
  expectWithinSE(s.mean, theta * harmonic(n, 1), s.se, "DNA infinite sites: E[S]");
  expectWithinSE(s.variance, theta * harmonic(n, 1) + theta * theta * harmonic(n, 2), s.varianceSE,
                  "DNA infinite sites: Var[S]");
  EXPECT_EQ(monomorphic, 0) << "every site holds two states among the tips";
}

TEST(MutationStatistics, DNAFiniteSitesHitOnTheirOwnTree) {
  // On a fixed tree of length L generations the hits of a site are Poisson(L mu), independent
  // between sites: the sites hit at least once (one column each) are Binomial(sites, 1 - e^{-L mu}).
  const int reps = 4000, numSites = 100;
  Deme deme(8, 41, 0);
  deme.newTree();
  const double L = deme.lengthGenerations();
  for (double lengthTimesMu : {0.1, 1.0, 3.0}) {
    const TBlock b = block(DNA, numSites, lengthTimesMu / L);
    std::vector<double> columns;
    for (int r = 0; r < reps; ++r) {
      deme.sameTree();
      ASSERT_EQ(deme.coll().sprinkleDNAMutationsNoRec(b), 1);
      columns.push_back(deme.sites.count);
    }
    const double p = 1 - std::exp(-lengthTimesMu);
    const Summary s = summarise(columns);
    expectWithinSE(s.mean, numSites * p, std::sqrt(numSites * p * (1 - p) / reps),
                    "DNA finite sites, L mu = " + std::to_string(lengthTimesMu) + ": columns");
  }
}

TEST(MutationStatistics, DNATransitionsMakeUpTheTransitionRate) {
  // Under infinite sites every column holds one substitution from state 0: a transition (state 1)
  // with probability transitionRate, else a transversion to state 2 or 3 with probability 1/2 each.
  const int reps = 400, numSites = 1000;
  for (double rate : {0.333, 1.0, 0.0}) {
    Deme deme(10, 51, 1);
    deme.newTree();
    const TBlock b = [&] {
      TBlock x = block(DNA, numSites, 50.0 / (deme.lengthGenerations() * numSites));  // 50 columns a tree
      x.transitionRate = rate;
      return x;
    }();
    std::map<int, long> derived;
    long columns = 0;
    for (int r = 0; r < reps; ++r) {
      deme.newTree();
      ASSERT_EQ(deme.coll().sprinkleDNAMutationsNoRec(b), 1);
      for (int c = 0; c < deme.sites.count; ++c, ++columns) {
        int state = 0;
        for (int t = 0; t < deme.n(); ++t) state = std::max<int>(state, deme.tipState(t, c));
        ++derived[state];
      }
    }
    ASSERT_GT(columns, 10000);
    const double m = static_cast<double>(columns);
    const double transitions = static_cast<double>(derived[1]) / m;
    expectWithinSE(transitions, rate, std::sqrt(std::max(rate * (1 - rate), 0.25 / m) / m),
                    "DNA transitions, rate " + std::to_string(rate));
    if (rate == 1.0) {
      EXPECT_EQ(derived[2] + derived[3], 0);
    }
    if (rate == 0.0) {
      EXPECT_EQ(derived[1], 0);
    }
    const double transversions = static_cast<double>(derived[2] + derived[3]);
    if (transversions > 0) {
      expectWithinSE(static_cast<double>(derived[2]) / transversions, 0.5, std::sqrt(0.25 / transversions),
                      "DNA transversions to state 2, rate " + std::to_string(rate));
    }
  }
}

TEST(MutationStatistics, MicrosatelliteSampleVariance) {
  // The sample variance is the mean over pairs of (X_i - X_j)^2 / 2. A pair is 2T apart with
  // E[T] = N; Poisson(2 T mu) steps of random sign and size k, P(k) = (1 - p) p^{k-1}, so
  // E[k^2] = (1 + p) / (1 - p)^2 and E[sample variance] = N mu (1 + p) / (1 - p)^2 (N mu at p = 0).
  const int n = 10, reps = 4000, markers = 20;
  const double N = 1000, mu = 5e-4;
  for (double p : {0.0, 0.5}) {
    Deme deme(n, 61, 0);
    TBlock b = block(MICROSAT, markers, mu);
    b.geomParam = p;
    std::vector<double> perTree;
    for (int r = 0; r < reps; ++r) {
      deme.newTree();
      ASSERT_EQ(deme.coll().sprinkleMicrosatMutationsNoRec(b), 1);
      double sum = 0.0;
      for (int c = 0; c < markers; ++c) {
        double mean = 0.0, sq = 0.0;
        for (int t = 0; t < n; ++t) mean += deme.tipState(t, c);
        mean /= n;
        for (int t = 0; t < n; ++t) sq += (deme.tipState(t, c) - mean) * (deme.tipState(t, c) - mean);
        sum += sq / (n - 1);
      }
      perTree.push_back(sum / markers);
    }
    const Summary s = summarise(perTree);
    expectWithinSE(s.mean, N * mu * (1 + p) / ((1 - p) * (1 - p)), s.se,
                    "microsatellite sample variance, p = " + std::to_string(p));
  }
}

TEST(MutationStatistics, StandardMeanTipState) {
  // A tip's state counts the mutations on its path from the root, T_MRCA generations long:
  // E = mu E[T_MRCA] = 2 N mu (1 - 1/n).
  const int n = 10, reps = 4000, markers = 20;
  const double N = 1000, mu = 5e-4;
  Deme deme(n, 71, 0);
  const TBlock b = block(STANDARD, markers, mu);
  std::vector<double> perTree;
  for (int r = 0; r < reps; ++r) {
    deme.newTree();
    ASSERT_EQ(deme.coll().sprinkleStandardMutationsNoRec(b), 1);
    double sum = 0.0;
    for (int c = 0; c < markers; ++c) {
      for (int t = 0; t < n; ++t) sum += deme.tipState(t, c);
    }
    perTree.push_back(sum / (markers * n));
  }
  const Summary s = summarise(perTree);
  expectWithinSE(s.mean, 2 * N * mu * (1 - 1.0 / n), s.se, "standard: mean tip state");
}

namespace {

// Bit set of the tips below every node of the tree.
std::vector<unsigned> cladeMasks(const TTree& tree) {
  std::vector<unsigned> mask(tree.numNodes(), 0u);
  for (int t = 0; t < tree.n; ++t) {
    for (const TNode* v = &tree.node(t); v; v = v->ancestor) mask[v->pos] |= 1u << t;
  }
  return mask;
}

}  // namespace

TEST(MutationStatistics, SNPBranchChosenInProportionToItsLength) {
  // On a fixed tree each SNP falls on a branch whose derived frequency reaches minFreq, with
  // probability length / (summed length of those branches); the count on branch b is
  // Binomial(markers, p_b).
  const int n = 6, markers = 40000;
  Deme deme(n, 81, 0);
  deme.newTree();
  const TTree& tree = deme.coll().genealogy.tree;
  const std::vector<unsigned> mask = cladeMasks(tree);
  for (double minFreq : {0.0, 0.5}) {
    deme.sameTree();
    TBlock b = block(SNP, markers, 0.0);
    b.minFreq = minFreq;
    ASSERT_EQ(deme.coll().sprinkleSNPMutationsNoRec(b), 1);
    ASSERT_EQ(deme.sites.count, markers);
    std::map<unsigned, long> hits;
    for (int c = 0; c < markers; ++c) {
      unsigned m = 0;
      for (int t = 0; t < n; ++t) m |= (deme.tipState(t, c) == 1 ? 1u : 0u) << t;
      ++hits[m];
    }
    double total = 0.0;
    for (int v = 0; v < tree.numNodes(); ++v) {
      const TNode& node = tree.node(v);
      if (node.ancestor && node.numDesc >= minFreq * n) total += node.ancestor->time - node.time;
    }
    long accounted = 0;
    for (int v = 0; v < tree.numNodes(); ++v) {
      const TNode& node = tree.node(v);
      if (!node.ancestor) continue;
      const double p = node.numDesc >= minFreq * n ? (node.ancestor->time - node.time) / total : 0.0;
      const long count = hits.count(mask[v]) ? hits[mask[v]] : 0;
      accounted += count;
      if (p == 0.0) {
        EXPECT_EQ(count, 0) << "node " << v << " below minFreq " << minFreq;
        continue;
      }
      expectWithinSE(static_cast<double>(count) / markers, p, frequencySE(p, markers),
                      "SNP minFreq " + std::to_string(minFreq) + ", node " + std::to_string(v));
    }
    EXPECT_EQ(accounted, markers) << "every SNP lies on one branch";
  }
}

TEST(MutationStatistics, SNPDerivedCountsReachTheMinimumFrequency) {
  // With minFreq f no SNP (state 1) sits on fewer than f n tips, over many coalescent trees.
  const int n = 10, reps = 2000, markers = 10;
  const double f = 0.3;
  Deme deme(n, 91, 0);
  TBlock b = block(SNP, markers, 0.0);
  b.minFreq = f;
  int below = 0, columns = 0;
  std::vector<int> countsSeen(n + 1, 0);
  for (int r = 0; r < reps; ++r) {
    deme.newTree();
    ASSERT_EQ(deme.coll().sprinkleSNPMutationsNoRec(b), 1);
    for (int c = 0; c < deme.sites.count; ++c, ++columns) {
      int derived = 0;
      for (int t = 0; t < n; ++t) derived += deme.tipState(t, c) == 1;
      below += derived < f * n;
      ++countsSeen[derived];
    }
  }
  EXPECT_EQ(columns, reps * markers);
  EXPECT_EQ(below, 0);
  for (int k = 3; k < n; ++k) EXPECT_GT(countsSeen[k], 0) << "derived count " << k;
}
