// Runs stopped by SIGTERM, as a scheduler stops a job, through the built program: every kind of run
// (data, expected spectra, template rows, estimation) stops within seconds with status 128 + the
// signal and leaves what a finished run of fewer data sets or rows leaves: no temporary file, no
// project file that its batch list does not name, whole rows in every table, spectrum files whose
// count line says what they hold; an estimation leaves its best point so far. A second signal
// ends the run at once and still leaves nothing partial.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::Child;
using lorvane_test::lines;
using lorvane_test::startLorvane;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
using lorvane_test::waitFor;
using lorvane_test::waitForRemover;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One deme of 10000 gene copies, 2000 sampled, and one recombining chromosome of 200 Mb of DNA: a
// data set takes tens of seconds, nearly all of them inside the chromosome.
const char* const kLongChromosome =
    "// one deme\n1\n// size\n10000\n// sample\n2000\n// growth\n0\n// matrices\n0\n// events\n0\n"
    "// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 200000000 1e-8 1e-8 0.33\n";

// Waits (at most `seconds`) until `name` in dir exists and holds at least `count` lines.
bool waitForLines(const TempDir& dir, const std::string& name, std::size_t count, double seconds) {
  const Clock::time_point start = Clock::now();
  while (secondsSince(start) < seconds) {
    if (lines(dir.read(name)).size() >= count) return true;
    usleep(10000);
  }
  return false;
}

// Waits (at most `seconds`) until a temporary directory or file of the run exists.
bool waitForTemporaries(const TempDir& dir, double seconds) {
  const Clock::time_point start = Clock::now();
  while (secondsSince(start) < seconds) {
    if (!temporaries(dir.path()).empty()) return true;
    usleep(10000);
  }
  return false;
}

// Waits (at most `seconds`) until the error stream of the child holds `text`.
bool waitForMessage(const TempDir& dir, const std::string& text, double seconds) {
  const Clock::time_point start = Clock::now();
  while (secondsSince(start) < seconds) {
    if (dir.read(".child_stderr").find(text) != std::string::npos) return true;
    usleep(200);
  }
  return false;
}

// The threads of process pid, by thread id: their name and blocked-signal mask (SigBlk).
struct ThreadMask {
  std::string name;
  unsigned long long mask = 0;
};
std::map<std::string, ThreadMask> threadMasks(int pid) {
  std::map<std::string, ThreadMask> threads;
  std::error_code ec;
  fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    ThreadMask& t = threads[it->path().filename().string()];
    std::ifstream status(it->path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) t.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("SigBlk:", 0) == 0) t.mask = std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return threads;
}

// Every project file under dir/out is named by a batch list there, and no temporary file is left.
void expectNothingPartial(const TempDir& dir, const std::string& out) {
  EXPECT_TRUE(temporaries(dir.path()).empty()) << temporaries(dir.path()).front();
  std::set<std::string> listed;
  std::vector<std::string> projectFiles;
  if (!fs::exists(dir.path() / out)) return;
  for (const auto& entry : fs::directory_iterator(dir.path() / out)) {
    const std::string name = out + "/" + entry.path().filename().string();
    if (entry.path().extension() == ".vlb") {
      for (const std::string& line : lines(dir.read(name))) listed.insert(line);
    }
    if (entry.path().extension() == ".vlp") projectFiles.push_back(name);
  }
  for (const std::string& name : projectFiles) EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
}

// Every line of a table has as many tab-separated fields as its header; the number of rows. Empty
// lines (the end of a run in the table of an estimation's searches) are not rows.
std::size_t wholeRows(const std::string& table) {
  std::vector<std::string> rows;
  for (const std::string& line : lines(table)) {
    if (!line.empty()) rows.push_back(line);
  }
  if (rows.empty()) return 0;
  auto fields = [](const std::string& line) {
    std::size_t n = 1;
    for (char c : line) n += c == '\t';
    return n;
  };
  for (const std::string& row : rows) EXPECT_EQ(fields(row), fields(rows[0])) << row;
  return rows.size() - 1;
}

