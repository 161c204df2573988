// Driver for expected spectra (FREQ data): genealogies in parallel batches, their branches summed
// into the run's expected spectra; the observed spectra and the likelihood table of a run.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <omp.h>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "stats/TExpectedSFS.h"
#include "stats/TObsAFS.h"

namespace {

// What one batch returns to the calling thread.
struct BatchResult {
  TExpectedSFS spectra;
  int failed = 0;               // genealogies whose coalescent did not finish
  int emptyAscertained = 0;     // genealogies without an ascertained branch
  bool aborted = false;         // the batch could not be set up (memory)
};

// Steps done by the caller of every batch: events in CT units, lineage counts, emigration rates
// of every deme from the current matrix, CT sizes.
void prepareBatchCollection(TSimSettings& s) {
  TDemeCollection& c = s.demeCollection;
  if (!c.eventsRescaledCT) c.rescaleEventsCT();
  c.totalLineages = c.count_all_lineages();
  c.presentDayLineages = c.count_initially_active_lineages();
  c.linRemaining = c.presentDayLineages;
  c.migrationPossible = c.migrationOn && c.computeMigrProbaForAllDemes() != 0;
  for (int d = 0; d < c.numDemes; ++d) c.demes[d].initCTsize = c.demes[d].demeSize / TDemeCollection::CTTimeUnit;
}

// Batch b: count genealogies on a copy of the settings, drawing from ranGenArray[b]. The copy's
// spectra start from zero, so the settings' own sums are never added twice.
BatchResult runBatch(const TSimSettings& settings, int b, int count) {
  BatchResult result;
  // The batch draws from a copy of ranGenArray[b] on its own thread's stack and hands the state
  // back at the end: neighbouring entries of the array share cache lines, which batches running
  // side by side would otherwise take from each other at every draw.
  alignas(64) GlobalRandom generator = ranGenArray[b];
  try {
    TSimSettings copy(settings);
    TDemeCollection& c = copy.demeCollection;
    c.randomGenerator = &generator;
    // The batch fills spectra of its own, shaped as the run's and starting from zero.
    if (settings.demeCollection.expSFS) result.spectra = *settings.demeCollection.expSFS;
    c.expSFS = &result.spectra;
    c.zeroExpectedSpectra();
    const int markers = copy.totNumMarkers ? static_cast<int>(copy.totNumMarkers[0]) : 0;
    if (!c.create_lineagesNoRecForBrent(copy.sampleSizes, markers)) {
      result.aborted = true;
      return result;
    }
    prepareBatchCollection(copy);
    for (int i = 0; i < count; ++i) {
      if (!copy.generateTreeAndUpdateSFSFast(i)) ++result.failed;
    }
    result.emptyAscertained = c.numEmptyAscertainedTrees;
  } catch (const std::bad_alloc&) {
    result.aborted = true;
  }
  ranGenArray[b] = generator;
  return result;
}

}  // namespace

int TSimSettings::generateTreeAndUpdateSFSFast(const int&) {
  TDemeCollection& c = demeCollection;
  c.totPolymSites = 0;
  treeCounter = 0;
  // A sample the collection refuses fails the genealogy as the coalescent would.
  const int result = c.initialize_samp_size(sampleSizes) ? c.buildTreeNoRecContinousTimeForFreqData() : 0;
  if (result != 1) {
#pragma omp critical
    {
      std::cout << "Num. steps in coalescent process: " << -result << "\n\n";
      std::ofstream bad("badParams.txt", std::ios::trunc);
      sampleParameters.writeAllParameters(bad, true, false);
      bad << "\n";
      sampleParameters.writeAllParameters(bad, false, false);
      bad << "\n";
      bad.close();
      if (bad) {
        std::cout << "Current parameters written in file badParams.txt" << std::endl;
      } else {
        std::cerr << "Unable to write the current parameters to file badParams.txt" << std::endl;
      }
    }
    // Events change sizes, growth and matrices: the next genealogy starts from the model again.
    c.reset(demeSizes, growthRates);
    return 0;
  }
  if (SNPascertainment) {
    c.updateExpAFSAscForDNASNPs();
  } else if (computePooledSFS) {
    TTree::updateExpAFSForDNASNPs(c.tree.root, &c);
  } else {
    c.addTreeToExpectedSFS();
  }
  const int tips = c.tree.root->numSampledDesc;
  if (tips != c.tree.n) {
#pragma omp critical
    std::cerr << "TSimSettings::generateTreeAndUpdateSFSFast: MRCA has fewer descendents (" << tips
              << ") than the sum of sample sizes (" << c.tree.n << ")\n"
              << std::endl;
  }
  c.reset(demeSizes, growthRates);
  return 1;
}

