#pragma once

#include <iosfwd>
#include <vector>

#include "engine/TDeme.h"
#include "engine/THistoricalEvent.h"
#include "engine/TMigrationMatrix.h"
#include "engine/TTree.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"

class GlobalRandom;

// The demographic model and the current genealogy of one simulation thread: demes, migration
// matrices, sorted historical events, the list of active demes, the gene tree, the generator,
// and the per-chromosome bookkeeping. Times are continuous-time (CT) units of CTTimeUnit
// generations; deme sizes in CT units are gene copies / CTTimeUnit.
//
// Set-up, in this order: create_demes, initialize_deme_size, initialize_growth_rates,
// initialize_events, initialize_samp_size, initialize_sample_ages,
// initialize_inbreeding_coefficients, (TNode::numPop = numDemes) create_lineagesNoRec,
// calcInvNChoose2. Each returns 0 with a message when refused.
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
  bool tempFilesFlag = false;    // temporary files exist and are removed with the collection

  // ======== Process-wide tables (written during set-up only) ========
  static constexpr double CTTimeUnit = 1000000.0;  // generations per CT unit
  static std::vector<double> invNChoose2;          // entry k = 1 / C(k, 2), k up to twice the sample
  static bool isInbreeding;                        // time-0 inbreeding switch
  static bool initIsGrowthRate;                    // some deme grows at the start
  static bool isFreqDataType;                      // the run uses the FREQ data type
  // One site list per chromosome; allocated by the genetic-data driver, freed with the run's
  // static tables.
  static MY_TArrayAsVector<TPolymSiteInfo>* polSitesInfo;

  TDemeCollection() = default;
  TDemeCollection(const TDemeCollection&) = delete;
  TDemeCollection& operator=(const TDemeCollection&) = delete;
  ~TDemeCollection();

  // ---- Set-up (TDemeCollection.cpp) ----
  // Keeps the matrix list; numDemes = the size of its first matrix; every matrix must be
  // allocated with that size. Demes take their default values (existing lineage lists and loci
  // stay); each deme's initial emigration rate comes from the first matrix. A matrix with a
  // non-zero diagonal is warned about once per process: the diagonal is not a rate. Returns
  // numDemes, or 0 with a message.
  int create_demes(const MY_TArrayAsVector<TMigrationMatrix>* matrices);
  // Deme sizes in gene copies; also the CT sizes. 0 when the count differs from numDemes or a
  // size is negative.
  int initialize_deme_size(const MY_TArrayAsVector<long>& sizes);
  // Growth rates, the collection's growth flag and initIsGrowthRate. 0 on a count mismatch
  // (growth flags then false).
  int initialize_growth_rates(const MY_TArrayAsVector<double>& rates);
  // Replaces the event list by the given events in sorted order. 0 (list unchanged) when an
  // event names a deme or a matrix that does not exist, or holds a value that is not finite.
  int initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents);
  // Sample sizes (and lineage counts). 0 on a count mismatch or a negative size.
  int initialize_samp_size(const MY_TArrayAsVector<int>& sizes);
  // Sample ages in generations. 0 on a count mismatch or an age that is negative or not finite.
  int initialize_sample_ages(const MY_TArrayAsVector<double>& ages);
  int initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs);
  // Sets the sample sizes, allocates the tree (2n - 1 records for the n sampled gene copies)
  // and hands each deme its tips, deme 0 first. Returns 0 with a message on a count mismatch,
  // an empty sample or a memory failure.
  int create_lineagesNoRec(const MY_TArrayAsVector<int>& sizes, int const& markers);
  // The same for the likelihood maximisation: a count mismatch keeps the present sample sizes.
  int create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sizes, int const& markers);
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
  int ReserveLoci(int n);
  // Frees the owned loci of every deme; the slots stay.
  void flushLoci();

  // ---- Historical events (TDemeCollection_events.cpp) ----
  // CT time of every event = time / CTTimeUnit; may be called any number of times. Returns 1.
  int rescaleEventsCT();
  // Applies event `index` at CT time t (moves, size, growth, matrix, migration switch); with
  // record, logs every partial-move migrant and then the event. The emigration rates of the
  // active demes are the caller's to recompute once every event of time t is applied.
  // Returns 1, or 0 with a message.
  int implementEventCT(int const& index, double t, bool record);
  // Appends one step to the current event log (created on first use).
  void logTinyEvent(const TTinyEvent& step);

  // ---- Continuous-time coalescent (TDemeCollection_coalescent.cpp) ----

  // ---- Temporary per-individual files (TDemeCollection_tempFiles.cpp) ----
  // Removes this collection's temporary files and directory; 1 on success.
  int removeTempFiles();

private:
  int createLineages(const MY_TArrayAsVector<int>& sizes, int markers, bool keepSizesOnMismatch);
  // 1 when count equals numDemes; else a message naming what and 0.
  int countMatches(int count, const char* what) const;
};

// Text dump of the demes, matrices and events.
std::ostream& operator<<(std::ostream& os, const TDemeCollection& coll);
