// End-to-end runs of FREQ data: expected spectra, their likelihoods and the thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "tests/foundation/testText.h"

using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// One deme of 10000 gene copies, 4 sampled; expected spectra written (OUTEXP).
const char* kOneDeme =
    "// one deme\n1\n// sizes\n10000\n// samples\n4\n// growth\n0\n// matrices\n0\n// events\n0\n"
    "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2e-8 OUTEXP\n";

// Every regular file under dir, by relative path, with its content.
std::vector<std::pair<std::string, std::string>> filesUnder(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.emplace_back(fs::relative(entry.path(), dir).string(), text.str());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The same seed gives byte-identical spectra and likelihood tables whatever the thread count, for
// per-deme and pair spectra and for the multidimensional ones (-u).
TEST(FreqRuns, OutputsDoNotDependOnTheThreadCount) {
  struct Layout {
    std::vector<std::string> options;
    std::size_t files;  // files written besides the parameter echo
  };
  for (const Layout& layout : {Layout{{"-d", "-m"}, 7u}, Layout{{"-d", "-m", "-u"}, 3u}}) {
    std::vector<std::vector<std::pair<std::string, std::string>>> outputs;
    for (const char* threads : {"1", "4", "0"}) {
      TempDir dir;
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_split_freq.par", dir.path() / "split.par");
      std::vector<std::string> args{"-i", "split.par", "-n", "3000", "-r", "9", "-c", threads, "-q"};
      args.insert(args.end(), layout.options.begin(), layout.options.end());
      const auto r = runLorvane(dir.path(), args);
      ASSERT_EQ(r.status, 0) << r.err;
      auto files = filesUnder(dir.path() / "split");
      // The parameter echo records timings; the spectra and tables must agree byte for byte.
      std::erase_if(files, [](const auto& f) { return f.first.ends_with(".simparam"); });
      ASSERT_EQ(files.size(), layout.files) << r.out;
      outputs.push_back(files);
    }
    EXPECT_EQ(outputs[0], outputs[1]) << layout.options.back();
    EXPECT_EQ(outputs[0], outputs[2]) << layout.options.back();
  }
}

// An observed spectrum beside the input: its likelihood under the expected spectrum goes to the
// ".lhoods" table. One constant deme: every genealogy has the mean tree length 2N a_3 (a_3 =
// 1 + 1/2 + 1/3), so a site is monomorphic with p0 = exp(-2 N a_3 mu); the polymorphic cells are
// the written relative values.
TEST(FreqRuns, LikelihoodOfAnObservedSpectrumBesideTheInput) {
  TempDir dir;
  dir.write("deme.par", kOneDeme);
  dir.write("deme_DAFpop0.obs", "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\n1000\t40\t20\t0.5\t0\n");
  const auto r = runLorvane(dir.path(), {"-i", "deme.par", "-n", "20000", "-d", "-r", "4", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto table = lines(dir.read("deme/deme.lhoods"));
  ASSERT_EQ(table.size(), 2u) << dir.read("deme/deme.lhoods");
  EXPECT_EQ(table[0], "\tDAFLHood_1");
  const auto value = numbers(table[1]);
  ASSERT_EQ(value.size(), 1u) << table[1];

  const auto expected = numbers(lines(dir.read("deme/deme_DAFpop0.txt"))[1]);
  ASSERT_EQ(expected.size(), 5u);
  const double a3 = 1.0 + 1.0 / 2 + 1.0 / 3;
  const double p0 = std::exp(-2 * 10000 * a3 * 2e-8);
  // Cells 3 (0.5 sites) and 4 (0 sites) are lumped; cell 4 is never expected (no branch holds
  // every copy), so its expectation is the zero fill.
  const double byHand = 40 * std::log10(expected[1]) + 20 * std::log10(expected[2]) +
                        0.5 * std::log10(expected[3] + 1e-10) + 1000 * std::log10(p0) + 60.5 * std::log10(1 - p0);
  EXPECT_NEAR(value[0], byHand, 1e-3);
  EXPECT_EQ(expected[4], 0.0);
}

// When no genealogy can be completed the run fails, with the parameters left in badParams.txt.
TEST(FreqRuns, EveryGenealogyFailingEndsWithStatusOne) {
  TempDir dir;
  dir.write("stuck.par",
            "// two demes that never exchange migrants and never merge\n2\n// sizes\n1000\n1000\n// samples\n1\n1\n"
            "// growth\n0\n0\n// matrices\n0\n// events\n0\n// chromosomes\n1 0\n// blocks\n1\n"
            "// block\nFREQ 1 0 2e-8\n");
  const auto r = runLorvane(dir.path(), {"-i", "stuck.par", "-n", "5", "-d", "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No genealogy could be completed"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.exists("badParams.txt"));
  EXPECT_EQ(r.out.find("Iteration"), std::string::npos);
}

// Genealogies that fail add nothing, and the monomorphic-site term averages the tree length over
// the genealogies summed, not over -n. Deme 0 (2 copies, N = 1000) sends lineages to demes 1 and 2
// (rate 0.00025 each) which send none: two lineages that end in different sinks never meet.
// Per-pair coalescence 1/1000 and first departure 2 x 0.0005 compete equally from the start:
// half the genealogies coalesce in deme 0 (length 2 T1, E T1 = 500); the others wait for the
// second departure (mean 2000), and half of those meet in the same sink after exactly 1000
// generations (one constant deme left: expected waits). Mean length of the genealogies that
// succeed: (0.5 x 1000 + 0.25 x 2 x 3500) / 0.75 = 3000 generations (sd 3786); dividing by -n
// would give 2250. With only monomorphic observed sites, L = o0 log10(p0), p0 = exp(-mean mu).
TEST(FreqRuns, MonomorphicTermAveragesOverTheGenealogiesSummed) {
  TempDir dir;
  dir.write("sinks.par",
            "// deme 0 empties into two sinks\n3\n// sizes\n1000\n1000\n1000\n// samples\n2\n0\n0\n"
            "// growth\n0\n0\n0\n// matrices\n1\n// matrix 0\n0 0.00025 0.00025\n0 0 0\n0 0 0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 1e-5\n");
  dir.write("sinks_DAFpop0.obs", "1 observations\nd0_0\td0_1\td0_2\n1000\t0\t0\n");
  const int n = 8000;
  const auto r = runLorvane(dir.path(), {"-i", "sinks.par", "-n", std::to_string(n), "-d", "-r", "5", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.err.find(" genealogies of the run did not reach their most recent common ancestor"), std::string::npos)
      << r.err;
  const auto table = lines(dir.read("sinks/sinks.lhoods"));
  ASSERT_EQ(table.size(), 2u);
  const auto value = numbers(table[1]);
  ASSERT_EQ(value.size(), 1u) << table[1];
  const double meanLength = -std::log(std::pow(10.0, value[0] / 1000)) / 1e-5;
  const double se = 3786 / std::sqrt(0.75 * n);
  EXPECT_NEAR(meanLength, 3000, 4 * se);
}

// The expected spectrum files of a run do not depend on observed spectra being scored beside the
// input: scoring conditions only what the likelihood reads.
TEST(FreqRuns, ExpectedSpectrumFilesDoNotDependOnObservedFiles) {
  std::vector<std::vector<std::pair<std::string, std::string>>> outputs;
  for (bool observed : {false, true}) {
    TempDir dir;
    fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_split_freq.par", dir.path() / "split.par");
    if (observed) {
      // Deme 1 (8 copies) by rows, deme 0 (10 copies) by columns.
      std::ostringstream text;
      text << "1 observations\n";
      for (int b = 0; b <= 10; ++b) text << "\td0_" << b;
      text << "\n";
      for (int a = 0; a <= 8; ++a) {
        text << "d1_" << a;
        for (int b = 0; b <= 10; ++b) text << "\t" << (a + b == 0 ? 5000 : (a + 2 * b) % 7);
        text << "\n";
      }
      dir.write("split_jointDAFpop1_0.obs", text.str());
    }
    const auto r = runLorvane(dir.path(), {"-i", "split.par", "-n", "2000", "-d", "-r", "3", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto files = filesUnder(dir.path() / "split");
    std::erase_if(files, [](const auto& f) { return !f.first.ends_with(".txt"); });
    ASSERT_EQ(files.size(), 3u);
    outputs.push_back(files);
    if (observed) {
      const auto table = lines(dir.read("split/split.lhoods"));
      ASSERT_EQ(table.size(), 2u);
      EXPECT_EQ(table[0], "\tDAFLHood_1");
      EXPECT_EQ(numbers(table[1]).size(), 1u) << table[1];
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// A FREQ run without -d or -m computes no spectrum: it says so once, and writes no spectrum file.
TEST(FreqRuns, NoAlleleKindAskedIsWarnedAbout) {
  TempDir dir;
  dir.write("deme.par", kOneDeme);
  const auto r = runLorvane(dir.path(), {"-i", "deme.par", "-n", "20", "-r", "1", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Warning: no spectrum asked for (-d derived, -m minor allele)"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("deme/deme_DAFpop0.txt"));
  const auto withKind = runLorvane(dir.path(), {"-i", "deme.par", "-n", "20", "-r", "1", "-q", "-d"});
  EXPECT_EQ(withKind.err.find("no spectrum asked for"), std::string::npos) << withKind.err;
}
