/*
 * Sizes, fills and queries the per-site, per-deme state table. reset lays out the table, add,
 * addStates and addPanel fill it, and each thread's InvalidStates goes in through mergeInvalid.
 * finish comes last: it drops the per-site index that addInvalid relies on and sorts the records
 * for invalidAt.
 */
#include "engine/TSiteStateCounts.h"

#include <algorithm>
#include <tuple>

void TSiteStateCounts::reset(const std::vector<int>& sitesPerChrom, const std::vector<int>& sampleSizes, bool panel,
                             bool counts) {
  // firstSite_ holds running totals: sites {3, 5} give firstSite_ {0, 3} and numSites_ 8.
  firstSite_.assign(sitesPerChrom.size(), 0);
  numSites_ = 0;
  for (std::size_t c = 0; c < sitesPerChrom.size(); ++c) {
    firstSite_[c] = numSites_;
    numSites_ += sitesPerChrom[c];
  }
  rank_.assign(sampleSizes.size(), -1);
  numDemes_ = 0;
  int maxSample = 0;
  for (std::size_t d = 0; d < sampleSizes.size(); ++d) {
    // Only demes with a sample get a row: sizes {4, 0, 2} give rank_ {0, -1, 1} and numDemes_ 2,
    // so 8 sites take 8*2*4 = 64 cells.
    if (sampleSizes[d] > 0) rank_[d] = numDemes_++;
    maxSample = std::max(maxSample, sampleSizes[d]);
  }
  counting_ = counts;
  const std::size_t cells =
      counts ? static_cast<std::size_t>(numSites_) * static_cast<std::size_t>(numDemes_) * 4 : 0;
  // A 16-bit count reaches 65535, so a deme of exactly 65535 copies still uses the narrow table;
  // only one of the two vectors is sized.
  wide_ = maxSample > 65535;
  counts_.assign(wide_ ? 0 : cells, 0);
  wideCounts_.assign(wide_ ? cells : 0, 0);
  panelFirst_.assign(panel ? static_cast<std::size_t>(numSites_) : 0, 0);
  panelPolymorphic_.assign(panel ? static_cast<std::size_t>(numSites_) : 0, 0);
  invalid_.clear();
  invalidOf_.clear();
}

void TSiteStateCounts::addInvalid(const Invalid& record) {
  if (invalidOf_.empty()) invalidOf_.assign(static_cast<std::size_t>(numSites_), -1);
  int& entry = invalidOf_[static_cast<std::size_t>(record.site)];
  if (entry < 0) {
    entry = static_cast<int>(invalid_.size());
    invalid_.push_back(record);
  } else if (std::tie(record.deme, record.copy) < std::tie(invalid_[entry].deme, invalid_[entry].copy)) {
    invalid_[entry] = record;
  }
}

void TSiteStateCounts::InvalidStates::add(const Invalid& record, int numSites) {
  if (seen_.empty()) seen_.assign(static_cast<std::size_t>(numSites), false);
  const std::size_t site = static_cast<std::size_t>(record.site);
  if (seen_[site]) return;
  seen_[site] = true;
  records_.push_back(record);
}

void TSiteStateCounts::mergeInvalid(const InvalidStates& invalid) {
  for (const Invalid& record : invalid.records()) addInvalid(record);
}

void TSiteStateCounts::addPanel(int site, int copy, short state) {
  const std::size_t s = static_cast<std::size_t>(site);
  // Copy 0 must reach a site before the panel's other copies, because they are compared with the
  // state it stores.
  if (copy == 0) {
    panelFirst_[s] = state;
  } else if (state != panelFirst_[s]) {
    panelPolymorphic_[s] = 1;
  }
}

void TSiteStateCounts::finish() {
  invalidOf_.clear();
  invalidOf_.shrink_to_fit();
  // Sorting by site lets invalidAt search with lower_bound.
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
  for (std::size_t d = 0; d < rank_.size(); ++d) {
    if (rank_[d] < 0) continue;
    int c[4];
    countsOf(site, static_cast<int>(d), c);
    for (int s = 0; s < 4; ++s) counts[s] += c[s];
  }
}
