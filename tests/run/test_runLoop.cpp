#include <gtest/gtest.h>

#include "foundation/GlobalRandom.h"
#include "foundation/randomStreams.h"
#include "run/globals.h"
#include "run/runLoop.h"

TEST(BatchGenerators, EachBatchInUseHasItsOwnSeed) {
  const BatchGenerators generators(7, 3);
  GlobalRandom* batch = generators.data();
  ASSERT_NE(batch, nullptr);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(batch[b].getSeed(), deriveStreamSeed(7, RandomStream::Batch, b));
  EXPECT_EQ(batch[3].getSeed(), -1);  // beyond the batches in use: never seeded
  EXPECT_EQ(batch[MAX_NUM_BATCHES - 1].getSeed(), -1);
  // Batch 1 draws the sequence of its own seed.
  GlobalRandom same;
  same.InitializeGenerator(deriveStreamSeed(7, RandomStream::Batch, 1));
  EXPECT_EQ(batch[1].NormalizedFlatDistributionValue(), same.NormalizedFlatDistributionValue());
}
