#pragma once

#include <memory>

#include "stats/AFS.h"
#include "stats/multiSFS.h"

class TDemeCollection;

// One batch's expected spectra: deep copies taken after the batch's genealogies, added into the
// run's spectra by the calling thread after the parallel region. Absent spectra stay null.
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
};
