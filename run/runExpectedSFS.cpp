#include "run/runExpectedSFS.h"

#include <iostream>

#include "run/TSimSettings.h"
#include "stats/AFS.h"
#include "stats/TObsAFS.h"
#include "stats/multiSFS.h"

ExpectedSpectra::ExpectedSpectra() = default;
ExpectedSpectra::~ExpectedSpectra() = default;

namespace {

// One kind of spectrum (minor or derived allele) in the layout the switches choose.
int prepareKind(std::unique_ptr<AFS>& afs, std::unique_ptr<multiSFS>& multi, bool isMAF,
                const std::vector<int>& sampleSizes) {
  if (TSimSettings::computePooledSFS) {
    afs = std::make_unique<AFS>(isMAF);
    afs->createPooledArray(sampleSizes);
  } else if (TSimSettings::isMultiSFS) {
    multi = std::make_unique<multiSFS>(sampleSizes, isMAF);
    if (multi->creationFailed) {
      std::cerr << "Exiting program!" << std::endl;
      return 0;
    }
  } else {
    afs = std::make_unique<AFS>(isMAF);
    afs->createArrays(sampleSizes);
  }
  return 1;
}

}  // namespace

int prepareExpectedSpectra(ExpectedSpectra& s, const std::vector<int>& sampleSizes) {
  if (TSimSettings::compMAF && !prepareKind(s.maf, s.multiMaf, true, sampleSizes)) return 0;
  if (TSimSettings::compDAF && !prepareKind(s.daf, s.multiDaf, false, sampleSizes)) return 0;
  return 1;
}

void setSimulationCount(ExpectedSpectra& s, int numSims) {
  for (AFS* a : {static_cast<AFS*>(s.multiMaf.get()), static_cast<AFS*>(s.multiDaf.get()), s.maf.get(),
                 s.daf.get()}) {
    if (a) a->numSims = numSims;
  }
}

int setRelativeValues(ExpectedSpectra& s, const TObsAFS* observed) {
  const bool asc = TSimSettings::SNPascertainment;
  for (multiSFS* m : {s.multiMaf.get(), s.multiDaf.get()}) {
    if (m && !m->setSFSRelativeValuesAndComputeMinSFS(observed, asc)) return 0;
  }
  for (AFS* a : {s.maf.get(), s.daf.get()}) {
    if (a && !a->setAFSRelativeValuesAndComputeMinSFS(asc)) return 0;
  }
  return 1;
}

int writeExpectedSpectraFiles(const ExpectedSpectra& s, const std::string& dir, const std::string& stem,
                              bool firstRun, int numObs) {
  const std::string sfx = AFS::ascertainmentSuffix(TSimSettings::SNPascertainment, TSimSettings::ascertainedSize);
  const int header = firstRun ? 1 : 0;
  const bool append = !firstRun;
  // FREQ runs lay no mutations, so no site is ever discarded for multiple hits.
  const int numMultiMut = 0;
  const bool dadi = false;
  for (AFS* a : {s.maf.get(), s.daf.get()}) {
    if (a && !(a->printAllPopAFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut, sfx) &&
               a->printAllPairwiseAFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut,
                                      sfx))) {
      return 0;
    }
  }
  for (const multiSFS* m : {s.multiMaf.get(), s.multiDaf.get()}) {
    if (m && !m->printSFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut, dadi,
                          sfx)) {
      return 0;
    }
  }
  return 1;
}
