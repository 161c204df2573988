// Observed site frequency spectra of a finished simulated data set, which they read only: its
// states counted per site and deme (one temporary file at a time when the data set is held in
// them), the list of its sites, bootstrap resampling, SNP ascertainment and the per-site flags.

#include <omp.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "engine/TBlock.h"
#include "engine/TDataSetSpectra.h"
#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "foundation/GlobalRandom.h"
#include "foundation/TFirstFailure.h"
#include "foundation/interruption.h"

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
  int index = 0;
  for (int d = 0; d < s.numDemes; ++d) index = index * (s.sampleSizes[d] + 1) + counts[d];
  return index;
}

void report(const std::string& text) { std::cerr << text << std::endl; }

// A stretch of sites of one chromosome (sites k0 .. k1-1 of its list): what the threads of a tally
// share out, each stretch filled by one thread at a time.
struct SiteBand {
  int c;
  int k0;
  int k1;
};
constexpr int kBandSites = 1 << 14;

// The stretches of chromosomes first .. end-1.
std::vector<SiteBand> siteBands(const std::vector<int>& sitesPerChrom, int first, int end) {
  std::vector<SiteBand> bands;
  for (int c = first; c < end; ++c) {
    const int m = sitesPerChrom[static_cast<std::size_t>(c)];
    for (int k = 0; k < m; k += kBandSites) bands.push_back({c, k, std::min(m, k + kBandSites)});
  }
  return bands;
}

// A gene copy whose states are read: copy g of deme d, one of the panel's copies or not.
struct CopyRead {
  int deme;
  int copy;
  bool panel;
};

constexpr short kNoState = -1;

// The states of `copy` at the sites of `band`, taken from `states` (the band's first site first),
// into the table; and into the panel's sites for a copy of the panel.
template <class State>
void addBand(TSiteStateCounts& table, const CopyRead& copy, const SiteBand& band, const State* states, int count,
             TSiteStateCounts::InvalidStates& invalid) {
  const int first = table.siteIndex(band.c, band.k0);
  table.addStates(first, copy.deme, copy.copy, states, count, invalid);
  for (int i = 0; copy.panel && i < count; ++i) table.addPanel(first + i, copy.copy, states[i]);
}

// The states of `copy` at the sites of `band` from the loci in memory; a site without a stored
// state counts as state -1.
void addLocusBand(TSiteStateCounts& table, const TDemeCollection& data, const CopyRead& copy, const SiteBand& band,
                  TSiteStateCounts::InvalidStates& invalid) {
  const MY_TIArrayAsVector<TStoredLocus>& loci = data.store.loci[static_cast<std::size_t>(copy.deme)];
  const TStoredLocus* locus = band.c < loci.count ? loci[band.c] : nullptr;
  int held = 0;  // sites of the band the locus holds
  if (locus && copy.copy < locus->numRows()) held = std::clamp(locus->numCols() - band.k0, 0, band.k1 - band.k0);
  if (held > 0 && locus->isWide) {
    addBand(table, copy, band, locus->wide.rows[copy.copy] + band.k0, held, invalid);
  } else if (held > 0) {
    addBand(table, copy, band, locus->narrow.rows[copy.copy] + band.k0, held, invalid);
  }
  for (int k = band.k0 + held; k < band.k1; ++k) addBand(table, copy, {band.c, k, k + 1}, &kNoState, 1, invalid);
}

// The counts from the loci in memory: the threads share out the stretches of sites, each stretch
// taking every copy in order. 1, or 0 (a stop, or a message).
int tallyStoredLoci(TSiteStateCounts& table, const TDemeCollection& data, const std::vector<CopyRead>& copies,
                    const std::vector<SiteBand>& bands, const TThreadTeam& team) {
  const int threads = std::max(1, std::min(team.size(), static_cast<int>(bands.size())));
  std::vector<TSiteStateCounts::InvalidStates> invalid(static_cast<std::size_t>(threads));
  TFirstFailure failure;  // by stretch
  team.forEach(threads, static_cast<long>(bands.size()), TThreadTeam::Schedule::Dynamic, 1, [&](long b) {
    if (failure.failed()) return;
    if (stopRequested()) {  // the data set is given up for a signal: the run says so
      failure.note(b, std::string());
      return;
    }
    TSiteStateCounts::InvalidStates& mine = invalid[static_cast<std::size_t>(omp_get_thread_num())];
    try {
      for (const CopyRead& copy : copies) addLocusBand(table, data, copy, bands[static_cast<std::size_t>(b)], mine);
    } catch (const std::bad_alloc&) {
      failure.note(b, "TDataSetSpectra::tallySiteStates(): not enough memory for the states outside 0..3");
    }
  });
  if (failure.failed()) return failure.report();  // a stop alone says nothing: the run says it
  for (const TSiteStateCounts::InvalidStates& mine : invalid) table.mergeInvalid(mine);
  return 1;
}

