#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/stopCleanup.h"
#include "runTestSupport.h"

namespace fs = std::filesystem;

namespace {

void writeAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

// What a stop that cannot wait does with what the run noted: the temporary directories with their
// files and the temporary tree-text files of every collection are removed, so is the project file
// under way; a spectrum file goes back to its complete observations with its count line rewritten
// in place (the file moved up by the digits it loses), a file without count line (dadi) is only
// cut, a file no observation completed is removed, a tree file is cut back and its open block
// closed; a file already shorter than its complete part (its count line rewritten) is never grown;
// a forgotten file is left as it is.
TEST(StopCleanup, RemoveAllLeavesOnlyTheCompletePartOfEveryFile) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stopCleanup_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // One deme of 2 gene copies; the run makes its temporary directories once its layout is set.
  stopCleanup::setTemporaryFiles((dir / "garbage").string(), 2, {2});
  fs::create_directories(dir / "garbage0");
  fs::create_directories(dir / "garbage2");
  for (const char* name : {"garbage0/Ind_1_1.tmp", "garbage0/Ind_1_2.tmp", "garbage2/Ind_1_1.tmp", "garbage1_trees.tmp",
                           "garbage2_trees.tmp", "m_1_3.vlp"}) {
    writeAll(dir / name, "partial");
  }
  const std::string head = "100000 observations\nd0_0\td0_1\t\n";
  const std::string complete = head + "5\t1\t\n4\t2\t\n";
  writeAll(dir / "m_DAFpop0.obs", complete + "3\t");  // a third observation half written
  writeAll(dir / "m_DAFpop0_dadi.obsSFS", "nan\t1\nnan\t2\nnan");
  writeAll(dir / "m_DAFpop1.obs", "100000 observations\nd1_0\t\n7");
  const std::string trees = "#NEXUS\nbegin trees;\n\ttree 1 = (1,2);\n";
  writeAll(dir / "m_true_trees.trees", trees + "\ttree 2 = (1,");
  writeAll(dir / "kept.obs", "9 observations\nwhatever");
  // Wound down already (cut back, its count line rewritten shorter) but still watched.
  const std::string rewritten = "2 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n";
  writeAll(dir / "m_DAFpop2.obs", rewritten);

  stopCleanup::setPartialFile((dir / "m_1_3.vlp").string());
  const int pop0 = stopCleanup::keepFile((dir / "m_DAFpop0.obs").string());
  const int dadi = stopCleanup::keepFile((dir / "m_DAFpop0_dadi.obsSFS").string());
  const int pop1 = stopCleanup::keepFile((dir / "m_DAFpop1.obs").string());
  const int tree = stopCleanup::keepFile((dir / "m_true_trees.trees").string());
  const int kept = stopCleanup::keepFile((dir / "kept.obs").string());
  const int wound = stopCleanup::keepFile((dir / "m_DAFpop2.obs").string());
  ASSERT_GE(std::min({pop0, dadi, pop1, tree, kept, wound}), 0);
  stopCleanup::setComplete(pop0, complete.size(), 2, nullptr);
  stopCleanup::setComplete(dadi, 12, 2, nullptr);
  stopCleanup::setComplete(pop1, 0, 0, nullptr);
  stopCleanup::setComplete(tree, trees.size(), -1, "end;\n");
  stopCleanup::setComplete(kept, 1, 1, nullptr);
  stopCleanup::setComplete(wound, complete.size(), 2, nullptr);
  stopCleanup::publish();
  stopCleanup::forgetFile(kept);
  stopCleanup::setComplete(pop0, 0, 0, nullptr);  // not published: the handler does not see it

  const int remover = stopCleanup::removeAll();
  if (remover > 0) ::waitpid(remover, nullptr, 0);
  for (const char* name : {"garbage0", "garbage2", "garbage1_trees.tmp", "garbage2_trees.tmp", "m_1_3.vlp", "m_DAFpop1.obs"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  EXPECT_EQ(readWholeFile(dir / "m_DAFpop0.obs"), "2 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n");
  EXPECT_EQ(readWholeFile(dir / "m_DAFpop0_dadi.obsSFS"), "nan\t1\nnan\t2\n");
  EXPECT_EQ(readWholeFile(dir / "m_true_trees.trees"), trees + "end;\n");
  EXPECT_EQ(readWholeFile(dir / "kept.obs"), "9 observations\nwhatever");
  EXPECT_EQ(readWholeFile(dir / "m_DAFpop2.obs"), rewritten) << "never grown";

  stopCleanup::setTemporaryFiles("", -1, {});
  stopCleanup::setPartialFile("");
  for (int slot : {pop0, dadi, pop1, tree, wound}) stopCleanup::forgetFile(slot);
  fs::remove_all(dir);
}

// Temporary directories of tens of thousands of files: the call returns within moments, the files
// removed by a process of their own, which leaves alone a directory of the same name that a later
// run makes at once.
TEST(StopCleanup, ManyTemporaryFilesDoNotHoldTheStopAndALaterRunKeepsItsOwn) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stopCleanupMany_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  stopCleanup::setTemporaryFiles((dir / "garbage").string(), 1, {15000});
  for (const char* sub : {"garbage0", "garbage1"}) {
    fs::create_directories(dir / sub);
    for (int k = 1; k <= 15000; ++k) writeAll(dir / sub / ("Ind_1_" + std::to_string(k) + ".tmp"), "0123");
  }
  const auto start = std::chrono::steady_clock::now();
  const int remover = stopCleanup::removeAll();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::create_directories(dir / "garbage0");
  writeAll(dir / "garbage0" / "Ind_1_1.tmp", "a later run");
  if (remover > 0) ::waitpid(remover, nullptr, 0);
  // The wait for the remover is 0.1 s; the rest is a margin for a loaded machine.
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(readWholeFile(dir / "garbage0" / "Ind_1_1.tmp"), "a later run");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"garbage0"});
  stopCleanup::setTemporaryFiles("", -1, {});
  fs::remove_all(dir);
}

