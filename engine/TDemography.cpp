/*
 * Reads and sets the per-deme model: sample sizes, sampled demes, sizes with their continuous-time
 * values, growth rates, and event times in continuous-time units.
 */
#include "engine/TDemography.h"

#include "engine/TDemeCollection.h"

std::vector<int> TDemography::sampleSizes() const {
  std::vector<int> sizes(demes.size());
  for (std::size_t d = 0; d < demes.size(); ++d) sizes[d] = demes[d].sampleSize;
  return sizes;
}

int TDemography::numSampledDemes() const {
  int n = 0;
  // Ancient and present-day samples count alike; only a sample size of 0 is left out.
  for (const TDemeParameters& deme : demes) n += deme.sampleSize != 0 ? 1 : 0;
  return n;
}

void TDemography::applyDemeSizes(const MY_TArrayAsVector<long>& sizes) {
  for (int d = 0; d < numDemes(); ++d) {
    TDemeParameters& deme = demes[static_cast<std::size_t>(d)];
    deme.demeSize = static_cast<double>(sizes[d]);
    // The CT size is always derived from the new size, so both stay consistent.
    deme.initCTsize = deme.demeSize / TDemeCollection::CTTimeUnit;
  }
}

void TDemography::applyGrowthRates(const MY_TArrayAsVector<double>& rates) {
  for (int d = 0; d < numDemes(); ++d) demes[static_cast<std::size_t>(d)].growthRate = rates[d];
}

void TDemography::rescaleEventsCT() {
  for (int e = 0; e < events.count; ++e) {
    events[e].CTtime = static_cast<double>(events[e].time) / TDemeCollection::CTTimeUnit;
  }
  eventsRescaledCT = true;
}