// Reads the states of `copy` at every stored chromosome from its temporary file into `row` (one
// entry per site of the data set). False, with the reason in `message`, when the file cannot be
// read or does not match the site lists.
bool readTempFile(const TDemeCollection& data, const TSiteStateCounts& table, const CopyRead& copy,
                  std::vector<short>& row, std::string& message) {
  const TDataSetStore& store = data.store;
  TTempFileStates states(store.tempFileName(copy.deme + 1, copy.copy + 1));
  if (!states.isOpen()) {
    message = "Unable to read the temporary file " + states.path();
    return false;
  }
  for (int i = 0; i < store.numStoredChroms; ++i) {
    const int c = store.firstStoredChrom + i;
    const MY_TArrayAsVector<TPolymSiteInfo>& sites = *store.sitesOf(c);
    short* out = row.data() + table.siteIndex(c, 0);
    for (int k = 0; k < sites.count; ++k) {
      if (!states.state(c, k, sites[k], out[k])) {
        message = states.message();
        return false;
      }
    }
  }
  if (!states.atEnd()) {
    message = "The temporary file " + states.path() + " holds more states than the data set has sites";
    return false;
  }
  return true;
}

// The counts from the temporary files: the threads read the files of as many copies at once, then
// share out the stretches of sites of those copies, taking them in order. Memory: one row of
// states per thread. 1, or 0 (a stop, or a message naming the first copy in order that failed).
int tallyTempFiles(TSiteStateCounts& table, const TDemeCollection& data, const std::vector<CopyRead>& copies,
                   const std::vector<SiteBand>& bands, const TThreadTeam& team) {
  const int numCopies = static_cast<int>(copies.size());
  const int threads = std::max(1, std::min(team.size(), numCopies));
  std::vector<std::vector<short>> rows;
  try {
    rows.assign(static_cast<std::size_t>(threads), std::vector<short>(static_cast<std::size_t>(table.numSites())));
  } catch (const std::bad_alloc&) {
    report("TDataSetSpectra::tallySiteStates(): not enough memory to read the temporary files");
    return 0;
  }
  std::vector<TSiteStateCounts::InvalidStates> invalid(static_cast<std::size_t>(threads));
  TFirstFailure failure;  // by copy: the copies before a failed one are still read
  team.region(threads, [&] {
    TSiteStateCounts::InvalidStates& mine = invalid[static_cast<std::size_t>(omp_get_thread_num())];
    std::string message;
    for (int first = 0; first < numCopies; first += threads) {
      const int inGroup = std::min(threads, numCopies - first);
#pragma omp for schedule(dynamic, 1)
      for (int i = 0; i < inGroup; ++i) {
        if (failure.skips(first + i)) continue;
        if (stopRequested()) {  // the data set is given up for a signal: the run says so
          failure.note(first + i, std::string());
        } else if (!readTempFile(data, table, copies[static_cast<std::size_t>(first + i)],
                                 rows[static_cast<std::size_t>(i)], message)) {
          failure.note(first + i, message);
        }
      }
#pragma omp for schedule(dynamic, 1)
      for (std::size_t b = 0; b < bands.size(); ++b) {
        if (failure.failed()) continue;
        const SiteBand& band = bands[b];
        const int site = table.siteIndex(band.c, band.k0);
        try {
          for (int i = 0; i < inGroup; ++i) {
            addBand(table, copies[static_cast<std::size_t>(first + i)], band,
                    rows[static_cast<std::size_t>(i)].data() + site, band.k1 - band.k0, mine);
          }
        } catch (const std::bad_alloc&) {
          failure.note(first, "TDataSetSpectra::tallySiteStates(): not enough memory for the states outside 0..3");
        }
      }
    }
  });
  if (failure.failed()) return failure.report();  // a stop alone says nothing: the run says it
  for (const TSiteStateCounts::InvalidStates& mine : invalid) table.mergeInvalid(mine);
  return 1;
}

}  // namespace

