// End-to-end estimations by maximum likelihood (-M) with the built program.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// One deme of NPOP gene copies, 6 sampled; its observed derived spectrum: 10^6 sites, class k
// holding 10^6 x 2 x 10000 x 2.5e-8 / k sites.
void writeOneDeme(const TempDir& dir) {
  dir.write("deme.tpl",
            "// one deme\n1\n// size\nNPOP\n// sample\n6\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2.5e-8 OUTEXP\n");
  dir.write("deme.est", "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n");
  dir.write("deme_DAFpop0.obs",
            "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\td0_5\td0_6\n998858\t500\t250\t167\t125\t100\t0\n");
}

}  // namespace

// The same seed gives the same estimation files whatever the thread count.
TEST(Maximisation, EstimationFilesDoNotDependOnTheThreadCount) {
  std::vector<std::vector<std::string>> outputs;
  for (const char* threads : {"1", "4", "0"}) {
    TempDir dir;
    writeOneDeme(dir);
    const auto r = runLorvane(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "2000", "-N",
                                           "6000", "-l", "1", "-L", "2", "-r", "17", "-c", threads, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (const char* f : {"deme/deme.bestlhoods", "deme/deme_maxL.par", "deme/deme.brent_lhoods",
                          "deme/deme.lastlhoods", "deme/deme_DAFpop0.txt"}) {
      ASSERT_TRUE(dir.exists(f)) << f;
      files.push_back(dir.read(f));
    }
    outputs.push_back(files);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

// -M needs an observed spectrum kind: without -d or -m the program stops with status 1 before it
// simulates anything.
TEST(Maximisation, WithoutSpectrumKindTheProgramStops) {
  TempDir dir;
  writeOneDeme(dir);
  const auto r = runLorvane(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-n", "200", "-N", "200",
                                         "-L", "1", "-r", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("give -d (derived allele) or -m (minor allele)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Estimation of parameters"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("deme/deme.brent_lhoods"));
}