namespace {

// The given spectra of the kinds in use into the collection's.
void addSpectra(TDemeCollection& c, const AFS* maf, const AFS* daf, const multiSFS* dsfs, const multiSFS* msfs) {
  if (TSimSettings::isMultiSFS) {
    if (TSimSettings::compMAF && c.expMSFS() && msfs) *c.expMSFS() += *msfs;
    if (TSimSettings::compDAF && c.expDSFS() && dsfs) *c.expDSFS() += *dsfs;
    return;
  }
  if (TSimSettings::compDAF && c.expDAF() && daf) *c.expDAF() += *daf;
  if (TSimSettings::compMAF && c.expMAF() && maf) *c.expMAF() += *maf;
}

}  // namespace

void TSimSettings::aggregateExpSFS(const TExpectedSFS& batch) {
  addSpectra(demeCollection, batch.MAF.get(), batch.DAF.get(), batch.DSFS.get(), batch.MSFS.get());
}

void TSimSettings::aggregateExpSFS(const TSimSettings& other) {
  const TDemeCollection& o = other.demeCollection;
  addSpectra(demeCollection, o.expMAF(), o.expDAF(), o.expDSFS(), o.expMSFS());
}

std::vector<int> TSimSettings::splitSFSBatches(int numSims) {
  if (sfsMaxNumBatches == 0) sfsMaxNumBatches = numBatches;
  if (numSims < sfsMaxNumBatches) sfsMaxNumBatches = numSims;
  const int batches = sfsMaxNumBatches > 0 ? sfsMaxNumBatches : 1;
  std::vector<int> counts(batches, numSims / batches);
  counts.back() = numSims - (batches - 1) * (numSims / batches);
  return counts;
}

int TSimSettings::generateSFSPerSimulation(int numSims, int&) {
  if (numSims < 1) {
    std::cerr << "TSimSettings::generateSFSPerSimulation(): no genealogy to simulate (" << numSims << " asked)"
              << std::endl;
    return 0;
  }
  if (!ranGenArray) {
    std::cerr << "TSimSettings::generateSFSPerSimulation(): the batch generators are not seeded" << std::endl;
    return 0;
  }
  const std::vector<int> counts = splitSFSBatches(numSims);
  const int numBatchesUsed = static_cast<int>(counts.size());

  // One thread runs the batches in turn; 0 threads takes OpenMP's default team.
  std::vector<BatchResult> results(numBatchesUsed);
  const int threads = numThreads > 0 ? numThreads : omp_get_max_threads();
#pragma omp parallel for schedule(static) if (threads > 1) num_threads(threads)
  for (int b = 0; b < numBatchesUsed; ++b) results[b] = runBatch(*this, b, counts[b]);

  int failed = 0;
  int emptyAscertained = 0;
  for (int b = 0; b < numBatchesUsed; ++b) {
    if (results[b].aborted) {
      std::cerr << "Not enough memory for batch " << b << " of the expected spectra" << std::endl;
      return 0;
    }
    aggregateExpSFS(results[b].spectra);
    failed += results[b].failed;
    emptyAscertained += results[b].emptyAscertained;
  }
  if (emptyAscertained > 0) {
    std::cerr << emptyAscertained << " of " << numSims - failed
              << " genealogies had no branch polymorphic in the ascertainment panel (" << ascertainedSize
              << " gene copies of deme " << ascertainedDeme << "): they add nothing to the spectra" << std::endl;
  }
  if (failed > 0) {
    std::cerr << failed << " of " << numSims << " genealogies did not reach their most recent common ancestor and "
              << "add nothing to the expected spectra" << std::endl;
  }
  if (failed == numSims) {
    std::cerr << "No genealogy could be completed: no expected spectrum. Check the parameters in badParams.txt"
              << std::endl;
    return 0;
  }
  // Sums of finite branch lengths can still overflow: such spectra are never used or written.
  if (demeCollection.expSFS && !demeCollection.expSFS->isFinite()) {
    std::cerr << "The expected spectra of " << numSims - failed << " genealogies are not finite numbers (their "
              << "tree lengths overflow: check the deme sizes, growth rates and event times)" << std::endl;
    return 0;
  }
  return numSims - failed;
}

