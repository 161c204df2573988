#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/TLocusAsShortIntArray.h"
#include "engine/TNodeArray.h"
#include "foundation/MY_TArrayAsVector.h"

class AFS;
class GlobalRandom;
class TDemeCollection;
class TTree;
struct TDemeParameters;

// One deme of a genealogy: the lineages now in it, with the size, growth and emigration rate in
// force at the current time of the tree. It lives with the genealogy (TGenealogy); the deme's
// parameters (size, sample, age, F) are the model's (TDemeParameters). Sizes in continuous-time
// (CT) units are gene copies / TDemeCollection::CTTimeUnit.
class TDeme {
public:
  double growthRate = 0.0;                                // per generation, in force now (events change it)
  int64_t bound1 = 1;                                     // reset before every tree
  int64_t bound2 = 2000000000;                            // reset before every tree
  int numLineages = 0;                                    // lineages now in the deme (= VNL entries)
  int demeID = 0;                                         // index in the collection
  int64_t spareWord = 0;                                  // copied with the deme
  bool isGrowing = false;                                 // growthRate != 0
  int activeIndex = -1;                                   // slot in the collection's active list, -1 when not active
  MY_TArrayAsVector<int>* slotsToFill = nullptr;          // owned: work lists of inbreeding
  MY_TArrayAsVector<int>* slotsToRemove = nullptr;        // owned
  MY_TArrayAsVector<int>* selectedIndividuals = nullptr;  // owned
  TNodeArray VNL;                                         // current lineages (nodes of the collection's tree)
  TNodeArray VNLR;                                        // lineages of the tree being rebuilt by the replay
  TNodeArray sampledNodes;                                // tips sampled here, in sample order
  TNodeArray recombinantPool;                             // recombinant lineages of the replay
  TNodeArray* SMCList = nullptr;                          // owned
  TNodeArray* SMC2List = nullptr;                         // owned
  double CTgrowthRate = 0.0;                              // growthRate x CTTimeUnit
  double emigrationRate = 0.0;                            // row sum of the current matrix without the diagonal
  double CTsize = 1.0;                                    // current size, CT units
  double lastUpdateTime = 0.0;                            // CT time up to which CTsize has been grown
  int numRecombinantLineages = 0;                         // entries of recombinantPool

  TDeme() = default;
  TDeme(const TDeme&) = delete;
  // Copies the scalar fields and the contents of VNLR and of the recombinant pool; VNL, the
  // sampled nodes and the work lists stay as they are.
  TDeme& operator=(const TDeme& other);
  ~TDeme();

  // Growth rate r, CT growth rate and growth flag; returns the flag.
  bool set_growth_rate(double const& r);

  // Hands the deme its sample (p.sampleSize, p.sampleAge): the next tips of tree, from slot next
  // on (next advances). Present-day tips become the deme's lineages; ancient tips get time and
  // sampling time = the sample age truncated to whole generations, in CT units, and wait for
  // their activation. Returns 0 with a message when the tree has too few records.
  [[nodiscard]] int copy_node_pointers(const TDemeParameters& p, TTree& tree, int& next);

  // Back to the sample of p before a tree: present-day lineages = the sampled tips, ancient demes
  // empty, every tip back in its sampling deme; with recombining also VNLR, positions and the
  // recombinant pool. Without sampleLists the present-day lists are left for a replay checkpoint
  // to restore.
  void reset(const TDemeParameters& p, bool recombining, bool sampleLists = true);

  // Joins the collection's active list unless already in it.
  void addDemeToActiveList(TDemeCollection& coll);
  // Leaves the active list (the last entry takes its slot); nothing when not in it.
  void removeDemeFromActiveList(TDemeCollection& coll);
  // Emigration rate = row sum of the current matrix without the diagonal, when migration is on;
  // returns rate > 0 (false when migration is off).
  bool updateMigrProbaToOtherDemes(TDemeCollection const& coll);

  // ---- Stored loci (TDeme_projectFile.cpp) ----
  // Appends to the deme's loci in coll's store one locus of numColumns site columns, one row per
  // sampled tip, of the width of the site columns, left for the caller to fill with the tips'
  // states from them. The locus, or null after a message (a sampled copy that is no tip of the
  // columns, memory).
  [[nodiscard]] TStoredLocus* printHaplotypesToDataArray(TDemeCollection& coll, long numColumns) const;

  // ---- Continuous-time coalescent (TDeme_coalescent.cpp) ----
  // Every step draws from coll's generator; with record set it also appends its step to the
  // collection's event log.

