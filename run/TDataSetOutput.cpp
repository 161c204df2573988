#include "run/TDataSetOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/veldraFile.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"
#include "foundation/fileSystem.h"
#include "foundation/messageText.h"
#include "foundation/randomStreams.h"
#include "lorvane_version.h"
#include "run/TSimSettings.h"
#include "run/signalHandling.h"
#include "run/stopCleanup.h"

TDataSetOutput::TDataSetOutput(TSimSettings& run, const TSimSwitches& sw, int sim, const Request& request)
    : run_(run),
      sw_(sw),
      sim_(sim),
      request_(request),
      name_(run.projectFileName(sim)),
      trees_(sw.outputTree ? run.treeFiles : nullptr, run.simulationCounter, run.treeCounter) {}

TDataSetOutput::~TDataSetOutput() {
  if (!settled_) {
    unlist();
    if (opened_) {
      projectFile_.abandon();
      std::remove(name_.c_str());
    }
  }
  if (sw_.outputVeldra) stopCleanup::setPartialFile(std::string());
}

int TDataSetOutput::projectFileFailure() {
  std::cerr << "Unable to write the project file \"" << name_ << "\"" << projectFile_.reason() << std::endl;
  return 0;
}

int TDataSetOutput::open(const TDemeCollection& data) {
  if (!sw_.outputVeldra) return 1;
  // Until it is listed, a stop that cannot wait removes it.
  std::error_code ec;
  stopCleanup::setPartialFile(std::filesystem::absolute(name_, ec).string());
  opened_ = projectFile_.open(name_, std::ios::out | std::ios::trunc);
  int numSamples = 0;
  for (const TDemeParameters& deme : data.demography.demes) numSamples += deme.sampleSize != 0;
  if (projectFile_) {
    projectFile_ << "#Veldra input file written by the simulation program lorvane" << LORVANE_VERSION_MAJOR << "\n\n";
    write_Veldra_header(numSamples, run_.dataSetLayout().projectFileDataType(), projectFile_, request_.genotypic,
                        request_.phased);
  }
  if (projectFile_) projectFile_.flush();
  if (!projectFile_) {
    if (opened_) return projectFileFailure();
    std::cerr << "Unable to create the project file \"" << name_ << "\"" << projectFile_.reason() << std::endl;
    return 0;
  }
  return 1;
}

int TDataSetOutput::write(TDemeCollection& data, bool& obsFound) {
  // The letters of DNA positions without a site: a stream of the data set's own.
  GlobalRandom letters;
  letters.InitializeGenerator(deriveStreamSeed(run_.runStreamSeed, RandomStream::Letters, sim_));
  TDataSetLayout layout = run_.dataSetLayout(&letters);

  // Spectra and ascertainment need the states counted per site and deme, from memory or one
  // temporary file at a time: memory stays within the -k cap however long the data set.
  const bool spectra = spectraPossible(sw_, layout.projectFileDataType());
  const int panelDeme = sw_.ascertainedDeme;
  const bool panel = sw_.SNPascertainment && panelDeme >= 0 && panelDeme < data.demography.numDemes();
  const int panelSize =
      panel ? std::min(sw_.ascertainedSize, data.demography.demes[static_cast<std::size_t>(panelDeme)].sampleSize)
            : 0;
  spectra_.numSimulatedSites = data.store.totSites;
  // The output stage shares its work among the run's threads.
  const TThreadTeam team = stopAwareTeam(sw_.numThreads);
  if ((spectra || sw_.SNPascertainment) &&
      !spectra_.tallySiteStates(data, panel ? panelDeme : -1, panelSize, spectra, team)) {
    return 0;
  }
  if (panel) spectra_.flagSitesMeetingAscertainmentCondition(data, panelDeme);
  layout.ascertainedSites = &spectra_.ascertainedSites;

  if (sw_.outputVeldra && !writeProjectFile(data, layout, team)) return 0;
  if (spectra && !writeSpectra(data, obsFound)) return 0;
  // The trees of a data set reach the tree files only once its other files are written.
  return !sw_.outputTree || trees_.write(data.store.treeSegments, team);
}

int TDataSetOutput::writeProjectFile(const TDemeCollection& data, const TDataSetLayout& layout,
                                     const TThreadTeam& team) {
  std::ostream& os = projectFile_;
  os << "\n";
  const int written = (sw_.printAllSites || data.writePolSiteInfo(os, run_.numLoci, layout.ascertainedSites)) &&
                      (data.store.tempFilesFlag
                           ? data.writeLociToVeldraFileFromTempFiles(os, request_.genotypic, layout, team)
                           : data.writeDataToVeldraFile(os, request_.genotypic, layout, team)) &&
                      data.write_group_section_to_Veldra_file(os);
  projectFile_.close();
  // A write that failed is said even when a stop came after it; a stop alone is said by the run.
  // The stream's failures are said here; the others by the writer that met them.
  if (!projectFile_) return projectFileFailure();
  return written && !stopRequested() ? 1 : 0;
}

int TDataSetOutput::list(std::ofstream& batchList) {
  if (sw_.outputVeldra && batchList.is_open()) {
    const std::streamoff start = batchList.tellp();
    std::error_code ec;
    batchListPath_ = std::filesystem::absolute(run_.batchListFileName.c_str(), ec).string();
    batchListStart_ = start > 0 ? static_cast<std::uintmax_t>(start) : 0;
    batchList_ = &batchList;
    // The reason is the failed call's: the line is written out at once.
    errno = 0;
    batchList << name_ << "\n";
    batchList.flush();
    if (!batchList) {
      const int error = errno;
      std::cerr << "Unable to write the batch list \"" << run_.batchListFileName << "\"" << reasonText(error)
                << std::endl;
      return 0;
    }
  }
  stopCleanup::setPartialFile(std::string());
  return 1;
}

void TDataSetOutput::settle() {
  settled_ = true;
  trees_.settle(run_.treesBlockOpen);
  run_.treeCounter += static_cast<int>(trees_.numTrees());
}

void TDataSetOutput::unlist() {
  if (!batchList_) return;
  std::ofstream& batchList = *batchList_;
  batchList_ = nullptr;
  // What the stream still holds reaches the file before the cut, never after it.
  batchList.close();
  std::error_code ec;
  if (!cutBackFile(batchListPath_, batchListStart_, ec)) {
    std::cerr << "Unable to take data set " << sim_ + 1 << " out of the batch list \"" << run_.batchListFileName
              << "\": " << ec.message() << std::endl;
  }
  batchList.open(batchListPath_, std::ios::out | std::ios::app);
}

bool TDataSetOutput::discard(const std::string& what) {
  settled_ = true;
  unlist();
  (void)trees_.cutBack();  // a file that cannot be cut back is named
  projectFile_.abandon();
  std::error_code ec;
  if (!sw_.outputVeldra || !std::filesystem::exists(std::filesystem::symlink_status(name_, ec))) return false;
  if (std::remove(name_.c_str()) == 0) {
    std::cerr << what << ": its project file \"" << name_ << "\" was removed" << std::endl;
  } else {
    std::cerr << what << ": unable to remove its project file \"" << name_ << "\"" << std::endl;
  }
  return true;
}
