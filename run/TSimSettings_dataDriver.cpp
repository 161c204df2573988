// Driver for genetic data (every data type but FREQ): data sets one after another; within one,
// the chromosomes in parallel batches, each on a working copy of the run's deme collection,
// merged into the run's collection in batch order; the output files of each data set belong to
// its output stage (TDataSetOutput).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <omp.h>
#include <string>
#include <vector>

#include "engine/TChromSimulation.h"
#include "engine/TDemeCollection.h"
#include "engine/veldraFile.h"
#include "foundation/GlobalRandom.h"
#include "foundation/console.h"
#include "foundation/randomStreams.h"
#include "foundation/interruption.h"
#include "lorvane_version.h"
#include "run/TDataSetOutput.h"
#include "run/TSimSettings.h"
#include "run/TStackedSpectrumFiles.h"
#include "run/signalHandling.h"
#include "run/stopCleanup.h"

namespace {

// One batch of a data set: its chromosomes and its working copy of the run's collection.
struct Batch {
  int first = 0;
  int end = 0;
  std::unique_ptr<TDemeCollection> coll;  // removes its temporary files when destroyed
  int status = 0;
};

// Batch b: a working copy of master (id b + 1, generator b) that simulates its chromosomes.
// 1, or 0 after a message.
int runBatch(const TDemeCollection& master, GlobalRandom& generator, Batch& batch, int b, int sim,
             const TChromSimulation& plan, const MY_TArrayAsVector<int>& sampleSizes, int markers) {
  try {
    batch.coll = std::make_unique<TDemeCollection>();
    TDemeCollection& c = *batch.coll;
    c.copyEssentialStuffForSimulGeneticDataInThreads(master);
    c.store.collectionID = b + 1;
    // The batch's own generator; each chromosome then draws from its own stream.
    c.randomGenerator = &generator;
    if (!c.ReserveLoci(batch.end - batch.first) || !c.create_lineagesNoRec(sampleSizes, markers)) return 0;
    return c.simulateIndependentChroms(sim, batch.first, batch.end, plan);
  } catch (const std::bad_alloc&) {
#pragma omp critical
    std::cerr << "Not enough memory for the batch of chromosomes " << batch.first << " to " << batch.end - 1
              << std::endl;
    return 0;
  }
}

// The temporary files of a data set given up (of the run's collection and of every batch), removed
// at once on the team's threads, one directory each: a stop ends within moments however many
// files the batches hold.
void removeTemporaryFiles(TDataSetStore& master, std::vector<Batch>& batches, const TThreadTeam& team) {
  std::vector<TDataSetStore*> stores{&master};
  for (Batch& batch : batches) {
    if (batch.coll) stores.push_back(&batch.coll->store);
  }
  const int n = static_cast<int>(stores.size());
  team.forEach(std::max(1, std::min(team.size(), n)), n, TThreadTeam::Schedule::Dynamic, 1, [&](long k) {
    if (stores[k]->tempFilesFlag) (void)stores[k]->removeTempFiles();  // a file left is reported
  });
}

// What the files of a data run hold once `done` data sets of the run are complete, `before` in
// the whole program (every run's data sets, in the spectrum and tree files shared by the runs),
// and the spectrum files hold `spectra` (those of a run of its own hold its own; -1: none): as a
// clause, or as a sentence of its own.
std::string completeFilesText(const TSimSettings& s, const TSimSwitches& sw, int done, long before, long spectra,
                              int jobs, bool sentence) {
  HeldFiles held;
  held.projectFiles = sw.outputVeldra;
  held.batchList = s.batchListFileName.c_str();
  held.listed = done;
  held.spectra = spectra;
  held.spectrumDirectories = jobs != 0;
  held.trees = sw.outputTree ? before : -1;
  std::string text = heldFilesText(held);
  if (sentence) {
    text[0] = 'T';
    text += ".";
  }
  return text;
}

// The batch list among the files a stop that cannot wait cuts back, while the data sets are
// written: it lists the complete ones only.
class KeptBatchList {
 public:
  KeptBatchList(const TSimSettings& s, std::ofstream& list) : list_(list) {
    if (!list.is_open()) return;
    std::error_code ec;
    slot_ = stopCleanup::keepFile(std::filesystem::absolute(s.batchListFileName.c_str(), ec).string());
    markComplete();
  }
  ~KeptBatchList() { stopCleanup::forgetFile(slot_); }
  KeptBatchList(const KeptBatchList&) = delete;
  KeptBatchList& operator=(const KeptBatchList&) = delete;

