#include "foundation/randomStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "foundation/GlobalRandom.h"

namespace {

std::vector<double> firstUniforms(long seed, int n) {
  GlobalRandom g;
  g.InitializeGenerator(seed);
  std::vector<double> u(n);
  for (double& x : u) x = g.NormalizedFlatDistributionValue();
  return u;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// Draws i at which stream b moved from stream a by the same step as stream c from stream b
// ((b - a) mod 1 == (c - b) mod 1). Streams that are affine in their seed, seeded one step apart,
// repeat the step at every draw.
int repeatedSteps(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c) {
  int repeated = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const long long ab = std::llround(std::fmod(b[i] - a[i] + 1.0, 1.0) * 1e9) % 1000000000;
    const long long bc = std::llround(std::fmod(c[i] - b[i] + 1.0, 1.0) * 1e9) % 1000000000;
    if (ab == bc) ++repeated;
  }
  return repeated;
}

}  // namespace

// Neighbouring streams (batches 0 and 1, runs 0 and 1 of a seed; the same stream of neighbouring
// seeds) are unrelated: no correlation, and no step from one stream to the next that repeats. With
// seeds one apart the generator's streams move by the same step at every draw.
TEST(RandomStreams, NeighbouringStreamsAreUnrelated) {
  const int n = 1000;
  struct Pair {
    const char* what;
    long seedA, seedB;
  };
  const Pair pairs[] = {
      {"batches 0 and 1", deriveStreamSeed(100, RandomStream::Batch, 0), deriveStreamSeed(100, RandomStream::Batch, 1)},
      {"runs 0 and 1", deriveStreamSeed(100, RandomStream::Run, 0), deriveStreamSeed(100, RandomStream::Run, 1)},
      {"batch 0 of seeds 100 and 101", deriveStreamSeed(100, RandomStream::Batch, 0),
       deriveStreamSeed(101, RandomStream::Batch, 0)},
      {"run 1 of seed 100, run 0 of seed 101", deriveStreamSeed(100, RandomStream::Run, 1),
       deriveStreamSeed(101, RandomStream::Run, 0)},
      {"run 0 and batch 0", deriveStreamSeed(100, RandomStream::Run, 0), deriveStreamSeed(100, RandomStream::Batch, 0)},
  };
  for (const Pair& p : pairs) {
    const std::vector<double> a = firstUniforms(p.seedA, n);
    const std::vector<double> b = firstUniforms(p.seedB, n);
    EXPECT_LT(std::fabs(correlation(a, b)), 0.1) << p.what;
  }
  for (RandomStream kind : {RandomStream::Run, RandomStream::Batch}) {
    const std::vector<double> s0 = firstUniforms(deriveStreamSeed(100, kind, 0), n);
    const std::vector<double> s1 = firstUniforms(deriveStreamSeed(100, kind, 1), n);
    const std::vector<double> s2 = firstUniforms(deriveStreamSeed(100, kind, 2), n);
    EXPECT_LT(repeatedSteps(s0, s1, s2), 5);
  }
  // What the derivation avoids: streams seeded one apart repeat their step at every draw.
  EXPECT_GT(repeatedSteps(firstUniforms(100, n), firstUniforms(101, n), firstUniforms(102, n)), 990);
}

// The same inputs give the same seed, inside the range where every seed gives its own table.
TEST(RandomStreams, SeedsAreReproducibleAndInRange) {
  std::set<long> seen;
  for (long user : {0L, 1L, 2L, 999999L, -7L}) {
    for (RandomStream kind : {RandomStream::Run, RandomStream::Batch}) {
      for (long index = 0; index < 100; ++index) {
        const long s = deriveStreamSeed(user, kind, index);
        EXPECT_EQ(s, deriveStreamSeed(user, kind, index));
        EXPECT_GE(s, 161803398L);
        EXPECT_LE(s, 1161803397L);
        seen.insert(s);
      }
    }
  }
  EXPECT_EQ(seen.size(), 1000u);
}
