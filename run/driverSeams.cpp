/*
 * Forwards the run loop's two driver calls. The data call goes straight to TSimSettings, while the
 * maximisation call goes through a function pointer that may be null, in which case a message is
 * printed and 0 is returned.
 */
#include "run/driverSeams.h"

#include <iostream>

#include "run/TSimSettings.h"

namespace {

// Prints the unavailability message on std::cerr and returns 0, the failure value both forwarders
// share.
int notAvailable(const char* what) {
  std::cerr << what << " is not available in this build" << std::endl;
  return 0;
}

}  // namespace

int callGenerateDataPerSimulation(const TSimSwitches& sw, TSimSettings& run, int n, int& totalSimulations,
                                  bool genotypic, bool phased, int numBoot, double* mafLhoods, double* dafLhoods,
                                  bool& observedFound, bool dadiOutput, bool oneFilePerJob, std::ofstream& batchList) {
  return run.generateDataPerSimulation(sw, n, totalSimulations, genotypic, phased, numBoot, mafLhoods, dafLhoods,
                                       observedFound, dadiOutput, oneFilePerJob, batchList);
}

int callPerformBrenMinimization(MaximisationDriver driver, const TSimSwitches& sw, TSimSettings& run, int r, int n,
                                int maxNumSims, int minLoops, int maxLoops, TObsAFS*& observed,
                                std::ofstream*& lhoodTable, double stopCriterion, std::ofstream*& secondStream) {
  // A null driver yields 0 so the run fails instead of silently succeeding.
  if (!driver) return notAvailable("Parameter estimation by maximum likelihood (-M)");
  return driver(sw, run, r, n, maxNumSims, minLoops, maxLoops, observed, lhoodTable, stopCriterion, secondStream);
}
