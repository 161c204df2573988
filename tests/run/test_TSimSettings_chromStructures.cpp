#include <gtest/gtest.h>

#include "run/TSimSettings.h"

namespace {

TBlock block(DataType type, long markers, double recRate = 0.0) {
  TBlock b;
  b.dataType = type;
  b.numMarkers = markers;
  b.recRate = recRate;
  return b;
}

}  // namespace

// Blocks of 3 DNA then 2 SNP markers: their positions, and the engine's view of them.
TEST(ChromStructures, BlocksOfAStructureAndItsEngineView) {
  TSimSettings s;
  s.createNewChromStructures(1);
  s.addBlock(0, block(DNA, 3));
  s.addBlock(0, block(SNP, 2));
  s.finishChromStructure(0);
  EXPECT_TRUE(s.hasMixedDataTypes[0]);
  EXPECT_EQ(s.blocks[0][1].firstPos, 3);
  EXPECT_EQ(s.blocks[0][1].lastPos, 4);

  // The engine's view of the structure: the same blocks and totals.
  const TChromStructure view = s.chromStructure(0);
  ASSERT_EQ(view.numBlocks, 2);
  EXPECT_EQ(view.blocks, s.blocks[0].data);
  EXPECT_EQ(view.block(1).dataType, SNP);
  EXPECT_EQ(view.totNumMarkers, 5);
  EXPECT_TRUE(view.hasMixedDataTypes);
  EXPECT_FALSE(view.recombines());
}

// The junction between two blocks counts once, at the rate of the block before it.
TEST(ChromStructures, TotalRecombinationRate) {
  TSimSettings s;
  s.createNewChromStructures(1);
  s.addBlock(0, block(DNA, 10, 1e-8));
  s.addBlock(0, block(DNA, 1, 0.0));
  s.addBlock(0, block(DNA, 4, 3e-8));
  s.finishChromStructure(0);
  // 9 x 1e-8 within block 0, 1e-8 at its junction, 0 within block 1 and no junction term for
  // its zero rate, 3 x 3e-8 within block 2.
  EXPECT_DOUBLE_EQ(s.totRecRate[0], 9e-8 + 1e-8 + 9e-8);
  EXPECT_DOUBLE_EQ(s.blocks[0][2].prevRecRate, 0.0);
  EXPECT_EQ(s.totNumMarkers[0], 15);
  EXPECT_EQ(s.blockMarkerCounts[0].count, 3);
  EXPECT_EQ(s.blockMarkerCounts[0][2], 4);
}

TEST(ChromStructures, ResetEmptiesBlocksButKeepsStorageAndCounts) {
  TSimSettings s;
  s.createNewChromStructures(2);
  s.numBlocks[0] = 2;
  s.addBlock(0, block(DNA, 3));
  s.addBlock(0, block(SNP, 2));
  s.finishChromStructure(0);
  s.curRecRate = 1e-8;
  const MY_TArrayAsVector<TBlock>* storage = s.blocks;
  EXPECT_EQ(s.resetChromStructures(), 1);
  EXPECT_EQ(s.blocks, storage);
  EXPECT_EQ(s.numChromStructures, 2);
  EXPECT_EQ(s.numBlocks[0], 2);
  EXPECT_EQ(s.blocks[0].count, 0);
  EXPECT_EQ(s.blockMarkerCounts[0].count, 0);
  EXPECT_EQ(s.totNumMarkers[0], 0);
  EXPECT_FALSE(s.hasMixedDataTypes[0]);
  EXPECT_EQ(s.curRecRate, 0.0);
}

TEST(ChromStructures, CleanIsSafeOnNothingAndTwice) {
  TSimSettings s;
  s.clean();
  EXPECT_EQ(s.numChromStructures, 0);
  EXPECT_EQ(s.blocks, nullptr);
  s.createNewChromStructures(3);
  EXPECT_EQ(s.numChromStructures, 3);
  s.clean();
  s.clean();
  EXPECT_EQ(s.numChromStructures, 0);
  EXPECT_EQ(s.blocks, nullptr);
  EXPECT_EQ(s.totRecRate, nullptr);
  EXPECT_EQ(s.numBlocks, nullptr);
}
