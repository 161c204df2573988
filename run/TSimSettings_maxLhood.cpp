// The likelihood the maximisation fits: the observed data set it scores, its likelihood under the
// run's expected spectra, and the largest likelihood any expectation could give it.

#include <limits>

#include "run/TSimSettings.h"
#include "stats/TObsAFS.h"

namespace {

// Chooses the observed spectrum the fit uses, which is the last one in its list. The minor-allele
// list is used only when compMAF is set without compDAF, and the joint spectra only when
// isMultiSFS is set. fittedLhood scores that observation against the deme collection's expected
// spectrum of the same kind. computeMaxObsLhood scores it against a copy of itself that is made
// its own expectation. A missing observation or expectation gives NaN in fittedLhood but 0 in
// computeMaxObsLhood.
constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

// The last element of the list of the fitted kind, or null.
template <class Spectrum>
const Spectrum* lastOf(const TSimSwitches& sw, const std::vector<Spectrum>& derived,
                       const std::vector<Spectrum>& minor) {
  // With both compMAF and compDAF set, or neither, the derived-allele list is used.
  const std::vector<Spectrum>& list = TSimSettings::fitsMinorAllele(sw) ? minor : derived;
  return list.empty() ? nullptr : &list.back();
}

}  // namespace

bool TSimSettings::fitsMinorAllele(const TSimSwitches& sw) { return sw.compMAF && !sw.compDAF; }

const AFS* TSimSettings::fittedObservation(const TSimSwitches& sw, const TObsAFS& obs) {
  return lastOf(sw, obs.DAF, obs.MAF);
}

const multiSFS* TSimSettings::fittedMultiObservation(const TSimSwitches& sw, const TObsAFS& obs) {
  return lastOf(sw, obs.DSFS, obs.MSFS);
}

int TSimSettings::fittedObservationCount(const TSimSwitches& sw, const TObsAFS& obs) {
  const bool minor = fitsMinorAllele(sw);
  const std::size_t n = sw.isMultiSFS ? (minor ? obs.MSFS : obs.DSFS).size() : (minor ? obs.MAF : obs.DAF).size();
  return static_cast<int>(n);
}

double TSimSettings::fittedLhood(const TSimSwitches& sw, const TObsAFS& obs) {
  const TDemeCollection& c = demeCollection;
  if (sw.isMultiSFS) {
    const multiSFS* o = fittedMultiObservation(sw, obs);
    multiSFS* e = fitsMinorAllele(sw) ? c.expMSFS() : c.expDSFS();
    // NaN rather than 0 marks a missing spectrum, so that no comparison with it holds.
    return o && e ? e->computeLhood(*o, sw.spectrum) : notComputed;
  }
  const AFS* o = fittedObservation(sw, obs);
  AFS* e = fitsMinorAllele(sw) ? c.expMAF() : c.expDAF();
  return o && e ? e->computeTotLogLHood(*o, sw.spectrum) : notComputed;
}

double TSimSettings::computeMaxObsLhood(const TSimSwitches& sw, const TObsAFS& obs) const {
  if (sw.isMultiSFS) {
    const multiSFS* o = fittedMultiObservation(sw, obs);
    if (!o) return 0.0;
    // The copy takes the observation's counts as its expectation and leaves the observation
    // unchanged. Its inherited absoluteValues, totTreeLength and numSims are cleared before
    // scoring.
    multiSFS own = *o;
    own.setExpJointAFStoObs(sw.spectrum);
    own.absoluteValues = false;
    own.totTreeLength = 0;
    own.numSims = 0;
    return own.computeLhood(*o, sw.spectrum);
  }
  const AFS* o = fittedObservation(sw, obs);
  if (!o) return 0.0;
  AFS own = *o;
  own.setExpJointAFStoObs(sw.spectrum);
  own.absoluteValues = false;
  own.totTreeLength = 0;
  own.numSims = 0;
  return own.computeTotLogLHood(*o, sw.spectrum);
}