int TDataSetSpectra::tallySiteStates(const TDemeCollection& data, int panelDeme, int panelSize, bool counts,
                                     const TThreadTeam& team) {
  const TDataSetStore& store = data.store;
  const int numChroms = data.demography.numIndependentChroms > 0 ? data.demography.numIndependentChroms : 0;
  std::vector<int> sitesPerChrom(static_cast<std::size_t>(numChroms), 0);
  for (int c = 0; c < numChroms; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = store.sitesOf(c);
    if (!sites) {
      report("TDataSetSpectra::tallySiteStates(): no site list for chromosome " + std::to_string(c + 1));
      return 0;
    }
    sitesPerChrom[static_cast<std::size_t>(c)] = sites->count;
  }
  const bool panel = panelDeme >= 0 && panelDeme < data.genealogy.numDemes && panelSize > 0;
  TSiteStateCounts& table = stateCounts;
  try {
    table.reset(sitesPerChrom, data.demography.sampleSizes(), panel, counts);
  } catch (const std::bad_alloc&) {
    report("TDataSetSpectra::tallySiteStates(): not enough memory for the counts of the data set's states");
    return 0;
  }
  // The copies read, in deme then copy order: without counts only the panel's.
  std::vector<CopyRead> copies;
  for (int d = 0; d < data.genealogy.numDemes; ++d) {
    const int n = data.demography.demes[static_cast<std::size_t>(d)].sampleSize;
    const int panelCopies = panel && d == panelDeme ? std::min(panelSize, n) : 0;
    for (int g = 0; g < (counts ? n : panelCopies); ++g) copies.push_back({d, g, g < panelCopies});
  }
  int done = 0;
  if (!store.tempFilesFlag) {
    done = tallyStoredLoci(table, data, copies, siteBands(sitesPerChrom, 0, numChroms), team);
  } else {
    // One file holds the copy's states at every stored chromosome, in chromosome order.
    const int first = store.firstStoredChrom;
    const int end = first + store.numStoredChroms;
    if (store.numStoredChroms > 0 && (first < 0 || end > numChroms)) {
      report("TDataSetSpectra::tallySiteStates(): the temporary files hold chromosome " +
             std::to_string((first < 0 ? first : end - 1) + 1) + " of a data set of " + std::to_string(numChroms));
      return 0;
    }
    done = tallyTempFiles(table, data, copies, siteBands(sitesPerChrom, std::max(first, 0), std::max(end, 0)), team);
  }
  if (!done) return 0;
  table.finish();
  return 1;
}

void TDataSetSpectra::flagSitesMeetingAscertainmentCondition(const TDemeCollection& data, int deme) {
  ascertainedSites.Flush();
  const int sampleSize = data.demography.demes[static_cast<std::size_t>(deme)].sampleSize;
  const int panel = std::min(data.switches->ascertainedSize, sampleSize);
  if (!data.switches->SNPascertainment || panel <= 0) return;
  int index = 0;
  for (int c = 0; c < data.demography.numIndependentChroms; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = data.store.sitesOf(c);
    for (int k = 0; sites && k < sites->count; ++k, ++index) {
      const int type = (*sites)[k].dataType;
      if (type != DNA && type != SNP) continue;
      if (stateCounts.panelPolymorphic(stateCounts.siteIndex(c, k))) ascertainedSites.Add(index);
    }
  }
}


void TDataSetSpectra::countStates(int d, const std::pair<int, int>& site, int counts[4]) const {
  stateCounts.countsOf(stateCounts.siteIndex(site.first, site.second), d, counts);
}

void TDataSetSpectra::createPolymPosVector(const TDemeCollection& data) {
  polymPosList.clear();
  for (int c = 0; c < data.demography.numIndependentChroms; ++c) {
    const auto* sites = data.store.sitesOf(c);
    for (int k = 0; sites && k < sites->count; ++k) polymPosList.emplace_back(c, k);
  }
  numPolymSites = static_cast<int>(polymPosList.size());
  bootPolymPosList.clear();
  if (!data.switches->SNPascertainment) {
    bootPolymPosList = polymPosList;
  } else {
    for (int i = 0; i < ascertainedSites.count; ++i) {
      const int index = ascertainedSites[i];
      if (index >= 0 && index < numPolymSites) bootPolymPosList.push_back(polymPosList[index]);
    }
  }
  numCandidateSites = static_cast<int>(bootPolymPosList.size());
}

