#pragma once

// FREQ runs set up from parameter-file text, as main sets them up.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "foundation/console.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "run/runLoop.h"
#include "tests/support/sfsTestModel.h"

// The expected-spectra driver's switches for a test: derived and minor spectra per deme and pair,
// no ascertainment, the batch layout fixed afresh, and the given batch and thread counts (0 keeps
// them); all restored at the end.
struct DriverSwitches : SpectrumSwitches {
  int batches = TSimSettings::numBatches;
  int threads = TSimSettings::numThreads;
  int maxBatches = TSimSettings::sfsMaxNumBatches;
  explicit DriverSwitches(int numBatches = 0, int numThreads = 0) {
    TSimSettings::compDAF = true;
    TSimSettings::compMAF = true;
    TSimSettings::isMultiSFS = false;
    TSimSettings::computePooledSFS = false;
    TSimSettings::SNPascertainment = false;
    TSimSettings::sfsMaxNumBatches = 0;
    if (numBatches > 0) TSimSettings::numBatches = numBatches;
    if (numThreads > 0) TSimSettings::numThreads = numThreads;
  }
  ~DriverSwitches() {
    TSimSettings::numBatches = batches;
    TSimSettings::numThreads = threads;
    TSimSettings::sfsMaxNumBatches = maxBatches;
  }
};

// Settings of a FREQ parameter file read from text, with their deme collection set up and the
// expected spectra the switches ask for; batch generators seeded as main seeds them.
struct FreqRun {
  TSimSettings settings;
  GlobalRandom runGenerator;  // the run's own generator, as main gives it
  std::unique_ptr<BatchGenerators> generators;

  explicit FreqRun(const std::string& parText, long seed = 1) {
    std::istringstream in(parText);
    const bool console = consoleOutput;
    setConsoleOutput(false);
    ok = settings.readInputFile(in, true, 0, false) == 1 && settings.setUpDemeCollection() == 1;
    setConsoleOutput(console);
    if (!ok) return;
    settings.demeCollection.calcInvNChoose2(settings.totalSampleSize);
    runGenerator.InitializeGenerator(seed);
    settings.demeCollection.randomGenerator = &runGenerator;
    reseed(seed);
    createExpectedSpectra(settings.demeCollection, spectra);
  }

  void reseed(long seed) {
    generators.reset();
    generators = std::make_unique<BatchGenerators>(seed);
  }

  // numSims genealogies into the spectra; the driver's result.
  int simulate(int numSims) {
    int counter = 0;
    return settings.generateSFSPerSimulation(numSims, counter);
  }

  bool ok = false;
  TExpectedSFS spectra;  // the run's expected spectra, filled by the driver
};

// A parameter file of FREQ data: deme sizes, sample sizes, growth rates, matrix rows (none: no
// migration) and event lines.
inline std::string freqParFile(const std::vector<long>& sizes, const std::vector<int>& samples,
                               const std::vector<double>& growth, const std::vector<std::string>& matrixRows,
                               const std::vector<std::string>& events) {
  std::ostringstream par;
  par << "// FREQ model\n" << sizes.size() << "\n// sizes\n";
  for (long n : sizes) par << n << "\n";
  par << "// samples\n";
  for (int n : samples) par << n << "\n";
  par << "// growth\n";
  for (double r : growth) par << r << "\n";
  par << "// matrices\n" << (matrixRows.empty() ? 0 : 1) << "\n";
  if (!matrixRows.empty()) par << "// matrix 0\n";
  for (const std::string& row : matrixRows) par << row << "\n";
  par << "// events\n" << events.size() << "\n";
  for (const std::string& e : events) par << e << "\n";
  par << "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2e-8 OUTEXP\n";
  return par.str();
}
