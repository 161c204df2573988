// Construction and clean-up of the run settings; set-up of the deme collection.

#include "run/TSimSettings.h"

#include <iostream>

#include "engine/TNode.h"

TSimSettings::TSimSettings()
    : events(10, 10),
      inbreedingCoefs(),
      migrationMatrices(1, 10),
      paramNames(0, 10) {}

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