// The exit status of a child that ended by itself, -1 otherwise.
int exitStatus(int waitStatus) { return waitStatus != -1 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// A run stopped by SIGTERM once `file` holds `count` lines: its exit status and error stream.
struct Stopped {
  int status = -1;
  std::string err;
};

Stopped stopOnceUnderWay(const TempDir& dir, const std::vector<std::string>& args, const std::string& file,
                         std::size_t count) {
  const Child child = startLorvane(dir.path(), args);
  Stopped s;
  if (!waitForLines(dir, file, count, 60)) {
    ADD_FAILURE() << "the run did not start: " << dir.read(".child_stderr");
    kill(child.pid, SIGKILL);
  } else {
    kill(child.pid, SIGTERM);
  }
  s.status = exitStatus(waitFor(child, 30));
  s.err = dir.read(".child_stderr");
  return s;
}

}  // namespace

// Inside one long chromosome (its sites spilled to temporary files by -k): one SIGTERM stops the run
// within 2 s; a second one 0.2 s later, or a second signal at once (SIGINT with the SIGTERM: the
// stop that cannot wait), leaves nothing partial either.
TEST(StoppedRuns, ADataRunStopsInsideOneLongChromosomeLeavingNothingPartial) {
  struct Case {
    const char* what;
    int second;           // the second signal, 0 for none
    double secondDelay;   // seconds after the first
    const char* message;  // said on the error stream
  };
  const Case cases[] = {
      {"one signal", 0, 0.0, "Stopped by SIGTERM: data set 1 was not completed"},
      {"a second signal 0.2 s later", SIGTERM, 0.2, "stopping: SIGTERM received"},
      {"a second signal at once", SIGINT, 0.0, "stopped at once by a second signal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("long.par", kLongChromosome);
    const Child child = startLorvane(dir.path(), {"-i", "long.par", "-n", "3", "-k", "1000", "-q", "-r", "7"});
    ASSERT_TRUE(waitForTemporaries(dir, 60)) << "the run did not start: " << dir.read(".child_stderr");
    usleep(300000);
    const Clock::time_point stop = Clock::now();
    kill(child.pid, SIGTERM);
    if (c.second != 0) {
      if (c.secondDelay > 0) usleep(static_cast<useconds_t>(c.secondDelay * 1e6));
      kill(child.pid, c.second);
    }
    const int status = waitFor(child, 30);
    const double seconds = secondsSince(stop);
    const std::string err = dir.read(".child_stderr");
    ASSERT_NE(status, -1) << "did not end by itself\n" << err;
    if (c.second == SIGINT) {
      EXPECT_TRUE(exitStatus(status) == 128 + SIGINT || exitStatus(status) == 128 + SIGTERM) << status << "\n" << err;
    } else {
      EXPECT_EQ(exitStatus(status), 128 + SIGTERM) << err;
    }
    if (c.second == 0) {
      EXPECT_LT(seconds, 2.0);
    }
    // Two signals sent together may arrive in either order.
    EXPECT_NE(err.find(c.second == SIGINT ? "stopping: SIG" : "stopping: SIGTERM received"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    waitForRemover(err);
    EXPECT_FALSE(dir.exists("long/long_1_1.vlp"));
    expectNothingPartial(dir, "long");
  }
}

// One microsatellite whose branches carry billions of mutation steps (a rate of 1e5 per generation,
// states kept within a range of 10): the run is inside the laying of one branch's steps when the
// signal comes, and still stops within 2 s by itself, not by the grace that ends a slow stop.
TEST(StoppedRuns, AMarkerOfBillionsOfMutationsStopsWithinSeconds) {
  TempDir dir;
  dir.write("ms.par",
            "// one deme\n1\n// size\n10000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nMICROSAT 1 0 1e5 0 10\n");
  const Child child = startLorvane(dir.path(), {"-i", "ms.par", "-n", "1", "-q", "-r", "3"});
  ASSERT_TRUE(waitForLines(dir, "ms/ms_1.simparam", 1, 60)) << "the run did not start: " << dir.read(".child_stderr");
  usleep(500000);
  const Clock::time_point stop = Clock::now();
  kill(child.pid, SIGTERM);
  const int status = waitFor(child, 30);
  const double seconds = secondsSince(stop);
  const std::string err = dir.read(".child_stderr");
  ASSERT_NE(status, -1) << "did not end by itself\n" << err;
  EXPECT_EQ(exitStatus(status), 128 + SIGTERM) << err;
  EXPECT_LT(seconds, 2.0) << err;
  EXPECT_EQ(err.find("the stop took too long"), std::string::npos) << err;
  EXPECT_NE(err.find("Stopped by SIGTERM: data set 1 was not completed"), std::string::npos) << err;
  EXPECT_FALSE(dir.exists("ms/ms_1_1.vlp"));
  expectNothingPartial(dir, "ms");
}

// Data sets with spectra and their bootstrap replicates, stopped at once by two signals while the
// temporary files are in use: the spectrum files are cut back to complete data sets, their count
// line says how many they hold, and every listed project file is whole.
TEST(StoppedRuns, AStopThatCannotWaitLeavesSpectrumFilesThatSayWhatTheyHold) {
  TempDir dir;
  dir.write("dna.par",
            "// one deme\n1\n// size\n10000\n// sample\n20\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n20 0\n// blocks\n1\n// block\nDNA 10000 0 2e-7 0.33\n");
  const Child child = startLorvane(dir.path(), {"-i", "dna.par", "-n", "100000", "-d", "-s", "0", "-b", "1", "-k",
                                                "10", "-c", "4", "-q", "-r", "5"});
  ASSERT_TRUE(waitForLines(dir, "dna/dna_1.vlb", 3, 60)) << "the run did not start: " << dir.read(".child_stderr");
  kill(child.pid, SIGTERM);
  kill(child.pid, SIGINT);
  const int status = waitFor(child, 30);
  const std::string err = dir.read(".child_stderr");
  ASSERT_NE(status, -1) << err;
  EXPECT_TRUE(exitStatus(status) == 128 + SIGINT || exitStatus(status) == 128 + SIGTERM) << status << "\n" << err;
  EXPECT_NE(err.find("stopped at once by a second signal"), std::string::npos) << err;
  waitForRemover(err);
  expectNothingPartial(dir, "dna");
  const std::vector<std::string> spectrum = lines(dir.read("dna/dna_DAFpop0.obs"));
  ASSERT_GE(spectrum.size(), 4u);
  const std::size_t held = spectrum.size() - 2;
  EXPECT_EQ(spectrum[0], std::to_string(held) + " observations");
  EXPECT_EQ(held % 2, 0u) << "whole data sets, each with its replicate";
  const std::size_t listed = lines(dir.read("dna/dna_1.vlb")).size();
  EXPECT_GE(held / 2 + 1, listed);
  EXPECT_LE(held / 2, listed);
}

// A second SIGTERM from 0 to 1 ms after the first, in 50 runs writing spectra: the second signal
// may come while the spectrum files are wound down (cut back, their count line rewritten through a
// copy), and a file is never grown: each run ends with status 143 and leaves spectrum files
// without a NUL byte, their count line saying the observations they hold.
TEST(StoppedRuns, ASecondSignalRightAfterTheFirstNeverGrowsASpectrumFile) {
  TempDir dir;
  dir.write("dna.par",
            "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 1000 0 2e-7 0.33\n");
  for (int t = 0; t < 50; ++t) {
    SCOPED_TRACE("try " + std::to_string(t));
    fs::remove_all(dir.path() / "dna");
    const Child child = startLorvane(
        dir.path(), {"-i", "dna.par", "-n", "100000", "-d", "-s", "0", "-x", "-q", "-r", std::to_string(t + 1)});
    ASSERT_TRUE(waitForLines(dir, "dna/dna_DAFpop0.obs", 8, 60)) << "the run did not start: " << dir.read(".child_stderr");
    kill(child.pid, SIGTERM);
    usleep(static_cast<useconds_t>(100 * (t % 11)));
    kill(child.pid, SIGTERM);
    const int status = waitFor(child, 30);
    const std::string err = dir.read(".child_stderr");
    ASSERT_EQ(exitStatus(status), 128 + SIGTERM) << err;
    waitForRemover(err);
    EXPECT_TRUE(temporaries(dir.path()).empty());
    for (const auto& entry : fs::directory_iterator(dir.path() / "dna")) {
      const std::string name = "dna/" + entry.path().filename().string();
      EXPECT_EQ(dir.read(name).find('\0'), std::string::npos) << name << "\n" << err;
    }
    const std::vector<std::string> spectrum = lines(dir.read("dna/dna_DAFpop0.obs"));
    ASSERT_GE(spectrum.size(), 3u) << err;
    EXPECT_EQ(spectrum[0], std::to_string(spectrum.size() - 2) + " observations") << err;
  }
}

// A data set of 48 chromosomes in 48 batches of 4000 gene copies with every site spilled to the
// temporary files (-k 1): about 200000 temporary files when the batches are merged. Stopped there,
// the run ends within moments; a second signal, once the first is acknowledged, ends it at once:
// both hand the temporary files to a process of their own, which they name. Neither leaves a temporary file or an unlisted project file. The stops take
// about 0.2 s and 0.13 s where they took 1.4 s (0.3 s where 0.9 s with 12 busy threads on 8
// cores): the bounds leave room for a loaded machine, and thrice that for the sanitizers (whose
// exit checks the heap).
TEST(StoppedRuns, StopsDuringTheMergeOfTemporaryFilesEndTheRunWithinMoments) {
#if defined(__SANITIZE_ADDRESS__)
  const double slower = 3;
#else
  const double slower = 1;
#endif
  struct Case {
    const char* what;
    bool second;
    double bound;  // seconds from the last signal to the end of the process
  };
  const Case cases[] = {{"one signal", false, 1.0 * slower}, {"a second signal", true, 0.5 * slower}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("many.par",
              "// one deme\n1\n// size\n10000\n// sample\n4000\n// growth\n0\n// matrices\n0\n// events\n0\n"
              "// chromosomes\n48 0\n// blocks\n1\n// block\nDNA 300 0 2e-7 0.33\n");
    const Child child =
        startLorvane(dir.path(), {"-i", "many.par", "-n", "1", "-k", "1", "-B", "48", "-c", "8", "-q", "-r", "3"});
    // The run's own temporary directory is made when the first batch is merged.
    const Clock::time_point start = Clock::now();
    while (!dir.exists("many/garbage0") && secondsSince(start) < 120) usleep(2000);
    ASSERT_TRUE(dir.exists("many/garbage0")) << "the merge did not start: " << dir.read(".child_stderr");
    usleep(200000);
    kill(child.pid, SIGTERM);
    Clock::time_point last = Clock::now();
    if (c.second) {
      ASSERT_TRUE(waitForMessage(dir, "stopping: SIGTERM received", 10)) << dir.read(".child_stderr");
      last = Clock::now();
      kill(child.pid, SIGTERM);
    }
    const int status = waitFor(child, 60);
    const double seconds = secondsSince(last);
    const std::string err = dir.read(".child_stderr");
    EXPECT_EQ(exitStatus(status), 128 + SIGTERM) << err;
    EXPECT_LT(seconds, c.bound) << err;
    EXPECT_NE(err.find(c.second ? "stopped at once by a second signal" : "Stopped by SIGTERM: data set 1 was not completed"),
              std::string::npos)
        << err;
    waitForRemover(err);
    expectNothingPartial(dir, "many");
  }
}

// Pool threads of a run with more threads than batches (-c 8, five chromosomes: three threads get
// no batch), read from /proc while the first data set is simulated: every thread, the main one
// included, has SIGINT, SIGTERM and SIGALRM blocked from its start but the one that waits for
// them ("lorvane-signals"), so the handlers and their clean-up run on the main thread alone, when
// that thread passes a signal on.
TEST(StoppedRuns, EveryWorkerThreadKeepsTheStopSignalsBlocked) {
  TempDir dir;
  dir.write("five.par",
            "// one deme\n1\n// size\n10000\n// sample\n2000\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n5 0\n// blocks\n1\n// block\nDNA 20000000 1e-8 1e-8 0.33\n");
  const Child child = startLorvane(dir.path(), {"-i", "five.par", "-n", "1", "-c", "8", "-x", "-q", "-r", "3"});
  const unsigned long long stopSignals = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGALRM - 1));
  std::set<std::string> workers;
  std::set<std::string> unblocked;
  std::set<std::string> waiting;  // the thread that takes the stop signals
  const Clock::time_point start = Clock::now();
  Clock::time_point allSeen{};
  // Sampled for 0.5 s once the seven workers are there (the chromosomes take about 1.5 s).
  // (The main thread's mask is looked at once the workers are there: the program blocks the
  // signals as it starts; the thread that waits for them is known by its name, which it takes
  // first.)
  while (secondsSince(start) < 60 && (workers.size() < 7 || secondsSince(allSeen) < 0.5)) {
    for (const auto& [tid, thread] : threadMasks(child.pid)) {
      if (thread.name == "lorvane-signals") {
        waiting.insert(tid);
        workers.erase(tid);
        unblocked.erase(tid);
        continue;
      }
      if (waiting.count(tid) != 0 || (tid == std::to_string(child.pid) && workers.empty())) continue;
      if (tid != std::to_string(child.pid)) workers.insert(tid);
      if ((thread.mask & stopSignals) != stopSignals) unblocked.insert(tid);
    }
    if (workers.size() == 7 && allSeen == Clock::time_point{}) allSeen = Clock::now();
    usleep(2000);
  }
  kill(child.pid, SIGTERM);
  const int status = waitFor(child, 30);
  EXPECT_EQ(workers.size(), 7u);
  EXPECT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(unblocked.empty()) << unblocked.size() << " of " << workers.size() + 1
                                 << " threads had a stop signal unblocked";
  const int code = exitStatus(status);
  EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << dir.read(".child_stderr");
}

// Expected spectra of a template's rows (FREQ, OUTEXP, an observed spectrum to score): stopped in
// a row, the run ends with status 143, the likelihood table holds whole rows, one per complete row,
// and so do the expected-spectrum files.
TEST(StoppedRuns, AnExpectedSpectraRunOfManyRowsKeepsItsCompleteRows) {
  TempDir dir;
  dir.write("one.tpl",
            "// one deme\n1\n// size\nNPOP\n// sample\n20\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2e-8 OUTEXP\n");
  std::string rows = "NPOP\n";
  for (int k = 0; k < 2000; ++k) rows += std::to_string(5000 + 10 * k) + "\n";
  dir.write("rows.def", rows);
  std::string observed = "1 observations\n";
  for (int k = 0; k <= 20; ++k) observed += "d0_" + std::to_string(k) + "\t";
  observed += "\n100000";
  for (int k = 1; k <= 20; ++k) observed += "\t" + std::to_string(k < 20 ? 1000 / k : 0);
  dir.write("one_DAFpop0.obs", observed + "\n");
  const Stopped r = stopOnceUnderWay(
      dir, {"-t", "one.tpl", "-f", "rows.def", "-d", "-n", "20000", "-c", "2", "-q", "-r", "3"}, "rows/rows.lhoods", 4);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("stopping: SIGTERM received"), std::string::npos) << r.err;
  const std::size_t complete = wholeRows(dir.read("rows/rows.lhoods"));
  EXPECT_GE(complete, 3u);
  EXPECT_LT(complete, 2000u);
  EXPECT_EQ(lines(dir.read("one/one_DAFpop0.txt")).size(), complete + 1) << "the label line and one row per run";
}

