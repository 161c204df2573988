// Simulated data sets of the genetic-data driver against closed forms and against the expected
// spectra of the FREQ driver on the same model.
//
// One deme of N gene copies (a pair coalesces at rate 1/N per generation), n sampled copies:
// E[T_MRCA] = sum_{k=2}^{n} N / C(k,2) = 2N (1 - 1/n); E[tree length] = 2N a_n with
// a_n = sum_{i<n} 1/i; a branch subtending i tips has expected total length 2N / i. With mu per
// site per generation and L sites, theta = 2 N mu L: under infinite sites the expected number of
// sites with i derived copies is mu L E[L_i] = theta / i = theta a_n x (E[L_i] / E[L]), the last
// factor being the relative spectrum the FREQ driver estimates, and E[S] = theta a_n. Every check
// passes when the replicate mean lies within 4 standard errors (of both estimates where two are
// compared).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/statistical/dataRunSupport.h"

namespace {

// Height of a tree line of a tree file: the branch lengths from its first tip up to the root.
double rootHeight(const std::string& line) {
  std::size_t at = line.find('(');
  int depth = 0;
  for (; at < line.size() && line[at] == '('; ++at) ++depth;
  double height = std::stod(line.substr(line.find(':', at) + 1));
  int lowest = depth;  // the tip sits inside `depth` parentheses; each one closed below adds its branch
  for (; at < line.size(); ++at) {
    if (line[at] == '(') {
      ++depth;
    } else if (line[at] == ')') {
      --depth;
      if (depth < lowest) {
        lowest = depth;
        if (line[at + 1] == ':') height += std::stod(line.substr(at + 2));
      }
    }
  }
  return height;
}

class DataSetStatistics : public InTempDir {};

}  // namespace

// Mean observed derived-allele spectrum of DNA data sets under infinite sites (-I) against
// theta a_n x the relative spectrum of the FREQ driver, cell by cell; the number of sites against
// theta a_n.
TEST_F(DataSetStatistics, ObservedSpectrumIsThetaTimesTheExpectedRelativeSpectrum) {
  TSimSwitches sw = dataSwitches();
  sw.compDAF = true;
  sw.useInfiniteSiteModel = 1;
  sw.outputDnaAsSnp = true;  // -s: DNA data give spectra
  const int n = 10;
  const int chromosomes = 20;
  const int sites = 1000;
  const double mu = 1e-7;
  const double theta = 2.0 * 10000 * mu * sites * chromosomes;  // per data set
  double a = 0.0;
  for (int i = 1; i < n; ++i) a += 1.0 / i;

  writeWholeFile("dna.par", oneDemePar(n, chromosomes, "DNA 1000 0 1e-7 0.33"));
  DataRun run("dna.par", 31, sw);
  ASSERT_TRUE(run.ok);
  const int numSets = 400;
  ASSERT_EQ(run.simulate(numSets), 1);
  // The FREQ driver's relative spectrum on the same deme and sample: K replicates for its error.
  expectSpectrumOfDataSets("dna/dna_DAFpop0.obs", numSets, n, freqRelativeSpectrum(n), theta, a);
}

// Mean root height of the true trees (-T) of one deme, n = 10: 2N (1 - 1/n) generations.
TEST_F(DataSetStatistics, MeanRootHeightOfTheTrueTrees) {
  TSimSwitches sw = dataSwitches();
  sw.outputTree = true;
  const int n = 10;
  writeWholeFile("trees.par", "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n"
                              "// events\n0\n// chromosomes\n50 0\n// blocks\n1\n// block\nDNA 1 0 0 0.33\n");
  {
    DataRun run("trees.par", 5, sw);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.settings.writePAUPHeader(run.switches), 1);
    ASSERT_EQ(run.simulate(200), 1);
    ASSERT_EQ(run.settings.writePAUPTreeFooter(200), 1);
    ASSERT_EQ(run.treeFiles.close(), 1);
  }
  std::ifstream in("trees/trees_1_true_trees.trees");
  std::string line;
  std::vector<double> heights;
  while (std::getline(in, line)) {
    if (line.rfind("\ttree ", 0) == 0) heights.push_back(rootHeight(line));
  }
  ASSERT_EQ(heights.size(), 10000u);
  expectWithinSE(summarise(heights), 2.0 * 1000 * (1.0 - 1.0 / n), "tree files: root height");
}
