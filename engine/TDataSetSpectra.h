#pragma once

// The observed site frequency spectra of one simulated data set and what they are computed from:
// the list of its polymorphic sites, the resample of a bootstrap replicate, the allele counts and
// flags of every site in use and the sites that meet SNP ascertainment. Only the master collection
// fills them, after the batches are merged (TDemeCollection_obsSFS.cpp); they live until the next
// data set.

#include <memory>
#include <utility>
#include <vector>

#include "foundation/MY_TArrayAsVector.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

class TDataSetSpectra {
public:
  // Allele counts and flags of one polymorphic site over every sampled gene copy.
  struct SiteProperties {
    int counts[4] = {0, 0, 0, 0};  // copies carrying states 0 (ancestral) to 3
    int minorAllele = -1;          // least frequent state present (ties: lower state); -1 none
    bool minorNotAncestral = false;
    bool halfSite = false;  // at most two alleles and the minor one carries half the copies
    bool noAncestralAllele = false;
    bool noDerivedAllele = false;
    bool multiAllelic = false;  // three or more alleles
    bool singleAllele = false;
  };

  int numPolymSites = 0;                              // entries of the site lists
  int numSimulatedSites = 0;                          // sites simulated in the data set (set by the data driver)
  std::vector<std::pair<int, int>> polymPosList;      // (chromosome, index in its site list)
  std::vector<std::pair<int, int>> bootPolymPosList;  // the sites the spectra are computed from
  std::vector<SiteProperties> siteProperties;         // one per entry of bootPolymPosList
  int numMultiAllelicSites = 0;
  int numNoDerivedSites = 0;
  int numNoAncestralSites = 0;
  // Under SNP ascertainment, the indices (in polymPosList) of the DNA and SNP sites whose states
  // differ among the panel's copies (TDeme::flagSitesMeetingAscertainmentCondition).
  MY_TArrayAsVector<int> ascertainedSites{0, 1000};
  std::unique_ptr<AFS> obsMAF;        // owned: observed spectra of the data set
  std::unique_ptr<AFS> obsDAF;        // owned
  std::unique_ptr<AFS> obsPooledMAF;  // owned
  std::unique_ptr<AFS> obsPooledDAF;  // owned
  std::unique_ptr<multiSFS> obsMSFS;  // owned
  std::unique_ptr<multiSFS> obsDSFS;  // owned

  TDataSetSpectra() = default;
  TDataSetSpectra(const TDataSetSpectra& other) = delete;
  // Deep copy (the spectra objects too).
  TDataSetSpectra& operator=(const TDataSetSpectra& other);

  // The sites whose spectra are computed: bootPolymPosList, at most maxNumSNPs of them when that
  // cap (-s) is set.
  int numSitesUsed(int maxNumSNPs) const;
  // Site counts of the last data set; under SNP ascertainment the polymorphic count is the number
  // of sites used (ascertained, capped by maxNumSNPs).
  TSiteCounts siteCounts(bool snpAscertainment, int maxNumSNPs) const;
  // The one-deme rules at one site of n copies with the given state counts, into the per-deme (or
  // pooled) vectors maf and daf (either may be null): derived cell n - c0; minor cell c_m (halves at
  // a half site, cell 0 when one allele is present). Multi-allelic sites are the caller's to skip.
  static void addOneDemeSite(std::vector<double>* maf, std::vector<double>* daf, const SiteProperties& p,
                             const int counts[4], int n);
};