// Data runs of a template's drawn rows (-E), one data set each with spectra: stopped among the
// rows, the run ends with status 143; the parameter table holds whole rows, one per complete row,
// the shared spectrum files hold as many observations and say so, and every project file is listed.
TEST(StoppedRuns, ATemplateRunOfManyRowsKeepsItsCompleteRows) {
  TempDir dir;
  for (const char* name : {"two_demes_split.tpl", "two_demes_split.est"}) {
    fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / name);
  }
  const Stopped r = stopOnceUnderWay(dir, {"-t", "two_demes_split.tpl", "-e", "two_demes_split.est", "-E", "1000000",
                                           "-n", "1", "-d", "-s", "0", "-q", "-r", "9"},
                                     "two_demes_split.params", 30);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  const std::size_t complete = wholeRows(dir.read("two_demes_split.params"));
  EXPECT_GE(complete, 29u);
  const std::vector<std::string> spectrum = lines(dir.read("two_demes_split/two_demes_split_DAFpop0.obs"));
  ASSERT_GE(spectrum.size(), 2u);
  EXPECT_EQ(spectrum[0], std::to_string(complete) + " observations");
  EXPECT_EQ(spectrum.size() - 2, complete);
  // Its last line says so, stopped inside a row or between two.
  const std::string last = lines(r.err).back();
  EXPECT_TRUE(last.find("the spectrum files hold " + std::to_string(complete) + " data sets") != std::string::npos ||
              last.find("runs done are complete (" + std::to_string(complete) + " data sets)") != std::string::npos)
      << last;
  expectNothingPartial(dir, "two_demes_split");
}

