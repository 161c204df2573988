// One likelihood column of the maximisation's tables. No caller in the program: the live tables
// are written by the maximisation (maximisation/) and the likelihood columns by
// computeLHoodsFromAFS and computeLHoodsFromMultiSFS.

#include <iomanip>
#include <ostream>
#include <sstream>

#include "engine/TDemeCollection.h"

void TDemeCollection::writeLhoodToFile(std::ostream& os, bool header, const double& value) const {
  if (!header) {
    std::ostringstream text;  // the stream's own format stays as it is
    text << "\t" << std::fixed << std::setprecision(5) << value;
    os << text.str();
    return;
  }
  if (switches->compMAF) os << "\tMAFLHood";
  if (switches->compDAF) os << "\tDAFLHood";
}
