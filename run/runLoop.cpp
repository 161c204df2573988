#include "run/runLoop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"
#include "foundation/messageText.h"
#include "foundation/randomStreams.h"
#include "lorvane_version.h"
#include "run/TSimSettings.h"
#include "run/commandLine.h"
#include "run/driverSeams.h"
#include "run/globals.h"
#include "run/runRecords.h"
#include "run/runExpectedSFS.h"
#include "run/TStackedSpectrumFiles.h"
#include "run/signalHandling.h"
#include "run/stopCleanup.h"
#include "stats/AFS.h"
#include "stats/TObsAFS.h"
#include "stats/multiSFS.h"

namespace {

// What lives from the first run that needs it to the end of the program.
struct LoopState {
  BatchGenerators generators;              // batch b of every run draws from entry b
  TTreeFiles treeFiles;                    // -T: opened by the first run, every run's trees
  std::unique_ptr<std::ofstream> mrcaFile;  // "MRCAs.txt": opened by the first FREQ run
  TObsAFS* observed = nullptr;             // owned: read by the first FREQ run
  std::ofstream* lhoodTable = nullptr;     // owned: opened with the observed spectra
  std::ofstream* secondStream = nullptr;   // owned: handed to the maximisation
  std::ofstream* paramTable = nullptr;     // owned: ".params"
  TStackedSpectrumFiles stacked;           // the spectrum files every run adds its observations to
  bool lhoodObsStarted = false;            // ".lhoodObs" has its header
  int lhoodObsColumns = 0;                 // the observations of each kind its header names
  bool diagonalWarned = false;             // the warning about diagonal migration rates was given
  bool bothKindsWarned = false;            // the estimation's warning about -d with -m was given
  bool freqTreesWarned = false;            // the warning that FREQ runs write no trees (-T) was given
  bool ownSpectraNoted = false;            // the note that a run writes spectrum files of its own was given
  int totalSimulations = 0;                // never reset, handed to the drivers
  int numRuns = 1;                         // runs of the program

