#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/TChromStructure.h"
#include "engine/TDeme.h"
#include "engine/TChromStructure.h"
#include "engine/THistoricalEvent.h"
#include "engine/TMigrationMatrix.h"
#include "engine/TTree.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"
#include "stats/AFS.h"
#include "stats/TExpectedSFS.h"
#include "stats/multiSFS.h"

class GlobalRandom;
class TObsAFS;
struct TChromSimulation;
struct TDataSetLayout;

// The demographic model and the current genealogy of one simulation thread: demes, migration
// matrices, sorted historical events, the list of active demes, the gene tree, the generator,
// and the per-chromosome bookkeeping. Times are continuous-time (CT) units of CTTimeUnit
// generations; deme sizes in CT units are gene copies / CTTimeUnit.
//
// Set-up, in this order: create_demes, initialize_deme_size, initialize_growth_rates,
// initialize_events, initialize_samp_size, initialize_sample_ages,
// initialize_inbreeding_coefficients, (TNode::numPop = numDemes) create_lineagesNoRec,
// calcInvNChoose2. Each returns 0 with a message when refused.
//
// Layering: the engine sits above the spectra (stats/) and below the parameter model, the run
// settings and the drivers. An engine operation that needs run settings takes a narrow value
// declared in the engine (the chromosome structure and its TBlock list, the per-batch state, the
// process switches of TSimSwitches), never TSimSettings; a step that needs the whole settings is a
// function of run/ that calls the engine. The definitions of this class stay in engine/, one file
// per concern, named TDemeCollection_<concern>.cpp.
class TDemeCollection {
public:
  // ======== Demographic model (TDemeCollection.cpp) ========
  TDeme* demes = nullptr;  // owned: numDemes demes
  MY_TSArrayAsVector<THistoricalEvent> events{0, 10};  // sorted by time, equal times in arrival order
  const MY_TArrayAsVector<TMigrationMatrix>* migrMatrices = nullptr;  // not owned: the run's matrices
  bool migrationOn = true;
  int numDemes = 0;
  int curMigrMatrix = 0;  // index of the matrix in force

  // ======== Per-chromosome and run state ========
  long numMarkers = 0;           // markers of the current chromosome
  int numBlocks = 0;             // linkage blocks of the current chromosome's structure
  int numIndependentChroms = 0;
  GlobalRandom* randomGenerator = nullptr;  // not owned: the generator of this thread
  bool eventsRescaledCT = false;
  int totalLineages = 0;         // lineages not yet coalesced, waiting ancient ones included
  bool migrationPossible = false;
  double totalMigrationRate = 0.0;  // sum of n_i m_i over active demes (SFS-only path)
  bool isGrowing = false;        // some deme grows
  int linRemaining = 0;          // lineages left before the most recent common ancestor
  int presentDayLineages = 0;
  int numRecombinantLineages = 0;
  int numActiveDemes = 0;
  std::vector<int> activeDemes;  // numDemes slots: active deme ids first, -1 when free
  int waitingAncientLineages = 0;  // lineages of ancient samples not yet active

  // ======== Site bookkeeping ========
  MY_TArrayAsVector<int> ascertainedSites{0, 1000};
  double wholeTreeLength = 0.0;        // CT units, summed by TNode::computeWholeTreelength
  double ascertainedTreeLength = 0.0;  // CT units, summed by TNode::computeAscertainedTreelength
  MY_TArrayAsVector<TPolymSiteInfo>* curPolSitesInfo = nullptr;  // not owned: entry of polSitesInfo
  int writeCounter = 0;                // writes to the temporary files for the current chromosome
  int collectionID = 0;                // 0 for the master; names the temporary directory
  long mutationCounter = 0;
  int totPolymSites = 0;
  int totPolymSitesCopy = 0;
  int totSites = 0;
  std::vector<int> chromSites;         // per chromosome: sites
  std::vector<int> chromPolymSites;    // per chromosome: polymorphic sites
  int totRecombEvents = 0;
  MY_TArrayAsVector<TRecPosInfo> recPositions{0, 1000};
  int curChromosome = 0;

  // ======== Genealogy ========
  TTree tree;                    // tips first (deme by deme), then internal nodes
  TTree* secondTree = nullptr;   // owned: two-tree path of the recombination code
  bool recombining = false;      // the current chromosome recombines

  // ======== Recorded history (recombination code) ========
  MY_TArrayAsVector<TTinyEvent>* currentEventLog = nullptr;   // owned: steps of the tree being built
  MY_TArrayAsVector<TTinyEvent>* previousEventLog = nullptr;  // owned: steps of the last tree
  bool tempFilesFlag = false;    // files in use for this data set (stored-loci section); removed with the collection

  // ======== Process-wide tables (written during set-up only) ========
  static constexpr double CTTimeUnit = AFS::CTTimeUnit;  // generations per CT unit
  static std::vector<double> invNChoose2;          // entry k = 1 / C(k, 2), k up to twice the sample
  static bool isInbreeding;                        // time-0 inbreeding switch
  static bool initIsGrowthRate;                    // some deme grows at the start
  static bool isFreqDataType;                      // the run uses the FREQ data type
  // One site list per chromosome; allocated by the genetic-data driver, freed with the run's
  // static tables.
  static MY_TArrayAsVector<TPolymSiteInfo>* polSitesInfo;

  // ======== Expected spectra from tree branches (TDemeCollection_expectedSFS.cpp) ========
  // The spectra this collection fills from the branches of every completed tree: the run's
  // own, or the batch's that the driver points a batch copy at. Null: no expected spectrum.
  TExpectedSFS* expSFS = nullptr;  // not owned
  AFS* expMAF() const { return expSFS ? expSFS->MAF.get() : nullptr; }        // minor-allele per-deme and pair (or pooled)
  AFS* expDAF() const { return expSFS ? expSFS->DAF.get() : nullptr; }        // derived-allele per-deme and pair (or pooled)
  multiSFS* expMSFS() const { return expSFS ? expSFS->MSFS.get() : nullptr; } // minor-allele multidimensional
  multiSFS* expDSFS() const { return expSFS ? expSFS->DSFS.get() : nullptr; } // derived-allele multidimensional
  int numEmptyAscertainedTrees = 0;   // trees whose ascertained part had no branch (nothing added)

