#include "run/driverSeams.h"

#include <iostream>

#include "run/TSimSettings.h"
#include "run/runExpectedSFS.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

int notAvailable(const char* what) {
  std::cerr << what << " is not available in this build" << std::endl;
  return 0;
}

// The run's expected spectra live in its deme collection while the driver and the likelihoods
// work on them, and go back to the run loop afterwards.
struct SpectraInCollection {
  TExpectedSFS& spectra;
  TDemeCollection& coll;
  SpectraInCollection(TExpectedSFS& s, TDemeCollection& c) : spectra(s), coll(c) { spectra.swapWith(coll); }
  ~SpectraInCollection() { spectra.swapWith(coll); }
  SpectraInCollection(const SpectraInCollection&) = delete;
  SpectraInCollection& operator=(const SpectraInCollection&) = delete;
};

}  // namespace

int callReadEstimationFile(TSimSettings& master, const my_string& estName) {
  return master.readEstimationFile(estName);
}

int callReadDefinitionFile(TSimSettings& master, const my_string& defName, const my_string& tplName,
                           bool simpleOnly) {
  return master.readDefinitionFile(defName, tplName, simpleOnly);
}

int callScanTplFile(TSimSettings& master, const my_string& tplName) { return master.scanTplFile(tplName.c_str()); }

int callReadObservedSFS(TSimSettings& run, bool isFirstRun, TObsAFS*& observed, std::ofstream*& lhoodTable,
                        bool hasEstimation, bool hasDefinition, const my_string& tableName) {
  return run.readObservedSFS(false, isFirstRun, observed, lhoodTable, hasEstimation, hasDefinition, tableName);
}

int callComputeLHoods(TSimSettings& run, TExpectedSFS& spectra, std::ostream& table, TObsAFS* observed) {
  SpectraInCollection inside(spectra, run.demeCollection);
  if (TSimSettings::isMultiSFS) {
    run.demeCollection.computeLHoodsFromMultiSFS(table, 0, observed);
  } else {
    run.demeCollection.computeLHoodsFromAFS(table, 0, observed);
  }
  return table ? 1 : 0;
}

int callWriteParametersFromDef(TSimSettings& run, std::ostream& table, int row) {
  run.writeParametersFromDef(table, row);
  return 1;
}

int callGenerateSFSPerSimulation(TSimSettings& run, TExpectedSFS& spectra, int n, int& totalSimulations) {
  SpectraInCollection inside(spectra, run.demeCollection);
  return run.generateSFSPerSimulation(n, totalSimulations);
}

int callGenerateDataPerSimulation(TSimSettings&, int, int&, bool, bool, int, double*, double*, bool&, bool, bool,
                                  std::ofstream&) {
  return notAvailable("Simulation of genetic data (MICROSAT, RFLP, DNA, SNP, STANDARD)");
}

int callPerformBrenMinimization(TSimSettings&, int, int, int, int, int, TObsAFS*&, std::ofstream*&, double,
                                std::ofstream*&) {
  return notAvailable("Parameter estimation by maximum likelihood (-M)");
}

int callWritePAUPHeader(TSimSettings&) { return notAvailable("NEXUS tree output (-T)"); }

int callWritePAUPTreeFooter(TSimSettings&, int) { return notAvailable("NEXUS tree output (-T)"); }