  LoopState(long seed, int numBatches) : generators(seed, numBatches) {}
  LoopState(const LoopState&) = delete;
  LoopState& operator=(const LoopState&) = delete;
  // Closes every stream that lives to the end of the program.
  ~LoopState() {
    delete lhoodTable;
    delete secondStream;
    delete paramTable;
    delete observed;
    // On failure paths: the run already ends with status 1, its failure said.
    (void)treeFiles.close(false);
  }
};

bool isFreq(const TSimSettings& run) { return run.curDataType == FREQ; }

// Every observation the shared spectrum files will hold, set by the first run: one row of expected
// spectra per FREQ run, the data sets of every run with their replicates.
void announceObservations(const RunOptions& o, const TSimSettings& run, LoopState& state) {
  if (state.stacked.announced != 0) return;
  state.stacked.announced =
      isFreq(run) ? state.numRuns : static_cast<long>(state.numRuns) * o.numSims * (o.numBoot + 1);
}

std::vector<int> sampleSizesOf(const TSimSettings& run) {
  return std::vector<int>(run.sampleSizes.data, run.sampleSizes.data + run.sampleSizes.count);
}

// Ascertained SNPs need SNP or DNA data without recombination, and a sample to ascertain in. The
// first two switch ascertainment off for this run alone (sw is the run's own copy: a later run
// whose data can be ascertained is); an ascertained deme or panel the model does not have, or a
// panel of fewer than 2 copies, is refused.
// The program checks the model of its first run before it writes anything (`preview`): quietly
// for the switches, and, when that model may sample other demes or sizes than the run (`exact`
// false: values drawn per run), without the checks that depend on them.
int checkAscertainment(const RunOptions& o, const TSimSettings& run, TSimSwitches& sw, bool preview = false,
                       bool exact = true) {
  if (!sw.SNPascertainment) return 1;
  const int type = run.blocks[0][0].dataType;
  if (type != DNA && type != SNP && type != FREQ) {
    if (!preview) std::cerr << "\nImpossible to generate ascertained data for non-SNP or non-DNA data types\n";
    sw.SNPascertainment = false;
    return 1;
  }
  if (type == SNP && run.totRecRate[0] != 0.0) {
    if (!preview) std::cerr << "\nImpossible to generate ascertained SNPs with recombination\n";
    sw.SNPascertainment = false;
    return 1;
  }
  const int deme = sw.ascertainedDeme;
  if (!o.switches.ascertainedDemeGiven) {
    std::cerr << "SNP ascertainment (-A) needs the ascertained deme: -a is missing (a deme from 0 to "
              << run.numDemes - 1 << "). Exiting program." << std::endl;
    return 0;
  }
  if (deme < 0 || (exact && deme >= run.numDemes)) {
    std::cerr << "Invalid ascertained deme (" << deme << "): give -a a deme from 0 to " << run.numDemes - 1
              << ". Exiting program." << std::endl;
    return 0;
  }
  const int size = sw.ascertainedSize;
  if (!o.switches.ascertainedSizeGiven) {
    std::cerr << "SNP ascertainment (-a) needs the number of ascertained gene copies: -A is missing (at least 2";
    if (deme < run.numDemes) std::cerr << ", at most the " << run.sampleSizes[deme] << " gene copies of deme " << deme;
    std::cerr << "). Exiting program." << std::endl;
    return 0;
  }
  if (size < 0 || (exact && size > run.sampleSizes[deme])) {
    std::cerr << "Invalid number of ascertained chromosomes (-A " << size << "): deme " << deme << " has "
              << run.sampleSizes[deme] << " sampled gene copies. Exiting program." << std::endl;
    return 0;
  }
  // A SNP is ascertained when its states differ among the panel's copies: one copy (or none)
  // can never show a difference, and every ascertained spectrum would stay empty.
  if (size < 2) {
    std::cerr << "Invalid number of ascertained chromosomes (-A " << size
              << "): SNP ascertainment needs a panel of at least 2 gene copies. Exiting program." << std::endl;
    return 0;
  }
  return 1;
}

// The list of project files of the run.
int openBatchList(const TSimSwitches& sw, const TSimSettings& run, std::ofstream& batchList) {
  if (!sw.outputVeldra || isFreq(run)) return 1;
  batchList.open(run.batchListFileName.c_str(), std::ios::trunc);
  if (!batchList) {
    std::cerr << "Unable to create file \"" << run.batchListFileName << "\". Exiting program." << std::endl;
    return 0;
  }
  return 1;
}

// The parameter file generated from the template moves into the output directory under
// the run number.
int moveGeneratedParFile(const RunOptions& o, const TSimSettings& run, int r) {
  if (!o.hasTemplate || !(o.hasDefinition || o.hasEstimation) || isFreq(run)) return 1;
  const std::string target = "./" + TSimSettings::workingDirectory + "/" + run.baseName.c_str() + "_" +
                             std::to_string(r + 1) + ".par";
  if (std::rename(run.tplParFileName.c_str(), target.c_str()) != 0) {
    std::cerr << "Unable to move file \"" << run.tplParFileName << "\" to \"" << target << "\". Exiting program."
              << std::endl;
    return 0;
  }
  return 1;
}

// "MRCAs.txt" in the current directory, opened once at the first FREQ run.
int openMrcaFile(LoopState& state) {
  if (state.mrcaFile) return 1;
  state.mrcaFile = std::make_unique<std::ofstream>("MRCAs.txt", std::ios::trunc);
  if (!*state.mrcaFile) {
    std::cerr << "Unable to create file \"MRCAs.txt\" in the current directory. Exiting program." << std::endl;
    return 0;
  }
  return 1;
}

const char* threadWord(int n) { return n < 2 ? " thread" : " threads"; }

}  // namespace

