// Expected spectra of the FREQ driver against closed forms and numerical integration.
//
// Units: a pair of lineages in a deme of N gene copies coalesces at rate 1/N per generation, so
// with k lineages the coalescence rate is C(k,2)/N. A branch of a Kingman genealogy present
// while k lineages remain subtends i of the n tips with probability
// C(n-i-1, k-2) / C(n-1, k-1) (Polya urn), whatever the times; the k family sizes are a uniform
// composition of n into k parts. The driver's relative spectrum is sum(L_cell) / sum(L) over the
// genealogies; the standard error comes from K independent replicates (other seeds).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/run/freqRun.h"
#include "tests/support/moments.h"

namespace {

double choose(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0.0;
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0));
}

// P(a branch among k lineages subtends i of n tips).
double familySize(int i, int k, int n) {
  if (k == 1) return i == n ? 1.0 : 0.0;
  return choose(n - i - 1, k - 2) / choose(n - 1, k - 1);
}

// P(s randomly chosen families of a uniform composition of n into k parts hold a tips).
double subsetTips(int a, int s, int k, int n) {
  if (s == 0) return a == 0 ? 1.0 : 0.0;
  if (s == k) return a == n ? 1.0 : 0.0;
  return choose(a - 1, s - 1) * choose(n - a - 1, k - s - 1) / choose(n - 1, k - 1);
}

// Pure-death process of n lineages with rates C(k,2)/N(t) from 0 to tEnd (or until one lineage
// is left): occupation times of every k and the probabilities at tEnd. RK4, step small against
// the fastest rate.
struct DeathProcess {
  std::vector<double> time;  // time[k]: expected time with k lineages
  std::vector<double> p;     // p[k]: probability of k lineages at the end

  DeathProcess(int n, const std::function<double(double)>& size, double tEnd) : time(n + 1, 0.0), p(n + 1, 0.0) {
    p[n] = 1.0;
    auto derivative = [&](double t, const std::vector<double>& q) {
      std::vector<double> d(n + 1, 0.0);
      const double invN = 1.0 / size(t);
      for (int k = 2; k <= n; ++k) {
        const double flow = k * (k - 1) / 2.0 * invN * q[k];
        d[k] -= flow;
        d[k - 1] += flow;
      }
      return d;
    };
    double t = 0.0;
    while (t < tEnd && p[1] < 1.0 - 1e-13) {
      const double fastest = n * (n - 1) / 2.0 / size(t);
      const double h = std::min({1.0 / (20.0 * fastest), tEnd - t, 50.0});
      auto add = [&](const std::vector<double>& q, const std::vector<double>& d, double f) {
        std::vector<double> r(q);
        for (int k = 0; k <= n; ++k) r[k] += f * d[k];
        return r;
      };
      const auto k1 = derivative(t, p);
      const auto k2 = derivative(t + h / 2, add(p, k1, h / 2));
      const auto k3 = derivative(t + h / 2, add(p, k2, h / 2));
      const auto k4 = derivative(t + h, add(p, k3, h));
      for (int k = 1; k <= n; ++k) {
        // Simpson's rule for the occupation time over the step.
        time[k] += h / 6 * (p[k] + 4 * add(p, k1, h / 2)[k] + add(p, k3, h)[k]);
        p[k] += h / 6 * (k1[k] + 2 * k2[k] + 2 * k3[k] + k4[k]);
      }
      t += h;
    }
  }
};

// The replicates' relative spectra (runs[r][c]: cell c of replicate r) cell by cell: within 4
// standard errors of want, exactly 0 where want is.
void expectWithinFourSE(const std::vector<std::vector<double>>& runs, const std::vector<double>& want, const char* what) {
  for (std::size_t c = 0; c < want.size(); ++c) {
    Moments cell;
    for (const auto& r : runs) {
      ASSERT_EQ(r.size(), want.size());
      cell.add(r[c]);
    }
    if (want[c] == 0.0) {
      EXPECT_EQ(cell.mean(), 0.0) << what << " cell " << c;
    } else {
      expectWithinSE(cell, want[c], std::string(what) + " cell " + std::to_string(c));
    }
  }
}

// The runs of these tests: both allele kinds per deme and pair, 8 batches on 4 threads.
const TSimSwitches kSwitches = driverSwitches(8, 4);

// K replicates of m genealogies; `cells` reads the relative cells wanted from the driver's sums.
std::vector<std::vector<double>> simulate(const std::string& par, int replicates, int m,
                                          const std::function<std::vector<double>(const TDemeCollection&)>& cells) {
  std::vector<std::vector<double>> runs;
  for (int k = 0; k < replicates; ++k) {
    FreqRun run(par, 1000 + 17 * k, kSwitches);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.simulate(m), m);
    runs.push_back(cells(run.settings.demeCollection));
  }
  return runs;
}

