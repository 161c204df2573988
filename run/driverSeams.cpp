#include "run/driverSeams.h"

#include <iostream>

#include "run/TSimSettings.h"

namespace {

int notAvailable(const char* what) {
  std::cerr << what << " is not available in this build" << std::endl;
  return 0;
}

}  // namespace

int callReadEstimationFile(TSimSettings&, const my_string&) {
  return notAvailable("Reading estimation files (-e)");
}

int callReadDefinitionFile(TSimSettings&, const my_string&, const my_string&, bool) {
  return notAvailable("Reading definition files (-f, -F)");
}

int callScanTplFile(TSimSettings&, const my_string&) { return notAvailable("Reading template files (-t)"); }

int callPrepareExpectedSpectra(TSimSettings&, int) {
  if (!TSimSettings::compMAF && !TSimSettings::compDAF) return 1;
  return notAvailable("Computing site frequency spectra (-d, -m)");
}

int callReadObservedSFS(TSimSettings&, bool, TObsAFS*&, std::ofstream*&, bool, bool, const my_string&) {
  return notAvailable("Reading observed site frequency spectra");
}

int callWriteFreqRunResults(const RunOptions&, TSimSettings&, int, TObsAFS*, std::ofstream*) {
  return notAvailable("Writing expected site frequency spectra");
}

int callGenerateSFSPerSimulation(TSimSettings&, int, int&) {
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