// 300 spectrum files (a run of 16 demes with both spectra writes 273), each announcing 20000
// observations and holding 2 complete and a third half written: the table of kept files grows
// with them, and a hard stop cuts every one back with a true count line.
TEST(StopCleanup, EveryKeptFileIsCutBackHoweverManyTheRunKeeps) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stopCleanupTable_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string complete = "20000 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n";
  std::vector<int> slots;
  for (int k = 0; k < 300; ++k) {
    const fs::path file = dir / ("m_DAFpop" + std::to_string(k) + ".obs");
    writeAll(file, complete + "3\t");
    slots.push_back(stopCleanup::keepFile(file.string()));
    ASSERT_GE(slots.back(), 0);
    stopCleanup::setComplete(slots.back(), complete.size(), 2, nullptr);
    // Published one by one, as the writers name them.
    stopCleanup::publish();
  }
  EXPECT_EQ(stopCleanup::removeAll(), 0);
  for (int k = 0; k < 300; ++k) {
    EXPECT_EQ(readWholeFile(dir / ("m_DAFpop" + std::to_string(k) + ".obs")), "2 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n")
        << "file " << k;
  }
  for (int slot : slots) stopCleanup::forgetFile(slot);
  fs::remove_all(dir);
}

// A data set is a unit written to several files, each marking its own progress: a hard stop
// inside it leaves every file as it stood when the data set began (the spectrum file's commit
// and the batch list's line undone, a file first made by the data set removed, its project file
// removed although listed, its directory of spectra removed with its files) and says what they
// hold then; once the unit ends, the latest marks hold and it says what they hold after.
TEST(StopCleanup, AHardStopInsideADataSetLeavesEveryFileAsTheDataSetFoundIt) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stopCleanupUnit_" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    bool ended;
  };
  for (const Case c : {Case{"inside the data set", false}, Case{"once it is complete", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string one = "10 observations\nd0_0\td0_1\t\n5\t1\t\n";
    const std::string two = one + "4\t2\t\n";
    writeAll(dir / "m_DAFpop0.obs", one);
    writeAll(dir / "m_1.vlb", "m/m_1_1.vlp\n");
    const int spectrum = stopCleanup::keepFile((dir / "m_DAFpop0.obs").string());
    const int list = stopCleanup::keepFile((dir / "m_1.vlb").string());
    stopCleanup::setComplete(spectrum, one.size(), 1, nullptr);
    stopCleanup::setComplete(list, 12, -1, nullptr);
    stopCleanup::publish();

    stopCleanup::beginUnit("one data set", "two data sets");
    stopCleanup::setPartialFile((dir / "m_1_2.vlp").string());
    writeAll(dir / "m_1_2.vlp", "the project file, whole");
    fs::create_directories(dir / "m_2");
    stopCleanup::addPartialDirectory((dir / "m_2").string());
    stopCleanup::addPartialFile((dir / "m_2" / "m_DAFpop0.obs").string());
    writeAll(dir / "m_2" / "m_DAFpop0.obs", "1 observations\n");
    writeAll(dir / "m_DAFpop0.obs", two);
    writeAll(dir / "m_DAFpop1.obs", "10 observations\nd1_0\t\n7\t\n");
    const int late = stopCleanup::keepFile((dir / "m_DAFpop1.obs").string());
    stopCleanup::setComplete(late, std::string("10 observations\nd1_0\t\n7\t\n").size(), 1, nullptr);
    stopCleanup::setComplete(spectrum, two.size(), 2, nullptr);
    stopCleanup::publish();
    stopCleanup::setPartialFile("");  // listed
    std::ofstream(dir / "m_1.vlb", std::ios::app) << "m/m_1_2.vlp\n";
    stopCleanup::setComplete(list, 24, -1, nullptr);
    stopCleanup::publish();
    if (c.ended) stopCleanup::endUnit();

    EXPECT_EQ(stopCleanup::removeAll(), 0);
    EXPECT_STREQ(stopCleanup::heldText(), c.ended ? "two data sets" : "one data set");
    if (c.ended) {
      EXPECT_EQ(readWholeFile(dir / "m_DAFpop0.obs"), "2 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n");
      EXPECT_EQ(readWholeFile(dir / "m_DAFpop1.obs"), "1 observations\nd1_0\t\n7\t\n");
      EXPECT_EQ(readWholeFile(dir / "m_1.vlb"), "m/m_1_1.vlp\nm/m_1_2.vlp\n");
      EXPECT_TRUE(fs::exists(dir / "m_1_2.vlp"));
      EXPECT_TRUE(fs::exists(dir / "m_2" / "m_DAFpop0.obs"));
    } else {
      EXPECT_EQ(readWholeFile(dir / "m_DAFpop0.obs"), "1 observations\nd0_0\td0_1\t\n5\t1\t\n");
      EXPECT_FALSE(fs::exists(dir / "m_DAFpop1.obs"));
      EXPECT_EQ(readWholeFile(dir / "m_1.vlb"), "m/m_1_1.vlp\n");
      EXPECT_FALSE(fs::exists(dir / "m_1_2.vlp"));
      EXPECT_FALSE(fs::exists(dir / "m_2"));
    }
    stopCleanup::endUnit();
    for (int slot : {spectrum, list, late}) stopCleanup::forgetFile(slot);
  }
  stopCleanup::setHeldText("");
  fs::remove_all(dir);
}
