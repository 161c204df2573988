#pragma once

// Helpers of the maximisation tests: a scratch directory, the files of a one-deme estimation, and
// the whole program run in this process (the command line settled and applied as the executable
// does it, the command line's switches restored afterwards), so that a test may change a switch
// the command line cannot reach.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "maximisation/TBrentMinimization.h"
#include "maximisation/performBrenMinimization.h"
#include "run/AnyOption.h"
#include "run/TSimSettings.h"
#include "run/commandLine.h"
#include "run/runExpectedSFS.h"
#include "run/runLoop.h"
#include "stats/AFS.h"
#include "stats/TObsAFS.h"
#include "tests/support/quietConsole.h"

namespace maxtest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "lorvane_max_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return fs::exists(path_ / name); }

private:
  fs::path path_;
};

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

inline std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  std::string word;
  while (in >> word) v.push_back(std::strtod(word.c_str(), nullptr));
  return v;
}

// One deme of NPOP gene copies, `sample` of them sampled, mutation rate 2.5e-8.
inline std::string oneDemeTemplate(int sample = 20, const std::string& size = "NPOP") {
  return "// one deme\n1\n// size\n" + size + "\n// sample\n" + std::to_string(sample) +
         "\n// growth\n0\n// matrices\n0\n// events\n0\n// chromosomes\n1 0\n// blocks\n1\n"
         "// block\nFREQ 1 0 2.5e-8 OUTEXP\n";
}

// The derived-allele spectrum of `sites` sites for one constant deme of N gene copies and n
// sampled: class k holds sites x 2 N mu / k sites (rounded), the rest are monomorphic.
inline std::string oneDemeObserved(int n, double N, double sites) {
  std::ostringstream obs;
  obs << "1 observations\n";
  for (int k = 0; k <= n; ++k) obs << (k ? "\t" : "") << "d0_" << k;
  obs << "\n";
  std::vector<long> cells(n + 1, 0);
  long polymorphic = 0;
  for (int k = 1; k < n; ++k) {
    cells[k] = std::lround(sites * 2 * N * 2.5e-8 / k);
    polymorphic += cells[k];
  }
  cells[0] = static_cast<long>(sites) - polymorphic;
  for (int k = 0; k <= n; ++k) obs << (k ? "\t" : "") << cells[k];
  obs << "\n";
  return obs.str();
}

// The template "deme.tpl", the estimation file "deme.est" (NPOP log-uniform on [100, 100000])
// and the observed derived spectrum of N = 10000 beside them.
inline void writeOneDemeEstimation(const ScratchDir& dir, int sample = 20) {
  dir.write("deme.tpl", oneDemeTemplate(sample));
  dir.write("deme.est", "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n");
  dir.write("deme_DAFpop0.obs", oneDemeObserved(sample, 10000, 1e6));
}

struct InProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The command line's switches the program writes, as main does, restored at the end of an
// in-process run: the switches of the command line, the template's FREQ mark and the output
// directory of the last parameter file read.
struct SavedSwitches {
  ProcessSwitches defaults;
  bool isFREQData = TSimSettings::isFREQData;
  std::string workingDirectory = TSimSettings::workingDirectory;
  ~SavedSwitches() {
    applyProcessSwitches(defaults);
    TSimSettings::isFREQData = isFREQData;
    TSimSettings::workingDirectory = workingDirectory;
  }
};

// Runs the program in dir with the arguments (without the program name), in this process. After
// the command line is settled `adjust` may change switches. Standard output and the error stream
// are captured.
template <class Adjust>
InProcessRun runEstimation(const fs::path& dir, const std::vector<std::string>& args, Adjust adjust) {
  SavedSwitches saved;
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  InProcessRun r;
  {
    std::vector<std::string> words{"lorvane"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    AnyOption opt;
    registerOptions(opt);
    RunOptions o;
    if (settleCommandLine(opt, static_cast<int>(words.size()), argv.data(), o) == CommandLineStatus::Proceed) {
      applyProcessSwitches(o.switches);
      adjust();
      TSimSettings master;
      if (prepareMasterSettings(o, master)) {
        const ProgramClock clock;
        r.status = performRuns(o, master, o.seed, clock, &performBrenMinimization);
      } else {
        r.status = 1;
      }
    } else {
      r.status = 1;
    }
  }
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  r.out = out.str();
  r.err = err.str();
  fs::current_path(here);
  return r;
}

inline InProcessRun runEstimation(const fs::path& dir, const std::vector<std::string>& args) {
  return runEstimation(dir, args, [] {});
}

// The current directory for the life of the object.
class CurrentDir {
public:
  explicit CurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~CurrentDir() { fs::current_path(previous_); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

private:
  fs::path previous_;
};

// The one-deme estimation set up as the run loop sets up a run, with the maximisation state on
// it, inside the run's output directory "deme" (as the maximisation works); derived spectra.
struct EvaluationFixture {
  ScratchDir dir;
  QuietConsole quiet;
  TSimSwitches switches;  // the run's: derived spectra
  std::unique_ptr<CurrentDir> inRunDir;
  TSimSettings s;
  GlobalRandom runGenerator;
  TExpectedSFS spectra;
  TObsAFS* obs = nullptr;
  std::unique_ptr<BatchGenerators> generators;
  TBrentMinimization b;
  bool ok = false;

  explicit EvaluationFixture(int sample = 4, int numSims = 500) {
    writeOneDemeEstimation(dir, sample);
    fs::create_directories(dir.path() / "deme");
    inRunDir = std::make_unique<CurrentDir>(dir.path() / "deme");
    switches.compDAF = true;
    s.tplFileName = "deme.tpl";
    s.tplParFileName = "deme.par";
    runGenerator.InitializeGenerator(3);
    s.demeCollection.randomGenerator = &runGenerator;
    if (!s.readEstimationFile("../deme.est") || !s.drawParametersFromDistributions()) return;
    TParamValues row(s.sampleParameters.parameters);
    if (!s.createParFileFromTemplateFileNew(row, false) || !s.readParFileFromString(switches, true, 0) ||
        !s.setUpDemeCollection() ||
        !prepareExpectedSpectra(switches, spectra, s.demeCollection.demography.sampleSizes())) {
      return;
    }
    s.baseName = "deme";
    s.demeCollection.switches = &switches;
    s.demeCollection.expSFS = &spectra;
    s.demeCollection.calcInvNChoose2(s.totalSampleSize);
    if (!s.readObservedSpectra(switches, "../deme", obs)) return;
    reseed(11);
    b.setupBrenMinimizationSettings(switches, numSims, numSims, 0, nullptr, obs, &s);
    b.writeEvaluations = false;
    ok = true;
  }
  ~EvaluationFixture() { delete obs; }
  void reseed(long seed) {
    generators = std::make_unique<BatchGenerators>(seed, switches.numBatches);
    s.batchGenerators = generators->data();
  }
};

}  // namespace maxtest