  // Every line written so far is complete.
  void markComplete() {
    if (slot_ < 0) return;
    list_.flush();
    const std::streamoff at = list_.tellp();
    if (at >= 0) stopCleanup::setComplete(slot_, static_cast<std::uintmax_t>(at), -1, nullptr);
    stopCleanup::publish();
  }

 private:
  std::ofstream& list_;
  int slot_ = -1;
};

// Progress is printed after every step-th data set.
int progressStep(int numSims) {
  if (numSims <= 10) return 1;
  if (numSims <= 100) return 10;
  if (numSims <= 1000) return 100;
  if (numSims <= 10000) return 1000;
  return 10000;
}

}  // namespace

std::vector<std::pair<int, int>> TSimSettings::splitChromosomeBatches(int numLoci, int numBatches) {
  std::vector<std::pair<int, int>> bounds;
  if (numLoci < 1 || numBatches < 1) return bounds;
  const int b = numBatches <= numLoci ? numBatches : numLoci;
  const int each = numLoci / b;
  for (int k = 0; k < b; ++k) bounds.emplace_back(k * each, k == b - 1 ? numLoci : (k + 1) * each);
  return bounds;
}

TDataSetLayout TSimSettings::dataSetLayout(GlobalRandom* letters) const {
  TDataSetLayout layout;
  for (int s = 0; s < numChromStructures; ++s) layout.structures.push_back(chromStructure(s));
  layout.generator = letters;
  return layout;
}

std::string TSimSettings::projectFileName(int sim) const {
  return std::string(outputName.c_str()) + "_" + std::to_string(sim + 1) + ".vlp";
}

int TSimSettings::checkDataRun(const TSimSwitches& sw, int genotypic) const {
  if (curDataType == FREQ) {
    std::cerr << "TSimSettings::generateTreeAndMutationsMultiThreaded should not be accessible for FREQ data type"
              << std::endl;
    return 0;
  }
  if (numLoci < 1 || numChromStructures < 1) {
    std::cerr << "No chromosome to simulate: the parameter file must give at least one independent chromosome. "
              << "Exiting program." << std::endl;
    return 0;
  }
  if (sw.numBatches < 1 || !batchGenerators) {
    std::cerr << "No batch to simulate the chromosomes (" << sw.numBatches << " batches"
              << (batchGenerators ? "" : ", generators not seeded") << "). Exiting program." << std::endl;
    return 0;
  }
  return checkDataOptions(sw, genotypic);
}

int TSimSettings::checkDataOptions(const TSimSwitches& sw, int genotypic) const {
  if (curDataType == FREQ) return 1;
  // Individuals are pairs of consecutive gene copies: a sampled deme needs an even sample.
  for (int d = 0; genotypic && d < sampleSizes.count; ++d) {
    if (sampleSizes[d] % 2 != 0) {
      std::cerr << "Genotypic data (-g) need an even number of sampled gene copies in every deme: deme " << d
                << " (demes are counted from 0 in the order of the parameter file) has " << sampleSizes[d]
                << ". Exiting program." << std::endl;
      return 0;
    }
  }
  if (!sw.compMAF && !sw.compDAF) return 1;
  const DataType type = dataSetLayout().projectFileDataType();
  if (type == DNA && !sw.outputDnaAsSnp) {
    std::cerr << "The spectra of DNA data (-d, -m) are made from its polymorphic sites written as SNPs: add -s 0 "
                 "(every site) or -s with the largest number of sites to write. Exiting program."
              << std::endl;
    return 0;
  }
  if (type != DNA && type != SNP) {
    static const char* const kTypeNames[] = {"MICROSAT", "RFLP", "DNA", "SNP", "STANDARD", "FREQ"};
    const int first = blocks[0][0].dataType;
    bool mixed = false;
    for (int k = 0; k < numChromStructures; ++k) {
      for (int b = 0; b < blocks[k].count; ++b) mixed = mixed || blocks[k][b].dataType != first;
    }
    std::cerr << "Spectra (-d, -m) need SNP data, or DNA data with -s, in every block; the chromosomes hold "
              << (mixed ? std::string("blocks of several data types") : std::string(kTypeNames[first]) + " data")
              << ". Exiting program." << std::endl;
    return 0;
  }
  return 1;
}

