// Observed site frequency spectra of a simulated data set, from the states its demes store per
// chromosome: the site lists, bootstrap resampling, SNP ascertainment and the per-site flags.

#include <iostream>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "engine/TBlock.h"
#include "engine/TSimSwitches.h"

namespace {

using Site = std::pair<int, int>;

// Sites of chromosome c, or null.
const MY_TArrayAsVector<TPolymSiteInfo>* sitesOf(int c) {
  return TDemeCollection::polSitesInfo ? &TDemeCollection::polSitesInfo[c] : nullptr;
}

bool isSNPData(int dataType) { return dataType == DNA || dataType == SNP; }

// Counts of the four states among the copies of deme d at a site.
void countStates(const TDemeCollection& coll, int d, const Site& site, int counts[4]) {
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  const int n = coll.demes[d].sampleSize;
  for (int g = 0; g < n; ++g) ++counts[coll.stateAt(d, g, site)];
}

// A fresh or zeroed per-deme and pair layout for the collection's demes.
void prepare(std::unique_ptr<AFS>& s, bool isMAF, const std::vector<int>& sizes, bool pooled) {
  if (!s) s = std::make_unique<AFS>(isMAF);
  if (pooled) {
    s->createPooledArray(sizes);
  } else {
    s->createArrays(sizes);
    s->resetArrays();
  }
}

// False when the layout is refused (too many cells).
bool prepare(std::unique_ptr<multiSFS>& s, bool isMAF, const std::vector<int>& sizes) {
  if (!s) s = std::make_unique<multiSFS>(isMAF);
  if (!s->createSFSdadiLike(sizes)) return false;
  s->resetSFS();
  return true;
}

// Flat index of a cell from per-deme counts (row-major, last deme fastest).
int flatIndex(const multiSFS& s, const std::vector<int>& counts) {
  int index = 0;
  for (int d = 0; d < s.numDemes; ++d) index = index * (s.sampleSizes[d] + 1) + counts[d];
  return index;
}

}  // namespace

short TDemeCollection::stateAt(int d, int g, const std::pair<int, int>& site) const {
  const TLocusAsShortIntArray* locus = site.first < demes[d].loci.count ? demes[d].loci[site.first] : nullptr;
  if (!locus || g >= locus->numRows || site.second >= locus->numCols) return -1;
  return locus->rows[g][site.second];
}

void TDemeCollection::createPolymPosVector(int*) {
  polymPosList.clear();
  for (int c = 0; c < numIndependentChroms; ++c) {
    const auto* sites = sitesOf(c);
    for (int k = 0; sites && k < sites->count; ++k) polymPosList.emplace_back(c, k);
  }
  numPolymSites = static_cast<int>(polymPosList.size());
  bootPolymPosList.clear();
  if (!TSimSwitches::SNPascertainment) {
    bootPolymPosList = polymPosList;
    return;
  }
  for (int i = 0; i < ascertainedSites.count; ++i) {
    const int index = ascertainedSites[i];
    if (index >= 0 && index < numPolymSites) bootPolymPosList.push_back(polymPosList[index]);
  }
}

void TDemeCollection::updateBootPolymPosVector() {
  // Replicates resample the sites the data set itself uses: the ascertained ones under SNP
  // ascertainment.
  std::vector<Site> pool;
  if (TSimSwitches::SNPascertainment) {
    for (int i = 0; i < ascertainedSites.count; ++i) {
      const int index = ascertainedSites[i];
      if (index >= 0 && index < static_cast<int>(polymPosList.size())) pool.push_back(polymPosList[index]);
    }
  } else {
    pool = polymPosList;
  }
  const int n = static_cast<int>(pool.size());
  bootPolymPosList.assign(n, Site{});
  for (int i = 0; i < n; ++i) {
    // Draw: the site of replicate entry i.
    const int pick = static_cast<int>(randomGenerator->NormalizedFlatDistributionValue() * n);
    bootPolymPosList[i] = pool[pick < n ? pick : n - 1];
  }
}

int TDemeCollection::numSitesUsed() const {
  const int available = static_cast<int>(bootPolymPosList.size());
  const int cap = TSimSwitches::maxNumSNPs;
  return cap > 0 && available > cap ? cap : available;
}

void TDeme::flagSitesMeetingAscertainmentCondition(TDemeCollection& coll) {
  coll.ascertainedSites.Flush();
  const int panel = std::min(TSimSwitches::ascertainedSize, sampleSize);
  if (!TSimSwitches::SNPascertainment || panel <= 0) return;
  int index = 0;
  for (int c = 0; c < coll.numIndependentChroms; ++c) {
    const auto* sites = sitesOf(c);
    for (int k = 0; sites && k < sites->count; ++k, ++index) {
      if (!isSNPData((*sites)[k].dataType)) continue;
      const Site site{c, k};
      const short first = coll.stateAt(demeID, 0, site);
      for (int g = 1; g < panel; ++g) {
        if (coll.stateAt(demeID, g, site) != first) {
          coll.ascertainedSites.Add(index);
          break;
        }
      }
    }
  }
}

