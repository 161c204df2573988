#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/TBlock.h"
#include "engine/TDemeCollection.h"
#include "dormant/fourGametes.h"
#include "tests/support/engineModel.h"

namespace {

// One deme of 4 gene copies and one chromosome with sites at positions 0, 5 and 20:
//   copy 0: 0 0 0
//   copy 1: 1 1 0
//   copy 2: 1 0 1
//   copy 3: 0 1 0
// Pair (0,1), distance 5: (0,0) (1,1) (1,0) (0,1) -> all four gametes: fails.
// Pair (0,2), distance 20: (0,0) (1,0) (1,1) -> no (ancestral, derived): passes.
// Pair (1,2), distance 15: (0,0) (1,0) (0,1) -> no (derived, derived): passes.
struct ThreeSites : EngineModel {
  // One file per test process: CTest runs the tests side by side.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("lorvane_4gt_" + std::to_string(::getpid()) + ".4GT");
  ThreeSites() : EngineModel({4}) {
    EXPECT_EQ(setUp(), 1);
    coll.demography.numIndependentChroms = 1;
    MY_TArrayAsVector<TPolymSiteInfo>& sites = *coll.store.newSiteList(0);
    for (long p : {0L, 5L, 20L}) {
      TPolymSiteInfo site;
      site.position = p;
      site.dataType = SNP;
      sites.Add(site);
    }
    auto* locus = new TStoredLocus(4, 3, false);
    const short states[4][3] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 0}};
    for (int g = 0; g < 4; ++g) {
      for (int s = 0; s < 3; ++s) locus->setState(g, s, states[g][s]);
    }
    coll.store.loci[0].Add(locus);
    std::filesystem::remove(file);
  }
  ~ThreeSites() { std::filesystem::remove(file); }
  std::string output() const {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

MY_TArrayAsVector<double> classes(std::initializer_list<double> values) {
  MY_TArrayAsVector<double> v(1, 20);
  for (double x : values) v.Add(x);
  return v;
}

}  // namespace

// Classes [0, 10) and [10, 18): the failing pair at distance 5 in the first, the passing pair at
// 15 in the second, the pair at 20 beyond the last limit in none. The file is the same for any
// thread count, more lists than pairs, and a thread count left to the runtime.
TEST(TDemeCollection_fourGametes, FailuresPerDistanceClassForAnyThreadCount) {
  for (int t : {1, 4, 0}) {
    ThreeSites m;
    TSimSwitches sw;
    sw.numBatches = 12;
    sw.numThreads = t;
    m.coll.switches = &sw;
    ASSERT_EQ(m.coll.compute4GTFailures(classes({10, 18}), 0, m.file.string().c_str()), 1);
    EXPECT_EQ(m.output(), "Deme 0, Chromosome 0 : 3 pairs of loci compared\n10\t18\n1\t1\n1\t0\n") << t << " threads";
  }
}

// A class without pairs shows 0; with no class at all the block has no class columns; a chromosome
// with fewer than two sites compares no pair.
TEST(TDemeCollection_fourGametes, EmptyClassesNoClassesAndTooFewSites) {
  {
    ThreeSites m;
    ASSERT_EQ(m.coll.compute4GTFailures(classes({1, 10, 18}), 0, m.file.string().c_str()), 1);
    EXPECT_EQ(m.output(), "Deme 0, Chromosome 0 : 3 pairs of loci compared\n1\t10\t18\n0\t1\t1\n0\t1\t0\n");
  }
  {
    ThreeSites m;
    testing::internal::CaptureStderr();
    ASSERT_EQ(m.coll.compute4GTFailures(classes({}), 0, m.file.string().c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no distance class"), std::string::npos);
    EXPECT_EQ(m.output(), "Deme 0, Chromosome 0 : 3 pairs of loci compared\n\n\n\n");
  }
  {
    ThreeSites m;
    m.coll.store.newSiteList(0)->Flush();
    ASSERT_EQ(m.coll.compute4GTFailures(classes({10}), 0, m.file.string().c_str()), 1);
    EXPECT_EQ(m.output(), "Deme 0, Chromosome 0 : 0 pairs of loci compared\n10\n0\n0\n");
  }
}

// The test of given pairs: the same counts as the collection's.
TEST(TDemeCollection_fourGametes, GivenPairsAreCountedInTheirClasses) {
  ThreeSites m;
  const locPair pairs[] = {{0, 1}, {1, 2}, {0, 2}};
  int failures[2] = {0, 0}, passes[2] = {0, 0};
  computeF4GTDistr(3, pairs, m.coll.store.loci[0], 0, *m.coll.store.sitesOf(0), 2, classes({10, 30}), failures, passes);
  EXPECT_EQ(failures[0], 1);
  EXPECT_EQ(passes[0], 0);
  EXPECT_EQ(failures[1], 0);
  EXPECT_EQ(passes[1], 2);
}
