// The likelihood columns of the observed data sets: header names and values under the
// collection's expected spectra.

#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "foundation/console.h"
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

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

// The likelihoods of every data set of one allele kind under `expected` (null: not computed),
// appended to `values`; false, with a message naming the data set and why, at the first one that
// is not a finite number.
template <class Spectrum, class Score>
bool scoreAll(Spectrum* expected, const std::vector<Spectrum>& dataSets, const char* column, Score score,
              const TSpectrumSwitches& sw, std::vector<double>& values) {
  for (std::size_t k = 0; k < dataSets.size(); ++k) {
    const double value = expected ? score(*expected, dataSets[k]) : notComputed;
    if (!std::isfinite(value)) {
      const std::string why = expected ? expected->whyLikelihoodNotFinite(dataSets[k], sw)
                                       : std::string("no expected spectrum of this kind was computed");
      writeErrorMessage([&](std::ostream& err) {
        err << "The log-likelihood of observed data set " << column << k + 1 << " is " << value
            << ", not a finite number: " << why << std::endl;
      });
      return false;
    }
    values.push_back(value);
  }
  return true;
}

// Writes the value columns (and the console lines) once every value is known to be finite;
// returns the last value, 0 when none.
double writeValues(std::ostream& os, const std::vector<double>& maf, const std::vector<double>& daf) {
  double last = 0.0;
  for (const auto* kind : {&maf, &daf}) {
    for (double value : *kind) {
      if (consoleOutput) std::cout << (kind == &maf ? "New MAF logLHood: " : "New DAF logLHood: ") << value << "\n";
      writeValue(os, value);
      last = value;
    }
  }
  return last;
}

}  // namespace

double TDemeCollection::computeLHoodsFromAFS(std::ostream& os, int header, TObsAFS* obs, const TSpectrumSwitches& sw) {
  if (!obs) return 0.0;
  if (header) {
    writeNames(os, "MAFLHood_", obs->MAF.size());
    writeNames(os, "DAFLHood_", obs->DAF.size());
    return 0.0;
  }
  auto score = [&sw](AFS& expected, const AFS& data) { return expected.computeTotLogLHood(data, sw); };
  std::vector<double> maf, daf;
  if (!scoreAll(expMAF(), obs->MAF, "MAFLHood_", score, sw, maf) ||
      !scoreAll(expDAF(), obs->DAF, "DAFLHood_", score, sw, daf)) {
    return notComputed;
  }
  return writeValues(os, maf, daf);
}

double TDemeCollection::computeLHoodsFromMultiSFS(std::ostream& os, int header, TObsAFS* obs,
                                                  const TSpectrumSwitches& sw) {
  if (!obs) return 0.0;
  if (header) {
    writeNames(os, "MAFLHood_", obs->MSFS.size());
    writeNames(os, "DAFLHood_", obs->DSFS.size());
    return 0.0;
  }
  auto score = [&sw](multiSFS& expected, const multiSFS& data) { return expected.computeLhood(data, sw); };
  std::vector<double> maf, daf;
  if (!scoreAll(expMSFS(), obs->MSFS, "MAFLHood_", score, sw, maf) ||
      !scoreAll(expDSFS(), obs->DSFS, "DAFLHood_", score, sw, daf)) {
    return notComputed;
  }
  return writeValues(os, maf, daf);
}
