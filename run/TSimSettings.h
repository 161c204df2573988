#pragma once

// The settings of one run: everything the parameter file gives, the output names, the chromosome
// structures, an embedded deme collection and parameter model. Its static members record the
// switches main settles from the command line; each run reads them once, into the TSimSwitches
// value its driver functions take (commandLineSwitches). Its members are defined in several files,
// one per concern; each banner below names the file.

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/THistoricalEvent.h"
#include "engine/TMigrationMatrix.h"
#include "estimation/TParamValues.h"
#include "estimation/TSampleParameters.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"
#include "foundation/my_string.h"
#include "foundation/threadTeam.h"
#include "engine/TBlock.h"
#include "engine/TChromStructure.h"
#include "engine/TSimSwitches.h"
#include "run/TTreeFiles.h"

class GlobalRandom;
class TStackedSpectrumFiles;
class TExpectedSFS;
class TF4GTDistr;
class TObsAFS;
class TSFSBatches;

class TSimSettings {
public:
  // ======================================================================================
  // The command line's switches (static). main writes them (applyProcessSwitches) before the
  // runs, outside every parallel region; they are read by commandLineSwitches alone, which each
  // run starts from. The two that a read writes are noted.
  // ======================================================================================

  inline static int numBatches = 12;                     // -B, 1 to 100
  inline static int numThreads = 1;                      // -c, at most numBatches; 0 lets OpenMP choose
  inline static int ascertainedDeme = -1;                // -a
  inline static int ascertainedSize = 0;                 // -A
  inline static int numPolSitesToKeepInMemory = 100000;  // -k
  inline static double brentTOL = 0.01;                  // -w, clamped to 1e-5..0.1
  inline static int maxNumSNPs = 0;                      // -s, 0 outputs all SNPs
  inline static int useInfiniteSiteModel = 0;            // -I sets 1
  inline static bool SNPascertainment = false;           // -a or -A
  inline static bool compDAF = false;                    // -d
  inline static bool compMAF = false;                    // -m
  inline static bool isMultiSFS = false;                 // -u (not with pooled spectra)
  inline static bool computePooledSFS = false;           // -P
  inline static bool printAllSites = false;              // -S
  inline static bool outputTree = false;                 // -T
  // Set by scanTplFile when a line of the template holds "FREQ".
  inline static bool isFREQData = false;
  // Output directory of the latest parameter file read by name (readInputFile): its base name
  // followed by "/".
  inline static std::string workingDirectory;

  // Switches of dormant paths: no option sets them.
  static constexpr double testValue = 0.0;
  static constexpr bool doF4GT = false;   // four-gamete test
  static constexpr bool SMC2 = false;     // sequential-Markov variants of recombination
  static constexpr bool pureSMC = false;
  static constexpr bool polyFit = false;  // polynomial fit of a likelihood profile
  inline static const my_string mcmcFileName;

  // The switches of a run as the command line gives them: the statics above, the spectrum
  // switches (AFS::includeMonoSites, minValidSFSEntry) and the output flags (OUTPUT_VELDRA,
  // OUTPUT_DNA_AS_SNP); the run then takes its own decisions into its copy (its output directory,
  // whether its data can be ascertained).
  static TSimSwitches commandLineSwitches();

  // ======================================================================================
  // Instance fields, in declared order. The run prefix is workingDirectory followed by the run
  // name (baseName, "_" and the run number from 1).
  // ======================================================================================

  my_string parFileName;        // parameter-file name given to the reader
  my_string genFileName;        // run prefix + ".gen"
  my_string batchListFileName;  // run prefix + ".vlb": the list of project files
  my_string genericName;        // run prefix
  my_string batFileName;        // run prefix + ".bat"
  my_string outputName;         // run prefix: prefix of the per-data-set project files
  my_string paupFileName;       // run prefix + ".paup"
  my_string logFileName;        // workingDirectory + baseName + ".log"
  my_string trueTreesFileName;  // run prefix + "_true_trees.trees"
  my_string mutTreesFileName;   // run prefix + "_mut_trees.trees"
  my_string ascTreesFileName;   // run prefix + "_asc_trees.trees" under SNP ascertainment, else empty
  my_string simParamFileName;   // run prefix + ".simparam": the echo of the parameter file
  my_string baseName;           // parameter-file name without directory and extension
  my_string tplFileName;        // template file name (set by main)
  my_string tplParFileName;     // template name without extension + ".par" (set by main)

