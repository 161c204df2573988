// The run's four-gamete statistics read their distance classes and the observed distribution
// from files of the current directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dormant/TF4GTDistr.h"
#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "tests/run/freqRun.h"
#include "tests/run/runTestSupport.h"

namespace {

using FourGametes = InTempDir;

}  // namespace

TEST_F(FourGametes, ClassesComeFromTheClassFileAndTheObservedDistributionFromItsFile) {
  TSimSettings s;
  ASSERT_EQ(s.readInputFile(TSimSwitches{}, exampleFile("one_deme_dna.par").string().c_str(), true, 0, false), 1);
  ASSERT_EQ(s.setUpDemeCollection(), 1);
  s.f4gtFileName = "run.4GT";
  // No class file: reported, the block has no class columns (no stored locus: no pair counted).
  testing::internal::CaptureStderr();
  ASSERT_EQ(s.create4GTArraysAndCompute4GTFailures(0), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open file recDist_4gt.txt"), std::string::npos);
  writeWholeFile("recDist_4gt.txt", "classes\n 100 \n\n2000\r\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(s.create4GTArraysAndCompute4GTFailures(0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readWholeFile("run.4GT"),
            "Deme 0, Chromosome 0 : 0 pairs of loci compared\n\n\n\n"
            "Deme 0, Chromosome 0 : 0 pairs of loci compared\n100\t2000\n0\t0\n0\t0\n");

  writeWholeFile("obs_4GT.obs", "title\n100 2000\n4 8\n0.5 0.25\n");
  s.f4gtFileName = "obs_4GT.obs";
  ASSERT_EQ(s.readObs4GTDistr(false), 1);
  ASSERT_NE(s.F4GTDistr, nullptr);
  EXPECT_EQ(s.F4GTDistr->numClasses, 2);
  EXPECT_EQ(s.F4GTDistr->numFailures[1], 2);
  delete s.F4GTDistr;
  s.F4GTDistr = nullptr;
}

namespace {

// One line of "MRCAs.txt" of the two-tree step: L, m, r, R, L2.
struct MRCALine {
  double L, m, r, R, L2;
};

std::vector<MRCALine> mrcaLines(const std::string& text) {
  std::vector<MRCALine> lines;
  std::istringstream in(text);
  MRCALine line;
  while (in >> line.L >> line.m >> line.r >> line.R >> line.L2) lines.push_back(line);
  return lines;
}

// A FREQ run of one deme of 1000 gene copies, 6 sampled, whose FREQ block recombines at rate r.
std::string recombiningFreqFile(const char* r) {
  std::string par = freqParFile({1000}, {6}, {0}, {}, {});
  const std::string block = "FREQ 1 0 2e-8";
  par.replace(par.find(block), block.size(), std::string("FREQ 1 ") + r + " 2e-8");
  return par;
}

}  // namespace

// Each two-tree step adds the second tree's branches, and only them, to the expected spectrum:
// the spectrum's tree length and the sum of its cells equal the length L2 written in "MRCAs.txt".
// The number of recombinations between the trees is Poisson with mean m L r (m = 1000 when
// the factor (testValue) is 0, its integer part otherwise): with m = 0 the second tree is the first one.
TEST_F(FourGametes, TwoTreeStepAddsTheSecondTreeToTheExpectedSpectrum) {
  FreqRun run(recombiningFreqFile("1e-6"), 7);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.settings.freqRecombinationRate(), 1e-6);
  std::ofstream mrcas("MRCAs.txt");
  TDemeCollection& c = run.settings.demeCollection;
  const AFS& daf = *c.expDAF();
  int steps = 0;
  for (double testValue : {0.5, 0.0, 20.0}) {
    for (int rep = 0; rep < 20; ++rep, ++steps) {
      c.zeroExpectedSpectra();
      ASSERT_EQ(run.settings.updateSFSand4GTDistributions(testValue, &mrcas), 1);
      mrcas.flush();
      const std::vector<MRCALine> lines = mrcaLines(readWholeFile("MRCAs.txt"));
      ASSERT_EQ(static_cast<int>(lines.size()), steps + 1);
      const MRCALine& line = lines.back();
      EXPECT_EQ(line.m, testValue > 0 ? std::trunc(testValue) : 1000.0);
      EXPECT_EQ(line.r, 1e-6);
      const double L2 = line.L2 / TDemeCollection::CTTimeUnit;
      EXPECT_NEAR(static_cast<double>(daf.totTreeLength), L2, 1e-5 * L2);  // the file keeps 6 digits
      double cells = 0.0;
      for (double cell : daf.popAFS(0)) cells += cell;
      EXPECT_NEAR(cells, static_cast<double>(daf.totTreeLength), 1e-12 * cells);
      if (line.m == 0) {
        EXPECT_EQ(line.R, 0);
        EXPECT_EQ(line.L2, line.L);
      }
    }
  }
  // With m = 1000 (mean 1000 x L x 1e-6 per generation of tree length) the trees differ.
  const std::vector<MRCALine> lines = mrcaLines(readWholeFile("MRCAs.txt"));
  int recombined = 0, changed = 0;
  for (int i = 20; i < 40; ++i) {
    recombined += lines[static_cast<size_t>(i)].R > 0;
    changed += lines[static_cast<size_t>(i)].L2 != lines[static_cast<size_t>(i)].L;
  }
  EXPECT_GT(recombined, 10);
  EXPECT_GT(changed, 0);
}

