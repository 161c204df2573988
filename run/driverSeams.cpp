#include "run/driverSeams.h"

#include <iostream>

namespace {

int notAvailable(const char* what) {
  std::cerr << what << " is not available in this build" << std::endl;
  return 0;
}

}  // namespace

int callGenerateDataPerSimulation(TSimSettings&, int, int&, bool, bool, int, double*, double*, bool&, bool, bool,
                                  std::ofstream&) {
  return notAvailable("Simulation of genetic data (MICROSAT, RFLP, DNA, SNP, STANDARD)");
}

int callPerformBrenMinimization(TSimSettings& run, int r, int n, int maxNumSims, int minLoops, int maxLoops,
                                TObsAFS*& observed, std::ofstream*& lhoodTable, double stopCriterion,
                                std::ofstream*& secondStream) {
  if (!maximisationDriver) return notAvailable("Parameter estimation by maximum likelihood (-M)");
  return maximisationDriver(run, r, n, maxNumSims, minLoops, maxLoops, observed, lhoodTable, stopCriterion,
                            secondStream);
}
