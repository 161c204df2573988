#pragma once

#include <memory>

#include "stats/AFS.h"
#include "stats/multiSFS.h"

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
  // Deep copy: the same spectra, cells and sums.
  TExpectedSFS(const TExpectedSFS& other);
  TExpectedSFS& operator=(const TExpectedSFS& other);
  TExpectedSFS(TExpectedSFS&&) noexcept = default;
  TExpectedSFS& operator=(TExpectedSFS&&) noexcept = default;

  // True when every spectrum present holds finite tree lengths and cells.
  bool isFinite() const;
};
