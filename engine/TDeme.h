#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/TLocusAsShortIntArray.h"
#include "engine/TNodeArray.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"

class AFS;
class TDemeCollection;
class TTree;

// One deme of the demographic model with the lineages currently in it. Sizes in continuous-time
// (CT) units are gene copies / TDemeCollection::CTTimeUnit.
class TDeme {
public:
  double growthRate = 0.0;       // per generation
  double demeSize = 1.0;         // gene copies, from the model
  int64_t bound1 = 1;            // reset before every tree
  int64_t bound2 = 2000000000;   // reset before every tree
  int sampleSize = 0;            // sampled gene copies
  int numLineages = 0;           // lineages now in the deme (= VNL entries)
  int demeID = 0;                // index in the collection
  int64_t spareWord = 0;         // copied with the deme
  bool isGrowing = false;        // growthRate != 0
  int activeIndex = -1;          // slot in the collection's active list, -1 when not active
  double sampleAge = 0.0;        // generations; 0 for a present-day sample
  MY_TIArrayAsVector<TLocusAsShortIntArray> loci;  // owning (while ownsElements): one per chromosome
  double inbreedingCoef = 0.0;   // F of the sampled individuals
  MY_TArrayAsVector<int>* slotsToFill = nullptr;          // owned: work lists of inbreeding
  MY_TArrayAsVector<int>* slotsToRemove = nullptr;        // owned
  MY_TArrayAsVector<int>* selectedIndividuals = nullptr;  // owned
  TNodeArray VNL;                // current lineages (nodes of the collection's tree)
  TNodeArray VNLR;               // lineages of the tree being rebuilt by the replay
  TNodeArray sampledNodes;       // tips sampled here, in sample order
  TNodeArray recombinantPool;    // recombinant lineages of the replay
  TNodeArray* SMCList = nullptr;   // owned
  TNodeArray* SMC2List = nullptr;  // owned
  double CTgrowthRate = 0.0;     // growthRate x CTTimeUnit
  double emigrationRate = 0.0;   // row sum of the current matrix without the diagonal
  double initEmigrationRate = 0.0;  // the same under the first matrix
  double CTsize = 1.0;           // current size, CT units
  double initCTsize = 1.0;       // size at time 0, CT units
  double lastUpdateTime = 0.0;   // CT time up to which CTsize has been grown
  int numRecombinantLineages = 0;  // entries of recombinantPool

  TDeme();
  TDeme(const TDeme&) = delete;
  // Copies the scalar fields and the contents of VNLR and of the recombinant pool; VNL, the
  // sampled nodes, the loci and the work lists stay as they are.
  TDeme& operator=(const TDeme& other);
  ~TDeme();

  // Growth rate r, CT growth rate and growth flag; returns the flag.
  bool set_growth_rate(double const& r);

  // Hands the deme its sample: the next sampleSize tips of tree, from slot next on (next
  // advances). Present-day tips become the deme's lineages; ancient tips get time and sampling
  // time = the sample age truncated to whole generations, in CT units, and wait for their
  // activation. Returns 0 with a message when the tree has too few records.
  int copy_node_pointers(TTree& tree, int& next);

  // Back to the sample before a tree: present-day lineages = the sampled tips, ancient demes
  // empty, every tip back in its sampling deme; with recombining also VNLR, positions and the
  // recombinant pool.
  void reset(bool recombining);

  // Joins the collection's active list unless already in it.
  void addDemeToActiveList(TDemeCollection& coll);
  // Leaves the active list (the last entry takes its slot); nothing when not in it.
  void removeDemeFromActiveList(TDemeCollection& coll);
  // Emigration rate = row sum of the current matrix without the diagonal, when migration is on;
  // returns rate > 0 (false when migration is off).
  bool updateMigrProbaToOtherDemes(TDemeCollection const& coll);

  // ---- Continuous-time coalescent (TDemeCollection_coalescent.cpp) ----
  // The deme's ancient sample enters the genealogy at CT time t. Returns 1, or 0 with a message.
  int reactivateLineages(double const& t, TDemeCollection* coll);
  // Coalesces the two gene copies of each sampled individual with probability F at CT time t;
  // returns the number of coalesced individuals.
  int implementInbreeding(TDemeCollection& coll, double const& t);

  // ---- Spectra of a simulated data set (stats/obsSFSFromLoci.cpp) ----
  // Adds the collection's sites in use to this deme's per-deme vectors of maf and daf (either may
  // be null). Returns 1.
  int computeObsMAFandDAFnew3(AFS* maf, AFS* daf, int replicate, const TDemeCollection& coll);
  // Rebuilds coll.ascertainedSites: under SNP ascertainment with a panel, the indices (in
  // coll.polymPosList) of the DNA and SNP sites whose states differ among the panel's copies.
  void flagSitesMeetingAscertainmentCondition(TDemeCollection& coll);
};

// "#Deme size", "#Sample size" and "#Growth rate" lines.
std::ostream& operator<<(std::ostream& os, const TDeme& deme);
