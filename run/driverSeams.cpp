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