int TSimSettings::generateTreeAndMutationsMultiThreaded(const TSimSwitches& sw, int sim) {
  if (curDataType == FREQ) {
    std::cerr << "TSimSettings::generateTreeAndMutationsMultiThreaded should not be accessible for FREQ data type"
              << std::endl;
    return 0;
  }
  TDemeCollection& master = demeCollection;
  master.switches = &sw;
  master.store.workingDirectory = sw.workingDirectory;
  const TDataSetLayout layout = dataSetLayout();

  // The data set starts empty.
  if (!master.clearStoredData()) return 0;
  master.store.resetCounts(numLoci);
  master.demography.numIndependentChroms = numLoci;

  TChromSimulation plan;
  plan.layout = &layout;
  plan.demeSizes = &demeSizes;
  plan.growthRates = &growthRates;
  plan.outputTree = sw.outputTree;
  // The seed of the data set's chromosome streams, from the run's stream and the data set's
  // index alone: nothing written or drawn for the outputs (letters, bootstraps) changes it.
  plan.dataSetSeed = deriveStreamSeed(runStreamSeed, RandomStream::DataSet, sim);

  const std::vector<std::pair<int, int>> bounds = splitChromosomeBatches(numLoci, sw.numBatches);
  const int numBatchesUsed = static_cast<int>(bounds.size());
  std::vector<Batch> batches(bounds.size());
  for (int b = 0; b < numBatchesUsed; ++b) {
    batches[b].first = bounds[b].first;
    batches[b].end = bounds[b].second;
  }
  const int markers = static_cast<int>(totNumMarkers[0]);
  const int threads = sw.numThreads > 0 ? sw.numThreads : omp_get_max_threads();
  const TThreadTeam team = stopAwareTeam(threads);
  // Several batches share the threads in fixed shares; each draws from its own generator.
  team.forEach(numBatchesUsed > 1 ? threads : 1, numBatchesUsed, TThreadTeam::Schedule::Static, 1, [&](long b) {
    batches[b].status =
        runBatch(master, batchGenerators[b], batches[b], static_cast<int>(b), sim, plan, sampleSizes, markers);
  });

  // On this thread, in batch order: merge (the gene copies' temporary files shared out among the
  // threads), then the batch's trees.
  int done = 1;
  for (int b = 0; b < numBatchesUsed && done; ++b) {
    Batch& batch = batches[b];
    if (batch.coll) takeZeroSizeTrees(*batch.coll);
    // The first batch that could not write its temporary files says why (the others are not heard).
    if (!batch.status && batch.coll && !batch.coll->store.tempFileFailure.empty() && interruptionSignal() == 0) {
      std::cerr << batch.coll->store.tempFileFailure << std::endl;
    }
    done = batch.status && batch.coll && master.collectSimulatedDataInBatch(*batch.coll, batch.first, batch.end, team);
    // The trees wait with the data set's other outputs until its project file is complete.
    if (done && sw.outputTree) done = master.store.appendTreeWalksOf(batch.coll->store);
  }
  if (!done) {
    if (interruptionSignal() == 0) {
      std::cerr << "Data set " << sim + 1 << " could not be simulated" << std::endl;
    } else {
      // Given up for a stop: the directories go to a remover of their own, and the run ends
      // within moments however many files they hold (the run says which process it is).
      (void)stopCleanup::removeTemporaryDirectories();
    }
    removeTemporaryFiles(master.store, batches, team);
    return 0;
  }
  return 1;
}