  int numDemes = 0;
  int numChromStructures = 0;   // 1, or numLoci when each chromosome has its own structure
  int numLoci = 0;              // independent chromosomes to simulate
  int ownStructurePerLocus = 0; // nonzero: every independent chromosome has its own structure
  int numMigMatrices = 0;       // matrices given in the file (0 = no migration)
  int numEvents = 0;            // historical events, the activations of ancient samples included
  int curChromosome = 0;        // chromosome being simulated

  TDemeCollection demeCollection;                  // set up from the arrays below
  MY_TSArrayAsVector<THistoricalEvent> events;     // sorted by time, equal times in input order
  MY_TArrayAsVector<long> demeSizes;
  MY_TArrayAsVector<double> sampleAges;            // generations
  MY_TArrayAsVector<double> inbreedingCoefs;
  MY_TArrayAsVector<double> growthRates;
  MY_TArrayAsVector<int> sampleSizes;              // gene copies per deme
  MY_TArrayAsVector<TMigrationMatrix> migrationMatrices;  // rates multiplied by CTTimeUnit; at least one

  // Per chromosome structure: numChromStructures entries each, all null when there is none.
  // Created together by createNewChromStructures, released together by clean.
  MY_TArrayAsVector<int>* blockMarkerCounts = nullptr;  // owned: markers of each block
  MY_TArrayAsVector<TBlock>* blocks = nullptr;          // owned: the linkage blocks
  int curDataType = 0;              // data type of the last block read
  bool outputExpectedSFS = false;   // the last FREQ block carried the word "OUTEXP"
  long* totNumMarkers = nullptr;    // owned: markers of all blocks
  double* totRecRate = nullptr;     // owned: total recombination rate of the chromosome
  double* totMutRate = nullptr;     // owned: sum of markers x mutation rate
  double curTransitionRate = 0.0;   // values of the block line being read
  double curRecRate = 0.0;
  double curMutRate = 0.0;
  double curGeomParam = 0.0;
  int curRangeConstraint = 0;
  int treeCounter = 0;              // trees written to the tree files in this run
  bool treesBlockOpen = false;      // this run's trees block is open in the tree files

  TSampleParameters sampleParameters;           // parameters and rules of an estimation file
  MY_TArrayAsVector<my_string> paramNames;      // the template's parameter names
  MY_TIArrayAsVector<TParamValues> paramValueRows;  // owns its rows
  // Not owned: the value rows of a definition file, read once by the master settings, where each
  // run reads its own row (copyEssentialStuff) rather than copying the table. Null: the rows are
  // paramValueRows.
  const MY_TIArrayAsVector<TParamValues>* sharedValueRows = nullptr;
  bool* hasMixedDataTypes = nullptr;  // owned: some block's type differs from the one before it
  int* numBlocks = nullptr;           // owned: linkage blocks of each structure
  int totalSampleSize = 0;
  int simulationCounter = 0;          // data simulations done with this object
  // Seed of this run's stream, deriveStreamSeed(user's seed, Run, run index): the data sets'
  // streams derive from it.
  long runStreamSeed = 0;
  int numParamNames = 0;
  int numDefinitionRows = 0;
  std::string tplText;                // template text held in memory
  std::string parText;                // parameter-file text held in memory
  // Set by the last parameter-file read that failed on an output (its directory or record)
  // rather than on its input. Not copied by assignment.
  bool readFailedOnOutput = false;
  my_string f4gtFileName;             // four-gamete-test file; not copied by assignment
  // What went wrong in the genealogies of this run, counted by the drivers after each parallel
  // region and said once at the end of the run (reportGenealogyNotes), however many genealogies
  // and evaluations the run made. Not copied by assignment.
  struct GenealogyNotes {
    long genealogies = 0;       // expected-spectra genealogies simulated
    long failed = 0;            // of them, those that did not reach their most recent common ancestor
    long emptyAscertained = 0;  // of them, those without a branch polymorphic in the ascertainment panel
    long zeroSizeTrees = 0;     // trees of any kind in which a deme of size 0 held lineages
    int zeroSizeDeme = -1;      // the first such deme
  };
  GenealogyNotes genealogyNotes;

