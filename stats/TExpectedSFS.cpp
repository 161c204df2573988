/*
 * Deep-copying construction and assignment, plus a finiteness test, for a set of expected spectra
 * held by unique_ptr, any of which may be null.
 */
#include "stats/TExpectedSFS.h"


namespace {

template <class T>
std::unique_ptr<T> copyOf(const T* spectrum) {
  // Null stays null; otherwise T's copy constructor makes the copy.
  return spectrum ? std::make_unique<T>(*spectrum) : nullptr;
}

}  // namespace

TExpectedSFS::TExpectedSFS(const AFS* maf, const AFS* daf, const multiSFS* dsfs, const multiSFS* msfs)
    : MAF(copyOf(maf)), DAF(copyOf(daf)), DSFS(copyOf(dsfs)), MSFS(copyOf(msfs)) {}

TExpectedSFS::TExpectedSFS(const TExpectedSFS& other)
    : TExpectedSFS(other.MAF.get(), other.DAF.get(), other.DSFS.get(), other.MSFS.get()) {}

TExpectedSFS& TExpectedSFS::operator=(const TExpectedSFS& other) {
  // Builds the full copy first and then move-assigns it, so a copy that throws leaves *this
  // unchanged.
  if (this != &other) *this = TExpectedSFS(other);
  return *this;
}


bool TExpectedSFS::isFinite() const {
  // An absent spectrum counts as finite.
  return (!MAF || MAF->isFinite()) && (!DAF || DAF->isFinite()) && (!DSFS || DSFS->isFinite()) &&
         (!MSFS || MSFS->isFinite());
}
