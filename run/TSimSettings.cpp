// Construction and clean-up of the run settings; set-up of the deme collection.

#include "run/TSimSettings.h"

#include <iostream>

#include "run/globals.h"
#include "stats/AFS.h"

TSimSettings::TSimSettings()
    : events(10, 10),
      inbreedingCoefs(),
      migrationMatrices(1, 10),
      paramNames(0, 10) {}

TSimSettings::~TSimSettings() { clean(); }

// Copies the statics and the AFS spectrum switches into one value, so a run works from a snapshot
// taken at its start.
TSimSwitches TSimSettings::commandLineSwitches() {
  TSimSwitches sw;
  sw.numBatches = numBatches;
  sw.numThreads = numThreads;
  sw.ascertainedDeme = ascertainedDeme;
  sw.ascertainedSize = ascertainedSize;
  sw.numPolSitesToKeepInMemory = numPolSitesToKeepInMemory;
  sw.maxNumSNPs = maxNumSNPs;
  sw.useInfiniteSiteModel = useInfiniteSiteModel;
  sw.SNPascertainment = SNPascertainment;
  sw.compDAF = compDAF;
  sw.compMAF = compMAF;
  sw.isMultiSFS = isMultiSFS;
  sw.computePooledSFS = computePooledSFS;
  sw.printAllSites = printAllSites;
  sw.outputTree = outputTree;
  sw.outputVeldra = OUTPUT_VELDRA;
  sw.outputDnaAsSnp = OUTPUT_DNA_AS_SNP;
  sw.brentTOL = brentTOL;
  sw.spectrum = TSpectrumSwitches{AFS::includeMonoSites, AFS::minValidSFSEntry, AFS::foldedSFS};
  sw.SMC2 = SMC2;
  sw.pureSMC = pureSMC;
  return sw;
}

void TSimSettings::clean() {
  // Each pointer is nulled after its delete[], so a second clean (the destructor after an explicit
  // call) only deletes null, which does nothing.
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
  // With no structures left, setUpDemeCollection refuses until createNewChromStructures runs
  // again.
  numChromStructures = 0;
}

int TSimSettings::setUpDemeCollection() {
  // Index 0 of totNumMarkers and numBlocks is read below, so at least one structure must exist.
  if (numChromStructures < 1) {
    std::cerr << "TSimSettings::setUpDemeCollection(): no chromosome structure has been read" << std::endl;
    return 0;
  }
  TDemeCollection& c = demeCollection;
  // The && chain stops at the first step that fails, so later steps are skipped on a partly built
  // collection, and one message covers a failure in any of them.
  bool ok = c.create_demes(&migrationMatrices) && c.initialize_deme_size(demeSizes) &&
            c.initialize_growth_rates(growthRates) && c.initialize_events(events) &&
            c.initialize_samp_size(sampleSizes) && c.initialize_sample_ages(sampleAges) &&
            c.initialize_inbreeding_coefficients(inbreedingCoefs);
  if (ok) {
    c.genealogy.migrationOn = true;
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
  // Own rows are dropped so that valueRow reads the master's table.
  paramValueRows.FlushFast();
  // A master that itself shares rows passes its pointer on, so a copy of a copy still reaches the
  // table that owns them.
  sharedValueRows = master.paramValueRows.count > 0 ? &master.paramValueRows : master.sharedValueRows;
  tplText = master.tplText;
  parText = master.parText;
  f4gtFileName = master.f4gtFileName;
}

const TParamValues* TSimSettings::valueRow(int row) const {
  const MY_TIArrayAsVector<TParamValues>& rows =
      paramValueRows.count > 0 || sharedValueRows == nullptr ? paramValueRows : *sharedValueRows;
  // Negative or past-the-end rows give null, and so does any row when no table holds rows.
  return row >= 0 && row < rows.count ? rows[row] : nullptr;
}
