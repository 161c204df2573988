#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/TChromStructure.h"
#include "engine/TDataSetSpectra.h"
#include "engine/TDataSetStore.h"
#include "engine/TDemography.h"
#include "engine/TGenealogy.h"
#include "engine/TSimSwitches.h"
#include "foundation/threadTeam.h"
#include "stats/AFS.h"
#include "stats/TExpectedSFS.h"
#include "stats/multiSFS.h"

class GlobalRandom;
class TObsAFS;
class my_string;
struct TChromSimulation;
struct TDataSetLayout;

// The demographic model and the genealogies of one simulation thread. Its state is held in three
// parts, by how long it lives:
//   demography (TDemography.h)    the run's model: each deme's parameters, the migration matrices,
//                                 the sorted historical events. Set up once per run (create_demes
//                                 ... initialize_inbreeding_coefficients), copied by value into a
//                                 batch.
//   genealogy (TGenealogy.h)      the tree being built: each deme's lineages with the sizes, growth
//                                 and migration in force, active demes, counters, event logs,
//                                 ghosts, branch records. Built by create_lineagesNoRec, back to
//                                 the sample by reset before every tree; fresh in a batch; verify().
//   store (TDataSetStore.h)       the data set as simulated: site lists and columns, stored loci or
//                                 temporary files, counts, tree walks. One per batch and data set,
//                                 merged into the master's in batch order (appendStoredDataOf).
// The observed spectra of a finished data set (TDataSetSpectra.h) are not part of it: the output
// stage of the data set owns them and reads the collection's store.
// A batch's working copy (copyEssentialStuffForSimulGeneticDataInThreads) takes the demography by
// value with a fresh genealogy and an empty store; the full copy (operator=) also copies the
// genealogy. Times are continuous-time (CT) units of CTTimeUnit generations; deme
// sizes in CT units are gene copies / CTTimeUnit.
//
// Layering: the engine sits above the spectra (stats/) and below the parameter model, the run
// settings and the drivers. An operation that needs run settings takes a narrow value declared in
// the engine (TChromStructure, TChromSimulation), never TSimSettings. The run's switches (what the
// command line asks, with the run's own decisions) are one value, TSimSwitches, at which the run
// points `switches`; the tables derived from the model live in the demography. The engine holds no
// process-wide state. The definitions of this class are in engine/, one file per concern
// (TDemeCollection_<concern>.cpp); those that no option reaches are in dormant/, a library only
// tests link.
class TDemeCollection {
public:
  TDemography demography;                   // per run
  TGenealogy genealogy;                     // per tree
  TDataSetStore store;                      // per batch and data set
  GlobalRandom* randomGenerator = nullptr;  // not owned: the generator of this thread
  // Not owned: the switches of the run (its driver's), shared by every batch copy. Never null: a
  // collection no run has set up reads the defaults.
  const TSimSwitches* switches = &TSimSwitches::defaults();
  // Not owned: the expected spectra this collection fills from the branches of every completed
  // tree (the run's own, or a batch's). Null: none.
  TExpectedSFS* expSFS = nullptr;
  int numEmptyAscertainedTrees = 0;  // trees whose ascertained part had no branch (nothing added)
  // Trees in which a deme of size 0 held lineages, which cannot coalesce there, and the first
  // such deme (-1: none): the run's driver reports them once for all its genealogies.
  long numZeroSizeTrees = 0;
  int zeroSizeDeme = -1;

  // ======== Constants ========
  static constexpr double CTTimeUnit = AFS::CTTimeUnit;  // generations per CT unit
  static constexpr int maxFreqDataSteps = 1000000;       // steps of the FREQ builder before it gives up
  // Fewest lineages a replay checkpoint is taken at (TGenealogy::ReplayCheckpoint). Set-up only
  // (tests change it: a replay gives the same tree and log whatever it is).
  static int replayCheckpointMinLineages;

  TDemeCollection() = default;
  // Full copy: demography by value, the genealogy with its own node records; the store starts
  // empty (the target's own is emptied) in the source's directory. The matrix list, the
  // generator, the switches and the expected spectra are shared. Batches may copy in parallel.
  TDemeCollection& operator=(const TDemeCollection& other);

