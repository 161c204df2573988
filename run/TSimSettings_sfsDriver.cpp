// Driver for expected spectra (FREQ data): genealogies in parallel batches, their branches summed
// into the run's expected spectra; the observed spectra and the likelihood table of a run.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <omp.h>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"
#include "foundation/messageText.h"
#include "run/TSFSBatches.h"
#include "run/TSimSettings.h"
#include "run/signalHandling.h"
#include "stats/TExpectedSFS.h"
#include "stats/TObsAFS.h"

namespace {

// Steps done by the caller of every batch: events in CT units, lineage counts, emigration rates
// of every deme from the current matrix, CT sizes.
void prepareBatchCollection(TDemeCollection& c) {
  if (!c.demography.eventsRescaledCT) c.rescaleEventsCT();
  c.genealogy.totalLineages = c.count_all_lineages();
  c.genealogy.presentDayLineages = c.count_initially_active_lineages();
  c.genealogy.linRemaining = c.genealogy.presentDayLineages;
  c.genealogy.migrationPossible = c.genealogy.migrationOn && c.computeMigrProbaForAllDemes() != 0;
  for (int d = 0; d < c.demography.numDemes(); ++d) {
    c.demography.demes[d].initCTsize = c.demography.demes[d].demeSize / TDemeCollection::CTTimeUnit;
  }
}

bool sameLayout(const AFS* a, const AFS* b) {
  if (!a || !b) return a == b;
  return a->sampleSizes == b->sampleSizes && a->pooledLayout == b->pooledLayout &&
         a->jointAFS.size() == b->jointAFS.size();
}

bool sameLayout(const multiSFS* a, const multiSFS* b) {
  if (!a || !b) return a == b;
  return a->sampleSizes == b->sampleSizes && a->sfsEntries.size() == b->sfsEntries.size();
}

// The batch's spectra take the layout of the run's (none when the run has none) unless they
// have it already; their cells are zeroed by the caller.
void layOutBatchSpectra(TExpectedSFS& batch, const TExpectedSFS* run) {
  static const TExpectedSFS none;
  const TExpectedSFS& model = run ? *run : none;
  if (sameLayout(batch.MAF.get(), model.MAF.get()) && sameLayout(batch.DAF.get(), model.DAF.get()) &&
      sameLayout(batch.DSFS.get(), model.DSFS.get()) && sameLayout(batch.MSFS.get(), model.MSFS.get())) {
    return;
  }
  batch = model;
}

// Batch b: count genealogies on the batch's own collection, a copy of the settings' model made
// into the storage of the previous call, drawing from batchGenerators[b]. The batch's spectra
// start from zero, so the settings' own sums are never added twice.
void runBatch(const TSimSwitches& sw, const TSimSettings& settings, TSFSBatches::Batch& batch, int b, int count) {
  batch.failed = 0;
  batch.emptyAscertained = 0;
  batch.aborted = false;
  // The batch draws from a copy of batchGenerators[b] on its own thread's stack and hands the state
  // back at the end: neighbouring entries of the array share cache lines, which batches running
  // side by side would otherwise take from each other at every draw.
  alignas(64) GlobalRandom generator = settings.batchGenerators[b];
  TDemeCollection& c = batch.collection;
  try {
    c = settings.demeCollection;
    c.randomGenerator = &generator;
    layOutBatchSpectra(batch.spectra, settings.demeCollection.expSFS);
    c.expSFS = &batch.spectra;
    c.zeroExpectedSpectra();
    const int markers = settings.totNumMarkers ? static_cast<int>(settings.totNumMarkers[0]) : 0;
    if (c.create_lineagesNoRecForBrent(settings.sampleSizes, markers)) {
      prepareBatchCollection(c);
      for (int i = 0; i < count && !stopRequested(); ++i) {
        if (!settings.simulateGenealogyForSFS(sw, c)) ++batch.failed;
      }
      batch.emptyAscertained = c.numEmptyAscertainedTrees;
    } else {
      batch.aborted = true;
    }
  } catch (const std::bad_alloc&) {
    batch.aborted = true;
  }
  c.randomGenerator = nullptr;  // the generator copy dies with this call
  settings.batchGenerators[b] = generator;
}

}  // namespace