std::vector<double> relative(const std::vector<double>& cells, long double total) {
  std::vector<double> r;
  for (double c : cells) r.push_back(static_cast<double>(c / total));
  return r;
}

std::vector<double> flatPair(const AFS& s) {
  std::vector<double> cells;
  for (const auto& row : s.pairAFS(1, 0)) cells.insert(cells.end(), row.begin(), row.end());
  return relative(cells, s.totTreeLength);
}

// Joint derived spectrum E[L(a, b)] / E[L] (rows b in deme 1, columns a in deme 0) of two demes
// of N0 and N1 copies that merge at generation T into a deme of NA copies, without migration.
std::vector<double> splitReference(int n0, int n1, double N0, double N1, double NA, double T) {
  std::vector<std::vector<double>> L(n1 + 1, std::vector<double>(n0 + 1, 0.0));
  DeathProcess d0(n0, [N0](double) { return N0; }, T);
  DeathProcess d1(n1, [N1](double) { return N1; }, T);
  // Before the split each deme's branches hold tips of that deme only.
  for (int k = 1; k <= n0; ++k)
    for (int a = 1; a <= n0; ++a) L[0][a] += k * d0.time[k] * familySize(a, k, n0);
  for (int k = 1; k <= n1; ++k)
    for (int b = 1; b <= n1; ++b) L[b][0] += k * d1.time[k] * familySize(b, k, n1);
  // After it, a Kingman genealogy of the k0 + k1 surviving lineages in the ancestral deme.
  for (int k0 = 1; k0 <= n0; ++k0)
    for (int k1 = 1; k1 <= n1; ++k1) {
      const double start = d0.p[k0] * d1.p[k1];
      if (start == 0.0) continue;
      const int m = k0 + k1;
      for (int j = 2; j <= m; ++j) {
        const double length = start * j * NA / (j * (j - 1) / 2.0);
        for (int s = 1; s <= m - j + 1; ++s) {
          const double ps = familySize(s, j, m);
          for (int s0 = std::max(0, s - k1); s0 <= std::min(s, k0); ++s0) {
            const double hyper = choose(k0, s0) * choose(k1, s - s0) / choose(m, s);
            for (int a = 0; a <= n0; ++a)
              for (int b = 0; b <= n1; ++b)
                L[b][a] += length * ps * hyper * subsetTips(a, s0, k0, n0) * subsetTips(b, s - s0, k1, n1);
          }
        }
      }
    }
  double total = 0.0;
  for (const auto& row : L)
    for (double c : row) total += c;
  std::vector<double> cells;
  for (const auto& row : L)
    for (double c : row) cells.push_back(c / total);
  return cells;
}

}  // namespace

// One deme of constant size: the waits are their expected values, the derived spectrum is
// (1/i) / a_{n-1} with a_{n-1} = sum_{j<n} 1/j; the minor spectrum folds it (i and n - i
// together, cell n/2 alone).
TEST(ExpectedSFSStatistics, OneConstantDeme) {
  const int n = 10;
  const auto par = freqParFile({10000}, {n}, {0}, {}, {});
  double a = 0.0;
  for (int j = 1; j < n; ++j) a += 1.0 / j;
  std::vector<double> daf(n + 1, 0.0), maf(n + 1, 0.0);
  for (int i = 1; i < n; ++i) {
    daf[i] = 1.0 / i / a;
    maf[std::min(i, n - i)] += daf[i];
  }
  const auto dafRuns = simulate(par, 16, 4000, [](const TDemeCollection& c) {
    return relative(c.expDAF()->popAFS(0), c.expDAF()->totTreeLength);
  });
  expectWithinFourSE(dafRuns, daf, "DAF");
  const auto mafRuns = simulate(par, 16, 4000, [](const TDemeCollection& c) {
    return relative(c.expMAF()->popAFS(0), c.expMAF()->totTreeLength);
  });
  expectWithinFourSE(mafRuns, maf, "MAF");
}

