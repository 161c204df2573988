// The estimation of one run: the run's output directory, the observed spectra, the cycles of
// searches and the estimation files.

#include "maximisation/performBrenMinimization.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/console.h"
#include "foundation/fileSystem.h"
#include "foundation/interruption.h"
#include "foundation/messageText.h"
#include "maximisation/TBrentMinimization.h"
#include "run/TSimSettings.h"
#include "run/TStackedSpectrumFiles.h"
#include "run/runExpectedSFS.h"
#include "run/signalHandling.h"
#include "stats/TObsAFS.h"

namespace fs = std::filesystem;

namespace {

// Moves into a directory and back. The directory it was created in is restored by leave(), or
// by the destructor on every other path.
class DirectoryChange {
public:
  DirectoryChange() = default;
  DirectoryChange(const DirectoryChange&) = delete;
  DirectoryChange& operator=(const DirectoryChange&) = delete;
  ~DirectoryChange() { (void)leave(); }

  // Saves the current directory and changes into dir. False after a message.
  [[nodiscard]] bool enter(const std::string& dir) {
    std::error_code ec;
    origin_ = fs::current_path(ec);
    if (ec) {
      std::cerr << "Unable to read the current directory: " << ec.message() << std::endl;
      return false;
    }
    fs::current_path(dir, ec);
    if (ec) {
      std::cerr << "Unable to change into directory \"" << dir << "\": " << ec.message() << std::endl;
      return false;
    }
    entered_ = true;
    return true;
  }
  // Back to the saved directory. False after a message.
  [[nodiscard]] bool leave() {
    if (!entered_) return true;
    entered_ = false;
    std::error_code ec;
    fs::current_path(origin_, ec);
    if (ec) {
      std::cerr << "Unable to change back into directory \"" << origin_.string() << "\": " << ec.message()
                << std::endl;
      return false;
    }
    return true;
  }

private:
  fs::path origin_;
  bool entered_ = false;
};

// The console switch and the format of standard output, restored on every path.
class ConsoleState {
public:
  ConsoleState() : console_(consoleOutput), flags_(std::cout.flags()), precision_(std::cout.precision()) {}
  ConsoleState(const ConsoleState&) = delete;
  ConsoleState& operator=(const ConsoleState&) = delete;
  ~ConsoleState() {
    setConsoleOutput(console_);
    std::cout.flags(flags_);
    std::cout.precision(precision_);
  }
  bool saved() const { return console_; }

private:
  bool console_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

// Writes text to path, truncating or appending. 1, or 0 after a message naming the file.
int writeFile(const std::string& path, const std::string& text, bool append) {
  errno = 0;  // the reason is the open's or the write's
  std::ofstream file(path, append ? std::ios::app : std::ios::trunc);
  if (!file) {
    std::cerr << "Unable to create file \"" << path << "\"" << reasonText(errno) << std::endl;
    return 0;
  }
  file << text;
  file.close();
  if (!file) {
    std::cerr << "Unable to write file \"" << path << "\"" << reasonText(errno) << std::endl;
    return 0;
  }
  return 1;
}

// "\t" and the value in fixed notation with `decimals` decimals; "\tNA" for NaN.
void writeColumn(std::ostream& os, double value, int decimals) {
  os << "\t";
  if (std::isnan(value)) {
    os << "NA";
  } else {
    os << std::fixed << std::setprecision(decimals) << value;
  }
}

// A table of one row per run: the header on the first run, then the row: the values, the
// likelihood and the maximum observed likelihood (3 decimals); with `end`, how the search ended:
// the cycles run (followed by " (stopped)" for a search a signal stopped), the last mean change of
// the likelihood and the last relative change of the parameters ("NA" when not measured).
int writeRunRow(const std::string& path, bool firstRun, const TSampleParameters& model, double lhood,
                double maxObsLhood, const TBrentMinimization* end) {
  std::ostringstream text;
  if (firstRun) {
    model.writeParameters(text, true, true);
    if (end) text << "\tCycles\tDeltaLhood\tParamRelDiff";
    text << "\n";
  }
  model.writeParameters(text, false);
  writeColumn(text, lhood, 3);
  writeColumn(text, maxObsLhood, 3);
  if (end) {
    // A search stopped by a signal says so where its cycles are counted.
    text << "\t" << end->cyclesRun << (end->stopped ? " (stopped)" : "");
    writeColumn(text, end->lastMeanDelta, 3);
    writeColumn(text, end->lastRelDiff, 6);
  }
  text << "\n";
  return writeFile(path, text.str(), !firstRun);
}

// "<template base name>_maxL.par" for the first run, "<template base name>_<run number>_maxL.par"
// after it; in the current directory.
std::string bestParFileName(const TSimSettings& s, int run) {
  my_string base = s.tplParFileName;
  base.remove_path();
  base.remove_extension();
  std::string name = base.c_str();
  if (run > 0) {
    name += '_';
    name += std::to_string(run + 1);
  }
  name += "_maxL.par";
  return name;
}

// The observed spectrum the estimation fits, read from the directory the run started in (its
// messages name the files as the user wrote them). 1, or 0 after a message.
int readFittedSpectrum(const TSimSwitches& sw, TSimSettings& s, TObsAFS*& obs) {
  const std::string base = s.baseName.c_str();
  if (!s.readObservedSpectra(sw, base, obs)) return 0;
  const std::string obsName = s.observedSpectrumFileName(sw, base, TSimSettings::fitsMinorAllele(sw));
  const int numObserved = TSimSettings::fittedObservationCount(sw, *obs);
  if (numObserved == 0) {
    std::cerr << "The estimation needs the observed spectrum \"" << obsName
              << "\" in the directory of the run: it cannot be found or holds no data set. Exiting program."
              << std::endl;
    return 0;
  }
  if (numObserved > 1) {
    std::cerr << "The observed spectrum \"" << obsName << "\" holds " << numObserved
              << " observations, and an estimation fits one. Spectra of simulated data sets stacked in one file "
                 "cannot be fitted: with -j a data run writes one spectrum per data set, each in a file of its "
                 "own. Exiting program."
              << std::endl;
    return 0;
  }
  return 1;
}

// The estimation of a run inside its output directory; the caller restores the directory and
// the console.
int estimate(const TSimSwitches& sw, TSimSettings& s, TBrentMinimization& b, int run, int maxLoops, TObsAFS*& obs,
             std::ofstream*& lhoodStream, bool verbose) {
  const std::string base = s.baseName.c_str();
  b.obsSFS = obs;
  const std::string tableName = base + ".brent_lhoods";
  if (!lhoodStream) {
    lhoodStream = new std::ofstream(tableName, std::ios::trunc);
    if (!*lhoodStream) {
      std::cerr << "Unable to create file \"" << tableName << "\"" << std::endl;
      return 0;
    }
    s.sampleParameters.writeParameters(*lhoodStream, true, true);
    *lhoodStream << "\n";
    errno = 0;  // what the stream holds is written out here: the reason is this call's
    lhoodStream->flush();
    if (!*lhoodStream) {
      std::cerr << "Unable to write file \"" << tableName << "\"" << reasonText(errno) << std::endl;
      return 0;
    }
  }
  b.lhoodStream = lhoodStream;
  b.maxObsLhood = s.computeMaxObsLhood(sw, *obs);

  b.writeEvaluations = false;
  b.currentParam = 0;
  setConsoleOutput(false);
  const double lhood0 = b.computeLhoodBySimulation(sw.isMultiSFS);

  std::cout << "\nEstimation of parameters by conditional maximization via Brent algorithm\n";
  std::cout << std::fixed << std::setprecision(10);
  if (verbose) {
    std::cout << "\nInitial parameters:\n";
    s.sampleParameters.writeParameters(std::cout, false);
    if (TBrentMinimization::isScored(lhood0)) std::cout << std::fixed << std::setprecision(10) << "\tlhood=" << lhood0;
    std::cout << "\n\n";
  }
  if (!b.runCycles(maxLoops, lhood0, std::cout, verbose)) return 0;
  if (b.stopped && b.bestLhood == TBrentMinimization::kInitialBestLhood) {
    std::cerr << "Stopped by " << signalName(interruptionSignal()) << " before any likelihood of run " << run + 1
              << " was scored: it has no estimate." << std::endl;
    return 0;
  }
  if (b.bestLhood == TBrentMinimization::kInitialBestLhood) {
    std::cerr << "No search of the estimation ran: the run has no estimate. Exiting program." << std::endl;
    return 0;
  }
  if (b.numUnscored > 0) {
    std::cerr << "WARNING: " << b.numUnscored << " of " << b.numEvaluations
              << " likelihood evaluations could not be scored (model refused, no genealogy completed or "
                 "likelihood not finite): the searches took them as the worst points"
              << std::endl;
  }
  if (verbose) {
    std::cout << "Best lhood parameters:\n";
    b.bestParameters.writeParameters(std::cout, false);
    std::cout << std::fixed << std::setprecision(10) << "\tlhood=" << b.bestLhood << "\n";
    std::cout << "Final parameters:\n";
    s.sampleParameters.writeParameters(std::cout, false);
    std::cout << std::fixed << std::setprecision(10) << "\tlhood=" << b.lastLhood << "\n";
  }

  // The final values with their likelihood, before the model takes the best values.
  const bool firstRun = run == 0;
  if (!writeRunRow(base + ".lastlhoods", firstRun, s.sampleParameters, b.lastLhood, b.maxObsLhood, nullptr) ||
      !writeRunRow(base + ".bestlhoods", firstRun, b.bestParameters, b.bestLhood, b.maxObsLhood, &b) ||
      !createParFileFromTemplateFileNew(s, b, run)) {
    return 0;
  }
  // The fitted spectra: per deme for one sampled deme, per pair of demes for several.
  // One row per run: the first run's count line announces them all.
  const bool perDeme = s.demeCollection.demography.numSampledDemes() == 1 || sw.computePooledSFS;
  // A run whose spectra have another layout than the files hold (demes, sample sizes,
  // ascertainment) writes files of its own.
  if (b.stopped) {
    // The spectra of the evaluation under way were given up: none are written.
    std::cerr << "Stopped by " << signalName(interruptionSignal()) << " during the estimation of run " << run + 1
              << ": its best point so far is in \"" << base << "/" << base << ".bestlhoods\" and \"" << base << "/"
              << bestParFileName(s, run) << "\"." << std::endl;
  } else if (s.outputExpectedSFS) {
    const TStackedSpectrumFiles::Layout layout =
        TStackedSpectrumFiles::layoutOf(s.demeCollection.demography.sampleSizes(), sw);
    TStackedSpectrumFiles* stacked = s.stackedSpectra;
    if (stacked) stacked = &stacked->filesForRun(run, base, layout, 1);
    const int numRuns = s.numDefinitionRows > 0 ? s.numDefinitionRows : 1;
    const int numObs = stacked ? static_cast<int>(std::min<long>(stacked->announced, INT_MAX)) : numRuns;
    const std::string stem = stacked && !stacked->stem.empty() ? stacked->stem : base;
    if (!writeExpectedSpectraFiles(sw, *s.demeCollection.expSFS, ".", stem, stacked ? stacked->startsFiles() : firstRun,
                                   numObs, perDeme, stacked ? &stacked->written : nullptr)) {
      return 0;
    }
    if (stacked && !stacked->commit(1, layout)) return 0;
  }

  *lhoodStream << "\n";
  errno = 0;  // what the stream holds is written out here: the reason is this call's
  lhoodStream->flush();
  if (!*lhoodStream) {
    std::cerr << "Unable to write file \"" << tableName << "\"" << reasonText(errno) << std::endl;
    return 0;
  }
  return 1;
}

}  // namespace

int createParFileFromTemplateFileNew(TSimSettings& s, const TBrentMinimization& b, int run) {
  TSampleParameters& m = s.sampleParameters;
  if (b.bestParameters.getNumParameters() != m.getNumParameters() || !m.resetParamValues(b.bestParameters)) {
    std::cerr << "The best parameter values do not match the parameters of the model" << std::endl;
    return 0;
  }
  if (!m.computeComplexParameters()) return 0;
  TParamValues row(m.parameters);
  if (!s.createParFileFromTemplateFileNew(row, false)) return 0;
  return writeFile(bestParFileName(s, run), s.parText, false);
}

int performBrenMinimization(const TSimSwitches& sw, TSimSettings& settings, int run, int numSims, int maxNumSims,
                            const int& /*minLoops*/, const int& maxLoops, TObsAFS*& obs, std::ofstream*& lhoodStream,
                            const double& /*stopCriterion*/, std::ofstream*& /*paramStream*/) {
  // The run loop refuses -M without -d or -m before it gets here.
  if (!(sw.compDAF || sw.compMAF) || !settings.demeCollection.expSFS) {
    std::cerr << "performBrenMinimization(): the run has no expected spectrum to fit" << std::endl;
    return 0;
  }
  const ConsoleState console;
  try {
    TBrentMinimization b;
    b.setupBrenMinimizationSettings(sw, numSims, maxNumSims, run, lhoodStream, obs, &settings);
    if (!readFittedSpectrum(sw, settings, obs)) return 0;
    const std::string dir = settings.baseName.c_str();
    if (!makeDir(dir.c_str())) {
      std::cerr << "Unable to create the output directory \"" << dir << "\"" << std::endl;
      return 0;
    }
    DirectoryChange here;
    if (!here.enter(dir)) return 0;
    const int ok = estimate(sw, settings, b, run, maxLoops, obs, lhoodStream, console.saved());
    return here.leave() && ok;
  } catch (const TEvaluationAborted&) {
    return 0;
  } catch (const TEvaluationStopped&) {
    return 0;  // during the first evaluation: no point was scored, the run loop says so
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough memory for the estimation" << std::endl;
    return 0;
  }
}
