// The likelihood the maximisation fits: the observed data set it scores, its likelihood under the
// run's expected spectra, and the largest likelihood any expectation could give it.

#include <limits>

#include "run/TSimSettings.h"
#include "stats/TObsAFS.h"

namespace {

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

// The last element of the list of the fitted kind, or null.
template <class Spectrum>
const Spectrum* lastOf(const std::vector<Spectrum>& derived, const std::vector<Spectrum>& minor) {
  const std::vector<Spectrum>& list = TSimSettings::fitsMinorAllele() ? minor : derived;
  return list.empty() ? nullptr : &list.back();
}

}  // namespace

bool TSimSettings::fitsMinorAllele() { return compMAF && !compDAF; }

const AFS* TSimSettings::fittedObservation(const TObsAFS& obs) { return lastOf(obs.DAF, obs.MAF); }

const multiSFS* TSimSettings::fittedMultiObservation(const TObsAFS& obs) { return lastOf(obs.DSFS, obs.MSFS); }

int TSimSettings::fittedObservationCount(const TObsAFS& obs) {
  const bool minor = fitsMinorAllele();
  const std::size_t n = isMultiSFS ? (minor ? obs.MSFS : obs.DSFS).size() : (minor ? obs.MAF : obs.DAF).size();
  return static_cast<int>(n);
}

double TSimSettings::fittedLhood(const TObsAFS& obs) {
  const TDemeCollection& c = demeCollection;
  if (isMultiSFS) {
    const multiSFS* o = fittedMultiObservation(obs);
    multiSFS* e = fitsMinorAllele() ? c.expMSFS() : c.expDSFS();
    return o && e ? e->computeLhood(*o, spectrumSwitches()) : notComputed;
  }
  const AFS* o = fittedObservation(obs);
  AFS* e = fitsMinorAllele() ? c.expMAF() : c.expDAF();
  return o && e ? e->computeTotLogLHood(*o, spectrumSwitches()) : notComputed;
}

double TSimSettings::computeMaxObsLhood(const TObsAFS& obs) const {
  const TSpectrumSwitches sw = spectrumSwitches();
  if (isMultiSFS) {
    const multiSFS* o = fittedMultiObservation(obs);
    if (!o) return 0.0;
    multiSFS own = *o;
    own.setExpJointAFStoObs(sw);
    own.absoluteValues = false;
    own.totTreeLength = 0;
    own.numSims = 0;
    return own.computeLhood(*o, sw);
  }
  const AFS* o = fittedObservation(obs);
  if (!o) return 0.0;
  AFS own = *o;
  own.setExpJointAFStoObs(sw);
  own.absoluteValues = false;
  own.totTreeLength = 0;
  own.numSims = 0;
  return own.computeTotLogLHood(*o, sw);
}
