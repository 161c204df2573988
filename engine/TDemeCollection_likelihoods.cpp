// The likelihood columns of the observed data sets: header names and values under the
// collection's expected spectra.

#include <iomanip>
#include <iostream>
#include <limits>

#include "engine/TDemeCollection.h"
#include "engine/TSimSwitches.h"
#include "stats/TObsAFS.h"

namespace {

// "\t" and the value, fixed with 5 decimals; the stream's own format is left as it was.
void writeValue(std::ostream& os, double value) {
  const std::ios_base::fmtflags flags = os.flags();
  const std::streamsize precision = os.precision();
  os << "\t" << std::fixed << std::setprecision(5) << value;
  os.flags(flags);
  os.precision(precision);
}

void writeNames(std::ostream& os, const char* name, std::size_t count) {
  for (std::size_t k = 1; k <= count; ++k) os << "\t" << name << k;
}

// Scores every data set of one allele kind, writing the value columns; returns the last value.
template <class Spectrum, class Score>
double scoreAll(std::ostream& os, const std::vector<Spectrum>& dataSets, const char* label, Score score,
                double last) {
  for (const Spectrum& data : dataSets) {
    last = score(data);
    if (consoleOutput) std::cout << label << last << "\n";
    writeValue(os, last);
  }
  return last;
}

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double TDemeCollection::computeLHoodsFromAFS(std::ostream& os, int header, TObsAFS* obs) {
  if (!obs) return 0.0;
  if (header) {
    writeNames(os, "MAFLHood_", obs->MAF.size());
    writeNames(os, "DAFLHood_", obs->DAF.size());
    return 0.0;
  }
  double last = 0.0;
  last = scoreAll(os, obs->MAF, "New MAF logLHood: ",
                  [this](const AFS& data) { return expMAF() ? expMAF()->computeTotLogLHood(data) : notComputed; }, last);
  last = scoreAll(os, obs->DAF, "New DAF logLHood: ",
                  [this](const AFS& data) { return expDAF() ? expDAF()->computeTotLogLHood(data) : notComputed; }, last);
  return last;
}

double TDemeCollection::computeLHoodsFromMultiSFS(std::ostream& os, int header, TObsAFS* obs) {
  if (!obs) return 0.0;
  if (header) {
    writeNames(os, "MAFLHood_", obs->MSFS.size());
    writeNames(os, "DAFLHood_", obs->DSFS.size());
    return 0.0;
  }
  double last = 0.0;
  last = scoreAll(os, obs->MSFS, "New MAF logLHood: ",
                  [this](const multiSFS& data) { return expMSFS() ? expMSFS()->computeLhood(data) : notComputed; },
                  last);
  last = scoreAll(os, obs->DSFS, "New DAF logLHood: ",
                  [this](const multiSFS& data) { return expDSFS() ? expDSFS()->computeLhood(data) : notComputed; },
                  last);
  return last;
}

void TDemeCollection::writeLhoodToFile(std::ostream& os, bool header, const double& value) {
  if (!header) {
    writeValue(os, value);
    return;
  }
  if (TSimSwitches::compMAF) os << "\tMAFLHood";
  if (TSimSwitches::compDAF) os << "\tDAFLHood";
}