// One constant deme of N gene copies and two or three sampled copies: every genealogy has the same
// branches, the waits being their expected values N / C(k,2) (CT units: N / 10^6). n = 2: two
// branches of N each, cell 1. n = 3: three branches of N/3, then one of N subtending one copy and
// one of N subtending two: derived cells (2N, N) = (1/1, 1/2) / a_2 x 3N exactly; folded, cell 1
// takes both. The tree length sums n N a_{n-1} per genealogy.
TEST(ExpectedSFSStatistics, OneConstantDemeOfTwoOrThreeCopiesIsExact) {
  const double N = 10000 / TDemeCollection::CTTimeUnit;
  const int m = 1000;
  struct Case {
    int n;
    std::vector<double> daf, maf;  // per genealogy, in CT units
  };
  for (const Case& c : {Case{2, {0, 2 * N, 0}, {0, 2 * N, 0}}, Case{3, {0, 2 * N, N, 0}, {0, 3 * N, 0, 0}}}) {
    FreqRun run(freqParFile({10000}, {c.n}, {0}, {}, {}), 7, kSwitches);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.simulate(m), m);
    const TDemeCollection& coll = run.settings.demeCollection;
    double length = 0.0;
    for (std::size_t k = 0; k < c.daf.size(); ++k) {
      EXPECT_NEAR(coll.expDAF()->popAFS(0)[k], m * c.daf[k], 1e-12) << "n = " << c.n << ", derived cell " << k;
      EXPECT_NEAR(coll.expMAF()->popAFS(0)[k], m * c.maf[k], 1e-12) << "n = " << c.n << ", minor cell " << k;
      length += c.daf[k];
    }
    EXPECT_NEAR(static_cast<double>(coll.expDAF()->totTreeLength), m * length, 1e-12) << "n = " << c.n;
    EXPECT_NEAR(static_cast<double>(coll.expMAF()->totTreeLength), m * length, 1e-12) << "n = " << c.n;
  }
}

// Two demes that merge at generation T without migration. At T = 0 the reference is the closed
// form C(n0,a) C(n1,b) / ((a+b) C(n0+n1, a+b)) (a branch of a+b tips has expected length
// 2N/(a+b) and its tips are a random subset); for T > 0 the pure-death process of each deme is
// integrated up to T. With two sampled demes the per-deme spectra are the margins of the joint one.
TEST(ExpectedSFSStatistics, TwoDemesSplitWithoutMigration) {
  const int n0 = 5, n1 = 4;
  // The reference itself at T = 0 against the closed form.
  const auto atZero = splitReference(n0, n1, 10000, 5000, 10000, 0.0);
  std::vector<double> closed((n1 + 1) * (n0 + 1), 0.0);
  double total = 0.0;
  for (int b = 0; b <= n1; ++b)
    for (int a = 0; a <= n0; ++a)
      if (a + b > 0 && a + b < n0 + n1) {
        closed[b * (n0 + 1) + a] = choose(n0, a) * choose(n1, b) / ((a + b) * choose(n0 + n1, a + b));
        total += closed[b * (n0 + 1) + a];
      }
  for (std::size_t c = 0; c < closed.size(); ++c) ASSERT_NEAR(atZero[c], closed[c] / total, 1e-12) << c;

  struct Case {
    double T;
    double resize;  // ancestral size / size of deme 0
  };
  for (const Case& c : {Case{0.0, 1.0}, Case{3000.0, 2.0}}) {
    const std::string event = std::to_string(static_cast<long>(c.T)) + " 1 0 1 " + std::to_string(c.resize) + " 0 0";
    const auto par = freqParFile({10000, 5000}, {n0, n1}, {0, 0}, {}, {event});
    const auto runs = simulate(par, 16, 5000, [](const TDemeCollection& coll) {
      const AFS& daf = *coll.expDAF();
      // The per-deme vectors are filled too, as the margins of the pair.
      for (std::size_t a = 0; a < daf.popAFS(0).size(); ++a) {
        double margin = 0.0;
        for (const auto& row : daf.pairAFS(1, 0)) margin += row[a];
        EXPECT_NEAR(daf.popAFS(0)[a], margin, 1e-9 * (1.0 + margin));
      }
      return flatPair(daf);
    });
    expectWithinFourSE(runs, splitReference(n0, n1, 10000, 5000, 10000 * c.resize, c.T),
                       c.T == 0.0 ? "split at 0" : "split at 3000");
  }
}

// One deme whose size shrinks into the past, N(t) = N0 exp(r t) with r < 0 (a growing deme
// forward in time): occupation times of the pure-death process integrated numerically.
TEST(ExpectedSFSStatistics, GrowingDeme) {
  const int n = 8;
  const double N0 = 10000, r = -0.0002;
  DeathProcess d(n, [&](double t) { return N0 * std::exp(r * t); }, 1e9);
  std::vector<double> L(n + 1, 0.0);
  double total = 0.0;
  for (int k = 2; k <= n; ++k)
    for (int i = 1; i < n; ++i) {
      L[i] += k * d.time[k] * familySize(i, k, n);
      total += k * d.time[k] * familySize(i, k, n);
    }
  for (double& x : L) x /= total;
  const auto par = freqParFile({10000}, {n}, {r}, {}, {});
  const auto runs = simulate(par, 16, 5000, [](const TDemeCollection& c) {
    return relative(c.expDAF()->popAFS(0), c.expDAF()->totTreeLength);
  });
  expectWithinFourSE(runs, L, "growing deme");
}