int TDemeCollection::determineAllelicSiteProperties() {
  const int numSites = static_cast<int>(bootPolymPosList.size());
  siteProperties.assign(numSites, SiteProperties{});
  numMultiAllelicSites = 0;
  numNoDerivedSites = 0;
  numNoAncestralSites = 0;
  for (int i = 0; i < numSites; ++i) {
    const Site& site = bootPolymPosList[i];
    const auto* sites = sitesOf(site.first);
    const int dataType = sites && site.second < sites->count ? (*sites)[site.second].dataType : -1;
    SiteProperties& p = siteProperties[i];
    for (int d = 0; d < numDemes; ++d) {
      for (int g = 0; g < demes[d].sampleSize; ++g) {
        const short state = stateAt(d, g, site);
        if (state < 0 || state > 3) {
          std::cerr << "non-SNP data in individual no. " << g + 1 << " in population " << d << ", locus no. "
                    << site.second + 1 << " (data = <" << state << ">)" << std::endl;
          siteProperties.clear();
          return 0;
        }
        ++p.counts[state];
      }
    }
    if (!isSNPData(dataType)) {
      std::cerr << "Site " << site.second + 1 << " of chromosome " << site.first + 1
                << " is not DNA or SNP data: no site frequency spectrum for this data set" << std::endl;
      siteProperties.clear();
      return 0;
    }
    int present = 0;
    int total = 0;
    for (int s = 0; s < 4; ++s) {
      total += p.counts[s];
      if (p.counts[s] == 0) continue;
      ++present;
      if (p.minorAllele == -1 || p.counts[s] < p.counts[p.minorAllele]) p.minorAllele = s;
    }
    p.minorNotAncestral = p.minorAllele != 0;
    p.halfSite = present <= 2 && p.minorAllele >= 0 && 2 * p.counts[p.minorAllele] == total;
    p.noAncestralAllele = p.counts[0] == 0;
    p.noDerivedAllele = p.counts[0] == total;
    p.multiAllelic = present >= 3;
    p.singleAllele = present == 1;
    numMultiAllelicSites += p.multiAllelic;
    numNoDerivedSites += p.noDerivedAllele;
    numNoAncestralSites += p.noAncestralAllele;
  }
  return 1;
}

int TDemeCollection::computeObsMAFSandDAFS(int replicate) {
  const std::vector<int> sizes = demeSampleSizes();
  const bool maf = TSimSwitches::compMAF;
  const bool daf = TSimSwitches::compDAF;
  const bool ok = determineAllelicSiteProperties();
  // A refused data set leaves empty spectra, never those of another data set or a part of its own.
  if (TSimSwitches::isMultiSFS) {
    const bool laidOut = (!maf || prepare(obsMSFS, true, sizes)) && (!daf || prepare(obsDSFS, false, sizes));
    if (!ok || !laidOut) return 0;
    return computeObsMultiSFS(maf ? obsMSFS.get() : nullptr, daf ? obsDSFS.get() : nullptr);
  }
  if (!TSimSwitches::computePooledSFS) {
    if (maf) prepare(obsMAF, true, sizes, false);
    if (daf) prepare(obsDAF, false, sizes, false);
    if (!ok) return 0;
    AFS* m = maf ? obsMAF.get() : nullptr;
    AFS* dd = daf ? obsDAF.get() : nullptr;
    for (int i = 0; i < numDemes; ++i) {
      if (demes[i].sampleSize == 0) continue;
      demes[i].computeObsMAFandDAFnew3(m, dd, replicate, *this);
      for (int j = 0; j < i; ++j) {
        if (demes[j].sampleSize != 0) computeObsJointMAFandDAFnew3(i, j, m, dd, replicate);
      }
    }
    return 1;
  }
  if (maf) prepare(obsPooledMAF, true, sizes, true);
  if (daf) prepare(obsPooledDAF, false, sizes, true);
  if (!ok) return 0;
  return computePooledSFS(replicate);
}

namespace {

// The one-deme rules at one site: derived cell n - c0; minor cell c_m (halves at a half site,
// cell 0 when one allele is present).
void addOneDemeSite(std::vector<double>* maf, std::vector<double>* daf, const TDemeCollection::SiteProperties& p,
                    const int counts[4], int n) {
  if (daf && !p.noDerivedAllele && !p.noAncestralAllele) (*daf)[n - counts[0]] += 1.0;
  if (!maf || p.minorAllele < 0) return;
  const int c = counts[p.minorAllele];
  if (p.halfSite) {
    (*maf)[c] += 0.5;
    (*maf)[n - c] += 0.5;
  } else if (p.singleAllele) {
    (*maf)[0] += 1.0;
  } else {
    (*maf)[c] += 1.0;
  }
}

}  // namespace