// Data runs of drawn template rows (-E 5, 200 data sets each, both spectra) that end inside row 3:
// stopped by SIGTERM, or because data set 2 of row 3 cannot write its project file (a directory
// stands in its place). Every row of ".lhoodObs" has the header's columns, the data sets row 3 did
// not complete are NA (its MAF and DAF columns stay under their labels), and ".params" holds whole
// rows, one per row of ".lhoodObs".
TEST(StoppedRuns, RowsOfARunThatEndsEarlyKeepTheHeadersColumns) {
  struct Case {
    const char* what;
    int numSims;
    bool stop;
    int status;
  };
  const std::vector<Case> cases = {
      {"stopped by SIGTERM in row 3", 200, true, 128 + SIGTERM},
      {"data set 2 of row 3 fails", 5, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // One deme of 1000 to 3000 gene copies, 100 sampled, 1 Mb of recombining DNA: a row of 200
    // data sets takes about a second.
    dir.write("m.tpl",
              "// one deme\n1\n// size\nNPOP\n// sample\n100\n// growth\n0\n// matrices\n0\n// events\n0\n"
              "// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 1000000 1e-7 2e-8 0.33\n");
    dir.write("m.est", "[PARAMETERS]\n1 NPOP unif 1000 3000 output\n");
    const std::vector<std::string> args = {"-t", "m.tpl", "-e",  "m.est", "-E", "5", "-n", std::to_string(c.numSims),
                                           "-d", "-m",    "-s", "0",     "-q", "-r", "4"};
    int status = -1;
    std::string err;
    if (c.stop) {
      const Child child = startLorvane(dir.path(), args);
      if (waitForLines(dir, "m/m.lhoodObs", 3, 60)) {
        usleep(200000);  // row 3 is under way
        kill(child.pid, SIGTERM);
      } else {
        ADD_FAILURE() << "the run did not reach row 3: " << dir.read(".child_stderr");
        kill(child.pid, SIGKILL);
      }
      status = exitStatus(waitFor(child, 30));
      err = dir.read(".child_stderr");
    } else {
      fs::create_directories(dir.path() / "m" / "m_3_2.vlp");
      const lorvane_test::RunResult r = lorvane_test::runLorvane(dir.path(), args);
      status = r.status;
      err = r.err;
    }
    EXPECT_EQ(status, c.status) << err;
    const std::vector<std::string> table = lines(dir.read("m/m.lhoodObs"));
    EXPECT_EQ(wholeRows(dir.read("m/m.lhoodObs")), 3u) << err;
    ASSERT_EQ(table.size(), 4u);
    const std::string columns = std::to_string(c.numSims);
    EXPECT_EQ(table[0].rfind("NumCoalSims\tNumObs\tMAFLHood_1\t", 0), 0u) << table[0];
    EXPECT_NE(table[0].find("\tMAFLHood_" + columns + "\tDAFLHood_1\t"), std::string::npos);
    EXPECT_EQ(table[3].rfind("1\t" + columns + "\t", 0), 0u) << table[3].substr(0, 80);
    // Row 3: data set 1 complete, the last one not, in both kinds.
    std::vector<std::string> fields;
    std::istringstream row(table[3]);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 2 + 2 * static_cast<std::size_t>(c.numSims));
    for (const std::size_t first : {std::size_t{2}, std::size_t{2} + c.numSims}) {
      EXPECT_NE(fields[first], "NA") << "column " << first;
      EXPECT_EQ(fields[first + c.numSims - 1], "NA") << "column " << first + c.numSims - 1;
    }
    EXPECT_EQ(wholeRows(dir.read("m.params")), 3u);
  }
}

