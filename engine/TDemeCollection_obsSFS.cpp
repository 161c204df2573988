// Observed site frequency spectra of a simulated data set, from the states its demes store per
// chromosome: the site lists, bootstrap resampling, SNP ascertainment and the per-site flags.

#include <iostream>

#include "engine/TBlock.h"
#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"

namespace {

using Site = std::pair<int, int>;
using SiteProperties = TDataSetSpectra::SiteProperties;

bool isSNPData(int dataType) { return dataType == DNA || dataType == SNP; }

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
  // The flat index is built row-major with the last deme varying fastest: for sample sizes {2,3}
  // and counts {1,2}, the index goes 0*3+1 = 1, then 1*4+2 = 6.
  int index = 0;
  for (int d = 0; d < s.numDemes; ++d) index = index * (s.sampleSizes[d] + 1) + counts[d];
  return index;
}

}  // namespace

// Returns -1 in three cases: the deme holds no locus at chromosome site.first, the gene copy g is
// past the locus rows, or the site index is past its columns. determineAllelicSiteProperties
// rejects that -1 as non-SNP data.
short TDemeCollection::stateAt(int d, int g, const std::pair<int, int>& site) const {
  const MY_TIArrayAsVector<TStoredLocus>& loci = store.loci[static_cast<std::size_t>(d)];
  const TStoredLocus* locus = site.first < loci.count ? loci[site.first] : nullptr;
  if (!locus || g >= locus->numRows() || site.second >= locus->numCols()) return -1;
  return locus->state(g, site.second);
}

// Each state is used directly as an index into counts. The caller must therefore have had
// determineAllelicSiteProperties return 1 for the same site list, since that check proves every
// state lies in 0..3.
void TDemeCollection::countStates(int d, const std::pair<int, int>& site, int counts[4]) const {
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  const int n = demography.demes[static_cast<std::size_t>(d)].sampleSize;
  for (int g = 0; g < n; ++g) ++counts[stateAt(d, g, site)];
}

// Builds one (chromosome, site index) pair per stored site, in chromosome order. For example, with
// 3 sites on chromosome 0 and 2 on chromosome 1, flat index 3 is the pair (1,0).
void TDemeCollection::createPolymPosVector(int*) {
  spectra.polymPosList.clear();
  for (int c = 0; c < demography.numIndependentChroms; ++c) {
    const auto* sites = store.sitesOf(c);
    for (int k = 0; sites && k < sites->count; ++k) spectra.polymPosList.emplace_back(c, k);
  }
  spectra.numPolymSites = static_cast<int>(spectra.polymPosList.size());
  spectra.bootPolymPosList.clear();
  // Without ascertainment, the working list used by the spectra is the full site list.
  if (!switches->SNPascertainment) {
    spectra.bootPolymPosList = spectra.polymPosList;
    return;
  }
  // ascertainedSites holds flat indices into polymPosList. Any index outside the list is skipped
  // rather than refused.
  for (int i = 0; i < spectra.ascertainedSites.count; ++i) {
    const int index = spectra.ascertainedSites[i];
    if (index >= 0 && index < spectra.numPolymSites) spectra.bootPolymPosList.push_back(spectra.polymPosList[index]);
  }
}

void TDemeCollection::updateBootPolymPosVector() {
  // Replicates resample the sites the data set itself uses: the ascertained ones under SNP
  // ascertainment.
  std::vector<Site> pool;
  if (switches->SNPascertainment) {
    for (int i = 0; i < spectra.ascertainedSites.count; ++i) {
      const int index = spectra.ascertainedSites[i];
      if (index >= 0 && index < static_cast<int>(spectra.polymPosList.size())) {
        pool.push_back(spectra.polymPosList[index]);
      }
    }
  } else {
    pool = spectra.polymPosList;
  }
  // Resamples with replacement, drawing as many sites as the pool holds. An empty pool gives an
  // empty list.
  const int n = static_cast<int>(pool.size());
  spectra.bootPolymPosList.assign(n, Site{});
  for (int i = 0; i < n; ++i) {
    // Draw: the site of replicate entry i.
    const int pick = static_cast<int>(randomGenerator->NormalizedFlatDistributionValue() * n);
    spectra.bootPolymPosList[i] = pool[pick < n ? pick : n - 1];
  }
}

