// -s N (N > 0): at most N DNA sites in the project files and the spectra, through the built
// program. Every marker of another type is written, the comment block lists the positions the
// lines hold, and bootstrap replicates resample the sites their data set's spectrum counts.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::RunResult;
using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// Numbers of blank-separated fields after a data line's label and frequency (a line of the
// second copy of an individual with -g starts with two tabs and has no label).
int fieldsOf(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  int n = 0;
  while (in >> token) ++n;
  return n - 2;
}

bool isDataLine(const std::string& line) {
  return !line.empty() && line[0] >= '1' && line[0] <= '9' && line.find('_') != std::string::npos &&
         line.find('\t') != std::string::npos;
}

// The positions the comment block lists ("# m polymorphic positions on chromosome c" and the
// list after it), summed over the chromosomes; -1 when the block lists none of them wrongly.
int listedPositions(const std::vector<std::string>& file) {
  int total = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const std::string& l = file[i];
    if (l.find(" polymorphic positions on chromosome ") == std::string::npos) continue;
    const int m = std::stoi(l.substr(2));
    if (m > 0) {
      if (i + 1 >= file.size()) return -1;
      int commas = 0;
      for (char ch : file[i + 1]) commas += ch == ',';
      if (commas + 1 != m) return -1;
    }
    total += m;
  }
  return total;
}

}  // namespace

// The example of every data type (30 DNA sites, 3 microsatellites, then 4 SNPs and 2 standard
// loci): under every cap, in memory and in temporary files, the fields of every line are the
// positions its comment block lists, the markers of the other types all among them; with -S every
// line holds the 39 markers.
TEST(SiteCap, EveryLineHoldsThePositionsItsCommentBlockLists) {
  for (const char* cap : {"1", "3", "10", "0"}) {
    for (const char* keep : {"100000", "4"}) {
      SCOPED_TRACE(std::string("-s ") + cap + " -k " + keep);
      TempDir dir;
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_all_types.par", dir.path() / "t.par");
      const RunResult r = runLorvane(dir.path(), {"-i", "t.par", "-n", "1", "-r", "2", "-s", cap, "-k", keep, "-q"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<std::string> file = lines(dir.read("t/t_1_1.vlp"));
      const int listed = listedPositions(file);
      ASSERT_GT(listed, 0);
      int dataLines = 0;
      for (const std::string& l : file) {
        if (!isDataLine(l)) continue;
        ++dataLines;
        EXPECT_EQ(fieldsOf(l), listed) << l;
      }
      EXPECT_EQ(dataLines, 6);
      // The 3 microsatellites, 4 SNPs and 2 standard loci are there whatever the cap.
      if (std::string(cap) != "0") {
        EXPECT_LE(listed, std::stoi(cap) + 9);
      }
      EXPECT_NE(dir.read("t/t_1_1.vlp").find(" 5"), std::string::npos) << "microsatellites written";

      TempDir every;
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_all_types.par", every.path() / "t.par");
      const RunResult s = runLorvane(every.path(), {"-i", "t.par", "-n", "1", "-r", "2", "-s", cap, "-k", keep, "-S", "-q"});
      ASSERT_EQ(s.status, 0) << s.err;
      for (const std::string& l : lines(every.read("t/t_1_1.vlp"))) {
        if (isDataLine(l)) {
          EXPECT_EQ(fieldsOf(l), 39) << l;
        }
      }
    }
  }
}

// Three demes sampling 3, 3 and 2 copies, one DNA chromosome of 10000 sites, -s 1 -b 1: the
// replicate resamples the one site the data set's spectrum counts, so its likelihood under that
// spectrum is finite for every seed.
TEST(SiteCap, BootstrapReplicatesOfACappedDataSetHaveFiniteLikelihoods) {
  const std::string par =
      "// three demes\n3\n// sizes\n10000\n10000\n10000\n// samples\n3\n3\n2\n// growth\n0\n0\n0\n// matrices\n0\n"
      "// events\n2\n1000 1 0 1 1 0 0\n2000 2 0 1 1 0 0\n// chromosomes\n1 0\n// structure\n1\n// blocks\n"
      "DNA 10000 0 1e-7 0.33\n";
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    dir.write("three.par", par);
    const RunResult r = runLorvane(dir.path(), {"-i", "three.par", "-n", "1", "-d", "-s", "1", "-b", "1", "-x", "-q",
                                                "-r", std::to_string(seed)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> table = lines(dir.read("three/three.lhoodObs"));
    ASSERT_EQ(table.size(), 2u);
    std::istringstream row(table[1]);
    std::string sims, obs, data, replicate;
    row >> sims >> obs >> data >> replicate;
    EXPECT_TRUE(std::isfinite(std::stod(data))) << table[1];
    EXPECT_TRUE(std::isfinite(std::stod(replicate))) << table[1];
  }
}