// Two demes of one gene copy each that never meet: the first tree fails, which is reported and
// adds nothing; the collection is ready for the next genealogy.
TEST_F(FourGametes, TwoTreeStepWithoutFirstTreeAddsNothing) {
  std::string par = freqParFile({1000, 1000}, {1, 1}, {0, 0}, {}, {});
  FreqRun run(par, 5);
  ASSERT_TRUE(run.ok);
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.settings.updateSFSand4GTDistributions(TSimSettings::testValue, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no first tree"), std::string::npos);
    EXPECT_EQ(run.settings.demeCollection.expDAF()->totTreeLength, 0.0L);
  }
}

// The log-uniform number of recombinations: 10^(u log10(M + 2.326348 sqrt M)) with
// M = L x r x the largest observed distance, u the collection's next uniform; none without an
// observed distribution.
TEST_F(FourGametes, LogUniformNumberOfRecombinations) {
  FreqRun run(recombiningFreqFile("1e-6"), 3);
  ASSERT_TRUE(run.ok);
  TSimSettings& s = run.settings;
  s.demeCollection.genealogy.firstTreeLength = 0.004;  // 4000 generations
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.computeNumRecs(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no observed four-gamete distribution"), std::string::npos);

  s.F4GTDistr = new TF4GTDistr;
  std::istringstream obs("title\n100 5000\n4 8\n0.5 0.25\n");
  ASSERT_EQ(s.F4GTDistr->readObsFGTDistr(obs), 1);
  const double M = 4000 * 1e-6 * 5000, bound = M + 2.326348 * std::sqrt(M);  // 20 and 30.4
  GlobalRandom same = run.runGenerator;
  long largest = 0;
  for (int i = 0; i < 2000; ++i) {
    const double u = same.NormalizedFlatDistributionValue();
    const long n = s.computeNumRecs();
    EXPECT_EQ(n, static_cast<long>(std::pow(10.0, u * std::log10(bound))));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, bound);
    largest = std::max(largest, n);
  }
  EXPECT_EQ(largest, 30);
  // A tree of length 0: no recombination.
  s.demeCollection.genealogy.firstTreeLength = 0.0;
  EXPECT_EQ(s.computeNumRecs(), 0);
  delete s.F4GTDistr;
  s.F4GTDistr = nullptr;
}

// The statistics of a data set: one block per sampled deme for every independent chromosome, in
// chromosome order.
TEST_F(FourGametes, EveryChromosomeInOrder) {
  ParSections par;
  par.demes = "2";
  par.sizes = "1000\n1000";
  par.samples = "4\n3";
  par.growth = "0\n0";
  par.loci = "3 0";
  TSimSettings s;
  std::istringstream in(par.text());
  ASSERT_EQ(s.readInputFile(TSimSwitches{}, in, true, 0, false), 1);
  ASSERT_EQ(s.setUpDemeCollection(), 1);
  s.f4gtFileName = "run.4GT";
  writeWholeFile("recDist_4gt.txt", "classes\n100\n");
  ASSERT_EQ(s.computeF4GTstats(), 1);
  std::string want;
  for (int c = 0; c < 3; ++c) {
    for (int d = 0; d < 2; ++d) {
      want += "Deme " + std::to_string(d) + ", Chromosome " + std::to_string(c) + " : 0 pairs of loci compared\n100\n0\n0\n";
    }
  }
  EXPECT_EQ(readWholeFile("run.4GT"), want);
}
