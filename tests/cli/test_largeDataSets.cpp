// Data sets of more sites than a 32-bit count holds, through the built program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::RunResult;
using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace {

// Two demes of 2 sampled gene copies each, 22 chromosomes of 100 Mb without mutations: 2.2 x 10^9
// sites, all monomorphic, simulated in a moment.
const char* const kGenome =
    "// two demes, 22 chromosomes of 100 Mb without mutations\n2\n// sizes\n1000\n1000\n// samples\n2\n2\n"
    "// growth\n0\n0\n// matrices\n0\n// events\n1\n500 1 0 1 1 0 0\n// chromosomes\n22 0\n// structure\n1\n"
    "// blocks\nDNA 100000000 0 0 0.33\n";

}  // namespace

// Cell 0 of every spectrum and the site count file count the 2 200 000 000 sites exactly.
TEST(LargeDataSets, MoreThanTwoToThe31SitesAreCountedExactly) {
  const std::string sites = "2200000000";
  {
    TempDir dir;
    dir.write("g.par", kGenome);
    const RunResult r = runLorvane(dir.path(), {"-i", "g.par", "-n", "1", "-d", "-m", "-s", "0", "-x", "-q", "-r", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"g/g_DAFpop0.obs", "g/g_DAFpop1.obs", "g/g_MAFpop0.obs"}) {
      const std::vector<std::string> l = lines(dir.read(file));
      ASSERT_EQ(l.size(), 3u) << file;
      EXPECT_EQ(l[2], sites + "\t0\t0\t") << file;
    }
    const std::vector<std::string> pair = lines(dir.read("g/g_jointDAFpop1_0.obs"));
    ASSERT_EQ(pair.size(), 5u);
    EXPECT_EQ(pair[2], "d1_0\t" + sites + "\t0\t0");
    const std::vector<std::string> counts = lines(dir.read("g/g_numPolymSites.obs"));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], sites + "\t0\t0\t0\t0");
  }
  {
    TempDir dir;
    dir.write("g.par", kGenome);
    const RunResult r = runLorvane(dir.path(), {"-i", "g.par", "-n", "1", "-d", "-u", "-s", "0", "-x", "-q", "-r", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> multi = lines(dir.read("g/g_DSFS.obs"));
    ASSERT_EQ(multi.size(), 3u);
    EXPECT_EQ(multi[2], sites + "\t0\t0\t0\t0\t0\t0\t0\t0");
  }
}
