// Copies of a deme collection, part by part: what each batch of a parallel region works on.

#include <memory>

#include "engine/TDemeCollection.h"

TDemeCollection& TDemeCollection::operator=(const TDemeCollection& other) {
  if (this == &other) return *this;
  demography = other.demography;
  genealogy = other.genealogy;
  (void)store.startEmpty(demography.numDemes());  // a failed removal is reported; the copy goes on
  store.workingDirectory = other.store.workingDirectory;
  randomGenerator = other.randomGenerator;
  switches = other.switches;
  expSFS = other.expSFS;
  numEmptyAscertainedTrees = other.numEmptyAscertainedTrees;
  numZeroSizeTrees = other.numZeroSizeTrees;
  zeroSizeDeme = other.zeroSizeDeme;
  return *this;
}

// The model by value, a fresh genealogy of its demes (the sample is the caller's to create) and an
// empty store in the master's directory; the generator, the switches and the expected spectra are
// the master's until the caller re-points them.
void TDemeCollection::copyEssentialStuffForSimulGeneticDataInThreads(const TDemeCollection& master) {
  if (this == &master) return;
  demography = master.demography;
  // A fresh genealogy: nothing of the one before is kept.
  std::destroy_at(&genealogy);
  std::construct_at(&genealogy);
  genealogy.createDemes(demography);
  (void)store.startEmpty(demography.numDemes());  // a failed removal is reported; the copy goes on
  randomGenerator = master.randomGenerator;
  switches = master.switches;
  store.workingDirectory = master.store.workingDirectory;
  expSFS = master.expSFS;
  numEmptyAscertainedTrees = master.numEmptyAscertainedTrees;
  numZeroSizeTrees = master.numZeroSizeTrees;
  zeroSizeDeme = master.zeroSizeDeme;
}
