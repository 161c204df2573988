// A deme's part of the spectra of a simulated data set: its per-deme spectra and the sites its
// ascertainment panel finds polymorphic.

#include <algorithm>

#include "engine/TDemeCollection.h"

// Rebuilds ascertainedSites with the indices of the sites that the first `panel` copies of this
// deme show as polymorphic, e.g. panel 3 with states A, A, G flags the site at g = 2. Indices run
// over every site of every chromosome in order. The list stays empty when ascertainment is off or
// the panel is empty.
void TDeme::flagSitesMeetingAscertainmentCondition(TDemeCollection& coll) {
  MY_TArrayAsVector<int>& ascertainedSites = coll.spectra.ascertainedSites;
  ascertainedSites.Flush();
  const int sampleSize = coll.demography.demes[static_cast<std::size_t>(demeID)].sampleSize;
  const int panel = std::min(coll.switches->ascertainedSize, sampleSize);
  if (!coll.switches->SNPascertainment || panel <= 0) return;
  int index = 0;
  for (int c = 0; c < coll.demography.numIndependentChroms; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.sitesOf(c);
    // Skipped site types still advance index, which is in the loop header.
    for (int k = 0; sites && k < sites->count; ++k, ++index) {
      const int type = (*sites)[k].dataType;
      if (type != DNA && type != SNP) continue;
      const std::pair<int, int> site{c, k};
      const short first = coll.stateAt(demeID, 0, site);
      for (int g = 1; g < panel; ++g) {
        if (coll.stateAt(demeID, g, site) != first) {
          ascertainedSites.Add(index);
          break;
        }
      }
    }
  }
}

// Bin 0 of each spectrum gets the simulated sites not used, e.g. 1000 simulated and 40 used give
// 960. Each used biallelic site is then counted by this deme's states. A null spectrum is skipped,
// and the result is always 1.
int TDeme::computeObsMAFandDAFnew3(AFS* maf, AFS* daf, int, const TDemeCollection& coll) {
  const TDataSetSpectra& spectra = coll.spectra;
  const int used = spectra.numSitesUsed(coll.switches->maxNumSNPs);
  const double monomorphic = spectra.numSimulatedSites - used;
  std::vector<double>* m = maf ? &maf->popAFS(demeID) : nullptr;
  std::vector<double>* d = daf ? &daf->popAFS(demeID) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  const int sampleSize = coll.demography.demes[static_cast<std::size_t>(demeID)].sampleSize;
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const TDataSetSpectra::SiteProperties& p = spectra.siteProperties[static_cast<std::size_t>(i)];
    if (p.multiAllelic) continue;
    coll.countStates(demeID, spectra.bootPolymPosList[static_cast<std::size_t>(i)], counts);
    TDataSetSpectra::addOneDemeSite(m, d, p, counts, sampleSize);
  }
  return 1;
}