// An estimation stopped between its evaluations: status 143, its best point so far in ".bestlhoods"
// (marked as stopped where its cycles are counted) and in the best-parameter file, whole rows in
// the table of its searches.
TEST(StoppedRuns, AnEstimationWritesItsBestPointSoFar) {
  TempDir dir;
  lorvane_test::writeOneDeme(dir);
  const Stopped r = stopOnceUnderWay(dir, {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "200000", "-N",
                                           "100000000", "-l", "1", "-L", "1000", "-c", "2", "-q", "-r", "17"},
                                     "deme/deme.brent_lhoods", 2);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("Stopped by SIGTERM during the estimation of run 1"), std::string::npos) << r.err;
  EXPECT_GE(wholeRows(dir.read("deme/deme.brent_lhoods")), 1u);
  const std::vector<std::string> best = lines(dir.read("deme/deme.bestlhoods"));
  ASSERT_EQ(best.size(), 2u);
  EXPECT_NE(best[1].find(" (stopped)\t"), std::string::npos) << best[1];
  const long npop = std::stol(best[1]);
  EXPECT_TRUE(npop >= 100 && npop <= 100000) << best[1];
  const std::string maxL = dir.read("deme/deme_maxL.par");
  EXPECT_NE(maxL.find("\n" + std::to_string(npop) + "\n"), std::string::npos) << maxL;
  EXPECT_FALSE(dir.exists("deme/deme_DAFpop0.txt")) << "no spectra of an evaluation given up";
}