int TSimSettings::generateDataPerSimulation(const TSimSwitches& sw, int numSims, int& counter, int genotypic,
                                            int phased, int numBoot, double* mafLhoods, double* dafLhoods,
                                            bool& obsFound, int dadi, int jobs, std::ofstream& batchList) {
  if (!checkDataRun(sw, genotypic)) return 0;
  const int step = progressStep(numSims);
  const bool spectra = (sw.compMAF || sw.compDAF) && numBoot >= 0;
  // Data sets the spectrum files hold: those of the files the run writes to (-j: a directory per
  // data set and replicate, numbered over the program).
  auto spectrumDataSets = [&](long before) -> long {
    if (!spectra) return -1;
    if (jobs || !stackedSpectra) return before;
    return stackedSpectra->held() / (numBoot + 1L);
  };
  KeptBatchList keptList(*this, batchList);
  stopCleanup::setHeldText(completeFilesText(*this, sw, 0, counter, spectrumDataSets(counter), jobs, false));
  for (int sim = 0; sim < numSims; ++sim) {
    const long heldSpectra = spectrumDataSets(counter);
    if (interruptionSignal() != 0) {
      std::cerr << "Stopped by " << signalName(interruptionSignal()) << " after data set " << sim << ": "
                << completeFilesText(*this, sw, sim, counter, heldSpectra, jobs, false) << "." << std::endl;
      return 0;
    }
    // Until the data set is complete in every file, a stop that cannot wait leaves each file as it
    // is now (the batch list as marked complete after the last data set) and says so.
    stopCleanup::beginUnit(completeFilesText(*this, sw, sim, counter, heldSpectra, jobs, false),
                           completeFilesText(*this, sw, sim + 1, counter + 1, heldSpectra < 0 ? -1 : heldSpectra + 1,
                                             jobs, false));
    ++simulationCounter;
    TDataSetOutput::Request request;
    request.genotypic = genotypic;
    request.phased = phased;
    request.numBoot = numBoot;
    request.numSims = numSims;
    request.dadi = dadi;
    request.jobs = jobs;
    request.counter = counter;
    request.mafLhoods = mafLhoods;
    request.dafLhoods = dafLhoods;
    request.stacked = stackedSpectra;
    TDataSetOutput output(*this, sw, sim, request);
    int done = output.open(demeCollection) && generateTreeAndMutationsMultiThreaded(sw, sim);
    if (done && consoleOutput && (sim + 1) % step == 0) {
      std::cout << "\tGenealogy # " << sim + 1 << "/" << numSims << "\n";
    }
    if (done) done = output.write(demeCollection, obsFound);
    // A stop while the project file was written from the temporary files: they go as in the merge.
    if (!done && interruptionSignal() != 0) (void)stopCleanup::removeTemporaryDirectories();
    // The data set's stored chromosomes, site lists and tree walks go, whatever happened (the
    // files of the walks on the run's threads).
    demeCollection.store.clearTreeWalks(stopAwareTeam(sw.numThreads));
    if (!demeCollection.clearStoredData()) done = 0;
    if (done) done = output.list(batchList);
    // The spectrum files hold the data set and its replicates whole.
    if (done && stackedSpectra && !jobs && (sw.compMAF || sw.compDAF)) {
      done = stackedSpectra->commit(numBoot + 1L,
                                    TStackedSpectrumFiles::layoutOf(demeCollection.demography.sampleSizes(), sw));
    }
    // Listed and committed: its trees stay. Until here a failure takes them back.
    if (done) output.settle();
    if (!done) {
      // A data set given up for a signal is not a failure: say what is left.
      const int stop = interruptionSignal();
      const std::string what = stop != 0 ? "Stopped by " + signalName(stop) + ": data set " + std::to_string(sim + 1) +
                                               " was not completed"
                                         : "Data set " + std::to_string(sim + 1) + " failed";
      if (!output.discard(what) && stop != 0) std::cerr << what << std::endl;
      std::string after =
          stop != 0 ? completeFilesText(*this, sw, sim, counter, heldSpectra, jobs, true) : "Exiting program.";
      if (const int remover = stop != 0 ? stopCleanup::removerAtWork() : 0; remover > 0) {
        after.back() = ';';
        after += " process " + std::to_string(remover) + " removes the temporary files.";
      }
      std::cerr << after << std::endl;
      return 0;
    }
    keptList.markComplete();
    stopCleanup::endUnit();
    ++counter;
  }
  return 1;
}