  // ======== Spectra of one simulated data set (TDemeCollection_obsSFS.cpp) ========
  // Allele counts and flags of one polymorphic site over every sampled gene copy.
  struct SiteProperties {
    int counts[4] = {0, 0, 0, 0};  // copies carrying states 0 (ancestral) to 3
    int minorAllele = -1;          // least frequent state present (ties: lower state); -1 none
    bool minorNotAncestral = false;
    bool halfSite = false;          // at most two alleles and the minor one carries half the copies
    bool noAncestralAllele = false;
    bool noDerivedAllele = false;
    bool multiAllelic = false;      // three or more alleles
    bool singleAllele = false;
  };
  int numPolymSites = 0;        // entries of the site lists
  int numSimulatedSites = 0;    // sites simulated in the data set (set by the data driver)
  std::vector<std::pair<int, int>> polymPosList;      // (chromosome, index in its site list)
  std::vector<std::pair<int, int>> bootPolymPosList;  // the sites the spectra are computed from
  std::vector<SiteProperties> siteProperties;         // one per entry of bootPolymPosList
  int numMultiAllelicSites = 0;
  int numNoDerivedSites = 0;
  int numNoAncestralSites = 0;
  std::unique_ptr<AFS> obsMAF;        // owned: observed spectra of the data set
  std::unique_ptr<AFS> obsDAF;        // owned
  std::unique_ptr<AFS> obsPooledMAF;  // owned
  std::unique_ptr<AFS> obsPooledDAF;  // owned
  std::unique_ptr<multiSFS> obsMSFS;  // owned
  std::unique_ptr<multiSFS> obsDSFS;  // owned

  // Demes with samples, ascending, for the spectrum code; rebuilt from a collection on the main
  // thread only (readers of observed spectra, run set-up), read everywhere.
  static std::vector<int> validDemes;
  static int numValidDemes;
  static int lastNumValidDemesIndex;  // numValidDemes - 1

  TDemeCollection() = default;
  // Full copy (see operator=).
  TDemeCollection(const TDemeCollection& other);
  // Full copy (TDemeCollection_copy.cpp): the demographic model, counters and flags, the event
  // logs, the gene tree with its node records, and the observed spectra. Every node pointer of
  // the copy (tree links, deme lineage lists, root) points into the copy's own tree; the matrix
  // list, the generator and the expected spectra are shared (the caller re-points them). Stored
  // loci and temporary files are not copied: the target's own are dropped (clearStoredData).
  // Writes no static member, so batches may copy in parallel.
  TDemeCollection& operator=(const TDemeCollection& other);
  ~TDemeCollection();

  // Rebuilds validDemes, numValidDemes and lastNumValidDemesIndex from the sample sizes of
  // `coll`. A set-up step: main thread only.
  static void setValidDemes(const TDemeCollection& coll);
  // Sample size of every deme, in deme order.
  std::vector<int> demeSampleSizes() const;

