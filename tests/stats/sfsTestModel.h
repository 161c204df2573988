#pragma once

// Demographic models with hand-built genealogies, and a guard for the process-wide switches
// of the spectrum code.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "run/runLoop.h"
#include "stats/AFS.h"
#include "tests/engine/engineModel.h"

// Restores, at the end of a test, every switch the spectrum code reads.
struct SpectrumSwitches {
  bool compDAF = TSimSettings::compDAF;
  bool compMAF = TSimSettings::compMAF;
  bool isMultiSFS = TSimSettings::isMultiSFS;
  bool pooled = TSimSettings::computePooledSFS;
  bool asc = TSimSettings::SNPascertainment;
  int ascDeme = TSimSettings::ascertainedDeme;
  int ascSize = TSimSettings::ascertainedSize;
  int maxSNPs = TSimSettings::maxNumSNPs;
  bool mono = AFS::includeMonoSites;
  double minValid = AFS::minValidSFSEntry;
  double mutRate = AFS::mutRate;
  bool folded = AFS::foldedSFS;

  ~SpectrumSwitches() {
    TSimSettings::compDAF = compDAF;
    TSimSettings::compMAF = compMAF;
    TSimSettings::isMultiSFS = isMultiSFS;
    TSimSettings::computePooledSFS = pooled;
    TSimSettings::SNPascertainment = asc;
    TSimSettings::ascertainedDeme = ascDeme;
    TSimSettings::ascertainedSize = ascSize;
    TSimSettings::maxNumSNPs = maxSNPs;
    AFS::includeMonoSites = mono;
    AFS::minValidSFSEntry = minValid;
    AFS::mutRate = mutRate;
    AFS::foldedSFS = folded;
  }
};

// The expected spectra the switches ask for, laid out for the collection's demes, zeroed.
inline void createExpectedSpectra(TDemeCollection& coll) {
  if (TSimSettings::isMultiSFS) {
    coll.expMSFS = std::make_unique<multiSFS>(coll, true);
    coll.expDSFS = std::make_unique<multiSFS>(coll, false);
    return;
  }
  coll.expMAF = std::make_unique<AFS>(true);
  coll.expDAF = std::make_unique<AFS>(false);
  if (TSimSettings::computePooledSFS) {
    coll.expMAF->createPooledArray(coll);
    coll.expDAF->createPooledArray(coll);
  } else {
    coll.expMAF->createArrays(coll);
    coll.expDAF->createArrays(coll);
  }
}

// A set-up collection whose genealogy the test builds one coalescence at a time.
struct HandTree : EngineModel {
  explicit HandTree(std::initializer_list<int> sampleSizes, long seed = 1) : EngineModel(sampleSizes, seed) {
    setUp();
  }

  // The next internal node joins a and b at CT time t; the last one made is the root.
  TNode* join(TNode* a, TNode* b, double t) {
    TTree& tree = coll.tree;
    TNode* node = &tree.node(tree.n + tree.newNodeCount++);
    node->time = t;
    node->desc1 = a;
    node->desc2 = b;
    node->ancestor = nullptr;
    a->ancestor = node;
    b->ancestor = node;
    tree.root = node;
    return node;
  }
  TNode* join(int a, int b, double t) { return join(&coll.tree.node(a), &coll.tree.node(b), t); }

  // A random genealogy: random pairs of the remaining lineages, at increasing times; every tip's
  // current deme is set to a random deme, as migration leaves it.
  void randomTree(GlobalRandom& g) {
    std::vector<TNode*> lineages;
    for (int i = 0; i < coll.tree.n; ++i) {
      TNode* tip = &coll.tree.node(i);
      tip->deme = static_cast<int>(g.NormalizedFlatDistributionValue() * coll.numDemes);
      lineages.push_back(tip);
    }
    double t = 0.0;
    while (lineages.size() > 1) {
      const int k = static_cast<int>(lineages.size());
      int i = static_cast<int>(g.NormalizedFlatDistributionValue() * k);
      int j = static_cast<int>(g.NormalizedFlatDistributionValue() * (k - 1));
      if (j >= i) ++j;
      t += 0.001 + g.NormalizedFlatDistributionValue();
      TNode* node = join(lineages[i], lineages[j], t);
      lineages[std::max(i, j)] = lineages.back();
      lineages.pop_back();
      lineages[std::min(i, j)] = node;
    }
  }

  void createExpectedSpectra() { ::createExpectedSpectra(coll); }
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
    consoleOutput = false;
    ok = settings.readInputFile(in, true, 0, false) == 1 && settings.setUpDemeCollection() == 1;
    consoleOutput = console;
    if (!ok) return;
    TDemeCollection::calcInvNChoose2(settings.totalSampleSize);
    runGenerator.InitializeGenerator(seed);
    settings.demeCollection.randomGenerator = &runGenerator;
    reseed(seed);
    createExpectedSpectra(settings.demeCollection);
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
