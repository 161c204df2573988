// Replicate runs with neighbouring seeds are independent: their expected spectra are
// uncorrelated. (Batch b of seed s used to be batch b - 1 of seed s + 1, so that with 12 batches
// consecutive seeds shared 11 of their 12 batches of genealogies.)

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/run/freqRun.h"
#include "tests/support/moments.h"

namespace {

// Relative singleton cell of the derived spectrum of one FREQ run of m genealogies with seed s,
// with the default batch count.
double singletonCell(const std::string& par, long seed, int m) {
  TSimSwitches derived = driverSwitches(12, 4);
  derived.compMAF = false;
  FreqRun run(par, seed, derived);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.simulate(m), m);
  const AFS& daf = *run.settings.demeCollection.expDAF();
  return static_cast<double>(daf.popAFS(0)[1] / daf.totTreeLength);
}

}  // namespace

// 300 pairs of seeds s and s + 1, one deme of 10 copies, 2400 genealogies per run: the Pearson
// correlation of the pairs' singleton cells. Independent pairs give r with standard error
// 1 / sqrt(300) = 0.058; |r| < 4 SE.
TEST(RandomStreamsStatistics, NeighbouringSeedsGiveUncorrelatedSpectra) {
  const auto par = freqParFile({10000}, {10}, {0}, {}, {});
  const int pairs = 300;
  std::vector<double> a(pairs), b(pairs);
  for (int k = 0; k < pairs; ++k) {
    const long s = 20000 + 2 * k;
    a[k] = singletonCell(par, s, 2400);
    b[k] = singletonCell(par, s + 1, 2400);
  }
  double ma = 0, mb = 0;
  for (int k = 0; k < pairs; ++k) {
    ma += a[k] / pairs;
    mb += b[k] / pairs;
  }
  double sab = 0, saa = 0, sbb = 0;
  for (int k = 0; k < pairs; ++k) {
    sab += (a[k] - ma) * (b[k] - mb);
    saa += (a[k] - ma) * (a[k] - ma);
    sbb += (b[k] - mb) * (b[k] - mb);
  }
  const double r = sab / std::sqrt(saa * sbb);
  expectWithinSE(r, 0.0, 1.0 / std::sqrt(static_cast<double>(pairs)), "correlation of neighbouring streams");
}
