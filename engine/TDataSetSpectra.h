#pragma once

// The observed site frequency spectra of one simulated data set and what they are computed from:
// the counts of its states per site and deme, the list of its polymorphic sites, the resample of
// a bootstrap replicate, the allele counts and flags of every site in use and the sites that meet
// SNP ascertainment. The output stage of a data set owns them and fills them from the finished
// data set, read only; the project-file writers take the ascertained sites from them.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/TSiteStateCounts.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/threadTeam.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

class GlobalRandom;
class TDemeCollection;
struct TSimSwitches;

class TDataSetSpectra {
public:
  // Flags of one polymorphic site over every sampled gene copy (its counts are the table's).
  struct SiteProperties {
    signed char minorAllele = -1;  // least frequent state present (ties: lower state); -1 none
    bool minorNotAncestral = false;
    bool halfSite = false;  // at most two alleles and the minor one carries half the copies
    bool noAncestralAllele = false;
    bool noDerivedAllele = false;
    bool multiAllelic = false;  // three or more alleles
    bool singleAllele = false;
  };

  // The states of the data set counted per site and deme (TDemeCollection::tallySiteStates): what
  // every spectrum below is computed from.
  TSiteStateCounts stateCounts;
  int numPolymSites = 0;                              // entries of the site lists
  // Sites the data set's spectra draw from: every polymorphic site, or the ascertained ones under
  // SNP ascertainment; -s N counts the first N of them, and leaves the others out of every cell.
  int numCandidateSites = 0;
  long numSimulatedSites = 0;                         // sites simulated in the data set (set by the data driver)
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
  TDataSetSpectra(const TDataSetSpectra&) = delete;
  TDataSetSpectra& operator=(const TDataSetSpectra&) = delete;

  // The sites whose spectra are computed: bootPolymPosList, at most maxNumSNPs of them when that
  // cap (-s) is set.
  int numSitesUsed(int maxNumSNPs) const;
  // The count every spectrum starts its monomorphic cell (cell 0, all indices 0) with: the sites
  // simulated that are not among the candidate sites. Neither the cap nor a bootstrap resample
  // changes it: the sites beyond the cap are left out, not counted as monomorphic.
  double monomorphicSites() const { return static_cast<double>(numSimulatedSites - numCandidateSites); }
  // Site counts of the last data set: the polymorphic count is that of the candidate sites (every
  // polymorphic site, or the ascertained ones), whatever the cap, so that the sites simulated less
  // it are cell 0's count and the other counts are among it.
  TSiteCounts siteCounts() const;
  // The sites used (numSitesUsed) that hold mutations and that the spectra of one allele kind leave
  // out: those of three or more alleles and, in derived-allele spectra (derived), those where no
  // sampled gene copy carries the ancestral allele. The note of the spectrum files reports them.
  int numDiscardedSites(bool derived, int maxNumSNPs) const;
  // The one-deme rules at one site of n copies with the given state counts, into the per-deme (or
  // pooled) vectors maf and daf (either may be null): derived cell n - c0; minor cell c_m (halves at
  // a half site, cell 0 when one allele is present). Multi-allelic sites are the caller's to skip.
  static void addOneDemeSite(std::vector<double>* maf, std::vector<double>* daf, const SiteProperties& p,
                             const int counts[4], int n);

  // ---- From a finished data set, which they only read (TDataSetSpectra_observed.cpp) ----
  // Counts the data set's states per site and deme into stateCounts, from the loci in memory or
  // one temporary file at a time (the files stay for the project file); with panelSize > 0, the
  // sites the first panelSize copies of deme panelDeme find polymorphic too; without counts (SNP
  // ascertainment, no spectra) only those, reading the panel's copies alone. The team's threads
  // share out stretches of sites (and read the files of several copies at once); the counts are
  // the same whatever their number. 1, or 0 after a message.
  [[nodiscard]] int tallySiteStates(const TDemeCollection& data, int panelDeme, int panelSize, bool counts = true,
                                    const TThreadTeam& team = {});
  // Rebuilds ascertainedSites: under SNP ascertainment with a panel, the indices (in the order of
  // every chromosome's sites) of the DNA and SNP sites whose states differ among the panel's
  // copies, as tallySiteStates found them with deme `deme`'s panel.
  void flagSitesMeetingAscertainmentCondition(const TDemeCollection& data, int deme);
  // The list of every site (polymPosList) and the sites the data set's spectra use.
  void createPolymPosVector(const TDemeCollection& data);
  // A bootstrap replicate: as many sites as the data set's spectrum counts (the first maxNumSNPs
  // with -s N), drawn with replacement from them.
  void updateBootPolymPosVector(const TDemeCollection& data, GlobalRandom& generator);
  // The flags of every site in use. 1, or 0 after a message (states outside 0..3, a site of
  // another data type, or states not counted).
  [[nodiscard]] int determineAllelicSiteProperties(const TDemeCollection& data);
  // The spectra the switches ask for, of the sites in use (bootPolymPosList: the data set's, or a
  // replicate's resample). 1, or 0 after a message.
  [[nodiscard]] int computeObsMAFSandDAFS(const TDemeCollection& data, int replicate);
  // Counts of states 0..3 among deme d's copies at a site (tallied).
  void countStates(int d, const std::pair<int, int>& site, int counts[4]) const;
  [[nodiscard]] int printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                              int oneObs, bool append, const TSimSwitches& sw,
                                              TFileList* written = nullptr) const;

private:
  int computeObsMAFandDAFnew3(const TDemeCollection& data, int deme, AFS* maf, AFS* daf);
  int computeObsJointMAFandDAFnew3(const TDemeCollection& data, int i, int j, AFS* maf, AFS* daf);
  [[nodiscard]] int computePooledSFS(const TDemeCollection& data);
  [[nodiscard]] int computeObsMultiSFS(const TDemeCollection& data, multiSFS* msfs, multiSFS* dsfs);
};