  // ======== Set-up (TDemeCollection.cpp; events in TDemeCollection_events.cpp) ========
  // Each returns 0 with a message when refused.
  [[nodiscard]] int create_demes(const MY_TArrayAsVector<TMigrationMatrix>* matrices);  // numDemes, or 0
  [[nodiscard]] int initialize_deme_size(const MY_TArrayAsVector<long>& sizes);
  [[nodiscard]] int initialize_growth_rates(const MY_TArrayAsVector<double>& rates);
  [[nodiscard]] int initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents);
  [[nodiscard]] int initialize_samp_size(const MY_TArrayAsVector<int>& sizes);
  [[nodiscard]] int initialize_sample_ages(const MY_TArrayAsVector<double>& ages);
  [[nodiscard]] int initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs);
  // Builds the genealogy for the sample: a tree of 2n - 1 records, each deme given its tips.
  [[nodiscard]] int create_lineagesNoRec(const MY_TArrayAsVector<int>& sizes, int const& markers);
  // The same for the likelihood maximisation: a count mismatch keeps the present sample sizes.
  [[nodiscard]] int create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sizes, int const& markers);
  // The demography's table of 1 / C(k, 2) for k up to 2n (n: the total sample size).
  void calcInvNChoose2(int const& n);
  // Before every tree: the model's sizes and growth rates given again (when their counts match),
  // the genealogy back to the sample.
  void reset(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates);
  // Every sampled deme gets n empty locus slots in the store. 0 when memory is short.
  [[nodiscard]] int ReserveLoci(int n);
  void flushLoci();

  // ======== The model in force (TDemeCollection.cpp) ========
  int count_initially_active_lineages() const;
  int count_all_lineages() const;
  int checkIfGrowthRate();  // the genealogy's growth flag = some deme grows; returns it
  const TMigrationMatrix& currentMatrix() const { return demography.matrix(genealogy.curMigrMatrix); }
  // Emigration rates of the active demes (or of every deme) from the current matrix when
  // migration is on; 1 when some rate is positive.
  int computeMigrProbaPerActiveDeme();
  int computeMigrProbaPerActiveDemeForFreqData();  // also the total migration rate
  bool setInitMigrProbaPerActiveDeme();            // initial rates; returns migrationPossible
  int computeMigrProbaForAllDemes();
  int adjustDemeSizesCT(double const& t);  // growth of every deme up to CT time t; returns 1

  // ======== Historical events (TDemeCollection_events.cpp) ========
  int rescaleEventsCT();  // returns 1
  // Applies event `index` at CT time t; with record, logs its migrants and itself. 1, or 0.
  [[nodiscard]] int implementEventCT(int const& index, double t, bool record);
  // implementEventCT, then the rates of the active demes and the FREQ builder's total rate.
  [[nodiscard]] int implementEventCTForFreqData(int const& index, double t, bool record);

  // ======== Continuous-time coalescent (TDemeCollection_coalescent.cpp) ========
  // 1 when the tree reached its root; 0 after a message otherwise.
  [[nodiscard]] int buildTreeNoRecContinousTime();
  // For expected spectra: 1, -1000001 after 1000001 steps, minus the steps done when the lineages
  // cannot join, 0 when not ready; the spectra are the caller's to update.
  [[nodiscard]] int buildTreeNoRecContinousTimeForFreqData();

  // ======== Recombination (TDemeCollection_recombination.cpp, TDemeCollection_replay.cpp) ========
  [[nodiscard]] int buildFirstTreeForRecCT(int chrom);  // the recorded tree of marker 0; 1, or 0
  // Walks the markers from the first tree on, handing every stretch sharing one tree to hook. 1
  // when every marker was handed; 0 when a tree or the hook failed.
  [[nodiscard]] int buildNextRecTreesCT(const TChromStructure& chrom, int firstBlockDone, TMarkerHook hook,
                                        void* hookContext);
  void createRecBranchArray();
  // The tree of marker pos from the previous tree, its log and the recombinations placed on it.
  // 1 with the new root; 0 after a message (the chromosome fails).
  [[nodiscard]] int replayBuildTreeWithRecs(long pos);
  int replayCoalEventCT(const TTinyEvent& e, bool lastRecord);  // 1 node made, 0 ghost, -1 misfit
  int replayMigrEventCT(const TTinyEvent& e);                   // the sink, -1 misfit
  [[nodiscard]] int replayHistEventCT(const TTinyEvent& e);
  // recNode leaves the recorded history; returns its posInVNLR, -2 when no ghost can be made.
  int implementRecombEvent(TNode* recNode, double const& time, TRecLocation& loc);
  int transferLineageToRecombinantPool(TNode* node);  // its posInVNLR, -1 for null
  // A recombinant lineage coalesces with another one, with a normal lineage, or back into a ghost.
  [[nodiscard]] int coalRecombRecomb(TNode* rec1, TNode* rec2, int const& poolIndex2, int const& deme,
                                     double const& time);
  [[nodiscard]] int coalNormalRecomb(TNode* rec, TNode* normal, int const& deme, double const& time);
  void coalRecombDiscarded(TNode* rec, TNode* ghost, int const& deme, double const& time);
  void flushRecConsoleText();  // the chromosome's console lines, under the critical section

  // ======== Dormant recombination variants (dormant/TDemeCollection_dormantRecombination.cpp) ========
  // No option reaches them; only tests call them. See TReplayVariant.
  [[nodiscard]] int buildRandomFirstTreeForRecCTFast();
  [[nodiscard]] int buildExpectedFirstTreeForRecCTFast();
  [[nodiscard]] int copyTreeToSecondTree();
  [[nodiscard]] bool implementRecombinationsOnSecondTree(int nRec, double treeLength);
  [[nodiscard]] bool replayBuildTreeWithRecsOn2ndTreeNew();
  [[nodiscard]] bool replayBuildTreeWithRecsOn2ndTreeSMC2();
  int implementRecombEventSMC2(TNode* recNode, double const& time, TRecLocation& loc);
  void mergeDiscardedLineages(TNode* survivor, TNode* dropped, double time);
  // SMC2, before a recorded coalescence (not the last) is replayed: its two ghosts become one.
  void mergeGhostsOfRecord(const TTinyEvent& e, bool lastRecord);
  int transferRemainingNormalLineageToRecombinantPool();
  double computeTimeToNextRelevantRecEvent(int i) const;
  double skipNextInvalidRecEvent(int& i) const;

  // ======== Mutation models (TDemeCollection_mutations.cpp, TDemeCollection_recMutations.cpp) ========
  // Every site is one column: each node of the tree holds its state there, and the store's
  // current site list the site's record. Failures are reported and fail the chromosome (0).
  void startSiteColumns(MY_TArrayAsVector<TPolymSiteInfo>* sites, long numSites);
  // The next column (written out first once numPolSitesToKeepInMemory are held); -1 on failure.
  [[nodiscard]] long openSiteColumn(long position, int dataType, char nucleotideRow = 0);
  [[nodiscard]] int sprinkleMutationsNoRec(const TChromStructure& structure, int chrom);
  // The message of a block (from 0) of chromosome `chrom` whose mutations failed: where memory ran
  // out when genealogy.outOfMemory is set (which it clears), else that `routine` failed there.
  void reportBlockFailure(int block, int chrom, const char* routine);
  [[nodiscard]] int sprinkleDNAMutationsNoRec(long const& first, long const& end, double const& mutRate,
                                              double const& transitionRate, double const& treeLength);
  [[nodiscard]] int sprinkleDNAMutationsNoRec(TBlock const& b);
  // The hits of one DNA site, hitTimes[0..nHits) ascending (CT units along the pre-order walk of
  // the tree, which startDNAWalk begins), each on the branch where the summed lengths first reach
  // it (past them by rounding: the last branch), a transition (probability transitionRate) or a
  // transversion from the state the branch inherits; the tips below take the states at `column`.
  // Draws one or two uniforms per hit, in hit order. 1. startDNAWalk: 0 when memory is short.
  [[nodiscard]] int startDNAWalk();
  [[nodiscard]] int layDNAHits(long column, int nHits, const MY_TArrayAsVector<double>& hitTimes,
                               double transitionRate);
  [[nodiscard]] int sprinkleMicrosatMutationsNoRec(TBlock const& b);
  [[nodiscard]] int sprinkleStandardMutationsNoRec(TBlock const& b);
  [[nodiscard]] int sprinkleSNPMutationsNoRec(TBlock const& b);
  [[nodiscard]] int sprinkleMicrosatMarker(long position, TBlock const& b);
  [[nodiscard]] int sprinkleStandardMarker(long position, TBlock const& b);
  [[nodiscard]] int writeSNPColumn(long position, TNode* mutated, short mutState);
  [[nodiscard]] int setMicrosatBounds(int rangeConstraint);
  // The site columns are consistent; otherwise false with the first violation in *why.
  [[nodiscard]] bool verifySiteColumns(std::string* why = nullptr) const;
  [[nodiscard]] int sprinkleMutationsRec(const TChromStructure& structure, bool outputTree);
  // Length of the current tree (CT units) for the models of a recombining chromosome, measured
  // once per tree.
  double mutationTreeLength() {
    if (!genealogy.storedTreeLengthKnown) {
      genealogy.storedTreeLength = genealogy.tree.summedLength();
      genealogy.storedTreeLengthKnown = true;
    }
    return genealogy.storedTreeLength;
  }
  [[nodiscard]] int layMutationsOnSpan(const TMarkerSpan& span, const TBlock& b, bool outputTree);
  [[nodiscard]] int sprinkleDNAMutationsRec(long first, long last, TBlock const& b, bool sameTree);
  [[nodiscard]] int sprinkleMicrosatMutationsRec(long pos, TBlock const& b);
  [[nodiscard]] int sprinkleStandardMutationsRec(long pos, TBlock const& b);
  [[nodiscard]] int sprinkleSNPMutationsRec(long pos, TBlock const& b, bool sameTree);
  void forgetSNPCandidates();

  // ======== Chromosomes of a data set (TDemeCollection_chromosomes.cpp, TDemeCollection_copy.cpp) ========
  // A batch's working copy of master; the caller then sets the batch's store.collectionID.
  void copyEssentialStuffForSimulGeneticDataInThreads(const TDemeCollection& master);
  // Simulates and stores chromosomes first .. end-1. 1, or 0 after a message naming the chromosome.
  [[nodiscard]] int simulateIndependentChroms(int sim, int first, int end, const TChromSimulation& run);
  // On the master, for one batch of chromosomes first .. end-1 (in batch order); the team's threads
  // share out the gene copies' temporary files. 1, or 0.
  [[nodiscard]] int collectSimulatedDataInBatch(TDemeCollection& batch, int first, int end,
                                                const TThreadTeam& team = {});

  // ======== Stored loci and temporary files (TDemeCollection_tempFiles.cpp) ========
  [[nodiscard]] int storeChromosomeStates();                     // the end of chromosome store.curChromosome
  [[nodiscard]] int writePolymLociToTempFiles();                 // the columns held, to the gene copies' files
  [[nodiscard]] int writeLocusDataToArrayNew();                  // the columns held, as one locus per sampled deme
  long heldColumns(const char* who) const;  // columns of the current chromosome in memory; -1 when inconsistent
  // The files in use, the loci stored moved there (the team's threads share out the gene copies).
  [[nodiscard]] int useTempFiles(const TThreadTeam& team = {});
  // The merge of one batch's store (the team's threads share out the gene copies' files).
  [[nodiscard]] int appendStoredDataOf(TDemeCollection& batch, const TThreadTeam& team = {});
  [[nodiscard]] int clearStoredData();                           // nothing stored any more (TDataSetStore::clear)

  // ======== Project-file blocks (TDemeCollection_projectFile.cpp) ========
  // Each returns 1; or 0 when the stream failed (said by its owner, which knows the file and can
  // learn the reason) or after a message for any other failure.
  // The comment block of sites; ascertainedSites: the sites meeting SNP ascertainment (indices over
  // the data set), null when none were flagged.
  [[nodiscard]] int writePolSiteInfo(std::ostream& os, int const& numChrom,
                                     const MY_TArrayAsVector<int>* ascertainedSites = nullptr) const;
  // The samples' data lines from the loci in memory / from the temporary files: every sampled
  // deme between its sample header and footer. The team's threads make the lines in pieces (a
  // line, or with several threads a stretch of about pieceSize characters, cut before a site or
  // between chromosomes) written in order, at most 4 per thread held at once: the file is the
  // same whatever the threads and the piece size. Nothing more is written once a piece failed.
  static constexpr std::size_t linePieceSize = std::size_t{1} << 18;
  [[nodiscard]] int writeDataToVeldraFile(std::ostream& os, int const& genotypic, const TDataSetLayout& layout,
                                          const TThreadTeam& team = {},
                                          std::size_t pieceSize = linePieceSize) const;
  [[nodiscard]] int writeLociToVeldraFileFromTempFiles(std::ostream& os, int const& genotypic,
                                                       const TDataSetLayout& layout, const TThreadTeam& team = {},
                                                       std::size_t pieceSize = linePieceSize) const;
  [[nodiscard]] int write_group_section_to_Veldra_file(std::ostream& os) const;

  // ======== Expected spectra from tree branches (TDemeCollection_expectedSFS.cpp) ========
  AFS* expMAF() const { return expSFS ? expSFS->MAF.get() : nullptr; }
  AFS* expDAF() const { return expSFS ? expSFS->DAF.get() : nullptr; }
  multiSFS* expMSFS() const { return expSFS ? expSFS->MSFS.get() : nullptr; }
  multiSFS* expDSFS() const { return expSFS ? expSFS->DSFS.get() : nullptr; }
  void addTreeToExpectedSFS();       // the finished tree's branches, coalescence by coalescence
  void updateExpAFSAscForDNASNPs();  // under SNP ascertainment
  void zeroExpectedSpectra();

  // ======== Likelihood columns (TDemeCollection_likelihoods.cpp) ========
  // Header names, or the log10 likelihoods of the observed data sets (NaN, after a message, when
  // one is not a finite number).
  double computeLHoodsFromAFS(std::ostream& os, int header, TObsAFS* obs, const TSpectrumSwitches& sw);
  double computeLHoodsFromMultiSFS(std::ostream& os, int header, TObsAFS* obs, const TSpectrumSwitches& sw);
  // One column: the names of the computed kinds, or the value with 5 decimals. No caller in the
  // program (dormant/TDemeCollection_dormantLikelihoods.cpp); the live path is the two above.
  void writeLhoodToFile(std::ostream& os, bool header, const double& value) const;

  // ======== Four-gamete test (dormant/TDemeCollection_fourGametes.cpp); no option reaches it ========
  [[nodiscard]] int compute4GTFailures(const MY_TArrayAsVector<double>& limits, int chromosome,
                                       const my_string& outputName);