int TDeme::computeObsMAFandDAFnew3(AFS* maf, AFS* daf, int, const TDemeCollection& coll) {
  const int used = coll.numSitesUsed();
  const double monomorphic = coll.numSimulatedSites - used;
  std::vector<double>* m = maf ? &maf->popAFS(demeID) : nullptr;
  std::vector<double>* d = daf ? &daf->popAFS(demeID) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const TDemeCollection::SiteProperties& p = coll.siteProperties[i];
    if (p.multiAllelic) continue;
    countStates(coll, demeID, coll.bootPolymPosList[i], counts);
    addOneDemeSite(m, d, p, counts, sampleSize);
  }
  return 1;
}

int TDemeCollection::computeObsJointMAFandDAFnew3(int i, int j, AFS* maf, AFS* daf, int) {
  const int used = numSitesUsed();
  const double monomorphic = numSimulatedSites - used;
  SFSMatrix* m = maf ? &maf->pairAFS(i, j) : nullptr;
  SFSMatrix* d = daf ? &daf->pairAFS(i, j) : nullptr;
  if (m) (*m)[0][0] = monomorphic;
  if (d) (*d)[0][0] = monomorphic;
  const int ni = demes[i].sampleSize;
  const int nj = demes[j].sampleSize;
  int c[4];
  int e[4];
  for (int k = 0; k < used; ++k) {
    const SiteProperties& p = siteProperties[k];
    if (p.multiAllelic) continue;
    countStates(*this, i, bootPolymPosList[k], c);
    countStates(*this, j, bootPolymPosList[k], e);
    if (d && !p.noDerivedAllele && !p.noAncestralAllele) (*d)[ni - c[0]][nj - e[0]] += 1.0;
    if (!m || p.minorAllele < 0) continue;
    if (p.halfSite) {
      (*m)[c[0]][e[0]] += 0.5;
      (*m)[ni - c[0]][nj - e[0]] += 0.5;
    } else if (p.singleAllele) {
      (*m)[0][0] += 1.0;
    } else {
      (*m)[c[p.minorAllele]][e[p.minorAllele]] += 1.0;
    }
  }
  return 1;
}

int TDemeCollection::computePooledSFS(int) {
  const int used = numSitesUsed();
  const double monomorphic = numSimulatedSites - used;
  std::vector<double>* m = TSimSwitches::compMAF && obsPooledMAF ? &obsPooledMAF->popAFS(0) : nullptr;
  std::vector<double>* d = TSimSwitches::compDAF && obsPooledDAF ? &obsPooledDAF->popAFS(0) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  int n = 0;
  for (int k = 0; k < numDemes; ++k) n += demes[k].sampleSize;
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[i];
    if (!p.multiAllelic) addOneDemeSite(m, d, p, p.counts, n);
  }
  return 1;
}

int TDemeCollection::computeObsMultiSFS(multiSFS* msfs, multiSFS* dsfs) {
  const int used = numSitesUsed();
  const double monomorphic = numSimulatedSites - used;
  if (msfs) msfs->sfsEntries[0] = monomorphic;
  if (dsfs) dsfs->sfsEntries[0] = monomorphic;
  std::vector<int> minor(numDemes, 0);
  std::vector<int> complement(numDemes, 0);
  std::vector<int> derived(numDemes, 0);
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[i];
    if (p.multiAllelic) continue;
    for (int d = 0; d < numDemes; ++d) {
      countStates(*this, d, bootPolymPosList[i], counts);
      const int n = demes[d].sampleSize;
      minor[d] = p.minorAllele >= 0 ? counts[p.minorAllele] : 0;
      complement[d] = n - minor[d];
      derived[d] = n - counts[0];
    }
    if (msfs && !p.singleAllele) {
      if (p.halfSite) {
        msfs->sfsEntries[flatIndex(*msfs, minor)] += 0.5;
        msfs->sfsEntries[flatIndex(*msfs, complement)] += 0.5;
      } else {
        msfs->sfsEntries[flatIndex(*msfs, minor)] += 1.0;
      }
    }
    if (dsfs && !p.noDerivedAllele && !p.noAncestralAllele) dsfs->sfsEntries[flatIndex(*dsfs, derived)] += 1.0;
  }
  return 1;
}

TSiteCounts TDemeCollection::siteCounts() const {
  TSiteCounts sites;
  sites.numSimulatedSites = numSimulatedSites;
  sites.numPolymSites = TSimSwitches::SNPascertainment ? numSitesUsed() : numPolymSites;
  sites.numMultiAllelicSites = numMultiAllelicSites;
  sites.numNoDerivedSites = numNoDerivedSites;
  sites.numNoAncestralSites = numNoAncestralSites;
  return sites;
}

int TDemeCollection::printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                               int oneObs, bool append) const {
  return AFS::printNumMonoAndPolymSites(
      dir, genericName, header, numObs, oneObs, append, siteCounts(),
      AFS::ascertainmentSuffix(TSimSwitches::SNPascertainment, TSimSwitches::ascertainedSize));
}