void TDataSetSpectra::updateBootPolymPosVector(const TDemeCollection& data, GlobalRandom& generator) {
  // Replicates resample the sites the data set's own spectrum counts: the ascertained ones under
  // SNP ascertainment, the first maxNumSNPs of them with -s N (N > 0).
  std::vector<Site> pool;
  if (data.switches->SNPascertainment) {
    for (int i = 0; i < ascertainedSites.count; ++i) {
      const int index = ascertainedSites[i];
      if (index >= 0 && index < static_cast<int>(polymPosList.size())) {
        pool.push_back(polymPosList[index]);
      }
    }
  } else {
    pool = polymPosList;
  }
  const int cap = data.switches->maxNumSNPs;
  if (cap > 0 && static_cast<int>(pool.size()) > cap) pool.resize(static_cast<std::size_t>(cap));
  const int n = static_cast<int>(pool.size());
  bootPolymPosList.assign(n, Site{});
  for (int i = 0; i < n; ++i) {
    // Draw: the site of replicate entry i.
    const int pick = static_cast<int>(generator.NormalizedFlatDistributionValue() * n);
    bootPolymPosList[i] = pool[pick < n ? pick : n - 1];
  }
}

int TDataSetSpectra::determineAllelicSiteProperties(const TDemeCollection& data) {
  const int numSites = static_cast<int>(bootPolymPosList.size());
  if (stateCounts.numSites() != numPolymSites) {
    std::cerr << "The states of the data set's " << numPolymSites << " sites were not counted ("
              << stateCounts.numSites() << " counted): no site frequency spectrum for this data set"
              << std::endl;
    siteProperties.clear();
    return 0;
  }
  siteProperties.assign(numSites, SiteProperties{});
  numMultiAllelicSites = 0;
  numNoDerivedSites = 0;
  numNoAncestralSites = 0;
  for (int i = 0; i < numSites; ++i) {
    const Site& site = bootPolymPosList[i];
    const auto* sites = data.store.sitesOf(site.first);
    const int dataType = sites && site.second < sites->count ? (*sites)[site.second].dataType : -1;
    SiteProperties& p = siteProperties[i];
    const TSiteStateCounts& table = stateCounts;
    const int index = table.siteIndex(site.first, site.second);
    if (const TSiteStateCounts::Invalid* bad = table.invalidAt(index)) {
      std::cerr << "non-SNP data in individual no. " << bad->copy + 1 << " in population " << bad->deme
                << ", locus no. " << site.second + 1 << " (data = <" << bad->state << ">)" << std::endl;
      siteProperties.clear();
      return 0;
    }
    int counts[4];
    table.totalsOf(index, counts);
    if (!isSNPData(dataType)) {
      std::cerr << "Site " << site.second + 1 << " of chromosome " << site.first + 1
                << " is not DNA or SNP data: no site frequency spectrum for this data set" << std::endl;
      siteProperties.clear();
      return 0;
    }
    int present = 0;
    int total = 0;
    for (int s = 0; s < 4; ++s) {
      total += counts[s];
      if (counts[s] == 0) continue;
      ++present;
      if (p.minorAllele == -1 || counts[s] < counts[p.minorAllele]) p.minorAllele = static_cast<signed char>(s);
    }
    p.minorNotAncestral = p.minorAllele != 0;
    p.halfSite = present <= 2 && p.minorAllele >= 0 && 2 * counts[p.minorAllele] == total;
    p.noAncestralAllele = counts[0] == 0;
    p.noDerivedAllele = counts[0] == total;
    p.multiAllelic = present >= 3;
    p.singleAllele = present == 1;
    numMultiAllelicSites += p.multiAllelic;
    numNoDerivedSites += p.noDerivedAllele;
    numNoAncestralSites += p.noAncestralAllele;
  }
  return 1;
}

int TDataSetSpectra::computeObsMAFSandDAFS(const TDemeCollection& data, int /*replicate*/) {
  const std::vector<int> sizes = data.demography.sampleSizes();
  const bool maf = data.switches->compMAF;
  const bool daf = data.switches->compDAF;
  const bool ok = determineAllelicSiteProperties(data);
  // A refused data set leaves empty spectra, never those of another data set or a part of its own.
  if (data.switches->isMultiSFS) {
    const bool laidOut =
        (!maf || prepare(obsMSFS, true, sizes)) && (!daf || prepare(obsDSFS, false, sizes));
    if (!ok || !laidOut) return 0;
    return computeObsMultiSFS(data, maf ? obsMSFS.get() : nullptr, daf ? obsDSFS.get() : nullptr);
  }
  if (!data.switches->computePooledSFS) {
    if (maf) prepare(obsMAF, true, sizes, false);
    if (daf) prepare(obsDAF, false, sizes, false);
    if (!ok) return 0;
    AFS* m = maf ? obsMAF.get() : nullptr;
    AFS* dd = daf ? obsDAF.get() : nullptr;
    for (int i = 0; i < data.genealogy.numDemes; ++i) {
      if (data.demography.demes[static_cast<std::size_t>(i)].sampleSize == 0) continue;
      computeObsMAFandDAFnew3(data, i, m, dd);
      for (int j = 0; j < i; ++j) {
        if (data.demography.demes[static_cast<std::size_t>(j)].sampleSize != 0) {
          computeObsJointMAFandDAFnew3(data, i, j, m, dd);
        }
      }
    }
    return 1;
  }
  if (maf) prepare(obsPooledMAF, true, sizes, true);
  if (daf) prepare(obsPooledDAF, false, sizes, true);
  if (!ok) return 0;
  return computePooledSFS(data);
}