// Sums each listed site's states over every sampled gene copy of every deme. It returns 0 with
// siteProperties emptied on the first state outside 0..3, or on a site that is not DNA or SNP
// data. A site missing from the store gets type -1 and is refused the same way.
int TDemeCollection::determineAllelicSiteProperties() {
  const int numSites = static_cast<int>(spectra.bootPolymPosList.size());
  spectra.siteProperties.assign(numSites, SiteProperties{});
  spectra.numMultiAllelicSites = 0;
  spectra.numNoDerivedSites = 0;
  spectra.numNoAncestralSites = 0;
  for (int i = 0; i < numSites; ++i) {
    const Site& site = spectra.bootPolymPosList[i];
    const auto* sites = store.sitesOf(site.first);
    const int dataType = sites && site.second < sites->count ? (*sites)[site.second].dataType : -1;
    SiteProperties& p = spectra.siteProperties[i];
    for (int d = 0; d < genealogy.numDemes; ++d) {
      for (int g = 0; g < demography.demes[static_cast<std::size_t>(d)].sampleSize; ++g) {
        const short state = stateAt(d, g, site);
        if (state < 0 || state > 3) {
          std::cerr << "non-SNP data in individual no. " << g + 1 << " in population " << d << ", locus no. "
                    << site.second + 1 << " (data = <" << state << ">)" << std::endl;
          spectra.siteProperties.clear();
          return 0;
        }
        ++p.counts[state];
      }
    }
    if (!isSNPData(dataType)) {
      std::cerr << "Site " << site.second + 1 << " of chromosome " << site.first + 1
                << " is not DNA or SNP data: no site frequency spectrum for this data set" << std::endl;
      spectra.siteProperties.clear();
      return 0;
    }
    int present = 0;
    int total = 0;
    // The minor allele is the present state with the smallest total. Because the comparison is
    // strict, a tie keeps the lower state. For example, counts {3,0,3,0} give minor allele 0, so
    // minorNotAncestral is false.
    for (int s = 0; s < 4; ++s) {
      total += p.counts[s];
      if (p.counts[s] == 0) continue;
      ++present;
      if (p.minorAllele == -1 || p.counts[s] < p.counts[p.minorAllele]) p.minorAllele = s;
    }
    p.minorNotAncestral = p.minorAllele != 0;
    // A half site has at most two states, with the minor one holding exactly half the copies. In
    // the {3,0,3,0} example, 2*3 equals the total of 6, so the site counts as half.
    p.halfSite = present <= 2 && p.minorAllele >= 0 && 2 * p.counts[p.minorAllele] == total;
    p.noAncestralAllele = p.counts[0] == 0;
    p.noDerivedAllele = p.counts[0] == total;
    // Sites with three or more states are counted here, and every spectrum builder below skips
    // them.
    p.multiAllelic = present >= 3;
    p.singleAllele = present == 1;
    spectra.numMultiAllelicSites += p.multiAllelic;
    spectra.numNoDerivedSites += p.noDerivedAllele;
    spectra.numNoAncestralSites += p.noAncestralAllele;
  }
  return 1;
}

int TDemeCollection::computeObsMAFSandDAFS(int replicate) {
  const std::vector<int> sizes = demography.sampleSizes();
  const bool maf = switches->compMAF;
  const bool daf = switches->compDAF;
  // Site properties come first, but each spectrum is still laid out (and zeroed where the layout
  // resets) before their result is checked.
  const bool ok = determineAllelicSiteProperties();
  // A refused data set leaves empty spectra, never those of another data set or a part of its own.
  if (switches->isMultiSFS) {
    // Short-circuit evaluation means a spectrum that is switched off is never laid out. If the
    // minor-allele layout is refused, the derived one is not prepared either.
    const bool laidOut =
        (!maf || prepare(spectra.obsMSFS, true, sizes)) && (!daf || prepare(spectra.obsDSFS, false, sizes));
    if (!ok || !laidOut) return 0;
    return computeObsMultiSFS(maf ? spectra.obsMSFS.get() : nullptr, daf ? spectra.obsDSFS.get() : nullptr);
  }
  if (!switches->computePooledSFS) {
    if (maf) prepare(spectra.obsMAF, true, sizes, false);
    if (daf) prepare(spectra.obsDAF, false, sizes, false);
    if (!ok) return 0;
    AFS* m = maf ? spectra.obsMAF.get() : nullptr;
    AFS* dd = daf ? spectra.obsDAF.get() : nullptr;
    // Each sampled deme gets its own spectrum, then a joint one with every earlier sampled deme.
    // Each unordered pair is built once; for three demes that is (1,0), (2,0) and (2,1).
    for (int i = 0; i < genealogy.numDemes; ++i) {
      if (demography.demes[static_cast<std::size_t>(i)].sampleSize == 0) continue;
      genealogy.demes[i].computeObsMAFandDAFnew3(m, dd, replicate, *this);
      for (int j = 0; j < i; ++j) {
        if (demography.demes[static_cast<std::size_t>(j)].sampleSize != 0) {
          computeObsJointMAFandDAFnew3(i, j, m, dd, replicate);
        }
      }
    }
    return 1;
  }
  if (maf) prepare(spectra.obsPooledMAF, true, sizes, true);
  if (daf) prepare(spectra.obsPooledDAF, false, sizes, true);
  if (!ok) return 0;
  return computePooledSFS(replicate);
}

