#include "run/driverSeams.h"

#include <iostream>

#include "run/TSimSettings.h"

namespace {

int notAvailable(const char* what) {
  std::cerr << what << " is not available in this build" << std::endl;
  return 0;
}

}  // namespace

int callReadEstimationFile(TSimSettings& master, const my_string& estName) {
  return master.readEstimationFile(estName);
}

int callReadDefinitionFile(TSimSettings& master, const my_string& defName, const my_string& tplName,
                           bool simpleOnly) {
  return master.readDefinitionFile(defName, tplName, simpleOnly);
}

int callScanTplFile(TSimSettings& master, const my_string& tplName) { return master.scanTplFile(tplName.c_str()); }

int callReadObservedSFS(TSimSettings&, bool, TObsAFS*&, std::ofstream*&, bool, bool, const my_string&) {
  return notAvailable("Reading observed site frequency spectra");
}

int callComputeLHoods(TSimSettings&, const ExpectedSpectra&, std::ostream&, TObsAFS*) {
  return notAvailable("Likelihoods of observed site frequency spectra");
}

int callWriteParametersFromDef(TSimSettings& run, std::ostream& table, int row) {
  run.writeParametersFromDef(table, row);
  return 1;
}

int callGenerateSFSPerSimulation(TSimSettings&, ExpectedSpectra&, int, int&) {
  return notAvailable("Simulation of FREQ data (expected site frequency spectra)");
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
