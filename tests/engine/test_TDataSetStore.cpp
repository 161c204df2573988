#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/TDataSetStore.h"
#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

// A batch keeps the texts of its trees, in order, until they are written: the true-tree text
// (branch lengths in generations) and the mutation-tree text (mutations per branch) of each tree,
// exactly as the tree prints them.
TEST(TDataSetStore, BufferedTreeTextsAreTheTreesOwnInOrder) {
  EngineModel model({5});
  ASSERT_EQ(model.setUp(), 1);
  TDemeCollection& coll = model.coll;
  std::string expectedTrue[2], expectedMut[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(coll.buildTreeNoRecContinousTime(), 1);
    coll.genealogy.tree.root->desc1->numMutations = 3 + k;
    std::ostringstream t, m;
    coll.genealogy.tree.root->print_tree_structure(t, TREE_BRANCH_LENGTH, 0.0);
    coll.genealogy.tree.root->print_tree_structure(m, TREE_NUM_MUTATIONS, 0.0);
    expectedTrue[k] = t.str();
    expectedMut[k] = m.str();
    coll.store.bufferTreeTexts(*coll.genealogy.tree.root, 10 * k);
    coll.reset(model.sizes, model.growth);
  }
  ASSERT_EQ(coll.store.treeTextRecords.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const TDataSetStore::TreeText& r = coll.store.treeTextRecords[k];
    EXPECT_EQ(r.position, 10 * k);
    EXPECT_EQ(coll.store.treeTexts.substr(r.trueBegin, r.mutBegin - r.trueBegin), expectedTrue[k]);
    EXPECT_EQ(coll.store.treeTexts.substr(r.mutBegin, r.end - r.mutBegin), expectedMut[k]);
  }
  EXPECT_NE(expectedMut[0], expectedMut[1]);
  // A copy (a batch) starts without texts; clearing keeps nothing.
  TDemeCollection copy;
  copy = coll;
  EXPECT_TRUE(copy.store.treeTextRecords.empty());
  EXPECT_TRUE(copy.store.treeTexts.empty());
  coll.store.clearTreeTexts();
  EXPECT_TRUE(coll.store.treeTextRecords.empty());
}

// The master takes the tree texts of its batches in batch order, each text whole and at its own
// records; a batch keeps none after the merge. The same whatever the memory the texts may take:
// past it they wait in a temporary file of the store's own, removed when the texts are cleared.
TEST(TDataSetStore, MergedTreeTextsFollowTheBatchesInOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("lorvane_treeTexts_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (std::size_t memory : {std::size_t{1} << 20, std::size_t{1}, std::size_t{90}}) {
    SCOPED_TRACE("memory " + std::to_string(memory));
    EngineModel model({4});
    ASSERT_EQ(model.setUp(), 1);
    TDemeCollection& coll = model.coll;
    TDataSetStore batches[3];
    std::vector<std::pair<long, std::string>> expected;  // position, true text + mutation text
    for (int b = 0; b < 3; ++b) {
      batches[b].workingDirectory = dir.string() + "/";
      batches[b].collectionID = b + 1;
      batches[b].treeTextMemory = memory;
      for (int k = 0; k <= b; ++k) {
        ASSERT_EQ(coll.buildTreeNoRecContinousTime(), 1);
        coll.genealogy.tree.root->desc1->numMutations = b + k;
        const long position = 100 * b + k;
        batches[b].bufferTreeTexts(*coll.genealogy.tree.root, position);
        const TDataSetStore::TreeText& r = batches[b].treeTextRecords.back();
        std::ostringstream text;
        ASSERT_EQ(batches[b].writeTreeText(text, r.trueBegin, r.end), 1);
        expected.emplace_back(position, text.str());
        coll.reset(model.sizes, model.growth);
      }
    }
    TDataSetStore master;
    master.workingDirectory = dir.string() + "/";
    master.treeTextMemory = memory;
    for (TDataSetStore& batch : batches) {
      ASSERT_EQ(master.appendTreeTextsOf(batch), 1);
      EXPECT_TRUE(batch.treeTextRecords.empty());
      EXPECT_TRUE(batch.treeTexts.empty());
    }
    ASSERT_EQ(master.treeTextRecords.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TDataSetStore::TreeText& r = master.treeTextRecords[i];
      EXPECT_EQ(r.position, expected[i].first);
      EXPECT_LT(r.trueBegin, r.mutBegin);
      std::ostringstream text;
      ASSERT_EQ(master.writeTreeText(text, r.trueBegin, r.end), 1);
      EXPECT_EQ(text.str(), expected[i].second);
    }
    EXPECT_EQ(master.treeTextRecords.back().end, master.treeTextsSpilled + master.treeTexts.size());
    EXPECT_EQ(master.treeTextsSpilled > 0, memory < (std::size_t{1} << 20));
    EXPECT_LE(master.treeTexts.size(), memory < 90 ? 200 : memory + 200) << "memory stays bounded";
    master.clearTreeTexts();
    for (TDataSetStore& batch : batches) batch.clearTreeTexts();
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
