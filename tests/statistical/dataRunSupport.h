#pragma once

// Data runs of the genetic-data driver set up as the run loop sets them up, their switches, and
// the relative spectrum of the FREQ driver they are compared with.

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/runLoop.h"
#include "tests/foundation/testText.h"
#include "tests/run/freqRun.h"
#include "tests/run/runTestSupport.h"
#include "tests/support/moments.h"
#include "tests/support/quietConsole.h"

// The switches of the data runs of these tests: 8 batches on 4 threads, no project file (the
// spectra and trees are what is checked).
inline TSimSwitches dataSwitches() {
  TSimSwitches sw;
  sw.outputVeldra = false;
  sw.numBatches = 8;
  sw.numThreads = 4;
  return sw;
}

// A data run as the run loop sets it up, from the parameter file `name` in the current directory,
// under the run's switches sw; the console is off while it lives.
struct DataRun {
  QuietConsole quiet;
  TSimSwitches switches;
  TSimSettings settings;
  GlobalRandom runGenerator;
  std::unique_ptr<BatchGenerators> generators;
  TTreeFiles treeFiles;
  std::ofstream batchList;  // not opened: no project file is listed
  bool ok = false;

  DataRun(const std::string& name, long seed, const TSimSwitches& sw) : switches(sw) {
    ok = settings.readInputFile(switches, my_string(name.c_str()), true, 0, false) == 1 &&
         settings.setUpDemeCollection() == 1;
    if (!ok) return;
    switches.workingDirectory = TSimSettings::workingDirectory;
    settings.demeCollection.switches = &switches;
    settings.demeCollection.calcInvNChoose2(settings.totalSampleSize);
    runGenerator.InitializeGenerator(seed);
    settings.demeCollection.randomGenerator = &runGenerator;
    generators = std::make_unique<BatchGenerators>(seed, switches.numBatches);
    settings.batchGenerators = generators->data();
    settings.treeFiles = &treeFiles;
  }
  DataRun(const DataRun&) = delete;
  DataRun& operator=(const DataRun&) = delete;
  int simulate(int numSims) {
    int counter = 0;
    bool found = false;
    std::vector<double> daf(static_cast<std::size_t>(numSims), 0.0);
    return settings.generateDataPerSimulation(switches, numSims, counter, 0, 0, 0, nullptr, daf.data(), found, 0, 0,
                                              batchList);
  }
};

// One deme of 10000 gene copies, n sampled, `chromosomes` chromosomes of one block.
inline std::string oneDemePar(int n, int chromosomes, const std::string& block) {
  return "// one deme\n1\n// size\n10000\n// sample\n" + std::to_string(n) + "\n// growth\n0\n// matrices\n0\n" +
         "// events\n0\n// chromosomes\n" + std::to_string(chromosomes) + " 0\n// blocks\n1\n// block\n" + block + "\n";
}

// The rows of a derived-allele spectrum file (count line and labels checked): per row the cells
// 0 .. n.
inline std::vector<std::vector<double>> spectrumRows(const std::string& path, int numSets) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, std::to_string(numSets) + " observations");
  std::getline(in, line);  // cell labels
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) rows.push_back(numbers(line));
  return rows;
}

// The FREQ driver's relative derived-allele spectrum (cell i over the tree length) of one deme of
// 10000 gene copies and n sampled: per cell 1 .. n-1, 8 estimates of 20000 genealogies each, for
// the mean and its error.
inline std::vector<std::vector<double>> freqRelativeSpectrum(int n) {
  std::vector<std::vector<double>> relative(static_cast<std::size_t>(n));
  TSimSwitches derived = driverSwitches();
  derived.compMAF = false;
  for (int k = 0; k < 8; ++k) {
    FreqRun freq(freqParFile({10000}, {n}, {0}, {}, {}), 500 + 13 * k, derived);
    EXPECT_TRUE(freq.ok);
    EXPECT_EQ(freq.simulate(20000), 20000);
    const AFS& daf = *freq.settings.demeCollection.expDAF();
    for (int i = 1; i < n; ++i) {
      relative[static_cast<std::size_t>(i)].push_back(static_cast<double>(daf.popAFS(0)[i] / daf.totTreeLength));
    }
  }
  return relative;
}

// The derived spectra of numSets data sets of n copies written in file: their segregating sites
// against theta a_n, and cell by cell against theta a_n times the FREQ driver's relative spectrum
// (relative[i]: its replicates; both errors counted) and against the closed form theta / i. No
// site is derived in every copy.
inline void expectSpectrumOfDataSets(const std::string& file, int numSets, int n,
                                     const std::vector<std::vector<double>>& relative, double theta, double a) {
  std::vector<std::vector<double>> cells(n);
  std::vector<double> segregating;
  for (const std::vector<double>& row : spectrumRows(file, numSets)) {
    ASSERT_EQ(row.size(), static_cast<std::size_t>(n + 1));
    double s = 0.0;
    for (int i = 1; i < n; ++i) {
      cells[i].push_back(row[i]);
      s += row[i];
    }
    EXPECT_EQ(row[n], 0.0);
    segregating.push_back(s);
  }
  ASSERT_EQ(segregating.size(), static_cast<std::size_t>(numSets));
  expectWithinSE(summarise(segregating), theta * a, file + ": E[S]");
  for (int i = 1; i < n; ++i) {
    const Summary observed = summarise(cells[i]);
    const Summary rel = summarise(relative[i]);
    const std::string cell = file + ": cell " + std::to_string(i);
    expectWithinSE(observed.mean, theta * a * rel.mean, std::hypot(observed.se, theta * a * rel.se), cell + " vs FREQ");
    expectWithinSE(observed, theta / i, cell + " vs theta / i");
  }
}
