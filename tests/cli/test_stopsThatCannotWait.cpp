// What a stop leaves when it comes at the worst moments, through the built program: during the
// merge of hundreds of thousands of temporary files, while hundreds of spectrum files or a
// directory per replicate are written, while the remover of an earlier stop is at work. It
// removes only what the run made, leaves every file with its complete data sets only, and a
// second signal is acted on at once.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "tests/support/signalMasks.h"

using lorvane_test::Child;
using lorvane_test::lines;
using lorvane_test::startLorvane;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
using lorvane_test::waitForRemover;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlower = 3;  // the sanitizers' exit checks the heap
#else
constexpr double kSlower = 1;
#endif

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One deme of 10000 gene copies, `sample` sampled, `chromosomes` chromosomes of 300 DNA sites:
// with -k 1 and a batch per chromosome every gene copy of every batch has a temporary file,
// merged into the run's own directory "m/garbage0" after the batches.
std::string mergeModel(int sample, int chromosomes) {
  return "// one deme\n1\n// size\n10000\n// sample\n" + std::to_string(sample) +
         "\n// growth\n0\n// matrices\n0\n// events\n0\n// chromosomes\n" + std::to_string(chromosomes) +
         " 0\n// blocks\n1\n// block\nDNA 300 0 2e-7 0.33\n";
}

// `n` demes of 1000 gene copies, `sample` sampled in each, merged into deme 0 from generation 500
// on, and `chromosomes` chromosomes of one SNP.
std::string demesModel(int n, int sample, int chromosomes) {
  std::string par = "// demes\n" + std::to_string(n) + "\n// sizes\n";
  for (int d = 0; d < n; ++d) par += "1000\n";
  par += "// samples\n";
  for (int d = 0; d < n; ++d) par += std::to_string(sample) + "\n";
  par += "// growth\n";
  for (int d = 0; d < n; ++d) par += "0\n";
  par += "// matrices\n0\n// events\n" + std::to_string(n - 1) + "\n";
  for (int d = 1; d < n; ++d) par += std::to_string(500 + d) + " " + std::to_string(d) + " 0 1 1 0 0\n";
  return par + "// chromosomes\n" + std::to_string(chromosomes) + " 0\n// blocks\n1\n// block\nSNP 1 0 1e-3 0\n";
}

// Waits (at most `seconds`) until done() holds.
template <class Done>
bool waitUntil(Done done, double seconds) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > seconds) return false;
    usleep(1000);
  }
  return true;
}

// Waits for the child, looking every millisecond (at most `seconds`, then kills it): its exit
// status (-1 when it did not exit by itself) and when it ended.
struct Ended {
  int status = -1;
  Clock::time_point at;
};
Ended waitForEnd(const Child& child, double seconds) {
  Ended e;
  int status = 0;
  const Clock::time_point start = Clock::now();
  while (waitpid(child.pid, &status, WNOHANG) != child.pid) {
    if (secondsSince(start) > seconds) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      e.at = Clock::now();
      return e;
    }
    usleep(1000);
  }
  e.at = Clock::now();
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

std::size_t entriesIn(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// The processes whose current directory is `dir`, but `except`: the removers the program made
// there (they outlive it).
std::set<int> processesIn(const fs::path& dir, int except) {
  std::set<int> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == except) continue;
    std::error_code linkError;
    if (fs::read_symlink(it->path() / "cwd", linkError) == dir) pids.insert(std::stoi(name));
  }
  return pids;
}

// The process a stop names as the remover of its temporary files, else 0.
int namedRemover(const std::string& err) {
  const std::string tag = "; process ";
  const std::size_t at = err.rfind(tag);
  return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + tag.size());
}

// The number of data sets the last line of a stop says the spectrum files hold, else -1.
long spectraSaid(const std::string& err) {
  for (const char* tag : {"the spectrum files hold ", "the spectrum directories hold "}) {
    const std::size_t at = err.rfind(tag);
    if (at != std::string::npos) return std::atol(err.c_str() + at + std::string(tag).size());
  }
  return -1;
}

// The observations a spectrum file's count line announces and those it holds, by its layout: a
// row per observation after the label line; a block of rows per observation in a joint file; a
// line of numbers per observation in the site-count file. {-1, -1} without count line.
std::pair<long, long> observationsOf(const std::string& text) {
  const std::vector<std::string> rows = lines(text);
  if (rows.empty() || rows[0].find(" observation") == std::string::npos) return {-1, -1};
  const long announced = std::atol(rows[0].c_str());
  long held = 0;
  if (rows[0].find("all on next line)") != std::string::npos) {
    for (std::size_t k = 1; k < rows.size(); ++k) held += !rows[k].empty() && rows[k].rfind(" (", 0) != 0;
  } else if (rows.size() > 2 && rows[1].rfind("\t", 0) == 0) {
    const std::string label = rows[2].substr(0, rows[2].find('\t') + 1);
    for (std::size_t k = 2; k < rows.size(); ++k) held += rows[k].rfind(label, 0) == 0;
  } else {
    held = static_cast<long>(rows.size()) - 2;
  }
  return {announced, held};
}

}  // namespace