  // Owned by the run loop and set by it before the run's drivers start; neither is copied by
  // assignment.
  GlobalRandom* batchGenerators = nullptr;  // not owned: one generator per batch, batch b at entry b
  TTreeFiles* treeFiles = nullptr;          // not owned: the tree files of the program (-T)
  // Not owned: the spectrum files the data sets of the program fill (without -j); null for none.
  TStackedSpectrumFiles* stackedSpectra = nullptr;
  // The echo of the parameter file (".simparam"): opened by the read with echo, written by the
  // run loop, closed by closeSimParamRecord. Not copied by assignment.
  std::ofstream simParamRecord;
  // Observed four-gamete distribution: created by the dormant four-gamete path (readObs4GTDistr),
  // whose caller frees it; null in the program. Not copied by assignment.
  TF4GTDistr* F4GTDistr = nullptr;

  // ======================================================================================
  // run/TSimSettings.cpp: construction, clean-up, set-up of the deme collection
  // ======================================================================================

  TSimSettings();
  // Deep copy; f4gtFileName and treeCounter start empty and 0, and the objects of the run loop
  // (generators, tree files, record, four-gamete distribution) unset. No caller in the program
  // (dormant/TSimSettings_dormant.cpp): batches copy the collection alone
  // (TDemeCollection::copyEssentialStuffForSimulGeneticDataInThreads).
  TSimSettings(const TSimSettings& other);
  // Deep copy of every field but f4gtFileName and treeCounter, which keep their values, and the
  // objects of the run loop, which stay as they were. The copy's deme collection is a full copy of
  // the source's (TDemeCollection::operator=) on the copy's own migration matrices, with the
  // source's generator and switches. No caller in the program (dormant/TSimSettings_dormant.cpp),
  // as the copy above.
  TSimSettings& operator=(const TSimSettings& other);
  ~TSimSettings();

  // Releases the chromosome structures; numChromStructures becomes 0. Safe to call repeatedly.
  void clean();

  // What a run needs from the master settings read before the run loop: the parameter model,
  // template names and text, parameter names, run count (copied), and the master's value rows,
  // read in place (sharedValueRows): the master outlives its runs. A run's cost does not grow with
  // the number of rows.
  void copyEssentialStuff(const TSimSettings& master);
  // Value row `row`: of paramValueRows when this object has rows of its own (read or drawn), else
  // of sharedValueRows; null when there is no such row.
  const TParamValues* valueRow(int row) const;

  // Sets up demeCollection from the arrays read, in the fixed order (create_demes ...
  // initialize_inbreeding_coefficients, create_lineagesNoRec) and primes its per-chromosome
  // fields from the first chromosome structure. 1, or 0 after a message on std::cerr.
  [[nodiscard]] int setUpDemeCollection();

  // ======================================================================================
  // run/TSimSettings_chromStructures.cpp: chromosome structures
  // ======================================================================================

