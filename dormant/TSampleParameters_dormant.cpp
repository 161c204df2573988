// The functions of the parameter model that the program does not call: the first search ranges
// of a maximisation and the text dump of a parameter. Kept for completeness, tested on their own.

#include <ostream>

#include "estimation/TParameter.h"
#include "estimation/TSampleParameters.h"

void TSampleParameters::setInitialParameterRanges(const double& factor) {
  for (int k = 0; k < numSimple; ++k) {
    TParameter& p = parameters[k];
    p.searchMin = p.min;
    p.searchMax = p.max;
    p.searchWidth = p.range * factor;
  }
}

std::ostream& operator<<(std::ostream& os, const TParameter& p) {
  if (p.isInt) return os << p.intValue();
  std::ios_base::fmtflags flags = os.flags();
  os << std::scientific << p.value;
  os.flags(flags);
  return os;
}