  // ---- Set-up (TDemeCollection.cpp) ----
  // Keeps the matrix list; numDemes = the size of its first matrix; every matrix must be
  // allocated with that size. Demes take their default values (existing lineage lists and loci
  // stay); each deme's initial emigration rate comes from the first matrix. A matrix with a
  // non-zero diagonal is warned about once per process: the diagonal is not a rate. Returns
  // numDemes, or 0 with a message.
  [[nodiscard]] int create_demes(const MY_TArrayAsVector<TMigrationMatrix>* matrices);
  // Deme sizes in gene copies; also the CT sizes. 0 when the count differs from numDemes or a
  // size is negative.
  [[nodiscard]] int initialize_deme_size(const MY_TArrayAsVector<long>& sizes);
  // Growth rates, the collection's growth flag and initIsGrowthRate. 0 on a count mismatch
  // (growth flags then false).
  [[nodiscard]] int initialize_growth_rates(const MY_TArrayAsVector<double>& rates);
  // Replaces the event list by the given events in sorted order. 0 (list unchanged) when an
  // event names a deme or a matrix that does not exist, or holds a value that is not finite.
  [[nodiscard]] int initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents);
  // Sample sizes (and lineage counts). 0 on a count mismatch or a negative size.
  [[nodiscard]] int initialize_samp_size(const MY_TArrayAsVector<int>& sizes);
  // Sample ages in generations. 0 on a count mismatch or an age that is negative or not finite.
  [[nodiscard]] int initialize_sample_ages(const MY_TArrayAsVector<double>& ages);
  [[nodiscard]] int initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs);
  // Sets the sample sizes, allocates the tree (2n - 1 records for the n sampled gene copies)
  // and hands each deme its tips, deme 0 first. Returns 0 with a message on a count mismatch,
  // an empty sample or a memory failure.
  [[nodiscard]] int create_lineagesNoRec(const MY_TArrayAsVector<int>& sizes, int const& markers);
  // The same for the likelihood maximisation: a count mismatch keeps the present sample sizes.
  [[nodiscard]] int create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sizes, int const& markers);
  // invNChoose2 with entries 0..2n: 0, 0, then 2 / (k (k - 1)).
  static void calcInvNChoose2(int const& n);

  // Before every tree: re-applies sizes and growth rates (when their counts match numDemes),
  // clears the tree's new nodes and root and puts every deme back to its sample. Writes no
  // static member, so batches may call it in parallel on their own collections.
  void reset(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates);
  // Empties the active list (every deme inactive).
  void clearActiveList();

  int count_initially_active_lineages() const;
  int count_all_lineages() const;
  // Collection growth flag = some deme grows; returns it.
  int checkIfGrowthRate();

  // The matrix in force.
  const TMigrationMatrix& currentMatrix() const { return (*migrMatrices)[curMigrMatrix]; }
  // Emigration rate of every active deme from the current matrix when migration is on;
  // returns 1 when some rate is positive, else 0 (also with migration off or no active deme).
  int computeMigrProbaPerActiveDeme();
  // The same, also totalMigrationRate = sum of lineages x emigration rate over active demes.
  int computeMigrProbaPerActiveDemeForFreqData();
  // Active demes take their initial emigration rates and totalMigrationRate follows, when
  // migration is on; returns migrationPossible.
  bool setInitMigrProbaPerActiveDeme();
  // computeMigrProbaPerActiveDeme for every deme.
  int computeMigrProbaForAllDemes();

  // Every deme with a sample gets n empty locus slots (old loci freed when owned). 0 when
  // memory is short.
  [[nodiscard]] int ReserveLoci(int n);
  // Frees the owned loci of every deme; the slots stay.
  void flushLoci();

  // ---- Historical events (TDemeCollection_events.cpp) ----
  // CT time of every event = time / CTTimeUnit; may be called any number of times. Returns 1.
  int rescaleEventsCT();
  // Applies event `index` at CT time t (moves, size, growth, matrix, migration switch); with
  // record, logs every partial-move migrant and then the event. The emigration rates of the
  // active demes are the caller's to recompute once every event of time t is applied.
  // Returns 1, or 0 with a message.
  [[nodiscard]] int implementEventCT(int const& index, double t, bool record);
  // Appends one step to the current event log (created on first use).
  void logTinyEvent(const TTinyEvent& step);

  // ---- Continuous-time coalescent (TDemeCollection_coalescent.cpp) ----
  // Both builders start from a collection whose demes hold their samples (create_lineagesNoRec
  // for the first tree, reset before each later one; a caller may also set the sample sizes
  // again with initialize_samp_size). They go back in time from 0 in CT units: in every active
  // deme with two or more lineages a coalescence waiting time is drawn, a migration time for all
  // lineages together, and the shortest happens unless a historical event comes first (ties:
  // migration before coalescence, the earlier active deme first; an event due exactly at the
  // drawn time comes after the drawn step). Present-day samples with F > 0 are inbred at time 0,
  // ancient samples enter (and are inbred) at their activation events. The deme sizes, growth
  // rates, matrix index and migration switch changed by events stay changed until reset.

  // Builds the tree. 1 when the most recent common ancestor (tree.root) was reached; 0, with
  // "Simulations did not converge. MRCA not found!", when no coalescence, migration or event is
  // left that could join the remaining lineages (a deme of size 0 offers no coalescence, with a
  // warning); 0, with that message and the lineages remaining, after maxTreeSteps steps; 0 with
  // a message when the collection is not ready (startTreeCT).
  [[nodiscard]] int buildTreeNoRecContinousTime();
  // The same for expected spectra: migration starts from the initial emigration rates and the
  // total migration rate is kept step by step; once no event is left, migration is impossible
  // and one non-growing deme holds every lineage, the remaining waits are their expected values.
  // 1 for a completed tree, whose internal nodes tree.node(tree.n + k), k = 0 ..
  // tree.newNodeCount - 1, are in the order of their coalescences; -1000001 after 1000001 steps,
  // minus the steps done when the lineages cannot join, 0 when the collection is not ready, each
  // with a message. The spectra are the caller's to update, from completed trees only.
  [[nodiscard]] int buildTreeNoRecContinousTimeForFreqData();

  // Called before every step of both builders and once after the last, when set: tests check
  // verify() with it. Not copied.
  using StepObserver = void (*)(const TDemeCollection& coll, void* context);
  StepObserver stepObserver = nullptr;
  void* stepObserverContext = nullptr;  // not owned

  // ---- Invariants (TDemeCollection_verify.cpp) ----
  // True when the collection is consistent between two steps: every lineage list agrees with its
  // count and with the positions and demes its nodes store, lineages in lists have not coalesced,
  // the active list holds exactly the demes that say they are active (every deme with lineages
  // among them), the lineage counters match the lists (and the ancient lineages still waiting),
  // every internal node made so far is the ancestor of its two children and no younger than
  // them, and a root without ancestor is set once one lineage is left. During and after a replay
  // (lineagesInVNLR) the counts follow VNLR instead: every VNLR lineage is normal (at its VNL slot)
  // or recombinant (in its deme's pool), every VNL entry is a normal lineage of VNLR or one of the
  // collection's ghosts, the recombinant counts match the pools, and a deme holding any entry is
  // active. Otherwise false, with the first violation described in *why when given.
  [[nodiscard]] bool verify(std::string* why = nullptr) const;

  static constexpr int maxFreqDataSteps = 1000000;  // steps of the FREQ builder before it gives up
  // Steps of the full-data builder before it gives up: lineages that keep migrating between
  // demes where none can coalesce (sizes 0, or grown beyond any finite size) would otherwise
  // never stop. Far above what any tree that can finish needs. Set-up only (tests lower it).
  static long maxTreeSteps;

  // Grows every growing deme from its last update time to CT time t (a shrinking size that
  // reaches 0 becomes one gene copy, with a warning); every deme's last update time becomes t.
  // Returns 1.
  int adjustDemeSizesCT(double const& t);
  // implementEventCT, then the emigration rates of the active demes from the current matrix and
  // the total migration rate of the FREQ builder (0 once migration is off). Returns as
  // implementEventCT.
  [[nodiscard]] int implementEventCTForFreqData(int const& index, double t, bool record);
  // Sum of lineages x emigration rate over the active demes.
  double sumMigrationRates() const;

  // ---- Recombination (TDemeCollection_recombination.cpp, TDemeCollection_replay.cpp) ----
  // A recombining chromosome gets one tree per marker. buildFirstTreeForRecCT builds the tree of
  // marker 0 and records every step of its history in currentEventLog; buildNextRecTreesCT then
  // walks the markers from left to right, draws the recombinations between each marker and the
  // one before, places them on the current tree and rebuilds the tree by replaying the recorded
  // history (replayBuildTreeWithRecs): the lineage below a recombination leaves the recorded
  // history as a recombinant lineage and finds a new ancestor by fresh coalescences and
  // migrations, while a ghost node takes its place in the history. During a replay each deme's
  // VNL follows the previous tree's history (normal lineages and ghosts, read by the recorded
  // positions), VNLR holds the lineages of the tree being built (normal and recombinant; the
  // positions written to the new log) and recombinantPool the recombinant ones; numLineages
  // counts VNLR. The chromosome loop sets `recombining` before the first tree.

  // Builds the tree of marker 0 as buildTreeNoRecContinousTime does, recording every coalescence,
  // migration and historical event (inbreeding coalescences of an activated sample after its
  // activation record), then the events not yet reached (later trees may reach further back).
  // Keeps the growth rates the demes start with, to which every replay returns. chrom only names
  // the structure in the console line. 1 when the tree has a root; 0 with a message otherwise.
  [[nodiscard]] int buildFirstTreeForRecCT(int chrom);
  // Walks the markers of the chromosome from the first tree on and hands every stretch of
  // markers sharing one tree to hook (see TMarkerSpan). Recombinations between marker p - 1 and
  // p: Poisson with mean rate x tree length in generations, rate = the block's prevRecRate at
  // its first marker, else its recRate. Within a DNA block at most one recombination falls
  // between two sites, with probability p = recRate x tree length (whole generations) when p < 1;
  // a tree of length 0 recombines nowhere; from p >= 1 on, a Poisson draw per interval as for other
  // blocks (several recombinations of one marker are applied together, which suits rates well
  // below one per marker). firstBlockDone 1: block 0 was handled by the caller
  // (the walk starts at block 1); 0: the walk starts at marker 0 and hands the first tree.
  // Every recombination is recorded in recPositions and totRecombEvents. 1 when every marker was
  // handed; 0 when the first tree has no root, a replay fails or the hook returns 0 (the
  // chromosome failed; the message is given by whoever failed).
  [[nodiscard]] int buildNextRecTreesCT(const TChromStructure& chrom, int firstBlockDone, TMarkerHook hook,
                                        void* hookContext);
  // Branch records for every node slot of the tree (2n); a second call makes fresh ones.
  void createRecBranchArray();
  // Rebuilds the tree of marker pos from the previous tree, its log and the recombinations placed
  // on it (tree.recLocations, sorted by time; none: the previous tree and log are rebuilt
  // exactly). The logs swap: the previous tree's history becomes previousEventLog. recTreeChanged
  // tells whether the new tree differs from the previous one. Records one TRecPosInfo per
  // location. 1 with the new tree's root set; 0 with a message when the lineages cannot all join
  // (no record, location or new event left), a record does not fit the lineage lists, or memory
  // is short: the chromosome fails.
  [[nodiscard]] int replayBuildTreeWithRecs(long pos);
  // Replays a recorded coalescence of the previous tree: 1 when it made a node of the new tree,
  // 0 when a ghost took part (the survivor follows the history), -1 when the record does not fit
  // the lists. At the previous tree's root (lastRecord: its last coalescence record), the lineage
  // that survives goes to the recombinant pool while recombinant lineages remain, since no
  // recorded history lies above it.
  int replayCoalEventCT(const TTinyEvent& e, bool lastRecord);
  // Replays a recorded migration (a ghost moves without log). Returns the sink, -1 when the record
  // does not fit the lists.
  int replayMigrEventCT(const TTinyEvent& e);
  // Replays a recorded historical event: activation, the recombinant lineages' share of a move
  // (one draw per recombinant lineage; normal lineages and ghosts move by their own records), a
  // whole move of every list, then size, growth, matrix and migration switch. 0 with a message
  // for a record naming no event.
  [[nodiscard]] int replayHistEventCT(const TTinyEvent& e);
  // recNode leaves the recorded history at time: a ghost takes its VNL slot and the branch of
  // loc, recNode joins its deme's recombinant pool. Returns recNode's posInVNLR; -2 when no ghost
  // can be made (memory).
  int implementRecombEvent(TNode* recNode, double const& time, TRecLocation& loc);
  // node leaves VNL for its deme's recombinant pool; returns its posInVNLR, -1 for a null node.
  int transferLineageToRecombinantPool(TNode* node);
  // The three ways a recombinant lineage coalesces (deme's implementCoalEventRecCT chooses):
  // with another recombinant lineage (the new node replaces rec2 in the pool), with a normal
  // lineage (the new node follows the normal lineage's history), or back into a ghost (no node:
  // rec takes the ghost's place in the history and its branch). The first two return 0 when the
  // tree has no record left.
  [[nodiscard]] int coalRecombRecomb(TNode* rec1, TNode* rec2, int const& poolIndex2, int const& deme,
                                     double const& time);
  [[nodiscard]] int coalNormalRecomb(TNode* rec, TNode* normal, int const& deme, double const& time);
  void coalRecombDiscarded(TNode* rec, TNode* ghost, int const& deme, double const& time);
  // Size, growth, matrix and migration-switch changes of an event (not its moves).
  void applyEventDemography(const THistoricalEvent& event);
  // True when node is one of this collection's ghost nodes.
  bool isGhostNode(const TNode* node) const;
  // Appends a record to the current log (created on first use), written in place: the replay's
  // many records. 0 when the log cannot grow.
  int logStep(int type, double time, int pos1, int pos2, int deme, int deme2, int eventIndex) {
    if (!currentEventLog) currentEventLog = new MY_TArrayAsVector<TTinyEvent>(1000, 5000);
    MY_TArrayAsVector<TTinyEvent>& log = *currentEventLog;
    if (log.count >= log.limit && !log.Resize(log.limit + (log.delta > 0 ? log.delta : 1))) return 0;
    TTinyEvent& e = log[log.count++];
    e.type = type;
    e.time = time;
    e.pos1 = pos1;
    e.pos2 = pos2;
    e.deme = deme;
    e.deme2 = deme2;
    e.eventIndex = eventIndex;
    return 1;
  }

  std::vector<TRecBranch> recBranches;  // one per node slot; TRecLocation::branch points here
  bool recordingTree = false;     // the builder in progress logs its steps (first recombining tree)
  bool lineagesInVNLR = false;    // lineage counts follow VNLR: set by a replay, cleared when a builder starts
  bool recTreeChanged = false;    // the last replay gave a tree that differs from the one before
  double recTreeLength = 0.0;     // total branch length (CT units) of the nodes the last replay made
  int recCoalescencesReplayed = 0;  // recorded coalescences replayed so far in this replay
  int ghostsUsed = 0;             // ghost nodes in use in this replay
  std::vector<double> recStartGrowthRates;  // per deme, at the start of the chromosome's first tree
  long recReplays = 0;            // replays since the collection was made (statistics)

