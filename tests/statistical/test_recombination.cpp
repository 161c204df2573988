#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TSimSwitches.h"
#include "tests/support/engineModel.h"
#include "tests/support/moments.h"
#include "tests/support/recombinationModel.h"

// Trees along recombining chromosomes against closed forms and against an independent
// sequentially Markov simulator (scrm, run with -l 0). Sizes N are in gene copies (a pair
// coalesces at rate 1/N per generation); recombination rates are per generation between adjacent
// markers; times in generations. For scrm, N0 = N/2 diploids: its time unit 4 N0 is 2N
// generations and its -r takes rho = 4 N0 r over the whole segment. Checks pass within 4 standard
// errors of the replicate count.

namespace {

constexpr double unit = TDemeCollection::CTTimeUnit;

double treeLength(const TTree& tree) { return tree.root->calcTreeSizeC() * unit; }

// Per chromosome: the root time and the length of the trees at the watched positions, the number
// of recombinations and of distinct trees.
struct ChromosomeWatch {
  std::vector<long> positions;
  std::vector<double> rootTimes, lengths;
  int trees = 0;

  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    auto& w = *static_cast<ChromosomeWatch*>(context);
    if (span.treeChanged) ++w.trees;
    for (size_t i = 0; i < w.positions.size(); ++i) {
      if (w.positions[i] >= span.first && w.positions[i] <= span.last) {
        w.rootTimes[i] = coll.genealogy.tree.root->time * unit;
        w.lengths[i] = treeLength(coll.genealogy.tree);
      }
    }
    return 1;
  }
};

// Simulates `reps` chromosomes; calls see(watch, coll) after each.
void simulateChromosomes(EngineModel& model, ChromModel& chrom, const std::vector<long>& positions, int reps,
                         const std::function<void(const ChromosomeWatch&, const TDemeCollection&)>& see) {
  QuietConsole quiet;
  TDemeCollection& coll = model.coll;
  coll.genealogy.recombining = true;
  for (int r = 0; r < reps; ++r) {
    ChromosomeWatch watch;
    watch.positions = positions;
    watch.rootTimes.assign(positions.size(), -1.0);
    watch.lengths.assign(positions.size(), -1.0);
    coll.store.totRecombEvents = 0;
    coll.store.recPositions.Flush();
    ASSERT_EQ(coll.buildFirstTreeForRecCT(0), 1) << "chromosome " << r;
    ASSERT_EQ(coll.buildNextRecTreesCT(chrom.structure(), 0, &ChromosomeWatch::hook, &watch), 1) << "chromosome " << r;
    see(watch, coll);
    coll.reset(model.sizes, model.growth);
  }
}

// Runs scrm with the arguments; per replicate the newick texts of its trees (the "[length]" prefix
// removed). Empty when scrm cannot be run.
std::vector<std::vector<std::string>> runScrm(const std::string& args) {
  std::vector<std::vector<std::string>> reps;
  FILE* pipe = popen(("scrm " + args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return reps;
  char buffer[65536];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    if (line.rfind("//", 0) == 0) {
      reps.emplace_back();
    } else if (!reps.empty() && line.rfind("[", 0) == 0) {
      reps.back().push_back(line.substr(line.find(']') + 1));
    }
  }
  pclose(pipe);
  return reps;
}

bool scrmPresent() { return std::system("scrm --version >/dev/null 2>&1") == 0; }

// Pair time of a two-tip newick "(1:t,2:t);" in scrm's units.
double pairTimeOf(const std::string& newick) { return std::stod(newick.substr(newick.find(':') + 1)); }

}  // namespace

TEST(RecombinationStatistics, TreesAlongTheChromosomeHaveTheCoalescentMarginals) {
  // Every marginal tree is a coalescent tree: one deme, E[T_MRCA] = 2N(1 - 1/n) and
  // E[L] = 2N a_n, a_n = sum_{i<n} 1/i, at the first, middle and last marker.
  const int n = 6, reps = 6000;
  const double N = 1000;
  EngineModel model({n}, 31);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  const long S = 2001;
  chrom.add(S, 50.0 / (2 * N * (S - 1)), DNA);  // 2N r (S - 1) = 50
  const std::vector<long> positions = {0, S / 2, S - 1};
  std::vector<Moments> mrca(3), length(3);
  simulateChromosomes(model, chrom, positions, reps, [&](const ChromosomeWatch& w, const TDemeCollection&) {
    for (size_t i = 0; i < 3; ++i) {
      mrca[i].add(w.rootTimes[i]);
      length[i].add(w.lengths[i]);
    }
  });
  double an = 0.0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  const char* where[] = {"first", "middle", "last"};
  for (size_t i = 0; i < 3; ++i) {
    expectWithinSE(mrca[i], 2 * N * (1 - 1.0 / n), std::string("one deme T_MRCA, ") + where[i]);
    expectWithinSE(length[i], 2 * N * an, std::string("one deme length, ") + where[i]);
  }
}

