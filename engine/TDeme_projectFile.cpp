// A deme's part of the stored loci and of the data lines of a project file.

#include <algorithm>
#include <iostream>
#include <new>

#include "engine/TDeme.h"
#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "engine/errorMessage.h"
#include "foundation/interruption.h"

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

int TDeme::printDataForVeldra(std::ostream& os, int const& deme, int const& genotypic, TSiteLineBuilder& lines,
                              const TDemeCollection& coll) const {
  if (lines.numChromosomes() == 0) return 1;
  const MY_TIArrayAsVector<TStoredLocus>& loci = coll.store.loci[static_cast<std::size_t>(demeID)];
  const int sampleSize = coll.demography.demes[static_cast<std::size_t>(demeID)].sampleSize;
  if (loci.count < lines.numChromosomes()) {
    std::cerr << "Deme " << deme + 1 << " holds " << loci.count << " loci for " << lines.numChromosomes()
              << " chromosomes" << std::endl;
    return 0;
  }
  for (int k = 0; k < sampleSize; ++k) {
    if (stopRequested()) return 0;  // the data set is given up: the run says so
    TLocusRowStates states(loci, demeID, k);
    lines.beginLine(os, deme, k, genotypic);
    if (!lines.appendSites(states) || !lines.endLine()) return 0;
  }
  return 1;
}

int TDeme::printLociForVeldraFromTempFiles(std::ostream& os, int const& deme, int const& genotypic,
                                           TSiteLineBuilder& lines, const TDemeCollection& coll) const {
  if (lines.numChromosomes() == 0) return 1;
  const int sampleSize = coll.demography.demes[static_cast<std::size_t>(demeID)].sampleSize;
  for (int k = 0; k < sampleSize; ++k) {
    if (stopRequested()) return 0;  // the data set is given up: the run says so
    TTempFileStates states(coll.store.tempFileName(deme + 1, k + 1));
    if (!states.isOpen()) {
      std::cerr << "Unable to read the temporary file " << states.path() << std::endl;
      return 0;
    }
    lines.beginLine(os, deme, k, genotypic);
    if (!lines.appendSites(states)) {
      if (!states.message().empty()) std::cerr << states.message() << std::endl;
      return 0;
    }
    if (!states.atEnd()) {
      std::cerr << "The temporary file " << states.path() << " holds more states than the data set has sites"
                << std::endl;
      return 0;
    }
    if (!lines.endLine()) return 0;
  }
  return 1;
}