// The last line of a data run stopped by SIGTERM says how many data sets its files hold, on every
// road: project files (their batch list), no project file (-x), spectra, trees (-T), both, and
// the rows of a template sharing spectrum files; each number is what the files hold: the lines of
// the batch list, the count line of a spectrum file, the trees of a tree file (one per chromosome
// and data set).
TEST(StoppedRuns, TheLastLineSaysHowManyDataSetsTheFilesHold) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* waitFor;  // a file that holds a line per data set (and a header of `header` lines)
    std::size_t header;
    const char* text;  // the last line, N standing for the number of data sets
  };
  const std::vector<Case> cases = {
      {"project files", {}, "d/d_1.vlb", 0, "The project files listed in \"d/d_1.vlb\" are complete (N data sets)."},
      {"no project file, spectra", {"-x", "-d", "-s", "0"}, "d/d_DAFpop0.obs", 2,
       "The N data sets before it are complete; the spectrum files hold N data sets."},
      {"trees", {"-T"}, "d/d_1.vlb", 0,
       "The project files listed in \"d/d_1.vlb\" are complete (N data sets); the tree files hold N data sets."},
      {"spectra and trees", {"-T", "-d", "-s", "0"}, "d/d_1.vlb", 0,
       "The project files listed in \"d/d_1.vlb\" are complete (N data sets); the spectrum and tree files hold N data "
       "sets."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("d.par",
              "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
              "// chromosomes\n3 0\n// blocks\n1\n// block\nDNA 1000 0 2e-7 0.33\n");
    std::vector<std::string> args = {"-i", "d.par", "-n", "100000", "-q", "-r", "5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Stopped r = stopOnceUnderWay(dir, args, c.waitFor, c.header + 3);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    const std::vector<std::string> said = lines(r.err);
    ASSERT_FALSE(said.empty());
    // Stopped between two data sets, the line says so first.
    std::string last = said.back();
    const std::string between = "Stopped by SIGTERM after data set ";
    if (last.rfind(between, 0) == 0) {
      last = last.substr(last.find(": ") + 2);
      last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
    }
    const std::size_t at = std::string(c.text).find('N');
    const long n = std::atol(last.c_str() + at);
    EXPECT_GE(n, 3) << last;
    std::string expected = c.text;
    for (std::size_t k = expected.find('N'); k != std::string::npos; k = expected.find('N')) {
      expected.replace(k, 1, std::to_string(n));
    }
    EXPECT_EQ(last, expected);
    if (!std::string(c.waitFor).ends_with(".obs")) {
      EXPECT_EQ(static_cast<long>(lines(dir.read(c.waitFor)).size()), n);
    }
    if (dir.exists("d/d_DAFpop0.obs")) {
      EXPECT_EQ(lines(dir.read("d/d_DAFpop0.obs"))[0], std::to_string(n) + " observations");
    }
    if (dir.exists("d/d_1_true_trees.trees")) {
      long trees = 0;
      for (const std::string& line : lines(dir.read("d/d_1_true_trees.trees"))) trees += line.rfind("\ttree ", 0) == 0;
      EXPECT_EQ(trees, 3 * n);
    }
  }
}