TEST(RecombinationStatistics, TwoDemesWithLowMigrationKeepTheirMarginals) {
  // Two demes of N copies, each lineage leaves at rate m. One copy per deme: the pair time
  // has E[T] = 2N + 1/(2m) (from W = 1/(1/N + 2m) + 2m/(1/N + 2m) B, B = 1/(2m) + W). With
  // three copies per deme the marginals are compared with trees built without recombination.
  // A lineage above the previous root that stopped migrating would make later trees deeper.
  const double N = 1000, m = 0.0001;
  const long S = 20001;  // small recombination probability per site even for deep trees
  struct Case {
    std::vector<int> samples;
    int reps;
  } cases[] = {{{1, 1}, 8000}, {{3, 3}, 20000}};
  for (const Case& c : cases) {
    EngineModel model(c.samples, 41);
    model.matrices[0] = EngineModel::matrix({{0, m * unit}, {m * unit, 0}});
    ASSERT_EQ(model.setUp(), 1);
    ChromModel chrom;
    chrom.add(S, 100.0 / (2 * N * (S - 1)), DNA);  // 2N r (S - 1) = 100, a small chance per site
    const std::vector<long> positions = {0, S / 2, S - 1};
    std::vector<Moments> mrca(3), length(3);
    simulateChromosomes(model, chrom, positions, c.reps, [&](const ChromosomeWatch& w, const TDemeCollection&) {
      for (size_t i = 0; i < 3; ++i) {
        mrca[i].add(w.rootTimes[i]);
        length[i].add(w.lengths[i]);
      }
    });
    // Reference: trees without recombination of the same model.
    EngineModel plain(c.samples, 43);
    plain.matrices[0] = EngineModel::matrix({{0, m * unit}, {m * unit, 0}});
    ASSERT_EQ(plain.setUp(), 1);
    Moments plainMrca, plainLength;
    for (int r = 0; r < 4 * c.reps; ++r) {
      ASSERT_EQ(plain.coll.buildTreeNoRecContinousTime(), 1);
      plainMrca.add(plain.coll.genealogy.tree.root->time * unit);
      plainLength.add(treeLength(plain.coll.genealogy.tree));
      plain.coll.reset(plain.sizes, plain.growth);
    }
    const std::string label = std::to_string(c.samples[0]) + "+" + std::to_string(c.samples[1]) + " copies";
    if (c.samples[0] == 1) {
      expectWithinSE(plainMrca, 2 * N + 1 / (2 * m), "two demes, no recombination: T");
    }
    const char* where[] = {"first", "middle", "last"};
    for (size_t i = 0; i < 3; ++i) {
      expectWithinSE(mrca[i].mean(), plainMrca.mean(), std::hypot(mrca[i].se(), plainMrca.se()),
                      "two demes " + label + " T_MRCA, " + where[i]);
      expectWithinSE(length[i].mean(), plainLength.mean(), std::hypot(length[i].se(), plainLength.se()),
                      "two demes " + label + " length, " + where[i]);
    }
  }
}

TEST(RecombinationStatistics, RecombinationCountIsRateTimesSitesTimesTreeLength) {
  // DNA chromosome of S sites, rate r between adjacent sites: every site's tree has length L
  // with E[L] = 2N a_n, so E[recombinations] = r (S - 1) 2N a_n.
  const int n = 5, reps = 3000;
  const double N = 1000;
  const long S = 100001;
  double an = 0.0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  const double r = 40.0 / ((S - 1) * 2 * N * an);
  EngineModel model({n}, 51);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(S, r, DNA);
  Moments count;
  simulateChromosomes(model, chrom, {}, reps, [&](const ChromosomeWatch&, const TDemeCollection& coll) {
    count.add(coll.store.totRecombEvents);
  });
  expectWithinSE(count, r * (S - 1) * 2 * N * an, "recombinations on a DNA chromosome");
}

