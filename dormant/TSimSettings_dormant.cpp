// The functions of the run settings that no caller in the program uses: the deep copy of the
// settings, the sequential spectra driver's genealogy and sum, the template forms that write
// their file at once, and the data type of one marker. The live paths are the batch copies of
// the collection (TDemeCollection::copyEssentialStuffForSimulGeneticDataInThreads), the batches
// of generateSFSPerSimulation, createParFileFromTemplateFileNew and the data-set layout
// (TDataSetLayout::getDataType).

#include <iostream>
#include <string>

#include "estimation/TParamValues.h"
#include "run/TSimSettings.h"
#include "run/templateFiles.h"

namespace {

// Copies n entries of a per-structure array into a new one; null stays null.
template <class T>
T* copyStructureArray(const T* source, int n) {
  // A null source gives null, so an array the other settings never allocated stays unallocated in
  // the copy.
  if (!source) return nullptr;
  // Entries are copied one by one with T's own assignment, so each T needs a default constructor.
  T* copy = new T[n];
  for (int k = 0; k < n; ++k) copy[k] = source[k];
  return copy;
}

}  // namespace

// Default-constructs first, so the assignment below starts from the default state rather than from
// uninitialised members.
TSimSettings::TSimSettings(const TSimSettings& other) : TSimSettings() { *this = other; }

TSimSettings& TSimSettings::operator=(const TSimSettings& other) {
  // Self-assignment returns at once, because clean() below would otherwise run on the very arrays
  // that are then read back from other.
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
  // numChromStructures and the seven per-structure arrays are set only in this branch, and only
  // when the other settings have blocks.
  if (other.blocks) {
    int n = other.numChromStructures;
    numChromStructures = n;
    // Each array gets n entries, one per chromosome structure, in storage newly allocated for this
    // object, so the two settings objects never share these arrays.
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
  sharedValueRows = other.sharedValueRows;

  totalSampleSize = other.totalSampleSize;
  simulationCounter = other.simulationCounter;
  numParamNames = other.numParamNames;
  numDefinitionRows = other.numDefinitionRows;
  tplText = other.tplText;
  parText = other.parText;
  // This comes after migrationMatrices is copied, because the collection is pointed at this
  // object's own copy of the matrices.
  copyDemeCollection(other);
  return *this;
}

void TSimSettings::copyDemeCollection(const TSimSettings& other) {
  demeCollection = other.demeCollection;
  // The collection is redirected to the migrationMatrices of the settings that hold it, or to null
  // when the other collection had no matrices.
  demeCollection.demography.migrMatrices = other.demeCollection.demography.migrMatrices ? &migrationMatrices : nullptr;
}

// Resets treeCounter and hands the switches to the collection before simulating one genealogy; the
// int argument is ignored, and the result is that of simulateGenealogyForSFS.
int TSimSettings::generateTreeAndUpdateSFSFast(const TSimSwitches& sw, const int&) {
  treeCounter = 0;
  demeCollection.switches = &sw;
  return simulateGenealogyForSFS(sw, demeCollection);
}

void TSimSettings::aggregateExpSFS(const TSimSwitches& sw, const TSimSettings& other) {
  // Forwards other's expected spectrum to the overload that takes a spectrum; does nothing when
  // the other collection has none.
  if (other.demeCollection.expSFS) aggregateExpSFS(sw, *other.demeCollection.expSFS);
}

int TSimSettings::createParFileFromTemplateFile(TParamValues& row, bool maxL) {
  using namespace templateFiles;
  std::string text;
  std::string result;
  // Returns 0 if the template cannot be read or the row cannot be substituted, and nothing is
  // written in that case.
  if (!readTemplateFromOutputDirectory(tplFileName, text) || !substituteRow(*this, tplFileName.c_str(), text, row, result)) {
    return 0;
  }
  // With maxL the target name is derived from tplParFileName by bestParFileName; otherwise
  // tplParFileName itself is used. Returns 1 only when the write succeeds.
  return writeTextFile(maxL ? bestParFileName(tplParFileName) : std::string(tplParFileName.c_str()), result) ? 1 : 0;
}

int TSimSettings::createParFileFromTemplateFile(const MY_TArrayAsVector<TParameter>& bestParameters) {
  // A count mismatch returns 0 after a message, before any parameter has been overwritten.
  if (bestParameters.count != sampleParameters.getNumParameters()) {
    std::cerr << "The best parameter values (" << bestParameters.count << ") do not match the "
              << sampleParameters.getNumParameters() << " parameters of the model" << std::endl;
    return 0;
  }
  // The simple parameters are overwritten before the complex ones are recomputed, so a failure in
  // that recomputation returns 0 with the new values already in place.
  for (int i = 0; i < bestParameters.count; ++i) sampleParameters.parameters[i] = bestParameters[i];
  if (!sampleParameters.computeComplexParameters()) return 0;
  TParamValues row(sampleParameters.parameters);
  return createParFileFromTemplateFile(row, true);
}

// Uses the chromosome's own structure only with ownStructurePerLocus, otherwise structure 0; an
// index out of range gives STANDARD.
int TSimSettings::getDataType(const int& locus, const int& chromosome) const {
  int s = ownStructurePerLocus ? chromosome : 0;
  if (s < 0 || s >= numChromStructures) return STANDARD;
  const MY_TArrayAsVector<int>& counts = blockMarkerCounts[s];
  long sum = 0;
  // The running marker total finds the block holding the locus. For counts {3,5}, loci 0..2 fall
  // in block 0, loci 3..7 in block 1 (the sum 8 exceeds 3), and locus 8 gives STANDARD.
  for (int b = 0; b < counts.count; ++b) {
    sum += counts[b];
    if (sum > locus) return blocks[s][b].dataType;
  }
  return STANDARD;
}
