// The driver of simulated data sets: how the chromosomes are batched and what a data run refuses
// before its first data set. The data sets themselves are checked end to end (tests/cli).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/TSimSettings.h"
#include "run/runLoop.h"
#include "tests/run/runTestSupport.h"
#include "tests/support/quietConsole.h"

namespace {

using Bounds = std::vector<std::pair<int, int>>;

// Run settings read from a parameter file's text, with their deme collection set up.
struct DataRun {
  TSimSettings settings;
  explicit DataRun(const ParSections& par) {
    std::istringstream in(par.text());
    const QuietConsole quiet;
    ok = settings.readInputFile(TSimSwitches{}, in, true, 0, false) == 1 && settings.setUpDemeCollection() == 1;
  }
  bool ok = false;
};

}  // namespace

TEST(DataDriver, ChromosomesAreSplitIntoBatchesOfConsecutiveChromosomes) {
  Bounds twentyFive;
  for (int b = 0; b < 11; ++b) twentyFive.emplace_back(2 * b, 2 * b + 2);
  twentyFive.emplace_back(22, 25);  // the last batch takes the rest
  Bounds ten;
  for (int c = 0; c < 10; ++c) ten.emplace_back(c, c + 1);  // more batches than chromosomes
  const struct {
    int numLoci, numBatches;
    Bounds bounds;
  } cases[] = {
      {25, 12, twentyFive},
      {10, 12, ten},
      {7, 1, {{0, 7}}},
      {7, 3, {{0, 2}, {2, 4}, {4, 7}}},
      {1, 100, {{0, 1}}},
      {0, 12, {}},
      {5, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSimSettings::splitChromosomeBatches(c.numLoci, c.numBatches), c.bounds)
        << c.numLoci << " chromosomes, " << c.numBatches << " batches";
  }
}

// Refused before the first data set, each with a message: nothing of the run is simulated.
TEST(DataDriver, RunsThatCannotStartAreRefusedWithTheirReason) {
  const TSimSwitches sw;
  const BatchGenerators generators(3, sw.numBatches);
  struct Case {
    const char* what;
    ParSections par;
    int genotypic;
    const char* message;  // empty: accepted
  };
  // Two demes of 1000 gene copies with the given samples.
  auto twoDemes = [](const char* samples) {
    ParSections p;
    p.demes = "2";
    p.sizes = "1000\n1000";
    p.samples = samples;
    p.growth = "0\n0";
    return p;
  };
  const ParSections evenSamples = twoDemes("4\n6");
  const ParSections oddSample = twoDemes("4\n5");
  ParSections recombining;
  recombining.loci = "2 1";
  recombining.structures = "//blocks\n1\n//block\nDNA 100 0 2e-8 0.33\n//blocks\n1\n//block\nDNA 100 1e-8 2e-8 0.33";
  ParSections freq;
  freq.structures = "//blocks\n1\n//block\nFREQ 1 0 2e-8";
  const std::vector<Case> cases = {
      {"even samples, genotypic", evenSamples, 1, ""},
      {"odd sample, haploid", oddSample, 0, ""},
      {"odd sample, genotypic", oddSample, 1,
       "Genotypic data (-g) need an even number of sampled gene copies in every deme: deme 1 (demes are counted "
       "from 0 in the order of the parameter file) has 5. Exiting program.\n"},
      {"recombining chromosome", recombining, 0, ""},
      {"FREQ data", freq, 0,
       "TSimSettings::generateTreeAndMutationsMultiThreaded should not be accessible for FREQ data type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataRun run(c.par);
    ASSERT_TRUE(run.ok);
    run.settings.batchGenerators = generators.data();
    testing::internal::CaptureStderr();
    const int accepted = run.settings.checkDataRun(sw, c.genotypic);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(accepted, std::string(c.message).empty() ? 1 : 0);
  }
}