TEST(RecombinationStatistics, PairTimeCovarianceMatchesSequentialMarkovSimulator) {
  // Two copies, pair times T(0) and T(d) at the ends of a DNA segment with rho = 2N r d. The exact
  // recombining coalescent gives Cov = N^2 (rho + 18) / (rho^2 + 13 rho + 18); a sequentially
  // Markov process gives somewhat less. Reference: scrm -l 0 (time unit 2N generations).
  if (!scrmPresent()) GTEST_SKIP() << "scrm is not installed: the comparison is skipped";
  const double N = 1000;
  const long d = 10000;
  const int reps = 60000;
  for (double rho : {1.0, 5.0, 20.0}) {
    EngineModel model({2}, 61);
    ASSERT_EQ(model.setUp(), 1);
    ChromModel chrom;
    chrom.add(d + 1, rho / (2 * N * d), DNA);
    double sx = 0, sy = 0, sxy = 0, sxxyy = 0;
    simulateChromosomes(model, chrom, {0, d}, reps, [&](const ChromosomeWatch& w, const TDemeCollection&) {
      const double x = w.rootTimes[0], y = w.rootTimes[1];
      sx += x;
      sy += y;
      sxy += x * y;
      sxxyy += x * x * y * y;
    });
    const double cov = sxy / reps - (sx / reps) * (sy / reps);
    const double seCov = std::sqrt((sxxyy / reps - (sxy / reps) * (sxy / reps)) / reps);

    char args[200];
    std::snprintf(args, sizeof args, "2 %d -r %g %ld -l 0 -T -seed %d", reps, rho, d, 71 + static_cast<int>(rho));
    const auto scrm = runScrm(args);
    ASSERT_EQ(static_cast<int>(scrm.size()), reps) << "scrm " << args;
    double tx = 0, ty = 0, txy = 0, txxyy = 0;
    for (const auto& trees : scrm) {
      ASSERT_FALSE(trees.empty());
      const double x = pairTimeOf(trees.front()) * 2 * N, y = pairTimeOf(trees.back()) * 2 * N;
      tx += x;
      ty += y;
      txy += x * y;
      txxyy += x * x * y * y;
    }
    const double scrmCov = txy / reps - (tx / reps) * (ty / reps);
    const double scrmSe = std::sqrt((txxyy / reps - (txy / reps) * (txy / reps)) / reps);
    const double exact = N * N * (rho + 18) / (rho * rho + 13 * rho + 18);
    const std::string label = "rho " + std::to_string(static_cast<int>(rho));
    expectWithinSE(cov, scrmCov, std::hypot(seCov, scrmSe), label + ": Cov(T(0), T(d)) vs scrm -l 0");
    std::printf("  %-58s exact ARG %11.5g\n", label.c_str(), exact);
    // Below the exact value, by no more than the sequentially Markov simulator's shortfall.
    EXPECT_LT(cov, exact + 4 * seCov) << label;
    EXPECT_GT(cov, exact - std::max(0.0, exact - scrmCov) - 4 * std::hypot(seCov, scrmSe)) << label;
  }
}

TEST(RecombinationStatistics, DistinctTreesAlongTheChromosomeMatchSequentialMarkovSimulator) {
  // Number of distinct marginal trees (a tree counts when it differs from the one before) along a
  // segment with rho = 2N r (S - 1) = 20, five copies, against scrm -l 0 (consecutive equal trees,
  // after a recombination that joins back its own branch, count once).
  if (!scrmPresent()) GTEST_SKIP() << "scrm is not installed: the comparison is skipped";
  const double N = 1000, rho = 20;
  const long S = 10001;
  const int reps = 4000, n = 5;
  EngineModel model({n}, 81);
  ASSERT_EQ(model.setUp(), 1);
  ChromModel chrom;
  chrom.add(S, rho / (2 * N * (S - 1)), DNA);
  Moments ours;
  simulateChromosomes(model, chrom, {}, reps, [&](const ChromosomeWatch& w, const TDemeCollection&) { ours.add(w.trees); });
  char args[200];
  std::snprintf(args, sizeof args, "%d %d -r %g %ld -l 0 -T -seed 91", n, reps, rho, S - 1);
  const auto scrm = runScrm(args);
  ASSERT_EQ(static_cast<int>(scrm.size()), reps);
  Moments theirs;
  for (const auto& trees : scrm) {
    int distinct = 0;
    for (size_t i = 0; i < trees.size(); ++i) distinct += i == 0 || trees[i] != trees[i - 1];
    theirs.add(distinct);
  }
  expectWithinSE(ours.mean(), theirs.mean(), std::hypot(ours.se(), theirs.se()), "distinct trees, rho 20, n 5");
}
