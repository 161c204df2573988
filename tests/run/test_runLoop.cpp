#include <gtest/gtest.h>

#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "foundation/randomStreams.h"
#include "run/globals.h"
#include "run/runLoop.h"

TEST(BatchGenerators, EachBatchInUseHasItsOwnSeed) {
  TSimSettings::numBatches = 3;
  {
    const BatchGenerators generators(7);
    ASSERT_NE(ranGenArray, nullptr);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(ranGenArray[b].getSeed(), deriveStreamSeed(7, RandomStream::Batch, b));
    EXPECT_EQ(ranGenArray[3].getSeed(), -1);  // beyond the batches in use: never seeded
    EXPECT_EQ(ranGenArray[MAX_NUM_BATCHES - 1].getSeed(), -1);
    // Batch 1 draws the sequence of its own seed.
    GlobalRandom same;
    same.InitializeGenerator(deriveStreamSeed(7, RandomStream::Batch, 1));
    EXPECT_EQ(ranGenArray[1].NormalizedFlatDistributionValue(), same.NormalizedFlatDistributionValue());
  }
  EXPECT_EQ(ranGenArray, nullptr);
  TSimSettings::numBatches = 12;
}