private:
  // Ghost nodes in chunks that never move, so that pointers to them stay valid as the pool grows.
  std::vector<std::unique_ptr<TNode[]>> ghostChunks;
  static constexpr int ghostChunkSize = 256;
  // Next ghost node (the pool grows when full); null when memory is short.
  TNode* newGhost();
  // The next internal node of the tree for a coalescence at time in deme, joining desc1 and desc2;
  // null with a message when the tree has no record left.
  TNode* newReplayNode(TNode* desc1, TNode* desc2, int deme, double time);
  // State at time 0 for a replay; 0 with a message when the collection is not ready.
  [[nodiscard]] int startReplay();
  // The replay itself, as variant V asks (live: TReplayVariant{}): the logs swap, the previous
  // tree's records, the recombinations and the new events of recombinant lineages build the new
  // tree. 1 with its root; 0 after a message starting with `who`.
  template <TReplayVariant V>
  [[nodiscard]] int replayTree(const char* who);
  // The tree of a recombining chromosome's first marker by the full builder, or by the FREQ builder
  // with freqData, recording every step in a fresh current log; returns the builder's result.
  [[nodiscard]] int buildRecordedTree(bool freqData);
  // The replay's records before time `before` (the first recombination) remake the previous
  // tree's nodes, which stand in their slots: only the lineage lists, counters and log follow them,
  // up to the previous root or the first historical event. Returns the number of records done; t
  // becomes the last one's time.
  int fastForwardReplay(double before, int lastCoalescence, double& t);
  // Draws the recombinations between marker pos - 1 and pos (Poisson with the given mean; none
  // without a draw for a mean of 0), places them and replays. changed becomes true when the tree
  // differs; length is the new tree's length. 0 when the replay failed.
  [[nodiscard]] int recombineBeforeMarker(long pos, double mean, int& nRec, bool& changed, double& length);
  // nRec = a Poisson draw of recombinations before marker pos; 0 after a message when the draw is
  // beyond what an int counts (a tree of `length` CT units far longer than the model let expect).
  [[nodiscard]] int recombinationCount(double draw, long pos, double length, int& nRec);
  // Places nRec recombinations and replays for marker pos (see recombineBeforeMarker).
  [[nodiscard]] int placeAndReplay(long pos, int nRec, bool& changed, double& length);
  // The sites of a DNA block from first to last on the trees of the walk.
  [[nodiscard]] int walkDNABlock(long first, long last, int block, const TBlock& b, int recsAtStart, bool& changed,
                                 double& length, TMarkerHook hook, void* hookContext);
  // Console line of a marker's tree (with consoleOutput), kept in recConsoleText.
  void writeMarkerTreeLine(long pos, int recs);

