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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "run/runLoop.h"
#include "tests/run/freqRun.h"
#include "tests/run/runTestSupport.h"
#include "tests/foundation/testText.h"

namespace {

struct Summary {
  double mean = 0.0;
  double se = 0.0;
};

Summary summarise(const std::vector<double>& x) {
  const double reps = static_cast<double>(x.size());
  Summary s;
  for (double v : x) s.mean += v;
  s.mean /= reps;
  double m2 = 0.0;
  for (double v : x) m2 += (v - s.mean) * (v - s.mean);
  s.se = std::sqrt(m2 / (reps - 1.0) / reps);
  return s;
}

// The switches of a data run, restored at the end.
struct DataSwitches {
  bool console = consoleOutput;
  bool veldra = OUTPUT_VELDRA;
  bool digits = OUTPUT_DNA_AS_SNP;
  bool daf = TSimSettings::compDAF;
  bool maf = TSimSettings::compMAF;
  int infinite = TSimSettings::useInfiniteSiteModel;
  bool trees = TSimSettings::outputTree;
  int batches = TSimSettings::numBatches;
  int threads = TSimSettings::numThreads;
  DataSwitches() {
    consoleOutput = false;
    OUTPUT_VELDRA = false;  // no project files: the spectra and trees are what is checked
    TSimSettings::numBatches = 8;
    TSimSettings::numThreads = 4;
  }
  ~DataSwitches() {
    consoleOutput = console;
    OUTPUT_VELDRA = veldra;
    OUTPUT_DNA_AS_SNP = digits;
    TSimSettings::compDAF = daf;
    TSimSettings::compMAF = maf;
    TSimSettings::useInfiniteSiteModel = infinite;
    TSimSettings::outputTree = trees;
    TSimSettings::numBatches = batches;
    TSimSettings::numThreads = threads;
    cleanStaticArrays();
  }
};

// A data run as main sets it up, from the parameter file `name` in the current directory.
struct DataRun {
  TSimSettings settings;
  GlobalRandom runGenerator;
  std::unique_ptr<BatchGenerators> generators;
  std::ofstream batchList;  // not opened: no project file is listed
  bool ok = false;

  DataRun(const std::string& name, long seed) {
    ok = settings.readInputFile(my_string(name.c_str()), true, 0, false) == 1 && settings.setUpDemeCollection() == 1;
    if (!ok) return;
    TDemeCollection::calcInvNChoose2(settings.totalSampleSize);
    runGenerator.InitializeGenerator(seed);
    settings.demeCollection.randomGenerator = &runGenerator;
    generators = std::make_unique<BatchGenerators>(seed);
  }
  int simulate(int numSims) {
    int counter = 0;
    bool found = false;
    std::vector<double> daf(static_cast<std::size_t>(numSims), 0.0);
    return settings.generateDataPerSimulation(numSims, counter, 0, 0, 0, nullptr, daf.data(), found, 0, 0, batchList);
  }
};

std::string oneDemePar(int n, int chromosomes, const std::string& block) {
  return "// one deme\n1\n// size\n10000\n// sample\n" + std::to_string(n) + "\n// growth\n0\n// matrices\n0\n" +
         "// events\n0\n// chromosomes\n" + std::to_string(chromosomes) + " 0\n// blocks\n1\n// block\n" + block + "\n";
}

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
  std::ifstream in("dna/dna_DAFpop0.obs");
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, std::to_string(numSets) + " observations");
  std::getline(in, line);  // cell labels
  std::vector<std::vector<double>> cells(n);
  std::vector<double> segregating;
  while (std::getline(in, line)) {
    const std::vector<double> row = numbers(line);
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
  std::vector<std::vector<double>> relative(n);
  {
    SpectrumSwitches spectra;
    TSimSettings::compDAF = true;
    TSimSettings::compMAF = false;
    for (int k = 0; k < 8; ++k) {
      FreqRun freq(freqParFile({10000}, {n}, {0}, {}, {}), 500 + 13 * k);
      ASSERT_TRUE(freq.ok);
      ASSERT_EQ(freq.simulate(20000), 20000);
      const AFS& daf = *freq.settings.demeCollection.expDAF();
      for (int i = 1; i < n; ++i) relative[i].push_back(static_cast<double>(daf.popAFS(0)[i] / daf.totTreeLength));
    }
    TSimSettings::sfsMaxNumBatches = 0;
  }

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
