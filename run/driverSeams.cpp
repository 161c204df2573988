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

int callPerformBrenMinimization(TSimSettings&, int, int, int, int, int, TObsAFS*&, std::ofstream*&, double,
                                std::ofstream*&) {
  return notAvailable("Parameter estimation by maximum likelihood (-M)");
}
