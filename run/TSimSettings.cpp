// Construction, deep copies and clean-up of the run settings; set-up of the deme collection.

#include "run/TSimSettings.h"

#include <iostream>

#include "engine/TNode.h"

namespace {

// Copies n entries of a per-structure array into a new one; null stays null.
template <class T>
T* copyStructureArray(const T* source, int n) {
  if (!source) return nullptr;
  T* copy = new T[n];
  for (int k = 0; k < n; ++k) copy[k] = source[k];
  return copy;
}

}  // namespace

TSimSettings::TSimSettings()
    : events(10, 10),
      inbreedingCoefs(),
      migrationMatrices(1, 10),
      paramNames(0, 10) {}

TSimSettings::TSimSettings(const TSimSettings& other) : TSimSettings() { *this = other; }

TSimSettings::~TSimSettings() { clean(); }

void TSimSettings::clean() {
  delete[] blocks;
  delete[] blockMarkerCounts;
  delete[] totNumMarkers;
  delete[] totRecRate;
  delete[] totMutRate;
  delete[] hasMixedDataTypes;
  delete[] numBlocks;
  blocks = nullptr;
  blockMarkerCounts = nullptr;
  totNumMarkers = nullptr;
  totRecRate = nullptr;
  totMutRate = nullptr;
  hasMixedDataTypes = nullptr;
  numBlocks = nullptr;
  numChromStructures = 0;
}

TSimSettings& TSimSettings::operator=(const TSimSettings& other) {
  if (this == &other) return *this;

  parFileName = other.parFileName;
  genFileName = other.genFileName;
  batchListFileName = other.batchListFileName;
  genericName = other.genericName;
  batFileName = other.batFileName;
  outputName = other.outputName;
  paupFileName = other.paupFileName;
  logFileName = other.logFileName;
  trueTreesFileName = other.trueTreesFileName;
  mutTreesFileName = other.mutTreesFileName;
  ascTreesFileName = other.ascTreesFileName;
  simParamFileName = other.simParamFileName;
  baseName = other.baseName;
  tplFileName = other.tplFileName;
  tplParFileName = other.tplParFileName;

  numDemes = other.numDemes;
  numLoci = other.numLoci;
  ownStructurePerLocus = other.ownStructurePerLocus;
  numMigMatrices = other.numMigMatrices;
  numEvents = other.numEvents;
  curChromosome = other.curChromosome;

  events = other.events;
  demeSizes = other.demeSizes;
  sampleAges = other.sampleAges;
  growthRates = other.growthRates;
  inbreedingCoefs = other.inbreedingCoefs;
  sampleSizes = other.sampleSizes;
  migrationMatrices = other.migrationMatrices;

  // Chromosome structures: storage of our own, the same blocks, totals and flags.
  clean();
  if (other.blocks) {
    int n = other.numChromStructures;
    numChromStructures = n;
    blocks = copyStructureArray(other.blocks, n);
    blockMarkerCounts = copyStructureArray(other.blockMarkerCounts, n);
    totNumMarkers = copyStructureArray(other.totNumMarkers, n);
    totRecRate = copyStructureArray(other.totRecRate, n);
    totMutRate = copyStructureArray(other.totMutRate, n);
    hasMixedDataTypes = copyStructureArray(other.hasMixedDataTypes, n);
    numBlocks = copyStructureArray(other.numBlocks, n);
  }

  curDataType = other.curDataType;
  outputExpectedSFS = other.outputExpectedSFS;
  curTransitionRate = other.curTransitionRate;
  curRecRate = other.curRecRate;
  curMutRate = other.curMutRate;
  curGeomParam = other.curGeomParam;
  curRangeConstraint = other.curRangeConstraint;

  sampleParameters = other.sampleParameters;
  paramNames = other.paramNames;
  paramValueRows = other.paramValueRows;

  totalSampleSize = other.totalSampleSize;
  simulationCounter = other.simulationCounter;
  numParamNames = other.numParamNames;
  numDefinitionRows = other.numDefinitionRows;
  tplText = other.tplText;
  parText = other.parText;
  copyDemeCollection(other);
  return *this;
}

// A full copy of the collection (it writes no static member, so batch copies may be made in
// parallel), pointed at the copy's own matrices.
void TSimSettings::copyDemeCollection(const TSimSettings& other) {
  demeCollection = other.demeCollection;
  demeCollection.demography.migrMatrices = other.demeCollection.demography.migrMatrices ? &migrationMatrices : nullptr;
}

int TSimSettings::setUpDemeCollection() {
  if (numChromStructures < 1) {
    std::cerr << "TSimSettings::setUpDemeCollection(): no chromosome structure has been read" << std::endl;
    return 0;
  }
  TDemeCollection& c = demeCollection;
  bool ok = c.create_demes(&migrationMatrices) && c.initialize_deme_size(demeSizes) &&
            c.initialize_growth_rates(growthRates) && c.initialize_events(events) &&
            c.initialize_samp_size(sampleSizes) && c.initialize_sample_ages(sampleAges) &&
            c.initialize_inbreeding_coefficients(inbreedingCoefs);
  if (ok) {
    c.genealogy.migrationOn = true;
    TNode::numPop = c.demography.numDemes();
    ok = c.create_lineagesNoRec(sampleSizes, static_cast<int>(totNumMarkers[0]));
  }
  if (!ok) {
    std::cerr << "Unable to set up the demes of the parameter file" << std::endl;
    return 0;
  }
  c.genealogy.numMarkers = totNumMarkers[0];
  c.genealogy.numBlocks = numBlocks[0];
  c.demography.numIndependentChroms = numLoci;
  return 1;
}

void TSimSettings::copyEssentialStuff(const TSimSettings& master) {
  if (this == &master) return;
  sampleParameters = master.sampleParameters;
  numDefinitionRows = master.numDefinitionRows;
  numParamNames = master.numParamNames;
  tplFileName = master.tplFileName;
  tplParFileName = master.tplParFileName;
  paramNames = master.paramNames;
  paramValueRows = master.paramValueRows;
  tplText = master.tplText;
  parText = master.parText;
  f4gtFileName = master.f4gtFileName;
}
