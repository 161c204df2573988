#include "stats/TExpectedSFS.h"

#include "engine/TDemeCollection.h"

namespace {

template <class T>
std::unique_ptr<T> copyOf(const T* spectrum) {
  return spectrum ? std::make_unique<T>(*spectrum) : nullptr;
}

}  // namespace

TExpectedSFS::TExpectedSFS(const AFS* maf, const AFS* daf, const multiSFS* dsfs, const multiSFS* msfs)
    : MAF(copyOf(maf)), DAF(copyOf(daf)), DSFS(copyOf(dsfs)), MSFS(copyOf(msfs)) {}

TExpectedSFS::TExpectedSFS(const TDemeCollection& coll)
    : TExpectedSFS(coll.expMAF.get(), coll.expDAF.get(), coll.expDSFS.get(), coll.expMSFS.get()) {}

void TExpectedSFS::swapWith(TDemeCollection& coll) {
  MAF.swap(coll.expMAF);
  DAF.swap(coll.expDAF);
  DSFS.swap(coll.expDSFS);
  MSFS.swap(coll.expMSFS);
}