  // clean, then n empty structures with zero totals; zeroes the current-block values.
  void createNewChromStructures(int n);
  // Empties every structure's blocks and totals, keeping their number and storage. Returns 1.
  int resetChromStructures();
  // DataType code of the block holding marker `locus` (from 0) of a chromosome; STANDARD for a
  // locus beyond the last block or a structure without blocks. No caller in the program
  // (dormant/TSimSettings_dormant.cpp); the live path is TDataSetLayout::getDataType.
  int getDataType(const int& locus, const int& chromosome) const;
  // Appends `block` to structure s: positions, the previous block's rate, marker list and totals.
  void addBlock(int s, TBlock block);
  // totRecRate[s] and hasMixedDataTypes[s] from the blocks of structure s.
  void finishChromStructure(int s);
  // The engine's view of structure s (0 <= s < numChromStructures): its blocks and totals.
  TChromStructure chromStructure(int s) const;
  // Structure of chromosome c: c when every chromosome has its own structure, else 0.
  int structureOfChromosome(int c) const { return ownStructurePerLocus ? c : 0; }

  // ======================================================================================
  // run/TSimSettings_parFile.cpp: the parameter file and its echo
  // ======================================================================================

  // Reads a parameter file from an open stream into the demographic arrays and chromosome
  // structures. 0 when the stream is failed at entry (nothing changed) or when the file is
  // refused (one line on std::cerr naming the section and line); else 1. With `echo` the record
  // simParamRecord is written to "./" + simParamFileName. `run` is not used; the echo shows the
  // spectra a FREQ block writes (sw.compMAF, sw.compDAF). A quiet read says nothing.
  [[nodiscard]] int readInputFile(const TSimSwitches& sw, std::istream& is, bool newStructures, int run, bool echo,
                                  bool quiet = false);
  // Derives the output names from `name` (the ascertained-tree file under sw.SNPascertainment),
  // sets workingDirectory, creates that directory and reads the file. 0 when the directory cannot
  // be made, the file cannot be opened or is refused.
  [[nodiscard]] int readInputFile(const TSimSwitches& sw, const my_string& name, bool newStructures, int run,
                                  bool echo);
  // The read of one run: the parameter file, or the file made from the template. 1, or 0 after
  // a message on std::cerr.
  [[nodiscard]] int readInputFiles(const TSimSwitches& sw, const bool& hasTpl, const bool& drawParams,
                                   const my_string& parName, const my_string& tplName, const int& run);
  // Reads parText without echo.
  [[nodiscard]] int readParFileFromString(const TSimSwitches& sw, bool newStructures, int run);
  // Closes the ".simparam" record of the run (the run loop writes its last lines first). 1, or 0
  // when the record could not be written, after a message on std::cerr.
  [[nodiscard]] int closeSimParamRecord();

  // ======================================================================================
  // run/TSimSettings_dataDriver.cpp: driver for genetic data; run/TSimSettings_dataOutput.cpp:
  // output files of a simulated data set
  // ======================================================================================

  // The chromosomes of a data set in batches of consecutive chromosomes, as (first, end) pairs:
  // numBatches batches of numLoci / numBatches chromosomes, the last taking the rest, when
  // numBatches <= numLoci; else one chromosome per batch. Empty when either count is below 1.
  static std::vector<std::pair<int, int>> splitChromosomeBatches(int numLoci, int numBatches);
  // The engine's view of the chromosome structures; the letters of DNA positions without a site
  // come from `letters` (none when null: the data lines cannot be written).
  TDataSetLayout dataSetLayout(GlobalRandom* letters = nullptr) const;
  // Project file of data set sim (from 0): outputName, "_", sim + 1, ".vlp".
  std::string projectFileName(int sim) const;
  // What a data run needs before its first data set: a data type with mutations, chromosomes,
  // batches, seeded batch generators, and what checkDataOptions asks. 1, or 0 after a message.
  [[nodiscard]] int checkDataRun(const TSimSwitches& sw, int genotypic) const;
  // What the model must hold for the options of a data run (FREQ runs pass): with genotypic data
  // (-g) an even sample in every deme; with spectra (sw.compDAF, sw.compMAF) data they can be made
  // from (SNP blocks, or DNA blocks written as SNPs, sw.outputDnaAsSnp). Needs only the parameter
  // file read, so the program checks it before writing anything. 1, or 0 after a message.
  [[nodiscard]] int checkDataOptions(const TSimSwitches& sw, int genotypic) const;

