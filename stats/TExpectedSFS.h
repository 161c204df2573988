#pragma once

#include <memory>

#include "stats/AFS.h"
#include "stats/multiSFS.h"

class TDemeCollection;

// A set of expected spectra: one batch's, added into the run's by the calling thread after the
// parallel region, or the run's own between its driver and its likelihoods. Absent spectra stay
// null.
class TExpectedSFS {
public:
  std::unique_ptr<AFS> MAF;        // minor-allele spectra
  std::unique_ptr<AFS> DAF;        // derived-allele spectra
  std::unique_ptr<multiSFS> DSFS;  // derived multidimensional spectrum
  std::unique_ptr<multiSFS> MSFS;  // minor multidimensional spectrum

  TExpectedSFS() = default;
  // Copies each spectrum that is given (null pointers stay null).
  TExpectedSFS(const AFS* maf, const AFS* daf, const multiSFS* dsfs, const multiSFS* msfs);
  // Copies of the collection's four expected spectra.
  explicit TExpectedSFS(const TDemeCollection& coll);

  // Exchanges the four spectra with the collection's expMAF, expDAF, expDSFS and expMSFS.
  void swapWith(TDemeCollection& coll);
};
