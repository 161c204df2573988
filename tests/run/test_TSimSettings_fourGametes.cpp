// The run's four-gamete statistics read their distance classes and the observed distribution
// from files of the current directory.

#include <gtest/gtest.h>

#include <string>

#include "run/TSimSettings.h"
#include "stats/TF4GTDistr.h"
#include "tests/run/runTestSupport.h"

namespace {

using FourGametes = InTempDir;

}  // namespace

TEST_F(FourGametes, ClassesComeFromTheClassFileAndTheObservedDistributionFromItsFile) {
  TSimSettings s;
  ASSERT_EQ(s.readInputFile(exampleFile("one_deme_dna.par").string().c_str(), true, 0, false), 1);
  ASSERT_EQ(TSimSettings::closeSimParamRecord(), 1);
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
  ASSERT_NE(TSimSettings::F4GTDistr, nullptr);
  EXPECT_EQ(TSimSettings::F4GTDistr->numClasses, 2);
  EXPECT_EQ(TSimSettings::F4GTDistr->numFailures[1], 2);
  delete TSimSettings::F4GTDistr;
  TSimSettings::F4GTDistr = nullptr;
}