private:
  enum class TreeStart { Coalescent, FreqCoalescent, Replay };
  // The state at time 0 of a tree (Replay: after the genealogy is put back to the sample). 0 with
  // a message when the collection is not ready.
  // A replay starts from checkpoint `from` when given: the lineages and counts it holds instead of
  // the sample's.
  [[nodiscard]] int startTree(TreeStart start, const TGenealogy::ReplayCheckpoint* from = nullptr);
  // Before and after every tree: back to the model's sizes and rates, the genealogy to the sample
  // (sampleLists) or, for a replay starting from a checkpoint, with the lists left to restore.
  void resetGenealogy(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates, bool sampleLists);
  void restoreCheckpointLineages(const TGenealogy::ReplayCheckpoint& from);
  void saveReplayCheckpoint(int record, double lastTime);
  // Body of the builders (TDemeCollection_coalescent.h); expectedWaits: the dormant two-tree path.
  template <bool freqData, bool expectedWaits>
  [[nodiscard]] int buildTreeCT();
  [[nodiscard]] int createLineages(const MY_TArrayAsVector<int>& sizes, int markers, bool keepSizesOnMismatch);
  void applyGrowthRates(const MY_TArrayAsVector<double>& rates);  // to every deme of the genealogy
  [[nodiscard]] int countMatches(int count, const char* what) const;
  void applyEventDemography(const THistoricalEvent& event);  // size, growth, matrix, migration switch
  // Body of the replay (TDemeCollection_replay.h), as variant V asks (live: TReplayVariant{}).
  template <TReplayVariant V>
  [[nodiscard]] int replayTree(const char* who);
  // The tree of a recombining chromosome's first marker by `build`, recording every step in a fresh
  // current log; returns the builder's result.
  [[nodiscard]] int buildRecordedTree(int (TDemeCollection::*build)());
  int fastForwardReplay(double before, int lastCoalescence, double& t, const TGenealogy::ReplayCheckpoint* from,
                        bool checkpoints);
  [[nodiscard]] int recombineBeforeMarker(long pos, double mean, int& nRec, bool& changed, double& length);
  // nRec = a Poisson draw of recombinations before marker pos; 0 after a message when the draw is
  // beyond what an int counts (a tree of `length` CT units far longer than the model let expect).
  [[nodiscard]] int recombinationCount(double draw, long pos, double length, int& nRec);
  [[nodiscard]] int placeAndReplay(long pos, int nRec, bool& changed, double& length);
  [[nodiscard]] int walkDNABlock(long first, long last, int block, const TBlock& b, int recsAtStart, bool& changed,
                                 double& length, TMarkerHook hook, void* hookContext);
  void writeMarkerTreeLine(long pos, int recs);
  // Index in the DNA walk of the branch where the summed lengths first reach t (the walk goes as
  // far as needed; the last branch when t lies past them); -1 for a tree without branch.
  long dnaWalkBranchAt(double t);
};

// Text dump of the demes, matrices and events; no caller in the program (dormant/engineDumps.cpp).
std::ostream& operator<<(std::ostream& os, const TDemeCollection& coll);