  // Waiting time (CT units) to the next coalescence among lineages whose pairs coalesce at total
  // rate 1 / (sizeNow x invPairs) now, for an exponential draw E = -ln U. Constant size
  // (ctGrowthRate 0): E x sizeNow x invPairs. Growth: the size u later (further in the past) is
  // sizeNow x exp(ctGrowthRate x u); inverting the integrated hazard gives
  // -ln(1 - E x ctGrowthRate x sizeNow x invPairs) / ctGrowthRate. Negative when there is no
  // coalescence: the hazard of a deme growing fast enough into the past stays below E, or the
  // size is not positive. Every builder and the replay use this one formula.
  static double coalescenceWaitCT(double E, double sizeNow, double ctGrowthRate, double invPairs);
  // CT size at time t >= lastUpdateTime (the deme's own growth since its last update).
  double sizeAtCT(double t) const;
  // coalescenceWaitCT for the lineages of this deme at time t, invPairs being 1 / C(n, 2) for
  // their number n.
  double coalescenceWaitCT(double E, double t, double invPairs) const;

  // One coalescence at time t: two lineages drawn at random (positions 0 and 1 without a draw
  // when there are two) join in the tree's next internal node, which takes the first one's slot;
  // the last lineage fills the second one's slot. 1 done; 0, changing nothing, with fewer than
  // two lineages, a size of 0 (with a message) or positions still equal after 1000 redraws.
  [[nodiscard]] int implementCoalEventCT(TDemeCollection& coll, double const& t, bool record);
  // One lineage drawn at random leaves for the destination drawn from this deme's row of the
  // current matrix (diagonal skipped); an emptied deme leaves the active list, an empty
  // destination joins it (and gets its emigration rate). Returns the destination, -1 when none.
  int implementMigrEventCT(TDemeCollection& coll, double const& t, bool record);
  // The FREQ builder's forms: the same steps, keeping coll.totalMigrationRate up to date.
  [[nodiscard]] int implementCoalEventCTForFreqData(TDemeCollection& coll, double const& t, bool record);
  int implementMigrEventCTForFreqData(TDemeCollection& coll, double const& t, bool record);