int TSimSettings::simulateGenealogyForSFS(const TSimSwitches& sw, TDemeCollection& c) const {
  c.store.totPolymSites = 0;
  // A sample the collection refuses fails the genealogy as the coalescent would.
  const int result = c.initialize_samp_size(sampleSizes) ? c.buildTreeNoRecContinousTimeForFreqData() : 0;
  if (result != 1 && stopRequested()) {
    // Given up for a signal: the genealogy did not fail, and the run does not use its batch.
    c.reset(demeSizes, growthRates);
    return 0;
  }
  if (result != 1) {
    // The parameters of the failed genealogy; the run counts the failures and says it once.
#pragma omp critical
    {
      errno = 0;  // the reason is the open's or the write's
      std::ofstream bad("badParams.txt", std::ios::trunc);
      sampleParameters.writeAllParameters(bad, true, false);
      bad << "\n";
      sampleParameters.writeAllParameters(bad, false, false);
      bad << "\n";
      bad.close();
      if (!bad) {
        std::cerr << "Unable to write the current parameters to file badParams.txt" << reasonText(errno) << std::endl;
      }
    }
    // Events change sizes, growth and matrices: the next genealogy starts from the model again.
    c.reset(demeSizes, growthRates);
    return 0;
  }
  if (sw.SNPascertainment) {
    c.updateExpAFSAscForDNASNPs();
  } else if (sw.computePooledSFS) {
    TTree::updateExpAFSForDNASNPs(c.genealogy.tree.root, &c);
  } else {
    c.addTreeToExpectedSFS();
  }
  const int tips = c.genealogy.tree.root->numSampledDesc;
  if (tips != c.genealogy.tree.n) {
#pragma omp critical
    std::cerr << "TSimSettings::generateTreeAndUpdateSFSFast: MRCA has fewer descendents (" << tips
              << ") than the sum of sample sizes (" << c.genealogy.tree.n << ")\n"
              << std::endl;
  }
  c.reset(demeSizes, growthRates);
  return 1;
}

void TSimSettings::aggregateExpSFS(const TSimSwitches& sw, const TExpectedSFS& batch) {
  TDemeCollection& c = demeCollection;
  if (sw.isMultiSFS) {
    if (sw.compMAF && c.expMSFS() && batch.MSFS) *c.expMSFS() += *batch.MSFS;
    if (sw.compDAF && c.expDSFS() && batch.DSFS) *c.expDSFS() += *batch.DSFS;
    return;
  }
  if (sw.compDAF && c.expDAF() && batch.DAF) *c.expDAF() += *batch.DAF;
  if (sw.compMAF && c.expMAF() && batch.MAF) *c.expMAF() += *batch.MAF;
}

int TSimSettings::generateSFSPerSimulation(const TSimSwitches& sw, int numSims, int&) {
  TSFSBatches batches;
  const int added = generateSFSPerSimulation(sw, numSims, batches);
  if (added == 0) {
    std::cerr << "No genealogy could be completed: no expected spectrum. Check the parameters in badParams.txt"
              << std::endl;
  }
  return added > 0 ? added : 0;
}

