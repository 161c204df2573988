/*
 * Holds a run's expected spectra, minor and derived allele, in the layout the switches choose:
 * pooled, multidimensional, or per deme and pair. The spectra are created, rebuilt when sample
 * sizes change, given their simulation count and mutation rate, made relative for the likelihoods,
 * and written. Each step that returns an int stops at the first spectrum that fails and returns 0;
 * otherwise it returns 1.
 */
#include "run/runExpectedSFS.h"

#include <iostream>

#include "stats/AFS.h"
#include "stats/TObsAFS.h"
#include "stats/multiSFS.h"

namespace {

// One kind of spectrum (minor or derived allele) in the layout the switches choose.
int prepareKind(const TSimSwitches& sw, std::unique_ptr<AFS>& afs, std::unique_ptr<multiSFS>& multi, bool isMAF,
                const std::vector<int>& sampleSizes) {
  // Pooled wins over multidimensional when both switches are set, and only the chosen pointer is
  // assigned.
  if (sw.computePooledSFS) {
    afs = std::make_unique<AFS>(isMAF);
    afs->createPooledArray(sampleSizes);
  } else if (sw.isMultiSFS) {
    multi = std::make_unique<multiSFS>(sampleSizes, isMAF);
    // creationFailed is how a refused multidimensional layout shows up here; returning 0 also
    // stops the derived-allele kind from being prepared.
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

int prepareExpectedSpectra(const TSimSwitches& sw, TExpectedSFS& s, const std::vector<int>& sampleSizes) {
  // A failure on the minor-allele kind returns before the derived-allele kind is prepared.
  if (sw.compMAF && !prepareKind(sw, s.MAF, s.MSFS, true, sampleSizes)) return 0;
  if (sw.compDAF && !prepareKind(sw, s.DAF, s.DSFS, false, sampleSizes)) return 0;
  return 1;
}

int fitExpectedSpectra(const TSimSwitches& sw, TExpectedSFS& s, const std::vector<int>& sampleSizes) {
  int total = 0;
  // A pooled layout holds one size, the sum over demes: samples {10, 6} are compared against {16}.
  for (int n : sampleSizes) total += n;
  const std::vector<int> pooled{total};
  bool fits = true;
  for (const AFS* a : {static_cast<const AFS*>(s.MSFS.get()), static_cast<const AFS*>(s.DSFS.get()),
                       static_cast<const AFS*>(s.MAF.get()), static_cast<const AFS*>(s.DAF.get())}) {
    // One mismatching spectrum is enough to rebuild them all.
    if (a) fits = fits && a->sampleSizes == (a->pooledLayout ? pooled : sampleSizes);
  }
  if (fits) return 1;
  // Resetting drops every spectrum, including those that matched, before rebuilding them all
  // zeroed.
  s = TExpectedSFS();
  return prepareExpectedSpectra(sw, s, sampleSizes);
}

void setSimulationCount(TExpectedSFS& s, int numSims, double mutRate) {
  // The multidimensional spectra are reached through their AFS part, and pointers of layouts that
  // were not created are skipped.
  for (AFS* a : {static_cast<AFS*>(s.MSFS.get()), static_cast<AFS*>(s.DSFS.get()), s.MAF.get(), s.DAF.get()}) {
    if (a) {
      a->numSims = numSims;
      a->mutRate = mutRate;
    }
  }
}

int setRelativeValues(const TSimSwitches& sw, TExpectedSFS& s, const TObsAFS* observed) {
  const bool asc = sw.SNPascertainment;
  for (multiSFS* m : {s.MSFS.get(), s.DSFS.get()}) {
    // The first failure returns at once and leaves the remaining spectra unconverted.
    if (m && !m->setSFSRelativeValuesAndComputeMinSFS(observed, asc, sw.spectrum)) return 0;
  }
  for (AFS* a : {s.MAF.get(), s.DAF.get()}) {
    if (a && !a->setAFSRelativeValuesAndComputeMinSFS(asc)) return 0;
  }
  return 1;
}

int writeExpectedSpectraFiles(const TSimSwitches& sw, const TExpectedSFS& s, const std::string& dir,
                              const std::string& stem, bool firstRun, int numObs, bool perDeme,
                              TFileList* written) {
  const std::string sfx = AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize);
  // Only the first run writes headers; every later run appends to the same files.
  const int header = firstRun ? 1 : 0;
  const bool append = !firstRun;
  // FREQ runs lay no mutations, so no site is ever discarded for multiple hits.
  const int numMultiMut = 0;
  const bool dadi = false;
  const bool folded = sw.spectrum.foldedSFS;
  for (AFS* a : {s.MAF.get(), s.DAF.get()}) {
    if (!a) continue;
    // perDeme false skips only the per-deme files; the pairwise ones are still written.
    if (perDeme &&
        !a->printAllPopAFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut, sfx, folded,
                           written)) {
      return 0;
    }
    if (!a->printAllPairwiseAFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut, sfx,
                                folded, written)) {
      return 0;
    }
  }
  // The multidimensional files come after the per-deme and pairwise ones, so an earlier failure
  // returns before any of them is written.
  for (const multiSFS* m : {s.MSFS.get(), s.DSFS.get()}) {
    if (m && !m->printSFS(dir.c_str(), stem.c_str(), header, false, numObs, true, 0, append, numMultiMut, dadi,
                          sfx, folded, written)) {
      return 0;
    }
  }
  return 1;
}