// A directory of the user's stands behind the run's own temporary directory ("m/garbage0" a link
// to "scratch", which holds three files of the user's). One signal during the merge of the
// temporary files (the run gives up the data set and hands the files to a remover), or two at
// once (the stop that cannot wait): the run's files are removed through the link, the link too
// (as the end of a data set removes it), and the user's files stay as they were.
TEST(StopsThatCannotWait, TheStopRemovesOnlyWhatTheRunMadeThroughALinkToTheUsersDirectory) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "two signals" : "one signal");
    TempDir dir;
    dir.write("m.par", mergeModel(300, 40));
    for (const char* name : {"keep1.txt", "keep2.txt", "keep3.txt"}) dir.write(std::string("scratch/") + name, name);
    fs::create_directories(dir.path() / "m");
    fs::create_symlink("../scratch", dir.path() / "m" / "garbage0");
    const Child child =
        startLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-k", "1", "-B", "40", "-c", "2", "-r", "5", "-q"});
    // The merge writes the gene copies' files through the link.
    const bool merging = waitUntil([&] { return entriesIn(dir.path() / "scratch") > 100; }, 120);
    kill(child.pid, merging ? SIGTERM : SIGKILL);
    if (second) kill(child.pid, SIGTERM);
    const Ended e = waitForEnd(child, 60);
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(merging) << "the merge did not start: " << err;
    EXPECT_EQ(e.status, 128 + SIGTERM) << err;
    waitForRemover(err);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path() / "scratch")) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"keep1.txt", "keep2.txt", "keep3.txt"})) << err;
    for (const char* name : {"keep1.txt", "keep2.txt", "keep3.txt"}) {
      EXPECT_EQ(dir.read(std::string("scratch/") + name), name);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "m" / "garbage0"))) << "the link is removed";
    EXPECT_TRUE(temporaries(dir.path() / "m").empty()) << temporaries(dir.path() / "m").front();
  }
}

// A run of 16 demes with both spectra writes 273 spectrum files, each announcing the 20000
// observations of the whole run. Two SIGTERMs 0.5 ms apart while they are written: the stop that
// cannot wait cuts every one back to the complete data sets and rewrites its count line to say
// them, as many as its last line says.
TEST(StopsThatCannotWait, AHardStopKeepsTheCountLineOfEverySpectrumFileTrue) {
  TempDir dir;
  dir.write("s.par", demesModel(16, 2, 1));
  for (int t = 0; t < 8; ++t) {
    SCOPED_TRACE("try " + std::to_string(t));
    fs::remove_all(dir.path() / "s");
    const Child child = startLorvane(dir.path(), {"-i", "s.par", "-n", "20000", "-d", "-m", "-x", "-q", "-r",
                                                  std::to_string(t + 1)});
    const std::size_t rows = 2 + 40 + 60 * static_cast<std::size_t>(t);
    const bool written =
        waitUntil([&] { return lines(dir.read("s/s_DAFpop0.obs")).size() >= rows; }, 120);
    kill(child.pid, written ? SIGTERM : SIGKILL);
    usleep(500);
    kill(child.pid, SIGTERM);
    const Ended e = waitForEnd(child, 30);
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(written) << err;
    EXPECT_EQ(e.status, 128 + SIGTERM) << err;
    EXPECT_NE(err.find("stopped at once by a second signal"), std::string::npos) << err;
    // The data set whose first file was seen may not be complete in the others.
    const long said = spectraSaid(err);
    EXPECT_GE(said, static_cast<long>(rows) - 3) << err;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "s")) {
      if (entry.path().extension() != ".obs") continue;
      ++files;
      const auto [announced, held] = observationsOf(dir.read("s/" + entry.path().filename().string()));
      EXPECT_EQ(announced, held) << entry.path().filename();
      EXPECT_EQ(announced, said) << entry.path().filename();
    }
    EXPECT_EQ(files, 273u);
  }
}

// With -j every data set and bootstrap replicate writes its spectra in a directory of its own
// (three demes, 13 files each). Two signals 0 to 1 ms apart while they are written, in 20 runs:
// what stays is the directories of the complete data sets, each whole, as many as the stop's last
// line says, with their project files listed.
TEST(StopsThatCannotWait, AHardStopLeavesTheDirectoriesOfTheCompleteDataSetsOnly) {
  TempDir dir;
  dir.write("j.par", demesModel(3, 4, 60));
  for (int t = 0; t < 20; ++t) {
    SCOPED_TRACE("try " + std::to_string(t));
    fs::remove_all(dir.path() / "j");
    const Child child = startLorvane(dir.path(), {"-i", "j.par", "-n", "3000", "-d", "-m", "-j", "-b", "2", "-q",
                                                  "-r", std::to_string(t + 1)});
    const std::string waitedFor = "j/j_" + std::to_string(3 * (2 + t % 7));
    const bool written = waitUntil([&] { return dir.exists(waitedFor); }, 120);
    usleep(static_cast<useconds_t>(300 * (t % 5)));
    kill(child.pid, written ? SIGTERM : SIGKILL);
    usleep(static_cast<useconds_t>(100 * (t % 11)));
    kill(child.pid, SIGTERM);
    const Ended e = waitForEnd(child, 30);
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(written) << err;
    EXPECT_EQ(e.status, 128 + SIGTERM) << err;
    waitForRemover(err);
    std::set<int> replicates;
    for (const auto& entry : fs::directory_iterator(dir.path() / "j")) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_directory() || name.rfind("j_", 0) != 0) continue;
      replicates.insert(std::atoi(name.c_str() + 2));
      EXPECT_EQ(entriesIn(entry.path()), 13u) << name << "\n" << err;
    }
    const long dataSets = static_cast<long>(replicates.size()) / 3;
    EXPECT_EQ(replicates.size() % 3, 0u) << "whole data sets, each with its two replicates\n" << err;
    EXPECT_TRUE(replicates.empty() || (*replicates.begin() == 1 && *replicates.rbegin() == 3 * dataSets))
        << "directories 1 to " << 3 * dataSets;
    EXPECT_EQ(spectraSaid(err), dataSets) << err;
    EXPECT_EQ(static_cast<long>(lines(dir.read("j/j_1.vlb")).size()), dataSets) << err;
  }
}