int TSimSettings::generateSFSPerSimulation(const TSimSwitches& sw, int numSims, TSFSBatches& batches) {
  if (numSims < 1) {
    std::cerr << "TSimSettings::generateSFSPerSimulation(): no genealogy to simulate (" << numSims << " asked)"
              << std::endl;
    return -1;
  }
  if (!batchGenerators) {
    std::cerr << "TSimSettings::generateSFSPerSimulation(): the batch generators are not seeded" << std::endl;
    return -1;
  }
  // The batches copy the collection, its pointer to the switches included.
  demeCollection.switches = &sw;
  batches.split(numSims, sw.numBatches);
  const std::vector<int>& perBatch = batches.genealogies;
  const int numBatchesUsed = static_cast<int>(perBatch.size());
  if (!batches.ensure(numBatchesUsed)) {
    std::cerr << "Not enough memory for the batches of the expected spectra" << std::endl;
    return -1;
  }

  // One thread runs the batches in turn; 0 threads takes OpenMP's default team. A thread takes the
  // next batch when it is free (genealogies vary in length, so fixed shares leave threads idle);
  // which thread runs a batch changes nothing, as each batch draws from its own generator and the
  // sums are made in batch order below.
  const int threads = sw.numThreads > 0 ? sw.numThreads : omp_get_max_threads();
  const TThreadTeam team = stopAwareTeam(threads);
  team.forEach(threads, numBatchesUsed, TThreadTeam::Schedule::Dynamic, 1, [&](long b) {
    runBatch(sw, *this, batches[static_cast<int>(b)], static_cast<int>(b), perBatch[static_cast<std::size_t>(b)]);
  });
  for (int b = 0; b < numBatchesUsed; ++b) {
    if (batches[b].aborted) {
      std::cerr << "Not enough memory for batch " << b << " of the expected spectra" << std::endl;
      return -1;
    }
  }
  // A stop asked for by a signal gives up the genealogies: their sums are not the run's.
  if (stopRequested()) return -1;

  int failed = 0;
  for (int b = 0; b < numBatchesUsed; ++b) {
    TSFSBatches::Batch& batch = batches[b];
    aggregateExpSFS(sw, batch.spectra);
    failed += batch.failed;
    genealogyNotes.emptyAscertained += batch.emptyAscertained;
    takeZeroSizeTrees(batch.collection);
  }
  genealogyNotes.genealogies += numSims;
  genealogyNotes.failed += failed;
  if (failed == numSims) return 0;
  // Sums of finite branch lengths can still overflow: such spectra are never used or written.
  if (demeCollection.expSFS && !demeCollection.expSFS->isFinite()) {
    std::cerr << "The expected spectra of " << numSims - failed << " genealogies are not finite numbers (their "
              << "tree lengths overflow: check the deme sizes, growth rates and event times)" << std::endl;
    return 0;
  }
  return numSims - failed;
}

void TSimSettings::takeZeroSizeTrees(TDemeCollection& c) {
  genealogyNotes.zeroSizeTrees += c.numZeroSizeTrees;
  if (genealogyNotes.zeroSizeDeme < 0) genealogyNotes.zeroSizeDeme = c.zeroSizeDeme;
  c.numZeroSizeTrees = 0;
  c.zeroSizeDeme = -1;
}

void TSimSettings::reportGenealogyNotes(const TSimSwitches& sw) {
  GenealogyNotes& n = genealogyNotes;
  if (n.zeroSizeTrees > 0) {
    std::cerr << "WARNING: in " << n.zeroSizeTrees << (n.zeroSizeTrees == 1 ? " genealogy" : " genealogies")
              << " of the run a deme of size 0 (deme " << n.zeroSizeDeme
              << " first) held lineages, which cannot coalesce there" << std::endl;
  }
  if (n.emptyAscertained > 0) {
    std::cerr << "WARNING: " << n.emptyAscertained << " of " << n.genealogies - n.failed
              << " genealogies of the run had no branch polymorphic in the ascertainment panel ("
              << sw.ascertainedSize << " gene copies of deme " << sw.ascertainedDeme
              << "): they add nothing to the spectra" << std::endl;
  }
  if (n.failed > 0) {
    std::cerr << "WARNING: " << n.failed << " of " << n.genealogies
              << " genealogies of the run did not reach their most recent common ancestor (MRCA not found) and "
                 "add nothing to the expected spectra; the parameters of the last one are in badParams.txt"
              << std::endl;
  }
  n = GenealogyNotes();
}