  // Simulates numSims data sets one after another under the run's switches sw, which the
  // collection reads too: for each, its output stage (TDataSetOutput) opens the project file,
  // generateTreeAndMutationsMultiThreaded simulates it, the stage writes its files and lists the
  // project file in batchList (when open) once it is complete. counter grows by 1 per data set.
  // The likelihood tables hold (numBoot + 1) x numSims entries, data set s replicate j at
  // s (numBoot + 1) + j. 1; 0 after a message when the run cannot start or a data set fails: that
  // data set leaves no project file, no listing and no temporary file, and the run stops there.
  [[nodiscard]] int generateDataPerSimulation(const TSimSwitches& sw, int numSims, int& counter, int genotypic,
                                              int phased, int numBoot, double* mafLhoods, double* dafLhoods,
                                              bool& obsFound, int dadi, int jobs, std::ofstream& batchList);
  // One data set's chromosomes (sim from 0): simulates them in parallel batches (batch b drawing
  // from batchGenerators[b]) and merges them into demeCollection in batch order, the batches' tree
  // texts (-T) in chromosome order. Opens no file. 1, or 0 after a message.
  [[nodiscard]] int generateTreeAndMutationsMultiThreaded(const TSimSwitches& sw, int sim);

  // ======================================================================================
  // run/TSimSettings_trees.cpp: NEXUS tree files (-T)
  // ======================================================================================

  // Opens the files of treeFiles not yet open (true trees; mutation trees unless every block is
  // SNP; ascertained trees only under SNP ascertainment, sw.SNPascertainment), each starting with
  // "#NEXUS", and opens this run's trees block in each. The files opened by the first run receive
  // every run's trees. 1, or 0 after a message when a file cannot be created or written, or there
  // are no tree files.
  [[nodiscard]] int writePAUPHeader(const TSimSwitches& sw);
  // Closes this run's trees block in each open file. 1, or 0 after a message. `numSims` is not used.
  [[nodiscard]] int writePAUPTreeFooter(int numSims);
  // After a failure of the run: closes its trees block ("end;") in each file that can still be
  // written, so the files stay valid NEXUS; says nothing (the failure was reported).
  void endTreeBlocksAfterFailure();

  // ======================================================================================
  // dormant/TSimSettings_fourGametes.cpp: four-gamete-test statistics (doF4GT stays false)
  // ======================================================================================

  // create4GTArraysAndCompute4GTFailures for every independent chromosome in order. 1, or 0
  // after a message.
  [[nodiscard]] int computeF4GTstats();
  // Distance classes from "recDist_4gt.txt" in the current directory (line 1 skipped, then one
  // limit per non-blank line; a missing file is reported and leaves no class), then the test of
  // chromosome c into f4gtFileName (TDemeCollection::compute4GTFailures). 1, or 0 after a message.
  [[nodiscard]] int create4GTArraysAndCompute4GTFailures(int c);
  // Creates F4GTDistr once and reads the observed distribution from f4gtFileName ("../" in front
  // with parentDirectory). 1; 0 after a message when the file exists but cannot be read (a missing
  // file leaves the distribution empty).
  [[nodiscard]] int readObs4GTDistr(bool parentDirectory);
  // One genealogy of the expected spectra with recombination, on demeCollection: a first tree
  // (buildRandomFirstTreeForRecCTFast), kept in the collection's second tree with its length L;
  // a Poisson number R of recombinations of mean m x L x CTTimeUnit x r (r the FREQ block's
  // recombination rate, m the integer part of recFactor (the dormant testValue) when it is above
  // 0, else 1000) placed on it and the second tree replayed from them; a line "L\tm\tr\tR\tL2"
  // (lengths in generations) in mrcaFile ("MRCAs.txt") when it is given; the second tree's
  // branches into the expected spectra (TTree::updateExpAFSForDNASNPs). The collection is reset
  // afterwards. 1; 0 after a message when the first tree or the replay fails (nothing is added).
  [[nodiscard]] int updateSFSand4GTDistributions(double recFactor, std::ostream* mrcaFile);
  // A log-uniform number of recombinations: 10^(u log10(M + 2.326348 sqrt(M))), u uniform in
  // [0, 1), M = firstTreeLength x CTTimeUnit x r x the largest distance of F4GTDistr; 0 when the
  // bound is below 1, and after a message without F4GTDistr.
  long computeNumRecs();
  // Recombination rate of the first FREQ block of the first structure; 0 when there is none.
  double freqRecombinationRate() const;

