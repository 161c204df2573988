#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/TDataSetStore.h"
#include "engine/TDemeCollection.h"
#include "tests/support/newickText.h"
#include "foundation/TTextBuffer.h"
#include "tests/support/engineModel.h"
#include "tests/support/storedTrees.h"

// A batch keeps the walks of its trees, in order, until they are written: from each walk come the
// true-tree text (branch lengths in generations) and the mutation-tree text (mutations per branch),
// exactly as the Newick writer writes the tree; the last walk may be recorded again.
TEST(TDataSetStore, BufferedTreeWalksAreTheTreesOwnInOrder) {
  EngineModel model({5});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  std::string expectedTrue[2], expectedMut[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(coll.buildTreeNoRecContinousTime(), 1);
    coll.genealogy.tree.root->desc1->numMutations = 3 + k;
    expectedTrue[k] = newickText(*coll.genealogy.tree.root, TREE_BRANCH_LENGTH);
    expectedMut[k] = newickText(*coll.genealogy.tree.root, TREE_NUM_MUTATIONS);
    coll.store.bufferTreeWalk(*coll.genealogy.tree.root, 10 * k);
    if (k == 1) {
      // Mutations laid later on the same tree: its mutation text follows them.
      coll.genealogy.tree.root->desc1->numMutations = 11;
      coll.store.refreshMutationTreeWalk(*coll.genealogy.tree.root);
      const std::string refreshed = newickText(*coll.genealogy.tree.root, TREE_NUM_MUTATIONS);
      EXPECT_NE(refreshed, expectedMut[k]);
      expectedMut[k] = refreshed;
    }
    coll.reset(model.sizes, model.growth);
  }
  const std::vector<StoredTree> trees = storedTrees(coll.store);
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(coll.store.numTrees(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(trees[k].position, 10 * k);
    EXPECT_EQ(trees[k].trueText, expectedTrue[k]);
    EXPECT_EQ(trees[k].mutText, expectedMut[k]);
  }
  EXPECT_NE(expectedMut[0], expectedMut[1]);
  // A copy (a batch) starts without texts; clearing keeps nothing.
  TDemeCollection copy;
  copy = coll;
  EXPECT_EQ(copy.store.numTrees(), 0u);
  coll.store.clearTreeWalks();
  EXPECT_EQ(coll.store.numTrees(), 0u);
  EXPECT_TRUE(storedTrees(coll.store).empty());
}

// The master takes the tree walks of its batches in batch order, each walk whole and at its own
// records; a batch keeps none after the merge. The same whatever the memory the walks may take:
// past it they wait in a temporary file of each batch, which the master takes over and removes
// when the walks are cleared.
TEST(TDataSetStore, MergedTreeWalksFollowTheBatchesInOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("lorvane_treeWalks_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (std::size_t memory : {std::size_t{1} << 20, std::size_t{1}, std::size_t{60}}) {
    SCOPED_TRACE("memory " + std::to_string(memory));
    EngineModel model({4});
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    TDataSetStore batches[3];
    std::vector<StoredTree> expected;
    for (int b = 0; b < 3; ++b) {
      batches[b].workingDirectory = dir.string() + "/";
      batches[b].collectionID = b + 1;
      batches[b].treeWalkMemory = memory;
      for (int k = 0; k <= b; ++k) {
        ASSERT_EQ(coll.buildTreeNoRecContinousTime(), 1);
        coll.genealogy.tree.root->desc1->numMutations = b + k;
        const long position = 100 * b + k;
        batches[b].bufferTreeWalk(*coll.genealogy.tree.root, position);
        expected.push_back(storedTrees(batches[b]).back());
        EXPECT_EQ(expected.back().position, position);
        coll.reset(model.sizes, model.growth);
      }
      EXPECT_EQ(fs::exists(batches[b].treeFileName()), memory < (std::size_t{1} << 20) && b > 0)
          << "the texts wait in the file once they pass the memory allowed";
    }
    TDataSetStore master;
    master.workingDirectory = dir.string() + "/";
    master.treeWalkMemory = memory;
    for (TDataSetStore& batch : batches) {
      ASSERT_EQ(master.appendTreeWalksOf(batch), 1);
      EXPECT_EQ(batch.numTrees(), 0u);
    }
    const std::vector<StoredTree> merged = storedTrees(master);
    ASSERT_EQ(merged.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(merged[i].position, expected[i].position);
      EXPECT_EQ(merged[i].trueText, expected[i].trueText);
      EXPECT_EQ(merged[i].mutText, expected[i].mutText);
      EXPECT_FALSE(merged[i].trueText.empty());
    }
    std::size_t inMemory = 0;
    for (const TTreeWalks& segment : master.treeSegments) inMemory += segment.memoryBytes();
    EXPECT_LE(inMemory, memory) << "memory stays bounded";
    master.clearTreeWalks();
    for (TDataSetStore& batch : batches) batch.clearTreeWalks();
    EXPECT_TRUE(fs::is_empty(dir)) << "the files of the texts are removed";
  }
  fs::remove_all(dir);
}

namespace {

TPolymSiteInfo siteAt(long position) {
  TPolymSiteInfo site;
  site.position = position;
  site.dataType = SNP;
  return site;
}

}  // namespace

// Site lists are kept for consecutive chromosomes: a list is started again in place, a chromosome
// that neither follows nor is among them is refused. The lists of a batch move to the end of the
// master's when they follow them (the batch keeps none, and no site is copied); a batch whose lists
// do not follow is refused and keeps its own.
TEST(TDataSetStore, SiteListsFollowTheirChromosomesAndMoveInOrder) {
  TDataSetStore master;
  ASSERT_NE(master.newSiteList(3), nullptr);
  master.newSiteList(3)->Add(siteAt(5));
  master.newSiteList(4)->Add(siteAt(6));
  EXPECT_EQ(master.sitesOf(2), nullptr);
  ASSERT_NE(master.sitesOf(4), nullptr);
  EXPECT_EQ(master.sitesOf(4)->count, 1);
  master.newSiteList(4);  // started again: emptied
  EXPECT_EQ(master.sitesOf(4)->count, 0);
  master.newSiteList(4)->Add(siteAt(6));
  testing::internal::CaptureStderr();
  EXPECT_EQ(master.newSiteList(6), nullptr);
  EXPECT_EQ(master.newSiteList(2), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("does not follow"), std::string::npos);

  TDataSetStore late, next;
  late.newSiteList(6)->Add(siteAt(1));
  next.newSiteList(5)->Add(siteAt(7));
  next.newSiteList(6)->Add(siteAt(8));
  const TPolymSiteInfo* storage = &(*next.sitesOf(6))[0];
  testing::internal::CaptureStderr();
  EXPECT_EQ(master.appendSiteListsOf(late), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("do not follow"), std::string::npos);
  EXPECT_NE(late.sitesOf(6), nullptr);
  ASSERT_EQ(master.appendSiteListsOf(next), 1);
  EXPECT_EQ(next.sitesOf(5), nullptr);
  ASSERT_NE(master.sitesOf(6), nullptr);
  EXPECT_EQ((*master.sitesOf(5))[0].position, 7);
  EXPECT_EQ(&(*master.sitesOf(6))[0], storage);
  EXPECT_EQ((*master.sitesOf(3))[0].position, 5);
  ASSERT_EQ(master.clear(), 1);
  EXPECT_EQ(master.sitesOf(3), nullptr);
}