BatchGenerators::BatchGenerators(long seed, int numBatches)
    : generators_(std::make_unique<GlobalRandom[]>(MAX_NUM_BATCHES)) {
  for (int b = 0; b < numBatches && b < MAX_NUM_BATCHES; ++b) {
    generators_[b].InitializeGenerator(deriveStreamSeed(seed, RandomStream::Batch, b));
  }
}

BatchGenerators::~BatchGenerators() = default;

void cleanStaticArrays(TObsAFS* observed) {
  if (observed) observed->clearValidSFSEntries();
}

namespace {

// The observed spectrum an estimation fits is read from the current directory, named after the
// parameter file made from the template: without it the estimation cannot start.
int checkFittedSpectrumExists(const TSimSwitches& sw, const TSimSettings& master, const TSimSettings& preview) {
  my_string base = master.tplParFileName;
  base.remove_path();
  base.remove_extension();
  const std::string name =
      TSimSettings::observedSpectrumFileName(sw, base.c_str(), TSimSettings::fitsMinorAllele(sw), sampleSizesOf(preview));
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) return 1;
  std::cerr << "The estimation needs the observed spectrum \"" << name
            << "\" in the directory of the run: it cannot be found. Exiting program." << std::endl;
  return 0;
}

}  // namespace

int prepareMasterSettings(const RunOptions& o, TSimSettings& master) {
  master.tplParFileName = o.parFileName;
  master.numDefinitionRows = 1;
  if (!o.hasTemplate) {
    // A parameter file that is refused on reading, or whose model cannot serve the options, is
    // refused before anything is written. One that cannot be opened is left to the run's own read,
    // which says why.
    std::ifstream file(o.parFileName.c_str());
    TSimSwitches sw = TSimSettings::commandLineSwitches();
    TSimSettings preview;
    if (!file) return 1;
    if (preview.readInputFile(sw, file, true, 0, false, true)) {
      return checkAscertainment(o, preview, sw, true) && preview.checkDataOptions(sw, o.genotypic);
    }
    // Read again, to say why (the quiet read printed nothing; a refused read echoes nothing).
    std::ifstream again(o.parFileName.c_str());
    TSimSettings refused;
    (void)refused.readInputFile(sw, again, true, 0, false, false);
    std::cerr << "Unable to read file " << o.parFileName << std::endl;
    std::cerr << "Unable to read input files. Exit program." << std::endl;
    return 0;
  }
  master.tplFileName = o.tplFileName;
  my_string base = o.tplFileName;
  base.remove_extension();
  master.tplParFileName = base + ".par";
  if (o.hasEstimation) {
    master.numDefinitionRows = o.numEstimations;
    if (!master.readEstimationFile(o.estFileName)) {
      std::cerr << "Problems in reading estimation file \"" << o.estFileName << "\", aborting computations\n";
      return 0;
    }
  }
  if (o.hasDefinition && !master.readDefinitionFile(o.defFileName, o.tplFileName, o.simpleParamsOnly)) {
    std::cerr << "Problems in reading definition file \"" << o.defFileName << "\", aborting computations\n";
    return 0;
  }
  if (!master.scanTplFile(o.tplFileName.c_str())) return 0;
  // What can be checked on the model of the first run is checked before anything is written. A
  // template that cannot be read so is left to the runs, which say why.
  TSimSwitches sw = TSimSettings::commandLineSwitches();
  TSimSettings preview;
  bool exact = false;
  if (master.readTemplateOfFirstRun(sw, o.tplFileName.c_str(), preview, exact)) {
    // The estimation fits expected spectra to the observed one.
    if (o.maximise && preview.curDataType != FREQ) {
      std::cerr << "The estimation by maximum likelihood (-M) fits expected spectra: the blocks of template file \""
                << o.tplFileName << "\" must hold FREQ data. Exiting program." << std::endl;
      return 0;
    }
    if (!checkAscertainment(o, preview, sw, true, exact)) return 0;
    if (exact && !preview.checkDataOptions(sw, o.genotypic)) return 0;
    if (o.maximise && !checkFittedSpectrumExists(sw, master, preview)) return 0;
  }
  // Every run writes the parameter file made from the template under this name: a file there now
  // is replaced (a directory, or the template itself, is refused when the run writes it).
  std::error_code ec;
  if (std::filesystem::is_regular_file(master.tplParFileName.c_str(), ec) &&
      !std::filesystem::equivalent(master.tplParFileName.c_str(), o.tplFileName.c_str(), ec)) {
    std::cerr << "WARNING: the parameter file \"" << master.tplParFileName << "\" beside template file \""
              << o.tplFileName << "\" is replaced by the one each run makes from the template" << std::endl;
  }
  return 1;
}

