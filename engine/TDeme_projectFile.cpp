// A deme's part of the stored loci.

#include <algorithm>
#include <iostream>
#include <new>

#include "engine/TDeme.h"
#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"

// Checks that each of the deme's sampleSize tips exists and is a tip of the site columns, then
// adds a sampleSize by numColumns locus to this deme's list. On a failed allocation or Add, the
// locus is deleted and null is returned, so nothing is added.
TStoredLocus* TDeme::printHaplotypesToDataArray(TDemeCollection& coll, long numColumns) const {
  const int sampleSize = coll.demography.demes[static_cast<std::size_t>(demeID)].sampleSize;
  for (int k = 0; k < sampleSize; ++k) {
    const TNode* tip = k < sampledNodes.size() ? sampledNodes[k] : nullptr;
    if (!tip || tip->pos < 0 || tip->pos >= coll.store.columns.numTips()) {
      writeErrorMessage([&](std::ostream& os) {
        os << "TDeme::printHaplotypesToDataArray(): gene copy " << k + 1 << " of deme " << demeID + 1
           << " is no tip of the site columns" << std::endl;
      });
      return nullptr;
    }
  }
  TStoredLocus* locus = nullptr;
  bool stored = false;
  try {
    locus = new TStoredLocus(sampleSize, static_cast<int>(numColumns), coll.store.columns.wide(), false);
    stored = coll.store.loci[static_cast<std::size_t>(demeID)].Add(locus) != 0;
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) {
    delete locus;
    writeErrorMessage([](std::ostream& os) { os << "TDeme::printHaplotypesToDataArray(): memory error !" << std::endl; });
    return nullptr;
  }
  return locus;
}
