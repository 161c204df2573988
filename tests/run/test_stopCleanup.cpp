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

  stopCleanup::setTemporaryPrefix((dir / "garbage").string(), 2);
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

  stopCleanup::setTemporaryPrefix("", 0);
  stopCleanup::setPartialFile("");
  for (int slot : {pop0, dadi, pop1, tree, wound}) stopCleanup::forgetFile(slot);
  fs::remove_all(dir);
}

// Temporary directories of tens of thousands of files: the call returns within moments, the files
// removed by a process of their own, which leaves alone a directory of the same name that a later
// run makes at once.
TEST(StopCleanup, ManyTemporaryFilesDoNotHoldTheStopAndALaterRunKeepsItsOwn) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stopCleanupMany_" + std::to_string(::getpid()));
  for (const char* sub : {"garbage0", "garbage1"}) {
    fs::create_directories(dir / sub);
    for (int k = 0; k < 15000; ++k) writeAll(dir / sub / ("Ind_1_" + std::to_string(k) + ".tmp"), "0123");
  }
  stopCleanup::setTemporaryPrefix((dir / "garbage").string(), 1);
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
  stopCleanup::setTemporaryPrefix("", 0);
  fs::remove_all(dir);
}