  // ======================================================================================
  // run/TSimSettings_sfsDriver.cpp: driver for expected spectra
  // ======================================================================================

  // Adds the expected spectra of numSims genealogies to the collection's spectra, under the run's
  // switches sw (which the collection reads too). The genealogies are split into batches
  // (TSFSBatches::split); batch b draws from batchGenerators[b] on a copy of these settings, in
  // parallel unless sw.numThreads is 1, and the batches are added in batch order, so the sums do
  // not depend on the thread count. A genealogy that fails is counted in genealogyNotes (the
  // parameters in "badParams.txt"), adds nothing and is not retried. Returns the number of genealogies added
  // (the spectra's simulation count), or 0 with a message when every genealogy failed or the
  // batches cannot run (no genealogy asked, generators not seeded, memory); 0 without a message
  // when a signal asked the run to stop (the genealogies are given up). `counter` is not used.
  [[nodiscard]] int generateSFSPerSimulation(const TSimSwitches& sw, int numSims, int& counter);
  // The same on batch state kept by the caller from one call to the next (run/TSFSBatches.h):
  // each batch's collection is refreshed from this one's model in the storage of the previous
  // call, so repeated calls (the likelihood maximisation's evaluations) allocate nothing for
  // their batches, and the batch count lowered by one call stays lowered for the next. Returns
  // the number of genealogies added; 0 when every genealogy failed (counted in genealogyNotes,
  // no message: an estimation scores the evaluation as its worst point); -1 when the batches
  // cannot run, with a message, or when a signal asked the run to stop, without one (nothing is
  // added: the genealogies of the batches are given up).
  [[nodiscard]] int generateSFSPerSimulation(const TSimSwitches& sw, int numSims, TSFSBatches& batches);
  // One genealogy on this object's collection: its branches into the collection's expected
  // spectra, then the collection is reset for the next one (also after a failure). 1, or 0 when
  // the coalescent failed (reported, nothing added). `sim` is not used. No caller in the program
  // (dormant/TSimSettings_dormant.cpp); the live path is simulateGenealogyForSFS on each batch's
  // collection.
  [[nodiscard]] int generateTreeAndUpdateSFSFast(const TSimSwitches& sw, const int& sim);
  // The same on collection c, a batch's copy of this object's model; reads these settings only,
  // so batches may call it in parallel.
  [[nodiscard]] int simulateGenealogyForSFS(const TSimSwitches& sw, TDemeCollection& c) const;
  // Adds the trees with a deme of size 0 that collection c counted to genealogyNotes, and clears
  // c's count.
  void takeZeroSizeTrees(TDemeCollection& c);
  // Says on the error stream, once, what genealogyNotes holds (failed genealogies, genealogies
  // without an ascertained branch, trees with a deme of size 0 holding lineages), then clears it.
  void reportGenealogyNotes(const TSimSwitches& sw);
  // Adds a batch's (or the other settings') expected spectra of the kinds in use into this
  // collection's spectra. The form of settings has no caller in the program
  // (dormant/TSimSettings_dormant.cpp); the live path is the form of a batch.
  void aggregateExpSFS(const TSimSwitches& sw, const TExpectedSFS& batch);
  void aggregateExpSFS(const TSimSwitches& sw, const TSimSettings& other);