public:
  // ======== Dormant recombination variants (TDemeCollection_dormantRecombination.cpp) =
  // Forms of the recombination road that no run reaches (only tests call them): the first trees and
  // the second tree of the two-tree path of the four-gamete statistics, and the sequentially Markov
  // approximations chosen by TSimSwitches::pureSMC (strict SMC) and TSimSwitches::SMC2, whose
  // partner lists are described in TDeme. The live replay follows pureSMC too.

  // The FREQ builder (buildTreeNoRecContinousTimeForFreqData) recording every step as the first
  // tree of a recombining chromosome does, then the events not reached. Its result: 1 with a
  // root, -1000001 after 1000001 steps, minus the steps done when the lineages cannot join, 0 when
  // the collection is not ready (each failure with a message). The spectra are the caller's.
  [[nodiscard]] int buildRandomFirstTreeForRecCTFast();
  // The same, except that once every historical event has passed and a single deme is active, its
  // lineages coalesce one after the other at their expected waits (TDeme::coalescenceWaitCT with
  // an exponential draw of 1: N / C(n, 2) at constant size), whether or not it grows or could send
  // migrants; a growing deme too large to reach its next coalescence so goes on with drawn steps.
  [[nodiscard]] int buildExpectedFirstTreeForRecCTFast();
  bool expectedFinalWaits = false;  // set by the form above while it builds

  // Two-tree path: secondTree keeps the shape of the first tree (times, demes and links of every
  // record; made on first use, then reused), firstTreeLength its length (CT units), while tree
  // becomes the second tree. 1, or 0 when memory is short.
  [[nodiscard]] int copyTreeToSecondTree();
  double firstTreeLength = 0.0;
  // Places nRec recombinations on the tree (of length treeLength, CT units) and replays it into the
  // second tree: replayBuildTreeWithRecsOn2ndTreeSMC2 under TSimSwitches::SMC2, else
  // replayBuildTreeWithRecsOn2ndTreeNew. nRec 0: true at once, the tree and its log as they are.
  // False when the replay failed.
  [[nodiscard]] bool implementRecombinationsOnSecondTree(int nRec, double treeLength);
  // The live replay, true when one lineage is left, except that the recombination clock passes over
  // the locations whose branch a ghost carries before it is compared with the others; strict SMC
  // partners under TSimSwitches::pureSMC. No recombination position is recorded and no console
  // line written. False after a message ("TDemeCollection::replayBuildTreeWithRecsOn2ndTreeNew: ").
  [[nodiscard]] bool replayBuildTreeWithRecsOn2ndTreeNew();
  // The same with the SMC2 partners (implementRecombEventSMC2, TDeme::implementCoalEventRecCTSMC2).
  [[nodiscard]] bool replayBuildTreeWithRecsOn2ndTreeSMC2();
  // implementRecombEvent whose ghost becomes a discarded lineage of weight 1 since time.
  int implementRecombEventSMC2(TNode* recNode, double const& time, TRecLocation& loc);
  // Two ghosts met by a recorded coalescence at time (under SMC2): the survivor is one discarded
  // lineage of both weights since time.
  void mergeDiscardedLineages(TNode* survivor, TNode* dropped, double time);
  // The first SMC-list lineage of the first active deme that has one goes to the recombinant pool
  // (transferLineageToRecombinantPool). Returns its posInVNLR; -1 when no deme has one.
  int transferRemainingNormalLineageToRecombinantPool();
  // Time of location i, or of the first later one whose branch lineage is not a ghost; FLT_MAX when
  // there is none.
  double computeTimeToNextRelevantRecEvent(int i) const;
  // The same, moving i to that location (to numRecLocations when there is none).
  double skipNextInvalidRecEvent(int& i) const;

  // Console lines of the recombining chromosome in progress. They are written in one piece under
  // the critical section at the end of the walk (or once a megabyte is held), so that the lines
  // of chromosomes simulated on other threads do not come between them.
  std::string recConsoleText;
  static constexpr std::size_t recConsoleTextLimit = std::size_t{1} << 20;
  // Writes recConsoleText to standard output under the critical section and empties it.
  void flushRecConsoleText();

  // ---- Temporary per-individual files (TDemeCollection_tempFiles.cpp) ----
  // Removes this collection's temporary files and directory (a missing one is not an error) and
  // clears tempFilesFlag; chromosomes stored in the files are forgotten. 1, or 0 after a message
  // naming what could not be removed.
  [[nodiscard]] int removeTempFiles();

  // ---- Stored loci, temporary files and project-file blocks (TDemeCollection_tempFiles.cpp, TDemeCollection_projectFile.cpp) ----
  // Where the chromosomes of the current data set went. A collection stores its chromosomes in
  // chromosome order from firstStoredChrom on, either all as loci of its sampled demes (one locus
  // per chromosome) or, once tempFilesFlag is set (files in use for this data set), all in its
  // temporary files: one file per sampled gene copy holding its states at every stored chromosome,
  // in chromosome order. The first write to the files truncates them and writes out the loci
  // already stored, which are then freed; every later chromosome of the collection ends in the
  // files. The directory is named from collectionID, so the caller sets the id (batch b: b + 1,
  // the master alone 0) before the first chromosome. Batches call the storing operations in
  // parallel, each on its own collection; merging and writing run on the main thread.
  int numStoredChroms = 0;       // chromosomes stored in the current data set
  int firstStoredChrom = -1;     // the first of them; -1 while none
  long chromColumnsWritten = 0;  // site columns of the current chromosome already in the files

  // Directory of the temporary files: workingDirectory, "garbage", collectionID.
  std::string tempDirectory() const;
  // File of gene copy `copy` (from 1) of deme `deme` (from 1): tempDirectory(), "/Ind_", deme,
  // "_", copy, ".tmp".
  std::string tempFileName(int deme, int copy) const;
  // End of chromosome curChromosome, which must follow the chromosomes already stored: the site
  // columns the sampled tips still hold (those of curPolSitesInfo after chromColumnsWritten) go
  // to the files when they are in use, else become one new locus per sampled deme. 1, or 0 after
  // a message.
  [[nodiscard]] int storeChromosomeStates();
  // Appends the site columns the sampled tips hold to the gene copies' files, switching to the
  // files first when they are not in use; called when the columns held reach the memory cap. The
  // tips' lists are the caller's to empty. Every tip must hold the same number of states as the
  // site list has unwritten sites. 1, or 0 after a message.
  [[nodiscard]] int writePolymLociToTempFiles();
  // The site columns the sampled tips hold as one new locus per sampled deme. 1, or 0 after a
  // message.
  [[nodiscard]] int writeLocusDataToArrayNew();
  // Puts the files in use: creates the directory and truncates every gene copy's file with the
  // text of the loci already stored, which are then freed. 1 (also when already in use), or 0
  // after a message.
  [[nodiscard]] int useTempFiles();
  // Merge of one batch into this collection (the master), on the main thread in batch order: the
  // batch's stored chromosomes, which must follow this collection's, are appended to them: loci
  // to loci while neither uses files; otherwise into this collection's files (put in use first),
  // the batch's files copied byte for byte or its loci written as file text. The batch keeps
  // nothing stored and its files and directory are removed. Both collections must have the same
  // samples. 1, or 0 after a message.
  [[nodiscard]] int appendStoredDataOf(TDemeCollection& batch);
  // End of a data set (or start, to be safe): frees the loci and removes the files when in use;
  // nothing is stored afterwards. 1, or 0 after a message (the files could not be removed).
  [[nodiscard]] int clearStoredData();

  // Project-file comment block: the number of chromosomes, the polymorphic sites and their
  // positions per chromosome (from 1), the ascertained ones under SNP ascertainment, and the
  // recombination events (recPositions: their number is the total stated). 1, or 0 when the
  // stream failed.
  [[nodiscard]] int writePolSiteInfo(std::ostream& os, int const& numChrom) const;
  // The samples of the project file (sample header, one line per gene copy, sample footer for
  // every sampled deme) from the loci in memory / from the temporary files, built by one line
  // builder (TSiteLineBuilder) so that both give the same text; every-site lines with
  // printAllSites. The layout's generator continues after the letters of the monomorphic DNA
  // positions. 1, or 0 after a message (missing or short locus, unreadable or inconsistent file,
  // failed stream).
  [[nodiscard]] int writeDataToVeldraFile(std::ostream& os, int const& genotypic, const TDataSetLayout& layout) const;
  [[nodiscard]] int writeLociToVeldraFileFromTempFiles(std::ostream& os, int const& genotypic,
                                                       const TDataSetLayout& layout) const;
  // The "[[Structure]]" section: one group of every sampled deme. 1, or 0 when the stream failed.
  [[nodiscard]] int write_group_section_to_Veldra_file(std::ostream& os) const;

  // ---- Expected spectra from tree branches (TDemeCollection_expectedSFS.cpp) ----
  // Adds the branches of the finished tree to the expected spectra, coalescence by coalescence
  // (TNode::updateExpSFSFromAncestor on every internal node in creation order). Called once the
  // tree has reached its root, so a failed tree adds nothing.
  void addTreeToExpectedSFS();
  // SNP ascertainment: tree lengths of the whole tree, then the branches below the panel's most
  // recent common ancestor. A tree whose ascertained part is empty adds no cell and is counted
  // in numEmptyAscertainedTrees.
  void updateExpAFSAscForDNASNPs();
  // Every expected spectrum present back to zero (cells and tree lengths).
  void zeroExpectedSpectra();

  // ---- Spectra of a simulated data set (TDemeCollection_obsSFS.cpp) ----
  // polymPosList and bootPolymPosList: (c, k) for every site k of every chromosome c of
  // polSitesInfo, in order. The argument is not used.
  void createPolymPosVector(int* unused = nullptr);
  // bootPolymPosList := a resample with replacement of the sites in use (the ascertained sites
  // under SNP ascertainment, else every site), one uniform draw per entry.
  void updateBootPolymPosVector();
  // The sites whose spectra are computed: bootPolymPosList, at most maxNumSNPs of them when
  // that cap is set. Under SNP ascertainment without resampling only the ascertained sites.
  int numSitesUsed() const;
  // Site counts of the last data set; under SNP ascertainment the polymorphic count is the
  // number of sites used (ascertained, capped by maxNumSNPs).
  TSiteCounts siteCounts() const;
  // The site-count file of the last data set (AFS::printNumMonoAndPolymSites with siteCounts and
  // the ascertainment suffix). 1, or 0 after a message.
  [[nodiscard]] int printNumMonoAndPolymSites(const char* dir, const char* genericName, int header, int numObs,
                                              int oneObs, bool append) const;
  // Counts and flags of every site in use. 0, with a message naming the site, when a site is
  // not DNA or SNP data (a state outside 0..3, or another data type): nothing is counted then.
  [[nodiscard]] int determineAllelicSiteProperties();
  // Observed spectra of the sites in use (multidimensional, per-deme and pair, or pooled, as
  // the switches ask). 0, with the spectra emptied, when the site properties are refused.
  [[nodiscard]] int computeObsMAFSandDAFS(int replicate);
  // Adds the sites to the pair matrices of demes i > j.
  int computeObsJointMAFandDAFnew3(int i, int j, AFS* maf, AFS* daf, int replicate);
  [[nodiscard]] int computePooledSFS(int replicate);
  [[nodiscard]] int computeObsMultiSFS(multiSFS* msfs, multiSFS* dsfs);
  // State of gene copy g of deme d at entry (c, k) of a site list.
  short stateAt(int d, int g, const std::pair<int, int>& site) const;

  // ---- Four-gamete test (TDemeCollection_fourGametes.cpp); dormant: no option reaches it ----
  // For every sampled deme, every pair of polymorphic sites of chromosome c (its stored locus)
  // is tested and counted as a failure or a pass in its distance class (see computeF4GTDistr);
  // pairs are split into numBatches lists tested on numThreads threads and summed in list order.
  // Appends one block per deme to outputName. 1, or 0 after a message when the file cannot be
  // written. Without any class the block has no class columns (said on the error stream).
  [[nodiscard]] int compute4GTFailures(const MY_TArrayAsVector<double>& limits, int chromosome,
                                       const my_string& outputName);

  // ---- Tree texts for the tree files (TDemeCollection_treeTexts.cpp) ----
  // A batch keeps the Newick texts of its trees, in the order it built them (chromosome order,
  // then position), so that the tree files are written after the parallel region in chromosome
  // order whatever the thread count, and the simulation takes no lock for them.
  struct TreeText {
    long position = 0;           // marker where the tree starts
    std::size_t trueBegin = 0;   // the text with branch lengths in generations, in treeTexts
    std::size_t mutBegin = 0;    // the text with the number of mutations per branch
    std::size_t end = 0;
  };
  std::string treeTexts;             // the texts, one after the other
  std::vector<TreeText> treeTextRecords;
  // Appends the texts of the current tree (a tree with a root) starting at marker `position`.
  // Does nothing without a root.
  void bufferTreeTexts(long position);
  // Writes the mutation text of the last buffered tree again from the current tree, whose
  // mutation counts grew since (a stretch laid on a tree that a recombination left as it was).
  void refreshMutationTreeText();
  // Forgets the buffered texts, keeping the storage.
  void clearTreeTexts();

  // ======== Chromosomes of a simulated data set (TDemeCollection_chromosomes.cpp; the working
  // copy in TDemeCollection_copy.cpp) ========
  // The chromosomes of one data set are split into batches of consecutive chromosomes. Every batch
  // works on a working copy of the master collection (the run's), with its own collectionID (batch
  // b: b + 1; the master alone 0) and so its own temporary directory, and simulates its
  // chromosomes one after the other; after the parallel region the master merges the batches in
  // batch order. Each chromosome draws from a generator of its own (TChromSimulation), so the
  // data set does not depend on how the chromosomes are batched or on the thread count.

  // Makes this collection a batch's working copy of master: everything operator= copies but the
  // spectra of a data set. Its own stored chromosomes are dropped. The caller then sets the
  // batch's collectionID.
  void copyEssentialStuffForSimulGeneticDataInThreads(const TDemeCollection& master);
  // Simulates chromosomes first .. end-1 in order and stores each (storeChromosomeStates): tree
  // (under SNP ascertainment, trees are drawn again until one is accepted, at most
  // run.maxAscertainmentTrees), mutations, and with run.outputTree the tree texts. The batch's
  // site and recombination totals count these chromosomes only. 1 when all are done; 0 after a
  // message naming the chromosome (failedChromosome) when one fails: the chromosomes done before
  // it stay stored. `sim` is not used.
  [[nodiscard]] int simulateIndependentChroms(int sim, int first, int end, const TChromSimulation& run);
  // On the master, for one batch that simulated chromosomes first .. end-1 (batches in order):
  // adds the batch's totals (sites, polymorphic sites, recombinations and their positions) and
  // per-chromosome counts, and appends its stored chromosomes (appendStoredDataOf). 1, or 0 after
  // a message (the batch did not store exactly those chromosomes, or the merge failed).
  [[nodiscard]] int collectSimulatedDataInBatch(TDemeCollection& batch, int first, int end);
  // When the data set is in the temporary files: reads every gene copy's file back into one locus
  // per stored chromosome and sampled deme, then removes the files; the data set is then held in
  // memory, as if no cap had been reached (the spectra and the ascertainment read states from the
  // loci). 1 (also when nothing is in files), or 0 after a message (nothing changed but the files
  // may be gone on a removal failure).
  [[nodiscard]] int loadStoredChromsFromTempFiles();
  int failedChromosome = -1;  // the chromosome that failed in the last simulateIndependentChroms, else -1

  // ---- Likelihood columns (TDemeCollection_likelihoods.cpp) ----
  // Header mode (header != 0): "\tMAFLHood_k" per minor-allele data set, then "\tDAFLHood_k" per
  // derived-allele one. Value mode: the log10 likelihood of every data set under the matching
  // expected spectrum, "\t" and fixed with 5 decimals. Returns the last value (0 when none).
  // When a likelihood is not a finite number (or an expected spectrum is missing) nothing is
  // written and the result is NaN, after a message naming the data set and why.
  double computeLHoodsFromAFS(std::ostream& os, int header, TObsAFS* obs);
  double computeLHoodsFromMultiSFS(std::ostream& os, int header, TObsAFS* obs);
  // One column: header "\tMAFLHood" / "\tDAFLHood" as the switches ask, or "\t" and the value.
  static void writeLhoodToFile(std::ostream& os, bool header, const double& value);

  // ---- Mutation models (TDemeCollection_mutations.cpp) ----
  // Every mutated site is one column: each node of the tree holds its state at that column in its
  // polymSites list, and curPolSitesInfo gets the site's record. The column index (which entry of
  // the node lists a site fills) is kept apart from the marker position (where on the chromosome
  // the site lies): when numPolSitesToKeepInMemory columns are held, the next column first writes
  // them out (writePolymLociToTempFiles) and empties the node lists, and the column index starts
  // again from 0 while positions go on. The generator is randomGenerator; every failure is
  // reported on std::cerr and fails the chromosome.
  long columnsInMemory = 0;       // columns held in the node lists since the last write-out
  long nodeListStep = 1;          // growth step of the node lists now: doubles as they fill
  static constexpr long firstNodeListStep = 1024;
  int microsatLowerBound = 0;     // state range of the current microsatellite block (0, 0: none)
  int microsatUpperBound = 0;
  double storedTreeLength = 0.0;  // CT units: tree length last measured by the SNP sprinklers
  long outOfRangeState = 0;       // a state outside the 16-bit range met by the last node routine, else 0
  bool outOfMemory = false;       // set when a list of the models could not grow; the chromosome reports it
  MY_TArrayAsVector<long> dnaHitPositions{0, 100};  // work lists of the DNA model; capacity kept
  MY_TArrayAsVector<double> dnaHitTimes{0, 100};

  // Points the collection at a chromosome's site list (emptied) and prepares the node lists for a
  // chromosome of numSites markers: every node gets an empty list growing by
  // min(numSites / 5, numPolSitesToKeepInMemory) states, at least 1; no column is held.
  void startSiteColumns(MY_TArrayAsVector<TPolymSiteInfo>* sites, long numSites);
  // Opens the next site column: writes the columns held out first when numPolSitesToKeepInMemory
  // (when positive) are held, then appends the site's record. Returns the column index at which
  // every node of the tree writes its state, or -1 after a message (no site list, write-out
  // failed, memory short). The recombining forms open their columns here too.
  [[nodiscard]] long openSiteColumn(long position, int dataType, char nucleotideRow = 0);
  // (The write-out, writePolymLociToTempFiles, is in the stored-loci section.)

  // Lays the mutations of every block of a non-recombining chromosome on the tree, block after
  // block by data type (RFLP and FREQ blocks get none); every node's mutation count starts at 0.
  // With consoleOutput the MRCA time goes to standard output. 1, or 0 after a message (no root,
  // a block failed).
  [[nodiscard]] int sprinkleMutationsNoRec(const TChromStructure& structure, int chrom);
  // The message of a block (from 0) of chromosome `chrom` whose mutations failed: where memory ran
  // out when outOfMemory is set (which it clears), else that `routine` failed there.
  void reportBlockFailure(int block, int chrom, const char* routine);
  // DNA sites first .. end-1 on the current tree of length treeLength (CT units): Poisson hits
  // placed on uniform sites; with useInfiniteSiteModel every hit is a site of its own, otherwise
  // the hits of one position make one site. mutationCounter = the hits. 1, or 0 after a message.
  [[nodiscard]] int sprinkleDNAMutationsNoRec(long const& first, long const& end, double const& mutRate,
                                              double const& transitionRate, double const& treeLength);
  // The same for a whole block on the whole tree.
  [[nodiscard]] int sprinkleDNAMutationsNoRec(TBlock const& b);
  // Every marker of a microsatellite block (positions firstPos upwards), one column each.
  [[nodiscard]] int sprinkleMicrosatMutationsNoRec(TBlock const& b);
  // Every marker of a standard block, one column each.
  [[nodiscard]] int sprinkleStandardMutationsNoRec(TBlock const& b);
  // Every marker of an SNP block: normally one SNP per marker on a branch chosen with probability
  // proportional to its length among those whose derived count reaches minFreq x tips (state 1);
  // when none does, among all branches from then on (state 2); under SNPascertainment among the
  // ascertained branches below tree.ascRoot (state 3, ascertainedTreeLength set by the caller).
  [[nodiscard]] int sprinkleSNPMutationsNoRec(TBlock const& b);

  // One marker, as the block sprinklers and the recombining per-marker forms lay it: opens the
  // column at position and runs the model's node routine from the root. 1, or 0 after a message
  // (a state leaving the 16-bit range names the state, the position and the block).
  [[nodiscard]] int sprinkleMicrosatMarker(long position, TBlock const& b);  // bounds set first
  [[nodiscard]] int sprinkleStandardMarker(long position, TBlock const& b);
  // One SNP column at position: the subtree of `mutated` carries mutState, every other node 0
  // (all 0 when mutated is null).
  [[nodiscard]] int writeSNPColumn(long position, const TNode* mutated, short mutState);
  // Range bounds of a microsatellite block from its range constraint R: none for R = 0, else
  // [1 - R/2, R/2] for even R and [-(R-1)/2, (R-1)/2] for odd R. 0 with a message for R < 0.
  [[nodiscard]] int setMicrosatBounds(int rangeConstraint);
  // True when the site columns are consistent: every node of the tree holds columnsInMemory
  // states, DNA and SNP states lie in 0..3, DNA rows in 0..7, positions never go back. Otherwise
  // false, with the first violation in *why when given.
  [[nodiscard]] bool verifySiteColumns(std::string* why = nullptr) const;

  // ---- Mutations along a recombining chromosome (TDemeCollection_recMutations.cpp) ----
  // A recombining chromosome has one tree per stretch of markers (TMarkerSpan). The walk over its
  // markers (buildNextRecTreesCT) hands every stretch to layMutationsOnSpan, which lays the
  // stretch's sites on the stretch's tree with the models of the non-recombining chromosomes: the
  // same column opening (openSiteColumn) and the same node routines, so a site reads the same
  // whatever the chromosome. Positions go on along the chromosome, block after block.

  // Walks a chromosome whose first tree is built (buildFirstTreeForRecCT) and whose site columns
  // are started (startSiteColumns), laying the mutations of every marker of every block; with
  // outputTree, keeps the texts of every distinct tree once, at its first marker
  // (bufferTreeTexts). 1, or 0 after a message: a tree could not be built ("Unable to build
  // coalescent tree for chromosome c") or the mutations of a block could not be laid.
  [[nodiscard]] int sprinkleMutationsRec(const TChromStructure& structure, bool outputTree);
  // One stretch of block b's markers on the current tree. A new tree (span.treeChanged) is
  // measured (storedTreeLength), its mutation counts are cleared and the SNP candidates dropped;
  // then the sites by the block's data type (RFLP and FREQ blocks get none); then, with
  // outputTree and a new tree, its texts at span.first. 1, or 0 after a message.
  [[nodiscard]] int layMutationsOnSpan(const TMarkerSpan& span, const TBlock& b, bool outputTree);
  // DNA sites first .. last on the current tree. sameTree: the tree is the one storedTreeLength
  // was measured on; otherwise it is measured first. 1, or 0 after a message.
  [[nodiscard]] int sprinkleDNAMutationsRec(long first, long last, TBlock const& b, bool sameTree);
  // The microsatellite (bounds of the block first) and standard marker at pos.
  [[nodiscard]] int sprinkleMicrosatMutationsRec(long pos, TBlock const& b);
  [[nodiscard]] int sprinkleStandardMutationsRec(long pos, TBlock const& b);
  // The SNP marker at pos: with mutRate > 0 Poisson(mutRate x tree length) SNPs (none when 0; one
  // without useInfiniteSiteModel), else one. Each on a branch chosen by length among those whose
  // derived count reaches minFreq x tips (state 1), else among all branches (state 2). The
  // candidate lists are kept while the tree and minFreq stay the same (the choice is the same
  // as with lists built afresh). sameTree as for DNA. 1, or 0 after a message.
  [[nodiscard]] int sprinkleSNPMutationsRec(long pos, TBlock const& b, bool sameTree);
  // Forgets the SNP candidates and descendant counts of the current tree (a new tree comes).
  void forgetSNPCandidates();
  bool snpCandidatesKept = false;      // tree.candidates hold the lists of the current tree for:
  double snpCandidatesMinFreq = 0.0;   // this minimum frequency
  bool snpDescendantsCounted = false;  // numDesc is set on the current tree

private:
  // Start of a tree for both builders; 0 with a message when there is no generator, a deme's
  // lineage count does not match its lineage list or invNChoose2 is too short.
  [[nodiscard]] int startTreeCT(bool freqData);
  // Body of both builders (TDemeCollection_coalescent.cpp).
  template <bool freqData>
  [[nodiscard]] int buildTreeCT();
  bool zeroSizeWarningGiven = false;  // the zero-size warning of the current tree was written

  [[nodiscard]] int createLineages(const MY_TArrayAsVector<int>& sizes, int markers, bool keepSizesOnMismatch);
  // Sizes in gene copies and CT units / growth rates and the growth flag, one per deme (counts
  // already checked).
  void applyDemeSizes(const MY_TArrayAsVector<long>& sizes);
  void applyGrowthRates(const MY_TArrayAsVector<double>& rates);
  // 1 when count equals numDemes; else a message naming what and 0.
  [[nodiscard]] int countMatches(int count, const char* what) const;
};

// Text dump of the demes, matrices and events.
std::ostream& operator<<(std::ostream& os, const TDemeCollection& coll);
