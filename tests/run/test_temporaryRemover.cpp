#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/temporaryRemover.h"
#include "runTestSupport.h"
#include "tests/support/signalMasks.h"

namespace fs = std::filesystem;

namespace {

void writeAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The names under dir, relative to it (links not followed), sorted.
std::set<std::string> namesUnder(const fs::path& dir) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    names.insert(fs::relative(it->path(), dir).string());
  }
  return names;
}

// The children of this process, from /proc.
std::set<int> children() {
  std::set<int> pids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (int pid = 0; in >> pid;) pids.insert(pid);
  }
  return pids;
}

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("lorvane_remover_" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
  }
  ~Scratch() {
    temporaryRemover::setLayout("", -1, {});
    fs::remove_all(dir);
  }
  std::string prefix() const { return (dir / "out" / "garbage").string(); }
};

}  // namespace

// Two demes of 2 and 1 gene copies, collections 0 to 3. garbage0 is a link to a directory of the
// user's, garbage1 a directory of the user's that was there before the run, garbage2 a directory
// the run made, garbage3 never made. The stop removes the run's files by name wherever they are
// (through the link too), the link itself, the directory the run made and the files of tree
// walks; the user's files and directories stay as they were. Whether a remover does it, or this
// process because a remover is still at work, the result is the same.
TEST(TemporaryRemover, OnlyWhatTheRunMadeIsRemovedThroughALinkToo) {
  for (const bool removerBusy : {false, true}) {
    SCOPED_TRACE(removerBusy ? "a remover still at work" : "a remover of its own");
    Scratch s;
    const fs::path out = s.dir / "out";
    fs::create_directories(s.dir / "user");
    fs::create_directories(out / "garbage1");
    for (const char* name : {"user/keep1.txt", "user/keep2.txt", "user/Ind_3_1.tmp", "out/garbage1/notes.txt"}) {
      writeAll(s.dir / name, "the user's");
    }
    fs::create_symlink(s.dir / "user", out / "garbage0");
    pid_t busy = -1;
    if (removerBusy) {
      // A remover with a million names to unlink, at work for the whole test.
      fs::create_directories(s.dir / "busy");
      temporaryRemover::setLayout((s.dir / "busy" / "garbage").string(), 0, {1000000});
      fs::create_directories(s.dir / "busy" / "garbage0");
      busy = temporaryRemover::removeAll(false);
      ASSERT_GT(busy, 0);
    }
    temporaryRemover::setLayout((out / "garbage").string(), 3, {2, 1});
    // What the run writes once its layout is set.
    fs::create_directories(out / "garbage2");
    for (const char* dir : {"garbage0", "garbage1", "garbage2"}) {
      for (const char* name : {"Ind_1_1.tmp", "Ind_1_2.tmp", "Ind_2_1.tmp"}) writeAll(out / dir / name, "0101");
    }
    writeAll(out / "garbage2_trees.tmp", "walks");
    const std::set<int> before = children();

    const int remover = temporaryRemover::removeAll(true);
    if (removerBusy) {
      EXPECT_EQ(remover, busy) << "the remover at work is named";
      EXPECT_EQ(children(), before) << "no second remover";
    }
    if (remover > 0 && remover != busy) ::waitpid(remover, nullptr, 0);
    EXPECT_EQ(namesUnder(s.dir / "user"), (std::set<std::string>{"Ind_3_1.tmp", "keep1.txt", "keep2.txt"}));
    EXPECT_EQ(namesUnder(out), (std::set<std::string>{"garbage1", "garbage1/notes.txt"}));
    if (busy > 0) {
      ::kill(busy, SIGKILL);
      ::waitpid(busy, nullptr, 0);
    }
  }
}

// The remover starts with every signal blocked (it never runs the program's handlers, even for a
// signal sent to the whole process group at once) and keeps them blocked at work, whatever the
// mask of the thread that made it; that thread has its own mask back.
TEST(TemporaryRemover, TheRemoverRunsWithEverySignalBlocked) {
  Scratch s;
  temporaryRemover::setLayout(s.prefix(), 0, {1000000});
  fs::create_directories(s.dir / "out" / "garbage0");
  sigset_t none;
  sigemptyset(&none);
  sigset_t mine;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &none, &mine), 0);
  const int remover = temporaryRemover::removeAll(false);
  ASSERT_GT(remover, 0) << "a million names take longer than the wait";
  const unsigned long long blocked = blockedSignals(remover);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, &mine, &after);
  EXPECT_EQ(sigismember(&after, SIGTERM), 0) << "this thread's mask is its own again";
  for (int sig = 1; sig < 32; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    EXPECT_TRUE(blocked & (1ull << (sig - 1))) << "signal " << sig << " not blocked in the remover";
  }
  EXPECT_EQ(temporaryRemover::atWork(), remover);
  ::kill(remover, SIGKILL);
  ::waitpid(remover, nullptr, 0);
}