int TDataSetSpectra::computeObsJointMAFandDAFnew3(const TDemeCollection& data, int i, int j, AFS* maf, AFS* daf) {
  const int used = numSitesUsed(data.switches->maxNumSNPs);
  const double monomorphic = monomorphicSites();
  SFSMatrix* m = maf ? &maf->pairAFS(i, j) : nullptr;
  SFSMatrix* d = daf ? &daf->pairAFS(i, j) : nullptr;
  if (m) (*m)[0][0] = monomorphic;
  if (d) (*d)[0][0] = monomorphic;
  const int ni = data.demography.demes[static_cast<std::size_t>(i)].sampleSize;
  const int nj = data.demography.demes[static_cast<std::size_t>(j)].sampleSize;
  int c[4];
  int e[4];
  for (int k = 0; k < used; ++k) {
    const SiteProperties& p = siteProperties[k];
    if (p.multiAllelic) continue;
    countStates(i, bootPolymPosList[k], c);
    countStates(j, bootPolymPosList[k], e);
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

int TDataSetSpectra::computePooledSFS(const TDemeCollection& data) {
  const int used = numSitesUsed(data.switches->maxNumSNPs);
  const double monomorphic = monomorphicSites();
  std::vector<double>* m = data.switches->compMAF && obsPooledMAF ? &obsPooledMAF->popAFS(0) : nullptr;
  std::vector<double>* d = data.switches->compDAF && obsPooledDAF ? &obsPooledDAF->popAFS(0) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  int n = 0;
  for (int k = 0; k < data.demography.numDemes(); ++k) n += data.demography.demes[static_cast<std::size_t>(k)].sampleSize;
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[i];
    if (p.multiAllelic) continue;
    int counts[4];
    stateCounts.totalsOf(stateCounts.siteIndex(bootPolymPosList[i].first, bootPolymPosList[i].second), counts);
    TDataSetSpectra::addOneDemeSite(m, d, p, counts, n);
  }
  return 1;
}

int TDataSetSpectra::computeObsMultiSFS(const TDemeCollection& data, multiSFS* msfs, multiSFS* dsfs) {
  const int used = numSitesUsed(data.switches->maxNumSNPs);
  const double monomorphic = monomorphicSites();
  if (msfs) msfs->sfsEntries[0] = monomorphic;
  if (dsfs) dsfs->sfsEntries[0] = monomorphic;
  std::vector<int> minor(data.genealogy.numDemes, 0);
  std::vector<int> complement(data.genealogy.numDemes, 0);
  std::vector<int> derived(data.genealogy.numDemes, 0);
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[i];
    if (p.multiAllelic) continue;
    for (int d = 0; d < data.genealogy.numDemes; ++d) {
      countStates(d, bootPolymPosList[i], counts);
      const int n = data.demography.demes[static_cast<std::size_t>(d)].sampleSize;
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

int TDataSetSpectra::printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                               int oneObs, bool append, const TSimSwitches& sw,
                                               TFileList* written) const {
  return AFS::printNumMonoAndPolymSites(
      dir, genericName, header, numObs, oneObs, append, siteCounts(),
      AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize), written);
}

int TDataSetSpectra::computeObsMAFandDAFnew3(const TDemeCollection& data, int deme, AFS* maf, AFS* daf) {
  const int used = numSitesUsed(data.switches->maxNumSNPs);
  const double monomorphic = monomorphicSites();
  std::vector<double>* m = maf ? &maf->popAFS(deme) : nullptr;
  std::vector<double>* d = daf ? &daf->popAFS(deme) : nullptr;
  if (m) (*m)[0] = monomorphic;
  if (d) (*d)[0] = monomorphic;
  const int sampleSize = data.demography.demes[static_cast<std::size_t>(deme)].sampleSize;
  int counts[4];
  for (int i = 0; i < used; ++i) {
    const SiteProperties& p = siteProperties[static_cast<std::size_t>(i)];
    if (p.multiAllelic) continue;
    countStates(deme, bootPolymPosList[static_cast<std::size_t>(i)], counts);
    addOneDemeSite(m, d, p, counts, sampleSize);
  }
  return 1;
}
