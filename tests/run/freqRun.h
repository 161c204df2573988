#pragma once

// FREQ runs set up from parameter-file text, as main sets them up.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/runLoop.h"
#include "tests/support/quietConsole.h"
#include "tests/support/sfsTestModel.h"

// The expected-spectra driver's switches for a test: derived and minor spectra per deme and pair,
// no ascertainment, and the given batch and thread counts (0 keeps the defaults).
inline TSimSwitches driverSwitches(int numBatches = 0, int numThreads = 0) {
  TSimSwitches sw;
  sw.compDAF = true;
  sw.compMAF = true;
  if (numBatches > 0) sw.numBatches = numBatches;
  if (numThreads > 0) sw.numThreads = numThreads;
  return sw;
}

// Settings of a FREQ parameter file read from text under the run's switches, with their deme
// collection set up and the expected spectra the switches ask for; batch generators seeded as the
// run loop seeds them.
struct FreqRun {
  TSimSwitches switches;  // the run's: the driver and the collection read them
  TSimSettings settings;
  GlobalRandom runGenerator;  // the run's own generator, as the run loop gives it
  std::unique_ptr<BatchGenerators> generators;

  explicit FreqRun(const std::string& parText, long seed = 1, const TSimSwitches& sw = driverSwitches())
      : switches(sw) {
    std::istringstream in(parText);
    {
      const QuietConsole quiet;
      ok = settings.readInputFile(switches, in, true, 0, false) == 1 && settings.setUpDemeCollection() == 1;
    }
    if (!ok) return;
    settings.demeCollection.switches = &switches;
    settings.demeCollection.calcInvNChoose2(settings.totalSampleSize);
    runGenerator.InitializeGenerator(seed);
    settings.demeCollection.randomGenerator = &runGenerator;
    reseed(seed);
    createExpectedSpectra(settings.demeCollection, spectra);
  }
  FreqRun(const FreqRun&) = delete;
  FreqRun& operator=(const FreqRun&) = delete;

  void reseed(long seed) {
    generators = std::make_unique<BatchGenerators>(seed, switches.numBatches);
    settings.batchGenerators = generators->data();
  }

  // numSims genealogies into the spectra; the driver's result.
  int simulate(int numSims) {
    int counter = 0;
    return settings.generateSFSPerSimulation(switches, numSims, counter);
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