// A signal during the merge of about 50000 temporary files gives the data set up and hands them
// to a remover; a second signal while that remover is at work starts no other one: the stop names
// the remover at work, the only process the run leaves. The remover was made with every signal
// blocked (it never runs the program's handlers) and keeps them so.
TEST(StopsThatCannotWait, ASecondSignalWhileTheRemoverWorksStartsNoOther) {
  TempDir dir;
  dir.write("m.par", mergeModel(2000, 24));
  const Child child =
      startLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-k", "1", "-B", "24", "-c", "4", "-q", "-r", "3"});
  const bool merging = waitUntil([&] { return dir.exists("m/garbage0"); }, 120);
  usleep(200000);
  kill(child.pid, merging ? SIGTERM : SIGKILL);
  // The first stop renames the temporary directories left for its remover.
  const std::string renamed = "-" + std::to_string(child.pid);
  const bool handedOver = waitUntil(
      [&] {
        std::error_code ec;
        for (fs::directory_iterator it(dir.path() / "m", ec), end; !ec && it != end; it.increment(ec)) {
          const std::string name = it->path().filename().string();
          if (name.size() > renamed.size() && name.compare(name.size() - renamed.size(), renamed.size(), renamed) == 0) {
            return true;
          }
        }
        return false;
      },
      10);
  kill(child.pid, SIGTERM);
  const Ended e = waitForEnd(child, 60);
  const std::string err = dir.read(".child_stderr");
  ASSERT_TRUE(merging) << "the merge did not start: " << err;
  ASSERT_TRUE(handedOver) << err;
  EXPECT_EQ(e.status, 128 + SIGTERM) << err;
  EXPECT_NE(err.find("stopped at once by a second signal"), std::string::npos) << err;
  const int remover = namedRemover(err);
  ASSERT_GT(remover, 0) << "a remover of tens of thousands of files is still at work\n" << err;
  const std::set<int> left = processesIn(dir.path(), child.pid);
  EXPECT_EQ(left, std::set<int>{remover}) << err;
  const unsigned long long blocked = blockedSignals(remover);
  for (int sig = 1; sig < 32; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    EXPECT_TRUE(blocked & (1ull << (sig - 1))) << "signal " << sig << " not blocked in the remover";
  }
  waitForRemover(err);
  EXPECT_TRUE(temporaries(dir.path()).empty()) << temporaries(dir.path()).front();
}

// Two SIGTERMs 1 to 12 ms apart during the merge of temporary files (parallel steps start one
// after another there, each making or waking threads): the second one is never held back, in 20
// runs out of 20 the stop that cannot wait says so and the process ends within 0.2 s of it.
TEST(StopsThatCannotWait, TwoSignalsMillisecondsApartEndTheRunAtOnce) {
  TempDir dir;
  dir.write("m.par", mergeModel(500, 12));
  for (int t = 0; t < 20; ++t) {
    SCOPED_TRACE("try " + std::to_string(t));
    fs::remove_all(dir.path() / "m");
    const Child child =
        startLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-k", "1", "-B", "12", "-c", "4", "-q", "-r", "3"});
    const bool merging = waitUntil([&] { return dir.exists("m/garbage0"); }, 120);
    usleep(static_cast<useconds_t>(5000 + 5000 * (t % 5)));
    kill(child.pid, merging ? SIGTERM : SIGKILL);
    usleep(static_cast<useconds_t>(1000 * (1 + t % 12)));
    const Clock::time_point second = Clock::now();
    kill(child.pid, SIGTERM);
    const Ended e = waitForEnd(child, 30);
    const double seconds = std::chrono::duration<double>(e.at - second).count();
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(merging) << "the merge did not start: " << err;
    EXPECT_EQ(e.status, 128 + SIGTERM) << err;
    EXPECT_NE(err.find("stopped at once by a second signal"), std::string::npos) << err;
    EXPECT_LT(seconds, 0.2 * kSlower) << err;
    waitForRemover(err);
  }
}