int TSimSettings::readObservedSFS(bool inParentDir, const bool& readObs, TObsAFS*& obs, std::ofstream*& stream,
                                  const bool& estHeader, const bool& defHeader, const my_string& tableName) {
  TDemeCollection::setValidDemes(demeCollection);
  if (readObs) {
    if (!obs) obs = new TObsAFS;
    const std::string prefix = std::string(inParentDir ? "../" : "") + baseName.c_str();
    const std::string sfx = AFS::ascertainmentSuffix(SNPascertainment, ascertainedSize);
    const std::vector<int> sizes = demeCollection.demeSampleSizes();
    for (bool isMAF : {true, false}) {
      if (!(isMAF ? compMAF : compDAF)) continue;
      // The file that tells whether this kind was observed at all.
      std::string first;
      if (computePooledSFS) {
        first = TObsAFS::pooledFileName(prefix.c_str(), isMAF, sfx);
      } else if (isMultiSFS) {
        first = TObsAFS::multiFileName(prefix.c_str(), isMAF, sfx);
      } else {
        first = TObsAFS::countFileName(prefix.c_str(), sizes, isMAF, sfx);
      }
      const bool present = std::filesystem::exists(first);
      bool read = false;
      if (computePooledSFS) {
        read = obs->readPooledObsAFS(prefix.c_str(), sizes, isMAF, sfx);
      } else if (isMultiSFS) {
        read = obs->readObsMultiSFS(prefix.c_str(), sizes, isMAF, sfx);
      } else {
        read = obs->readObsAFS(prefix.c_str(), sizes, isMAF, sfx);
      }
      if (present && !read) {
        std::cerr << "Unable to read the observed site frequency spectra of \"" << first << "\". Exiting program."
                  << std::endl;
        return 0;
      }
    }
  }
  if (!stream) {
    stream = new std::ofstream(tableName.c_str(), std::ios::trunc);
    if (!*stream) {
      std::cerr << "Unable to create the likelihood table \"" << tableName << "\". Exiting program." << std::endl;
      return 0;
    }
  }
  if (readObs) {
    std::ofstream& table = *stream;
    if (estHeader) {
      // The rows hold the parameter values and the likelihoods only.
      sampleParameters.writeParameters(table, true, false);
    } else if (defHeader) {
      writeParametersFromDef(table, -1);
    }
    if (isMultiSFS) {
      demeCollection.computeLHoodsFromMultiSFS(table, 1, obs);
    } else {
      demeCollection.computeLHoodsFromAFS(table, 1, obs);
    }
    table << "\n";
    table.flush();
    if (!table) {
      std::cerr << "Unable to write the likelihood table \"" << tableName << "\". Exiting program." << std::endl;
      return 0;
    }
  }
  return 1;
}