namespace {

// The results of a FREQ run: simulation counts, the run's row of the likelihood table and, when
// the FREQ block asks for them (OUTEXP), the spectrum files.
// `numGenealogies` is the number of genealogies the spectra sum (failed ones add nothing).
int writeFreqResults(const RunOptions& o, const TSimSwitches& sw, TSimSettings& run, TExpectedSFS& spectra, int r,
                     LoopState& state, int numGenealogies) {
  setSimulationCount(spectra, numGenealogies, run.blocks[0][0].mutRate);
  if (sw.compMAF || sw.compDAF) {
    if (state.lhoodTable == nullptr) {
      std::cerr << "The likelihood table \"" << o.lhoodTableName << "\" is not open. Exiting program." << std::endl;
      return 0;
    }
    std::ofstream& table = *state.lhoodTable;
    // The row is written whole, once every likelihood in it is a finite number.
    std::ostringstream row;
    if (o.hasEstimation && !o.simpleParamsOnly) {
      run.sampleParameters.writeParameters(row, false, true);
    } else if (o.hasDefinition) {
      run.writeParametersFromDef(row, r);
    }
    if (!setRelativeValues(sw, spectra, state.observed)) return 0;
    const double last = sw.isMultiSFS
                            ? run.demeCollection.computeLHoodsFromMultiSFS(row, 0, state.observed, sw.spectrum)
                            : run.demeCollection.computeLHoodsFromAFS(row, 0, state.observed, sw.spectrum);
    if (std::isnan(last)) {
      std::cerr << "Run " << r + 1 << ": no likelihood can be written to \"" << o.lhoodTableName
                << "\". Exiting program." << std::endl;
      return 0;
    }
    // One write of the whole line: a stop that cannot wait never leaves half a row.
    row << "\n";
    errno = 0;  // the reason is the write's
    table << row.view();
    table.flush();
    if (!table) {
      std::cerr << "Unable to write the likelihood table \"" << o.lhoodTableName << "\"" << reasonText(errno)
                << ". Exiting program." << std::endl;
      return 0;
    }
  }
  if (run.outputExpectedSFS && run.stackedSpectra) {
    // One row per run in every file: the first run's count line announces them all.
    TStackedSpectrumFiles& files = *run.stackedSpectra;
    const std::string base = run.baseName.c_str();
    const std::string stem = files.stem.empty() ? base : files.stem;
    const int numObs = static_cast<int>(std::min<long>(files.announced, INT_MAX));
    if (!writeExpectedSpectraFiles(sw, spectra, base, stem, files.startsFiles(), numObs, true, &files.written)) {
      return 0;
    }
    if (!files.commit(1, TStackedSpectrumFiles::layoutOf(sampleSizesOf(run), sw))) return 0;
  }
  return 1;
}

// The records of a data run.
// `dataSets`: the data sets of the run that were completed (all of them unless it ended early).
int writeDataResults(const RunOptions& o, TSimSettings& run, const std::vector<double>* maf,
                     const std::vector<double>* daf, bool observedFound, LoopState& state, int dataSets) {
  const int held = (o.numBoot + 1) * dataSets;
  if (observedFound && (maf || daf)) {
    // The table of the simulated data sets' likelihoods goes where -o names, else beside the data.
    const std::string path = o.lhoodTableGiven
                                 ? std::string(o.lhoodTableName.c_str())
                                 : std::string(run.baseName.c_str()) + "/" + run.baseName.c_str() + ".lhoodObs";
    // A run that ended early said "Exiting program." already.
    const char* const exiting = dataSets == o.numSims ? "Exiting program.\n" : "";
    if (!state.lhoodObsStarted && o.lhoodTableGiven && !makeParentDirectories(path)) {
      std::cerr << exiting;
      return 0;
    }
    // The run that writes the header names the observations it holds: every one asked for, or
    // those of its complete data sets when it ended early (then no run follows). A later run that
    // ends early fills the header's columns with NA for the data sets it did not complete.
    if (!state.lhoodObsStarted) state.lhoodObsColumns = held;
    if (!writeObservedLikelihoods(path, !state.lhoodObsStarted, state.lhoodObsColumns, held, maf, daf)) {
      std::cerr << exiting;
      return 0;
    }
    state.lhoodObsStarted = true;
  }
  if (o.hasTemplate && o.hasEstimation) {
    // The header (first run) and the row go to the file in one write, as whole lines.
    std::ostringstream lines;
    if (state.paramTable == nullptr) {
      state.paramTable = new std::ofstream(o.paramTableName.c_str(), std::ios::trunc);
      // The rows of a data run hold the values only: no likelihood column.
      run.sampleParameters.writeParameters(lines, true, false);
      lines << "\n";
    }
    run.sampleParameters.writeParameters(lines, false, true);
    lines << "\n";
    errno = 0;  // the reason is the write's
    *state.paramTable << lines.view();
    state.paramTable->flush();
    if (!*state.paramTable) {
      std::cerr << "Unable to write the parameter table \"" << o.paramTableName << "\"" << reasonText(errno)
                << ". Exiting program." << std::endl;
      return 0;
    }
  }
  return 1;
}

// One run after its set-up, under its switches sw: estimation, or simulations and their records.
// Sets `estimated` when the run was an estimation run. 1, or 0 after a message.
int simulateRun(const RunOptions& o, const TSimSwitches& sw, TSimSettings& run, TExpectedSFS& spectra, int r,
                long seed, std::ofstream& batchList, LoopState& state, bool& estimated, MaximisationDriver maximise) {
  estimated = false;
  TDemeCollection& c = run.demeCollection;
  if (isFreq(run)) {
    if (!openMrcaFile(state)) return 0;
    if (r == 0 && !sw.compDAF && !sw.compMAF) {
      std::cerr << "Warning: no spectrum asked for (-d derived, -m minor allele): the genealogies of FREQ data "
                << "are simulated but no expected spectrum is computed or written" << std::endl;
    }
    announceObservations(o, run, state);
    if (o.maximise) {
      if (r == 0) {
        std::cout << "\nEstimating model parameters using " << sw.numBatches << " batches and " << sw.numThreads
                  << threadWord(sw.numThreads) << "\n";
      }
      estimated = true;
      if (sw.compDAF && sw.compMAF && !state.bothKindsWarned) {
        state.bothKindsWarned = true;
        std::cerr << "WARNING: both the derived (-d) and the minor (-m) allele spectra are asked for: the "
                     "likelihood of the derived-allele spectrum is maximised"
                  << std::endl;
      }
      return callPerformBrenMinimization(maximise, sw, run, r, o.numSims, o.maxNumSims, o.minLoops, o.maxLoops,
                                         state.observed, state.lhoodTable, o.stopCriterion, state.secondStream);
    }
    if (r == 0 && !makeParentDirectories(o.lhoodTableName.c_str())) return 0;
    // The header names the columns the rows write (writeFreqResults): the model's output
    // parameters for drawn values, every template name for definition rows (-F included).
    const bool drawnValues = o.hasEstimation && !o.simpleParamsOnly;
    if (!run.readObservedSFS(sw, false, r == 0, state.observed, state.lhoodTable, drawnValues, o.hasDefinition,
                             o.lhoodTableName)) {
      return 0;
    }
    // The observed spectra were read for the first run's model: a row of other demes or sample
    // sizes cannot be scored against them.
    if (state.observed) {
      const std::string why = state.observed->layoutMismatch(sampleSizesOf(run));
      if (!why.empty()) {
        std::cerr << "Run " << r + 1 << ": " << why << ": its likelihoods cannot be computed. Exiting program."
                  << std::endl;
        return 0;
      }
    }
  }

  // The runs of a template add their spectra to one set of files, of the first run's layout
  // (demes, sample sizes, ascertainment); a row of another writes files of its own (with -j every
  // observation of a data run has files of its own).
  announceObservations(o, run, state);
  const bool stacksSpectra =
      isFreq(run) ? run.outputExpectedSFS : (sw.compMAF || sw.compDAF) && !o.oneFilePerJob;
  if (stacksSpectra) {
    const long observations = isFreq(run) ? 1 : static_cast<long>(o.numSims) * (o.numBoot + 1);
    const TStackedSpectrumFiles::Layout layout = TStackedSpectrumFiles::layoutOf(sampleSizesOf(run), sw);
    run.stackedSpectra = &state.stacked.filesForRun(r, run.baseName.c_str(), layout, observations);
    if (run.stackedSpectra != &state.stacked && !state.ownSpectraNoted) {
      state.ownSpectraNoted = true;
      std::cerr << "Note: run " << r + 1 << " cannot add its spectra to the spectrum files of the runs before it ("
                << state.stacked.layoutMismatch(layout) << "): its spectra, and those of every such run, go to files "
                << "of their own named after the run (\"" << run.baseName << "/" << run.stackedSpectra->stem
                << "_...\")" << std::endl;
    }
  }

  std::cout << "\nlorvane" << LORVANE_VERSION_MAJOR << " is building "
            << static_cast<long long>(o.numSims) * run.numLoci << " genealogies ...\n";
  run.simParamRecord << "\n" << "\nRandom generator initialized with : " << seed << "\n";

  const int numObs = (o.numBoot + 1) * o.numSims;
  std::vector<double> mafLhoods;
  std::vector<double> dafLhoods;
  if (!isFreq(run)) {
    if (sw.compMAF) mafLhoods.assign(numObs, NaN);
    if (sw.compDAF) dafLhoods.assign(numObs, NaN);
  }
  bool observedFound = false;
  run.simulationCounter = 0;
  c.store.resetCounts(run.numLoci);
  if (!c.ReserveLoci(run.numLoci)) {
    std::cerr << "Not enough memory for the loci of " << run.numLoci << " chromosomes. Exiting program." << std::endl;
    return 0;
  }

  if (isFreq(run)) {
    if (r == 0) {
      std::cout << "\nComputing expected SFS using " << sw.numBatches << " batches and " << sw.numThreads
                << " threads.\n\n";
    }
    const int numGenealogies = run.generateSFSPerSimulation(sw, o.numSims, state.totalSimulations);
    if (numGenealogies <= 0) return 0;
    return writeFreqResults(o, sw, run, spectra, r, state, numGenealogies);
  }
  if (r == 0) {
    std::cout << "\nSimulating " << run.numLoci << " independent chromosomes using " << sw.numBatches
              << " batches and " << sw.numThreads << " threads.\n\n";
  }
  std::vector<double>* maf = sw.compMAF ? &mafLhoods : nullptr;
  std::vector<double>* daf = sw.compDAF ? &dafLhoods : nullptr;
  const int before = state.totalSimulations;
  if (!callGenerateDataPerSimulation(sw, run, o.numSims, state.totalSimulations, o.genotypic, o.phased, o.numBoot,
                                     maf ? maf->data() : nullptr, daf ? daf->data() : nullptr, observedFound,
                                     o.dadiOutput, o.oneFilePerJob, batchList)) {
    const int complete = state.totalSimulations - before;
    if (complete > 0) (void)writeDataResults(o, run, maf, daf, observedFound, state, complete);  // says why it failed
    return 0;
  }
  return writeDataResults(o, run, maf, daf, observedFound, state, o.numSims);
}

// A migration matrix with rates on its diagonal is warned about once per program: the diagonal
// is not a rate and the demes ignore it.
void warnAboutDiagonal(const TSimSettings& run, LoopState& state) {
  if (state.diagonalWarned || !run.demeCollection.demography.diagonalIgnored) return;
  state.diagonalWarned = true;
  std::cerr << "WARNING: a migration matrix has non-zero entries on its diagonal; they are not migration rates and "
               "are ignored"
            << std::endl;
}

// The set-up of one run: settings, input files, deme set-up, checks, files, spectra. sw holds the
// command line's switches on entry and the run's own on return: its output directory and whether
// its data can be ascertained.
int setUpRun(const RunOptions& o, const TSimSettings& master, TSimSettings& run, GlobalRandom& runGenerator,
             TExpectedSFS& spectra, long seed, int r, std::ofstream& batchList, LoopState& state, TSimSwitches& sw) {
  run.copyEssentialStuff(master);
  run.runStreamSeed = deriveStreamSeed(seed, RandomStream::Run, r);
  runGenerator.InitializeGenerator(run.runStreamSeed);
  run.demeCollection.randomGenerator = &runGenerator;
  run.batchGenerators = state.generators.data();
  run.treeFiles = &state.treeFiles;
  run.stackedSpectra = &state.stacked;

  const my_string& inputName = o.hasTemplate ? o.tplFileName : o.parFileName;
  if (!run.readInputFiles(sw, o.hasTemplate, o.hasEstimation && !o.hasDefinition, inputName, o.tplFileName, r)) {
    // An output that could not be made was named already: the inputs are not to blame.
    std::cerr << (run.readFailedOnOutput ? "Exiting program." : "Unable to read input files. Exit program.")
              << std::endl;
    return 0;
  }
  sw.workingDirectory = TSimSettings::workingDirectory;
  const int demesSetUp = run.setUpDemeCollection();
  warnAboutDiagonal(run, state);
  if (!demesSetUp) return 0;
  // The temporary files of the run's collections (0, the run's own, and one per batch: a file per
  // sampled gene copy), for a stop.
  std::error_code ec;
  stopCleanup::setTemporaryFiles(std::filesystem::absolute(sw.workingDirectory, ec).string() + "garbage",
                                 std::max(sw.numBatches, 0), run.demeCollection.demography.sampleSizes());
  // Replays of an expected-spectra run record nothing; every run decides it afresh.
  run.demeCollection.demography.isFreqDataType = isFreq(run);
  if (!checkAscertainment(o, run, sw) || !run.checkDataOptions(sw, o.genotypic)) return 0;
  // The run's switches are settled: the collection (and every batch copy of it) reads them.
  run.demeCollection.switches = &sw;
  run.demeCollection.store.workingDirectory = sw.workingDirectory;
  if (!openBatchList(sw, run, batchList) || !moveGeneratedParFile(o, run, r) ||
      !prepareExpectedSpectra(sw, spectra, sampleSizesOf(run))) {
    return 0;
  }
  // The collection fills the run's spectra.
  run.demeCollection.expSFS = &spectra;
  // Expected spectra come from genealogies that are not kept: a FREQ run has no tree to write.
  if (sw.outputTree && isFreq(run)) {
    sw.outputTree = false;
    if (!state.freqTreesWarned) {
      state.freqTreesWarned = true;
      std::cerr << "WARNING: FREQ data give expected spectra and keep no genealogy: -T writes no tree file for them"
                << std::endl;
    }
  }
  if (sw.outputTree && !run.writePAUPHeader(sw)) return 0;
  run.demeCollection.calcInvNChoose2(run.totalSampleSize);
  return 1;
}

// Closes the run's batch list and ".simparam" record. 1, or 0 after a message.
int closeRunFiles(TSimSettings& run, std::ofstream& batchList) {
  if (batchList.is_open()) {
    errno = 0;
    batchList.close();
    if (!batchList) {
      std::cerr << "Unable to write the batch list \"" << run.batchListFileName << "\"" << reasonText(errno)
                << ". Exiting program." << std::endl;
      return 0;
    }
  }
  return run.closeSimParamRecord();
}

}  // namespace