  // Forms that also add the two branches below each new node to the collection's expected
  // spectra at once (TNode::updateExpSFSFromAncestor; the tree needs its per-deme counts). No
  // caller in the program (dormant/TDeme_dormantExpectedSFS.cpp); the live path is the FREQ
  // builder, whose completed tree the spectra driver adds in the same order
  // (TDemeCollection::addTreeToExpectedSFS), so that a tree that fails adds nothing.
  [[nodiscard]] int implementCoalEventCTForFreqDataAndUpdateSFS(TDemeCollection& coll, double const& t, bool record);
  int implementInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t);
  int implementMultipLeCoalEventsCTForInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t,
                                                             const MY_TArrayAsVector<int>& individuals);
  [[nodiscard]] int implementCoalEventCTOfTwoGenesForInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t,
                                                                            int i, int j, bool record);

  // The deme's ancient sample enters the genealogy at CT time t: its sampled tips, in sample
  // order, are appended to the lineages (and to VNLR when the collection records a recombining
  // tree). Returns 1, or 0 with a message when a tip is no longer in its sampling deme.
  [[nodiscard]] int reactivateLineages(double const& t, TDemeCollection* coll);
  // Inbreeding of the sampled individuals at CT time t: individual k owns sampled tips 2k and
  // 2k+1; every individual is tested once, in order (one draw each, selected when U <= F), then
  // the selected individuals' two copies coalesce. Returns the number coalesced; 0 when F <= 0
  // or, with a message, for an odd sample.
  int implementInbreeding(TDemeCollection& coll, double const& t);
  // Coalesces sampled tips 2k and 2k+1 of every listed individual k at time t, in list order,
  // skipping an individual whose tips are no longer both lineages of this deme. Returns the
  // number coalesced.
  int implementMultipLeCoalEventsCTForInbreeding(TDemeCollection& coll, double const& t,
                                                 const MY_TArrayAsVector<int>& individuals);
  // Coalescence of the lineages at positions i and j (no draw): the new node takes slot i, the
  // last lineage fills slot j; coll.totalMigrationRate drops by this deme's emigration rate.
  // 1 done; 0 as implementCoalEventCT refuses, or for positions that are equal or out of range.
  [[nodiscard]] int implementCoalEventCTOfTwoGenesForInbreeding(TDemeCollection& coll, double const& t, int i, int j,
                                                                bool record);

  // ---- Recombination (TDeme_recombination.cpp) ----
  // Steps of the recombinant lineages of a replay (see TDemeCollection): fresh draws from coll's
  // generator, each logged in coll's current event log with VNLR positions.

  // Coalescing pairs of a recombinant lineage here: C(nR, 2) + nN nR, nR recombinant lineages and
  // nN VNL entries (normal lineages and ghosts).
  long recCoalescencePairs() const;
  // Draws one of the unordered pairs holding a recombinant lineage, all equally likely, among the
  // recombinant lineages and `partners` other lineages: (i, j) two recombinant lineages (pool
  // indices, i < j < nR), or recombinant i with partner j - nR.
  void drawRecombinantPair(GlobalRandom& random, long partners, int& i, int& j) const;
  // One coalescence of a recombinant lineage, the pair drawn uniformly among the
  // recCoalescencePairs() pairs. 1 done; 0, changing nothing, with a message when no pair exists,
  // the size is 0 or the tree has no record left.
  [[nodiscard]] int implementCoalEventRecCT(TDemeCollection& coll, double const& time);
  // One recombinant lineage leaves for the destination drawn from this deme's row of the current
  // matrix (diagonal skipped). Returns the destination, -1 with a message when none.
  int implementMigrEventRecCT(TDemeCollection& coll, double const& time);
  // A recombinant lineage drawn at random moves to sink (pool and VNLR; an emptied deme leaves the
  // active list, an empty sink joins it). Returns its former posInVNLR; -1 when sink is this deme
  // or no recombinant lineage is here.
  int migrateRec(TDeme& sink, TDemeCollection* coll);
  // migrateRec and its log record (the moves of a historical event). Returns 1, 0 when none moved.
  int implementMigrEventToSinkRecCT(TDeme& sink, TDemeCollection& coll, double const& time);
  // The deme holds a lineage of the replay (in VNL or VNLR).
  bool holdsReplayLineages() const { return VNL.size() + VNLR.size() > 0; }

  // ---- Dormant sequentially Markov variants (dormant/TDeme_dormantRecombination.cpp) ----
  // Under the strict SMC (the run switch pureSMC) a recombinant lineage coalesces only with another
  // recombinant lineage or a lineage of its deme's SMC list: the VNL entries that are not ghosts,
  // the lineages that still follow the previous tree (numLineages - numRecombinantLineages of them).
  // Under SMC2 it may also meet a discarded lineage: a ghost of VNL whose weight (its
  // recWorkIndex, 1 when made, the sum of both when two meet in the recorded history) is
  // positive, since time recWorkTime1. Both lists are read from VNL when needed (SMCList and
  // SMC2List hold them then), so the lineage moves of the replay keep them without work of their own.

  // Pairs holding a recombinant lineage: C(nR, 2) + nR x (SMC list), plus nR x the discarded
  // weights with discarded.
  long smcCoalescencePairs(bool discarded) const;
  // Fills SMCList with the SMC list and SMC2List with the discarded lineages, in VNL order; returns
  // the sum of the discarded weights.
  long fillSMCLists();
  // One coalescence of a recombinant lineage with a partner drawn uniformly among the pairs of
  // smcCoalescencePairs(false): another recombinant lineage, or a lineage of the SMC list. 1 done;
  // 0, changing nothing, with the messages of implementCoalEventRecCT.
  [[nodiscard]] int implementCoalEventRecCTUnderStrictSMC(TDemeCollection& coll, double const& time);
  // The same among the pairs of smcCoalescencePairs(true), a discarded lineage counted by its
  // weight k: the recombinant lineage rejoins it with probability
  // 1 - ((k - 1) / k) exp(-(time - its time) / N), N the deme's CT size; otherwise its weight
  // falls by one and nothing else changes. 1 done (a coalescence or a rejoin), 2 when the
  // rejoin was refused; 0 as refused above.
  [[nodiscard]] int implementCoalEventRecCTSMC2(TDemeCollection& coll, double const& time);

private:
  // Joins the lineages at positions i and j into the tree's next internal node at time t.
  // Returns the node, or null with a message when the tree has no record left.
  TNode* coalesceLineages(TDemeCollection& coll, double t, int i, int j, bool record);
  // Draws which sampled individuals are inbred into selectedIndividuals (one draw each, in
  // order). False, drawing nothing, when F <= 0 or (with a message) for an odd sample.
  bool selectInbredIndividuals(TDemeCollection& coll);
  // Coalesces the listed individuals' two copies (see implementMultipLeCoalEventsCTForInbreeding)
  // by `coalesce` (with or without the expected spectra), recording when record.
  using TwoGenes = int (TDeme::*)(TDemeCollection& coll, double const& t, int i, int j, bool record);
  int coalesceIndividuals(TDemeCollection& coll, double const& t, const MY_TArrayAsVector<int>& individuals,
                          TwoGenes coalesce, bool record);
  // The branches below the tree's newest internal node into the expected spectra.
  static void addNewestNodeToExpectedSFS(TDemeCollection& coll);
};

// "#Deme size", "#Sample size" and "#Growth rate" lines of a deme of the model; no caller in the
// program (dormant/engineDumps.cpp).
std::ostream& operator<<(std::ostream& os, const TDemeParameters& deme);
