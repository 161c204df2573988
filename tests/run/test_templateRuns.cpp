// Template runs as the run loop performs them before any simulation: the master settings read the
// definition or estimation file once, and each run copies them, seeds its generator with the
// run's stream seed, writes its parameter file from the template, reads it and echoes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "foundation/randomStreams.h"
#include "run/TSimSettings.h"
#include "tests/run/runTestSupport.h"
#include "tests/foundation/testText.h"

namespace {

using TemplateRuns = InTempDir;

const char* const kTemplate = "two_demes_split.tpl";

void copyExample(const char* name) { writeWholeFile(name, readWholeFile(exampleFile(name))); }

// One run of the loop: its settings from the master, its generator, its parameter file read.
// Returns the run's ".params" row.
std::string performRun(const TSimSettings& master, bool draw, long seed, int r, std::string& echo) {
  TSimSettings run;
  run.copyEssentialStuff(master);
  GlobalRandom generator;
  generator.InitializeGenerator(deriveStreamSeed(seed, RandomStream::Run, r));
  run.demeCollection.randomGenerator = &generator;
  EXPECT_EQ(run.readInputFiles(TSimSwitches{}, true, draw, kTemplate, kTemplate, r), 1);
  EXPECT_EQ(run.closeSimParamRecord(), 1);
  echo = readWholeFile(std::string(run.simParamFileName.c_str()));
  std::ostringstream row;
  run.sampleParameters.writeParameters(row, false, true);
  return row.str();
}

// The ".params" table of `runs` runs drawn from the estimation file; echoes receive the records.
std::string drawnRuns(long seed, int runs, std::vector<std::string>& echoes) {
  TSimSettings master;
  master.tplFileName = kTemplate;
  EXPECT_EQ(master.readEstimationFile("two_demes_split.est"), 1);
  EXPECT_EQ(master.scanTplFile(kTemplate), 1);
  std::ostringstream table;
  master.sampleParameters.writeParameters(table, true, true);
  table << "\n";
  echoes.assign(runs, "");
  for (int r = 0; r < runs; ++r) table << performRun(master, true, seed, r, echoes[r]) << "\n";
  return table.str();
}

}  // namespace

TEST_F(TemplateRuns, EachDefinitionRowGivesOneRunWithItsValues) {
  copyExample(kTemplate);
  copyExample("two_demes_split.def");
  TSimSettings master;
  master.tplFileName = kTemplate;
  testing::internal::CaptureStderr();
  ASSERT_EQ(master.readDefinitionFile("two_demes_split.def", kTemplate, false), 1);
  ASSERT_EQ(master.scanTplFile(kTemplate), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(master.numDefinitionRows, 3);

  struct Expected {
    const char* sizes;
    const char* time;
    const char* newSize;
  };
  const Expected expected[] = {
      {"Deme 0\t10000\nDeme 1\t5000\n", "#Time             : 1000\n", "#New size         : 2\n"},
      {"Deme 0\t20000\nDeme 1\t5000\n", "#Time             : 2000\n", "#New size         : 0.5\n"},
      {"Deme 0\t10000\nDeme 1\t10000\n", "#Time             : 4000\n", "#New size         : 1\n"},
  };
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    std::string echo;
    performRun(master, false, 100, r, echo);
    EXPECT_NE(echo.find(expected[r].sizes), std::string::npos) << echo;
    EXPECT_NE(echo.find(expected[r].time), std::string::npos) << echo;
    EXPECT_NE(echo.find(expected[r].newSize), std::string::npos) << echo;
  }
  for (int r = 1; r <= 3; ++r) {
    EXPECT_TRUE(std::filesystem::exists("two_demes_split/two_demes_split_" + std::to_string(r) + ".simparam")) << r;
  }
}

TEST_F(TemplateRuns, SimpleDefinitionRowsRecomputeTheComplexParameters) {
  copyExample(kTemplate);
  copyExample("two_demes_split.est");
  copyExample("two_demes_split_simple.def");
  TSimSettings master;
  master.tplFileName = kTemplate;
  ASSERT_EQ(master.readEstimationFile("two_demes_split.est"), 1);
  ASSERT_EQ(master.readDefinitionFile("two_demes_split_simple.def", kTemplate, true), 1);
  ASSERT_EQ(master.numDefinitionRows, 3);
  // NANC / NPOP1 of each row; the ".params" rows show the output parameters of their own run.
  const char* const newSizes[] = {"#New size         : 2\n", "#New size         : 0.5\n", "#New size         : 2\n"};
  const char* const rows[] = {"10000\t5000\t20000\t1000", "20000\t5000\t10000\t2000", "10000\t10000\t20000\t4000"};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    std::string echo;
    EXPECT_EQ(performRun(master, false, 100, r, echo), rows[r]);
    EXPECT_NE(echo.find(newSizes[r]), std::string::npos) << echo;
  }
}

TEST_F(TemplateRuns, DrawnRunsObeyTheRulesAndRepeatWithTheSeed) {
  copyExample(kTemplate);
  copyExample("two_demes_split.est");
  std::vector<std::string> echoes;
  const std::string table = drawnRuns(2024, 20, echoes);

  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "NPOP1\tNPOP2\tNANC\tTDIV\tMaxEstLhood\tMaxObsLhood");
  int rows = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    const std::vector<double> v = numbers(line);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_GT(v[2], v[1]);  // the rule NANC > NPOP2
    EXPECT_GE(v[0], 1000);
    EXPECT_LT(v[0], 20000);
    EXPECT_GE(v[3], 100);
    EXPECT_LT(v[3], 5000);
    // The run's parameter file carried the values of its row.
    const std::string sizes = "Deme 0\t" + std::to_string(static_cast<long>(v[0])) + "\nDeme 1\t" +
                              std::to_string(static_cast<long>(v[1])) + "\n";
    EXPECT_NE(echoes[rows].find(sizes), std::string::npos) << echoes[rows];
    ++rows;
  }
  EXPECT_EQ(rows, 20);

  std::vector<std::string> again;
  EXPECT_EQ(drawnRuns(2024, 20, again), table);
  EXPECT_NE(drawnRuns(2025, 20, again), table);
}
