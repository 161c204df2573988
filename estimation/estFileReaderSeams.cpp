// Estimation-file readers that are not built yet: each fails with a clear message so that
// nothing can mistake a missing reader for an empty model.
#include <iostream>

#include "estimation/TParameter.h"
#include "estimation/TRules.h"
#include "estimation/TSampleParameters.h"
#include "foundation/TException.h"

namespace {
[[noreturn]] void notBuilt(const char* function) {
  throw TException(my_string(function) + my_string(": reading estimation files is not available yet"),
                   EXCEPTION_ERROR);
}
}  // namespace

int TParameter::readSimpleParameter(const my_string&, int) { notBuilt("TParameter::readSimpleParameter()"); }

int TParameter::readComplexParameter(my_string&, const MY_TArrayAsVector<TParameter>&, int) {
  notBuilt("TParameter::readComplexParameter()");
}

int TRules::read(my_string&, const MY_TArrayAsVector<TParameter>&, int) { notBuilt("TRules::read()"); }

int TSampleParameters::readEstimationFile(const my_string& path) {
  std::cerr << "TSampleParameters::readEstimationFile(): reading estimation files is not available yet (file "
            << path << ")" << std::endl;
  return 0;
}