  // Observed spectra and the likelihood table. Without readObs only the table is opened (when
  // stream is null). With readObs the observed spectra of the kinds in use are read into obs
  // (created when null) from the files named after baseName ("../" in front with inParentDir);
  // missing files leave no observation (with a message), unreadable ones are refused. The table
  // tableName is opened when stream is null, and with readObs its header line is written:
  // parameter names (estimation model with estHeader, template names with defHeader), then one
  // likelihood column per observed data set. 1, or 0 after a message on std::cerr.
  [[nodiscard]] int readObservedSFS(const TSimSwitches& sw, bool inParentDir, const bool& readObs, TObsAFS*& obs,
                                    std::ofstream*& stream, const bool& estHeader, const bool& defHeader,
                                    const my_string& tableName);
  // The observed spectra of the kinds in use (minor allele with compMAF, derived with compDAF)
  // read into obs (created when null) from the files named after prefix: pooled, multidimensional
  // or per deme and pair as the switches ask. A kind whose file is missing leaves no observation
  // (with a message); a file that cannot be read is refused. 1, or 0 after a message.
  [[nodiscard]] int readObservedSpectra(const TSimSwitches& sw, const std::string& prefix, TObsAFS*& obs);
  // The file whose presence tells whether the observed spectrum of a kind exists (for the
  // per-deme and pair layout, the file the observation count is taken from).
  std::string observedSpectrumFileName(const TSimSwitches& sw, const std::string& prefix, bool isMAF) const;
  // The same for a model of the given sample sizes (one per deme).
  static std::string observedSpectrumFileName(const TSimSwitches& sw, const std::string& prefix, bool isMAF,
                                              const std::vector<int>& sampleSizes);

  // ======================================================================================
  // run/TSimSettings_templates.cpp: estimation, template and definition files
  // ======================================================================================

  // Parameter names stand in a template as whole tokens (estimation/templateSubstitution.h); the
  // first numParamNames entries of paramNames are replaced by the texts of a value row.

  // Reads the estimation file into sampleParameters, derives the rule bounds, makes paramNames
  // the names of the model (simple, then complex) and empties paramValueRows. 1, or 0 after a
  // message.
  [[nodiscard]] int readEstimationFile(const my_string& path);
  // Reads a definition file: a line of names, then one row of values per non-blank line (row i
  // serves run i). Every row has one value per name. With simpleOnly the names are the simple
  // parameters of sampleParameters in their order, the values numbers, and each row gains the
  // complex parameters computed from them ("%i" / "%.8e"); the model keeps the last row's
  // values. Sets paramNames, numParamNames, paramValueRows and numDefinitionRows. 1, or 0 after
  // a message naming the line (also for a file without a row). `tpl` is not used.
  [[nodiscard]] int readDefinitionFile(const my_string& def, const my_string& tpl, const bool& simpleOnly);
  // Draws sampleParameters under its rules with demeCollection's generator and appends the row
  // of their texts to paramValueRows. 1, or 0 after a message (nothing appended).
  [[nodiscard]] int drawParametersFromDistributions();
  // Row `row` < 0: the first numParamNames names, tab-separated; else that row's texts. No end of
  // line; nothing for a row that does not exist.
  void writeParametersFromDef(std::ostream& os, int row) const;
  // Sets isFREQData when a line of the template holds "FREQ", and warns on the error stream about
  // every parameter name that neither the template nor an equation of the model uses. 1, or 0
  // after a message when it cannot be read.
  [[nodiscard]] int scanTplFile(const char* file);
  // Reads the template `file` into `preview`, quietly and without writing anything, with every
  // simple parameter of sampleParameters at the lower bound of its prior and the complex ones
  // computed from them: what the template describes before any run. 0 when it cannot be read so.
  [[nodiscard]] int readTemplateAtPriorMinima(const TSimSwitches& sw, const char* file, TSimSettings& preview) const;
  // The same at the priors' lower (upper false) or upper bounds.
  [[nodiscard]] int readTemplateAtPriorBounds(const TSimSwitches& sw, const char* file, bool upper,
                                              TSimSettings& preview) const;
  // Reads the template `file` into `preview` as the first run will, quietly and without writing
  // anything: with the first value row when the rows are known before the runs (a definition
  // file), else (values drawn per run) at the priors' lower bounds. `sameSamples` tells whether the
  // run samples the demes and gene copies of the preview: always with a value row; for drawn values
  // when the template at the priors' upper bounds has them too. 0 when it cannot be read so.
  [[nodiscard]] int readTemplateOfFirstRun(const TSimSwitches& sw, const char* file, TSimSettings& preview,
                                           bool& sameSamples) const;
  // The template `file` with `row` substituted, read quietly into `preview`. 0 when it cannot be.
  [[nodiscard]] int readTemplateWithRow(const TSimSwitches& sw, const char* file, const TParamValues& row,
                                        TSimSettings& preview) const;

