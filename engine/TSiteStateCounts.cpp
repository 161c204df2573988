#include "engine/TSiteStateCounts.h"

#include <algorithm>
#include <tuple>

void TSiteStateCounts::reset(const std::vector<int>& sitesPerChrom, int numDemes, int maxSample, bool panel) {
  firstSite_.assign(sitesPerChrom.size(), 0);
  numSites_ = 0;
  for (std::size_t c = 0; c < sitesPerChrom.size(); ++c) {
    firstSite_[c] = numSites_;
    numSites_ += sitesPerChrom[c];
  }
  numDemes_ = numDemes;
  const std::size_t cells = static_cast<std::size_t>(numSites_) * static_cast<std::size_t>(numDemes) * 4;
  wide_ = maxSample > 65535;
  counts_.assign(wide_ ? 0 : cells, 0);
  wideCounts_.assign(wide_ ? cells : 0, 0);
  panelFirst_.assign(panel ? static_cast<std::size_t>(numSites_) : 0, 0);
  panelPolymorphic_.assign(panel ? static_cast<std::size_t>(numSites_) : 0, 0);
  invalid_.clear();
}

void TSiteStateCounts::addPanel(int site, int copy, short state) {
  const std::size_t s = static_cast<std::size_t>(site);
  if (copy == 0) {
    panelFirst_[s] = state;
  } else if (state != panelFirst_[s]) {
    panelPolymorphic_[s] = 1;
  }
}

void TSiteStateCounts::finish() {
  std::sort(invalid_.begin(), invalid_.end(), [](const Invalid& a, const Invalid& b) {
    return std::tie(a.site, a.deme, a.copy) < std::tie(b.site, b.deme, b.copy);
  });
}

const TSiteStateCounts::Invalid* TSiteStateCounts::invalidAt(int site) const {
  const auto it = std::lower_bound(invalid_.begin(), invalid_.end(), site,
                                   [](const Invalid& a, int s) { return a.site < s; });
  return it != invalid_.end() && it->site == site ? &*it : nullptr;
}

void TSiteStateCounts::totalsOf(int site, int counts[4]) const {
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  for (int d = 0; d < numDemes_; ++d) {
    int c[4];
    countsOf(site, d, c);
    for (int s = 0; s < 4; ++s) counts[s] += c[s];
  }
}