int performRuns(const RunOptions& o, const TSimSettings& master, long seed, const ProgramClock& clock,
                MaximisationDriver maximise) {
  LoopState state(seed, TSimSettings::numBatches);
  const int numRuns = master.numDefinitionRows;
  state.numRuns = numRuns;
  // A run that ends early leaves the spectrum files with the observations of the complete data
  // sets (or runs), their count lines saying so.
  auto endEarly = [&state]() {
    (void)state.stacked.windDown();  // a file it cannot mend is named
    return 1;
  };
  for (int r = 0; r < numRuns;) {
    // What the files hold between runs: those of the runs done, with their data sets.
    const std::string runsDone =
        "the files of the runs done are complete" +
        (state.totalSimulations > 0
             ? " (" + std::to_string(state.totalSimulations) + (state.totalSimulations == 1 ? " data set)" : " data sets)")
             : std::string());
    if (interruptionSignal() != 0) {
      std::cerr << "Stopped by " << signalName(interruptionSignal()) << " after run " << r << "/" << numRuns << ": "
                << runsDone << "." << std::endl;
      return endEarly();
    }
    stopCleanup::setHeldText(runsDone);
    // Every run starts from the switches the user gave.
    TSimSwitches sw = TSimSettings::commandLineSwitches();
    TSimSettings run;
    GlobalRandom runGenerator;
    TExpectedSFS spectra;
    std::ofstream batchList;
    bool estimated = false;
    const bool ran = setUpRun(o, master, run, runGenerator, spectra, seed, r, batchList, state, sw) &&
                     simulateRun(o, sw, run, spectra, r, seed, batchList, state, estimated, maximise);
    // What went wrong in the run's genealogies, said once for all of them.
    run.reportGenealogyNotes(sw);
    if (!ran) {
      // A data run says itself what its stop leaves; the runs of expected spectra leave no row.
      if (interruptionSignal() != 0 && isFreq(run)) {
        std::cerr << "Stopped by " << signalName(interruptionSignal()) << " during run " << r + 1 << "/" << numRuns
                  << ": it leaves nothing; the files of the runs before it are complete." << std::endl;
      }
      // The tree files of a run that failed or was stopped end after the trees of its complete data sets.
      run.endTreeBlocksAfterFailure();
      cleanStaticArrays(state.observed);
      return endEarly();
    }
    if (estimated) {
      ++r;
      if (sw.outputTree && !run.writePAUPTreeFooter(o.numSims)) return endEarly();
      cleanStaticArrays(state.observed);
      if (!closeRunFiles(run, batchList)) return endEarly();
      continue;
    }
    if (sw.outputTree && !run.writePAUPTreeFooter(o.numSims)) return endEarly();
    const std::string elapsed = formatSeconds(clock.elapsedSeconds());
    cleanStaticArrays(state.observed);
    ++r;
    std::cout << "\nIteration " << r << "/" << numRuns << " done in " << elapsed << " secs\n" << std::endl;
    run.simParamRecord << "\n" << "\n\ndone in " << elapsed << " secs\n" << std::endl;
    run.demeCollection.genealogy.tree.deleteNodes();
    if (!closeRunFiles(run, batchList)) return endEarly();
  }
  if (!state.treeFiles.close()) return 1;
  // The shared spectrum files say what they hold when runs of their own took some observations.
  if (!state.stacked.windDown()) return 1;
  std::cout << "\n\nProgram execution time: " << formatSeconds(clock.elapsedSeconds()) << " seconds\n" << std::endl;
  return 0;
}
