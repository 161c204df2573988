/*
 * Small helpers of TDataSetSpectra: the capped count of sites in use, the site counts for the
 * spectrum files, the count of discarded sites, and the one-deme rule that both per-deme and
 * pooled spectra use.
 */
#include "engine/TDataSetSpectra.h"

#include <algorithm>

int TDataSetSpectra::numSitesUsed(int maxNumSNPs) const {
  const int available = static_cast<int>(bootPolymPosList.size());
  // A maxNumSNPs of 0 or less means no cap. Example: with 500 sites, a cap of 200 gives 200 and a
  // cap of 800 gives 500.
  return maxNumSNPs > 0 && available > maxNumSNPs ? maxNumSNPs : available;
}

TSiteCounts TDataSetSpectra::siteCounts() const {
  TSiteCounts sites;
  sites.numSimulatedSites = numSimulatedSites;
  sites.numPolymSites = numCandidateSites;
  sites.numMultiAllelicSites = numMultiAllelicSites;
  sites.numNoDerivedSites = numNoDerivedSites;
  sites.numNoAncestralSites = numNoAncestralSites;
  return sites;
}

int TDataSetSpectra::numDiscardedSites(bool derived, int maxNumSNPs) const {
  // Also bounded by siteProperties, so a property list cleared after a refused data set gives 0.
  const std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(numSitesUsed(maxNumSNPs)), siteProperties.size());
  int discarded = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[i];
    // Each bool adds 0 or 1. Only derived spectra also drop sites without an ancestral copy.
    discarded += p.multiAllelic || (derived && p.noAncestralAllele);
  }
  return discarded;
}

void TDataSetSpectra::addOneDemeSite(std::vector<double>* maf, std::vector<double>* daf, const SiteProperties& p,
                                     const int counts[4], int n) {
  // The derived count is n less the copies in state 0, the ancestral state. Example: n = 10 with
  // counts[0] = 7 goes to cell 3.
  if (daf && !p.noDerivedAllele && !p.noAncestralAllele) (*daf)[n - counts[0]] += 1.0;
  if (!maf || p.minorAllele < 0) return;
  const int c = counts[p.minorAllele];
  // A half site splits its count between cell c and its mirror n - c. With n = 10 and c = 5, both
  // halves land in cell 5.
  if (p.halfSite) {
    (*maf)[c] += 0.5;
    (*maf)[n - c] += 0.5;
  } else if (p.singleAllele) {
    (*maf)[0] += 1.0;
  } else {
    (*maf)[c] += 1.0;
  }
}