std::string TSimSettings::observedSpectrumFileName(const TSimSwitches& sw, const std::string& prefix,
                                                   bool isMAF) const {
  return observedSpectrumFileName(sw, prefix, isMAF, demeCollection.demography.sampleSizes());
}

std::string TSimSettings::observedSpectrumFileName(const TSimSwitches& sw, const std::string& prefix, bool isMAF,
                                                   const std::vector<int>& sampleSizes) {
  const std::string sfx = AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize);
  if (sw.computePooledSFS) return TObsAFS::pooledFileName(prefix.c_str(), isMAF, sfx);
  if (sw.isMultiSFS) return TObsAFS::multiFileName(prefix.c_str(), isMAF, sfx);
  return TObsAFS::countFileName(prefix.c_str(), sampleSizes, isMAF, sfx, sw.spectrum.foldedSFS);
}

int TSimSettings::readObservedSpectra(const TSimSwitches& sw, const std::string& prefix, TObsAFS*& obs) {
  if (!obs) obs = new TObsAFS;
  const std::string sfx = AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize);
  const std::vector<int> sizes = demeCollection.demography.sampleSizes();
  for (bool isMAF : {true, false}) {
    if (!(isMAF ? sw.compMAF : sw.compDAF)) continue;
    // The file that tells whether this kind was observed at all.
    const std::string first = observedSpectrumFileName(sw, prefix, isMAF);
    const bool present = std::filesystem::exists(first);
    // Observed, the spectrum of every pair of sampled demes is needed: one missing is named.
    if (present && !sw.computePooledSFS && !sw.isMultiSFS) {
      for (const std::string& name : TObsAFS::jointFileNames(prefix.c_str(), sizes, isMAF, sfx, sw.spectrum.foldedSFS)) {
        if (std::filesystem::exists(name)) continue;
        std::cerr << "The observed spectrum \"" << name << "\" is missing: with \"" << first
                  << "\" present, the spectra of every pair of sampled demes are read. Exiting program." << std::endl;
        return 0;
      }
    }
    bool read = false;
    if (sw.computePooledSFS) {
      read = obs->readPooledObsAFS(prefix.c_str(), sizes, isMAF, sfx);
    } else if (sw.isMultiSFS) {
      read = obs->readObsMultiSFS(prefix.c_str(), sizes, isMAF, sfx, sw.spectrum);
    } else {
      read = obs->readObsAFS(prefix.c_str(), sizes, isMAF, sfx, sw.spectrum);
    }
    if (present && !read) {
      std::cerr << "Unable to read the observed site frequency spectra (\"" << first
                << "\" and the files read with it). Exiting program." << std::endl;
      return 0;
    }
  }
  return 1;
}

int TSimSettings::readObservedSFS(const TSimSwitches& sw, bool inParentDir, const bool& readObs, TObsAFS*& obs,
                                  std::ofstream*& stream, const bool& estHeader, const bool& defHeader,
                                  const my_string& tableName) {
  if (readObs && !readObservedSpectra(sw, std::string(inParentDir ? "../" : "") + baseName.c_str(), obs)) return 0;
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
    if (sw.isMultiSFS) {
      demeCollection.computeLHoodsFromMultiSFS(table, 1, obs, sw.spectrum);
    } else {
      demeCollection.computeLHoodsFromAFS(table, 1, obs, sw.spectrum);
    }
    table << "\n";
    errno = 0;  // what the stream holds is written out here: the reason is this call's
    table.flush();
    if (!table) {
      std::cerr << "Unable to write the likelihood table \"" << tableName << "\"" << reasonText(errno)
                << ". Exiting program." << std::endl;
      return 0;
    }
  }
  return 1;
}
