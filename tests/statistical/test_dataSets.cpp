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
  DataSwitches keep;
  TSimSettings::compDAF = true;
  TSimSettings::compMAF = false;
  TSimSettings::useInfiniteSiteModel = 1;
  OUTPUT_DNA_AS_SNP = true;  // -s: DNA data give spectra
  const int n = 10;
  const int chromosomes = 20;
  const int sites = 1000;
  const double mu = 1e-7;
  const double theta = 2.0 * 10000 * mu * sites * chromosomes;  // per data set
  double a = 0.0;
  for (int i = 1; i < n; ++i) a += 1.0 / i;

  writeWholeFile("dna.par", oneDemePar(n, chromosomes, "DNA 1000 0 1e-7 0.33"));
  DataRun run("dna.par", 31);
  ASSERT_TRUE(run.ok);
  const int numSets = 400;
  ASSERT_EQ(run.simulate(numSets), 1);
  std::vector<std::vector<double>> cells(n);
  std::vector<double> segregating;
  for (const std::vector<double>& row : spectrumRows("dna/dna_DAFpop0.obs", numSets)) {
    ASSERT_EQ(row.size(), static_cast<std::size_t>(n + 1));
    double s = 0.0;
    for (int i = 1; i < n; ++i) {
      cells[i].push_back(row[i]);
      s += row[i];
    }
    EXPECT_EQ(row[n], 0.0);  // no site is derived in every copy
    segregating.push_back(s);
  }
  ASSERT_EQ(segregating.size(), static_cast<std::size_t>(numSets));

  // The FREQ driver's relative spectrum on the same deme and sample: K replicates for its error.
  const std::vector<std::vector<double>> relative = freqRelativeSpectrum(n);

  const Summary s = summarise(segregating);
  EXPECT_LT(std::fabs(s.mean - theta * a), 4.0 * s.se) << "E[S]: " << s.mean << " +- " << s.se << ", want " << theta * a;
  for (int i = 1; i < n; ++i) {
    const Summary observed = summarise(cells[i]);
    const Summary rel = summarise(relative[i]);
    const double expected = theta * a * rel.mean;
    const double se = std::hypot(observed.se, theta * a * rel.se);
    EXPECT_LT(std::fabs(observed.mean - expected), 4.0 * se)
        << "cell " << i << ": " << observed.mean << " +- " << observed.se << ", want " << expected << " +- "
        << theta * a * rel.se;
    // And the closed form theta / i.
    EXPECT_LT(std::fabs(observed.mean - theta / i), 4.0 * observed.se) << "cell " << i;
  }
}

// Mean root height of the true trees (-T) of one deme, n = 10: 2N (1 - 1/n) generations.
TEST_F(DataSetStatistics, MeanRootHeightOfTheTrueTrees) {
  DataSwitches keep;
  TSimSettings::compDAF = false;
  TSimSettings::compMAF = false;
  TSimSettings::outputTree = true;
  const int n = 10;
  writeWholeFile("trees.par", "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n"
                              "// events\n0\n// chromosomes\n50 0\n// blocks\n1\n// block\nDNA 1 0 0 0.33\n");
  {
    DataRun run("trees.par", 5);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.settings.writePAUPHeader(), 1);
    ASSERT_EQ(run.simulate(200), 1);
    ASSERT_EQ(run.settings.writePAUPTreeFooter(200), 1);
    ASSERT_EQ(TSimSettings::closeTreeFiles(), 1);
  }
  std::ifstream in("trees/trees_1_true_trees.trees");
  std::string line;
  std::vector<double> heights;
  while (std::getline(in, line)) {
    if (line.rfind("\ttree ", 0) == 0) heights.push_back(rootHeight(line));
  }
  ASSERT_EQ(heights.size(), 10000u);
  const Summary s = summarise(heights);
  const double expected = 2.0 * 1000 * (1.0 - 1.0 / n);
  EXPECT_LT(std::fabs(s.mean - expected), 4.0 * s.se) << s.mean << " +- " << s.se << ", want " << expected;
}
