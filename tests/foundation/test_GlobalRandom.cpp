/*
 * Compares GlobalRandom draw by draw with ReferenceSubtractive, a separate transcription of the
 * subtractive generator, over several seeds. It pins the first values of two seeds, so both sides
 * cannot drift together. Further tests cover seed sign, reseeding, copying, extreme and unset
 * seeds, Poisson draws at degenerate and ordinary means, and gammln.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/GlobalRandom.h"

namespace {

// Independent transcription of the subtractive generator: seed the 55-entry table from
// mj = |161803398 - |seed|| mod 1e9, fill it in the order 21i mod 55, warm it four times, take
// one discarded step, then each draw subtracts entry inext+31 (mod 55) from entry inext.
class ReferenceSubtractive {
public:
  // For seed 1, mj starts at 161803397. For seed 200000000 the difference is -38196602, so
  // 38196602 is used.
  explicit ReferenceSubtractive(long long seed) {
    const long long big = 1000000000LL;
    long long absSeed = seed < 0 ? -seed : seed;
    long long mj = 161803398LL - absSeed;
    if (mj < 0) mj = -mj;
    mj %= big;
    ma[55] = mj;
    long long mk = 1;
    for (int i = 1; i <= 54; i++) {
      // 21 and 55 share no factor, so ii visits each index 1..54 once; with ma[55] set above, the
      // whole table 1..55 is filled.
      int ii = (21 * i) % 55;
      ma[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += big;
      mj = ma[ii];
    }
    for (int k = 1; k <= 4; k++)
      for (int i = 1; i <= 55; i++) {
        // 1 + (i + 30) % 55 is the entry 31 places after i, wrapping within 1..55; adding 1e9 back
        // keeps each entry in [0, 1e9).
        ma[i] -= ma[1 + (i + 30) % 55];
        if (ma[i] < 0) ma[i] += big;
      }
    // inextp starts 31 ahead of inext, the same distance the warm-up used.
    inext = 0;
    inextp = 31;
    next();  // the discarded first step
  }
  long long next() {
    if (++inext == 56) inext = 1;
    if (++inextp == 56) inextp = 1;
    long long mj = ma[inext] - ma[inextp];
    if (mj < 0) mj += 1000000000LL;
    ma[inext] = mj;
    return mj;
  }

private:
  long long ma[56] = {};
  int inext = 0, inextp = 0;
};

}  // namespace

TEST(GlobalRandom, GoldenSequenceMatchesIndependentTranscription) {
  for (long seed : {1L, 12345L, 999999L, 200000000L}) {
    GlobalRandom g;
    g.InitializeGenerator(seed);
    ReferenceSubtractive ref(seed);
    for (int i = 0; i < 2000; ++i) {
      long long expected = ref.next();
      // Even draws check the uniform and odd draws the coin, so each method must take exactly one
      // step. YesOrNo is expected true when the integer is below 500000000, which is a uniform
      // below one half.
      if (i % 2 == 0) {
        ASSERT_EQ(g.NormalizedFlatDistributionValue(), static_cast<double>(expected) * 1e-9) << seed << " " << i;
      } else {
        ASSERT_EQ(g.YesOrNo(), expected < 500000000) << seed << " " << i;
      }
    }
  }
}

TEST(GlobalRandom, PinnedFirstValues) {
  // First three integers for seed 1 and seed 12345, from the transcription above.
  struct Case {
    long seed;
    long long first[3];
  };
  const Case cases[] = {{1, {715119168, 33021107, 874393600}}, {12345, {925464728, 418061483, 289637592}}};
  for (const Case& c : cases) {
    GlobalRandom g;
    g.InitializeGenerator(c.seed);
    for (long long expected : c.first) {
      // Draws are integers times 1e-9, so rounding the uniform times 1e9 recovers the integer.
      EXPECT_EQ(std::llround(g.NormalizedFlatDistributionValue() * 1e9), expected) << c.seed;
    }
  }
}

TEST(GlobalRandom, SeedSignAndReseedingGiveSameSequence) {
  GlobalRandom a, b;
  a.InitializeGenerator(4242);
  b.InitializeGenerator(-4242);
  std::vector<double> first;
  for (int i = 0; i < 100; ++i) {
    double v = a.NormalizedFlatDistributionValue();
    first.push_back(v);
    ASSERT_EQ(v, b.NormalizedFlatDistributionValue());
  }
  // After 100 draws, a copy must carry the table and both indices to give the same next ten
  // values.
  GlobalRandom copy = a;  // a copy continues the same sequence
  for (int i = 0; i < 10; ++i) ASSERT_EQ(copy.NormalizedFlatDistributionValue(), a.NormalizedFlatDistributionValue());
  a.InitializeGenerator(4242);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.NormalizedFlatDistributionValue(), first[i]);
  EXPECT_EQ(a.getSeed(), 4242);
}

TEST(GlobalRandom, ExtremeSeedsGiveValidUniforms) {
  // Seeds 161803398 and 1161803398 both make mj zero: the second gives -1e9, whose magnitude the
  // modulo reduces to 0. Seed 161803399 makes mj 1. The check asks for a mean of 0.5 within 0.02.
  const long seeds[] = {0, 161803398, 161803399, 1161803398, INT32_MIN, INT32_MAX, LONG_MIN, LONG_MAX};
  for (long seed : seeds) {
    GlobalRandom g;
    g.InitializeGenerator(seed);
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
      double u = g.NormalizedFlatDistributionValue();
      ASSERT_GE(u, 0.0) << seed;
      ASSERT_LT(u, 1.0) << seed;
      sum += u;
    }
    EXPECT_NEAR(sum / 10000, 0.5, 0.02) << seed;
  }
  // The most negative 32-bit seed behaves as its magnitude.
  GlobalRandom neg, pos;
  neg.InitializeGenerator(INT32_MIN);
  pos.InitializeGenerator(2147483648L);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(neg.NormalizedFlatDistributionValue(), pos.NormalizedFlatDistributionValue());
}

TEST(GlobalRandom, UnseededGeneratorDrawsTheSequenceOfSeedMinusOne) {
  GlobalRandom unseeded;
  // The reference takes the seed's magnitude, so this is also the sequence of seed 1.
  ReferenceSubtractive ref(-1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(unseeded.NormalizedFlatDistributionValue(), static_cast<double>(ref.next()) * 1e-9);
}

TEST(GlobalRandom, PoissonEdgeMeans) {
  GlobalRandom g;
  g.InitializeGenerator(77);
  const double degenerate[] = {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double mean : degenerate) {
    // Zero, negative, NaN and infinite means all give 0.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(g.PoissonDistributionValue(mean), 0.0) << mean;
  }
  for (double mean : {0.3, 5.0, 12.0, 20.0, 5.0, 1e6}) {
    for (int i = 0; i < 200; ++i) {
      double k = g.PoissonDistributionValue(mean);
      ASSERT_GE(k, 0.0);
      ASSERT_EQ(k, std::floor(k));
    }
  }
  // A cached mean and a fresh generator give the same draws.
  GlobalRandom x, y;
  x.InitializeGenerator(5);
  y.InitializeGenerator(5);
  for (double mean : {5.0, 5.0, 20.0, 5.0, 20.0}) ASSERT_EQ(x.PoissonDistributionValue(mean), y.PoissonDistributionValue(mean));
}

TEST(GlobalRandom, LogGammaSeries) {
  // ln Γ(n) = ln((n-1)!)
  double logFactorial = 0.0;
  for (int n = 1; n <= 30; ++n) {
    if (n > 1) logFactorial += std::log(n - 1.0);
    // The tolerance grows with the value: 1e-9 times 1 + ln((n-1)!).
    EXPECT_NEAR(gammln(n), logFactorial, 1e-9 * (1.0 + logFactorial)) << n;
  }
  // Γ(1/2) = √π, so ln Γ(1/2) = ln(π)/2.
  EXPECT_NEAR(gammln(0.5), 0.5 * std::log(M_PI), 1e-10);
}