  // Substitutes value row `run` into the template `tpl` and writes the parameter file `par`
  // (truncating). When the row was made from the model (a draw, or a definition row with
  // simpleOnly) the model takes its values. 0 when the template cannot be opened (no message:
  // the caller names the template), or after a message when it cannot be read, the row is
  // missing or short, `par` is the template or cannot be written.
  [[nodiscard]] int createParFileFromTemplateFile(const my_string& tpl, const my_string& par, int run);
  // The forms below run inside the output directory: the template is tplFileName when absolute,
  // else "../" + tplFileName. The best-parameter file is the template name without directory and
  // extension + "_maxL.par", in the current directory.
  // Substitutes `row` and writes tplParFileName, or with maxL the best-parameter file. 1, or 0
  // after a message. No caller in the program (dormant/TSimSettings_dormant.cpp), nor has the
  // form of best parameters below; the live path is createParFileFromTemplateFileNew.
  [[nodiscard]] int createParFileFromTemplateFile(TParamValues& row, bool maxL);
  // Substitutes `row` into tplText (read at first use) and stores the result in parText; with
  // maxL also writes the best-parameter file. 1, or 0 after a message.
  [[nodiscard]] int createParFileFromTemplateFileNew(TParamValues& row, bool maxL);
  // Best-parameter file: the model takes bestParameters (same layout), recomputes its complex
  // parameters and the template filled with all their texts is written as with maxL. 1, or 0
  // after a message.
  [[nodiscard]] int createParFileFromTemplateFile(const MY_TArrayAsVector<TParameter>& bestParameters);

  // ======================================================================================
  // run/TSimSettings_maxLhood.cpp: the likelihood the maximisation fits. The maximisation
  // itself drives these settings from the layer above (maximisation/).
  // ======================================================================================

  // The allele kind fitted: derived with compDAF (also when compMAF is set too), else minor.
  static bool fitsMinorAllele(const TSimSwitches& sw);
  // The observed data set fitted: the last one of the fitted kind (multidimensional ones with
  // isMultiSFS). Null when there is none.
  static const AFS* fittedObservation(const TSimSwitches& sw, const TObsAFS& obs);
  static const multiSFS* fittedMultiObservation(const TSimSwitches& sw, const TObsAFS& obs);
  // The number of observed data sets of the fitted kind (multidimensional ones with isMultiSFS).
  static int fittedObservationCount(const TSimSwitches& sw, const TObsAFS& obs);
  // log10 likelihood of the fitted data set under the collection's expected spectrum of the same
  // kind, which holds relative values (it is conditioned in place). NaN when either is missing;
  // may be -infinity.
  double fittedLhood(const TSimSwitches& sw, const TObsAFS& obs);
  // The likelihood of the fitted data set taken as its own expectation: the largest any model
  // can give it. 0 when there is no data set of the fitted kind.
  double computeMaxObsLhood(const TSimSwitches& sw, const TObsAFS& obs) const;

private:
  // Step of operator=: the copy's collection, on the copy's own matrices (dormant).
  void copyDemeCollection(const TSimSettings& other);
};