int TDemeCollection::computeObsJointMAFandDAFnew3(int i, int j, AFS* maf, AFS* daf, int) {
  // Only the first `used` entries of the site list are counted. Cell [0][0] starts with the
  // simulated sites left out of that count.
  const int used = spectra.numSitesUsed(switches->maxNumSNPs);
  const double monomorphic = spectra.numSimulatedSites - used;
  SFSMatrix* m = maf ? &maf->pairAFS(i, j) : nullptr;
  SFSMatrix* d = daf ? &daf->pairAFS(i, j) : nullptr;
  if (m) (*m)[0][0] = monomorphic;
  if (d) (*d)[0][0] = monomorphic;
  const int ni = demography.demes[static_cast<std::size_t>(i)].sampleSize;
  const int nj = demography.demes[static_cast<std::size_t>(j)].sampleSize;
  int c[4];
  int e[4];
  for (int k = 0; k < used; ++k) {
    const SiteProperties& p = spectra.siteProperties[k];
    if (p.multiAllelic) continue;
    countStates(i, spectra.bootPolymPosList[k], c);
    countStates(j, spectra.bootPolymPosList[k], e);
    // The derived cell is indexed by each deme's count of non-ancestral copies. For example, ni =
    // 4 with c[0] = 1 and nj = 3 with e[0] = 3 give cell [3][0]. Only sites holding both ancestral
    // and derived copies overall are added.
    if (d && !p.noDerivedAllele && !p.noAncestralAllele) (*d)[ni - c[0]][nj - e[0]] += 1.0;
    if (!m || p.minorAllele < 0) continue;
    // A half site adds 0.5 to the cell of the state-0 counts and 0.5 to the cell of the other
    // allele. This is because either allele could be called minor.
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
  const int used = spectra.numSitesUsed(switches->maxNumSNPs);
  const double monomorphic = spectra.numSimulatedSites - used;
  std::vector<double>* m = switches->compMAF && spectra.obsPooledMAF ? &spectra.obsPooledMAF->popAFS(0) : nullptr;
  std::vector<double>* d = switches->compDAF && spectra.obsPooledDAF ? &spectra.obsPooledDAF->popAFS(0) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  int n = 0;
  // The pooled sample size is the sum of every deme's sample size. The pooled counts in
  // siteProperties are summed over those same copies.
  for (int k = 0; k < demography.numDemes(); ++k) n += demography.demes[static_cast<std::size_t>(k)].sampleSize;
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = spectra.siteProperties[i];
    if (!p.multiAllelic) TDataSetSpectra::addOneDemeSite(m, d, p, p.counts, n);
  }
  return 1;
}

int TDemeCollection::computeObsMultiSFS(multiSFS* msfs, multiSFS* dsfs) {
  const int used = spectra.numSitesUsed(switches->maxNumSNPs);
  const double monomorphic = spectra.numSimulatedSites - used;
  if (msfs) msfs->sfsEntries[0] = monomorphic;
  if (dsfs) dsfs->sfsEntries[0] = monomorphic;
  // These per-deme count vectors are reused for each site. Each is overwritten in full by the
  // inner loop.
  std::vector<int> minor(genealogy.numDemes, 0);
  std::vector<int> complement(genealogy.numDemes, 0);
  std::vector<int> derived(genealogy.numDemes, 0);
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = spectra.siteProperties[i];
    if (p.multiAllelic) continue;
    for (int d = 0; d < genealogy.numDemes; ++d) {
      countStates(d, spectra.bootPolymPosList[i], counts);
      const int n = demography.demes[static_cast<std::size_t>(d)].sampleSize;
      // When no minor allele was found, the minor count is 0, and the complement is the whole
      // sample.
      minor[d] = p.minorAllele >= 0 ? counts[p.minorAllele] : 0;
      complement[d] = n - minor[d];
      derived[d] = n - counts[0];
    }
    // Sites with a single allele add nothing to the multi-deme minor spectrum. Only the
    // monomorphic count seeds its first cell.
    if (msfs && !p.singleAllele) {
      if (p.halfSite) {
        // A half site splits its weight between the cell of the minor counts and the cell of their
        // complements. For example, sample sizes {2,2} with minor counts {1,1} put 0.5 into flat
        // index 4 and 0.5 into its mirrored cell, which here is also index 4.
        msfs->sfsEntries[flatIndex(*msfs, minor)] += 0.5;
        msfs->sfsEntries[flatIndex(*msfs, complement)] += 0.5;
      } else {
        msfs->sfsEntries[flatIndex(*msfs, minor)] += 1.0;
      }
    }
    // A derived-allele entry is made only when the site has both ancestral and derived copies
    // overall.
    if (dsfs && !p.noDerivedAllele && !p.noAncestralAllele) dsfs->sfsEntries[flatIndex(*dsfs, derived)] += 1.0;
  }
  return 1;
}

// The site counts and the file name suffix both follow the ascertainment switches. AFS does the
// writing.
int TDemeCollection::printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                               int oneObs, bool append) const {
  return AFS::printNumMonoAndPolymSites(
      dir, genericName, header, numObs, oneObs, append,
      spectra.siteCounts(switches->SNPascertainment, switches->maxNumSNPs),
      AFS::ascertainmentSuffix(switches->SNPascertainment, switches->ascertainedSize));
}
