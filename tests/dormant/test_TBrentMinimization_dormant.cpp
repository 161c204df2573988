// The evaluation through a parameter file on disk and the likelihood curve along one parameter,
// which no option reaches, and the best-parameter file from memory against its disk-based twin.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "maximisation/TBrentMinimization.h"
#include "maximisation/performBrenMinimization.h"
#include "tests/maximisation/maximisationTestSupport.h"

// The file-based evaluation writes the same parameter text as the in-memory one, reads it back
// and, drawing the same genealogies, finds the same likelihood.
TEST(BrentMinimizationDormant, FileBasedEvaluationMatchesTheInMemoryOne) {
  maxtest::EvaluationFixture f;
  ASSERT_TRUE(f.ok);
  const double inMemory = f.b.computeLhoodForParameterNew(0, 4321);
  const std::string text = f.s.parText;
  ASSERT_NE(text.find("\n4321\n"), std::string::npos) << text;
  f.s.parText.clear();
  f.reseed(11);
  const double fromFile = f.b.computeLhoodForParameter(0, 4321);
  EXPECT_EQ(f.dir.read("deme/deme.par"), text);
  EXPECT_TRUE(std::isfinite(inMemory));
  EXPECT_GT(inMemory, TBrentMinimization::kWorstLhood);
  EXPECT_EQ(fromFile, inMemory);
  EXPECT_EQ(f.b.numEvaluations, 2);
}

// The curve takes n evenly spaced points from lower to upper, on the log10 scale for a log-scale
// search, and reports the extreme likelihoods and the point of the largest; printLogCurve writes
// the parameter, the sizes, then each curve's points and likelihoods with 3 decimals.
TEST(BrentMinimizationDormant, LikelihoodCurveAlongOneParameter) {
  maxtest::EvaluationFixture f;
  ASSERT_TRUE(f.ok);
  f.b.currentParam = 0;
  auto peak = [](int, double x) { return -(std::log10(x) - 3) * (std::log10(x) - 3); };
  f.b.isLogScale = true;
  const SParamLhoodArrays logCurve = f.b.computeLogCurve(2, 4, 5, peak);
  ASSERT_EQ(logCurve.points.size(), 5u);
  const double expected[] = {100, std::pow(10, 2.5), 1000, std::pow(10, 3.5), 10000};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(logCurve.points[k], expected[k], 1e-9 * expected[k]);
  EXPECT_DOUBLE_EQ(logCurve.maxLhood, 0.0);
  EXPECT_DOUBLE_EQ(logCurve.pointOfMax, 1000.0);
  EXPECT_DOUBLE_EQ(logCurve.minLhood, -1.0);

  f.b.isLogScale = false;
  const SParamLhoodArrays line = f.b.computeLogCurve(500, 1500, 3, peak);
  ASSERT_EQ(line.points, (std::vector<double>{500, 1000, 1500}));
  EXPECT_TRUE(f.b.computeLogCurve(1, 2, 0, peak).points.empty());

  std::ostringstream os;
  f.b.printLogCurve(line, SParamLhoodArrays{{7}, {-0.5}, -0.5, -0.5, 7}, os);
  std::ostringstream want;
  want << "\t0\tNPOP\t3\t1\t500\t1000\t1500\t" << "-0.091\t-0.000\t-0.031\t7\t-0.500\n";
  EXPECT_EQ(os.str(), want.str());
}

// The best-parameter file made from the template text in memory is the file the disk-based form
// writes from the template file: the model takes the best values and the complex parameters
// follow. Later runs name theirs with the run number.
TEST(BrentMinimizationDormant, BestParameterFileFromMemoryMatchesTheDiskBasedOne) {
  maxtest::EvaluationFixture f;
  ASSERT_TRUE(f.ok);
  f.b.bestParameters = f.s.sampleParameters;
  f.b.bestParameters.parameters[0].setValue(2468);
  f.s.sampleParameters.parameters[0].setValue(100);
  ASSERT_EQ(f.s.createParFileFromTemplateFile(f.b.bestParameters.parameters), 1);
  const std::string fromDisk = f.dir.read("deme/deme_maxL.par");
  std::filesystem::remove(f.dir.path() / "deme/deme_maxL.par");
  f.s.sampleParameters.parameters[0].setValue(100);
  ASSERT_EQ(createParFileFromTemplateFileNew(f.s, f.b, 0), 1);
  EXPECT_EQ(f.dir.read("deme/deme_maxL.par"), fromDisk);
  EXPECT_NE(fromDisk.find("\n2468\n"), std::string::npos) << fromDisk;
  EXPECT_EQ(f.s.sampleParameters.parameters[0].value, 2468);
  ASSERT_EQ(createParFileFromTemplateFileNew(f.s, f.b, 2), 1);
  EXPECT_EQ(f.dir.read("deme/deme_3_maxL.par"), fromDisk);
}
