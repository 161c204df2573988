// Benchmark of the maximum-likelihood estimation on the example examples/two_demes_mle.* (not a
// test: run by hand on an idle machine).
//
//   bench_estimation [examples dir] [repetitions] [genealogies] [threads]
//     1. one likelihood evaluation of 10^4 genealogies (or the number given) at the true values:
//        seconds on 1 thread and on 8 (or the number given), and the speed-up, for 12, 16 and 64
//        batches (median of `repetitions`); with `threads` given, only this part;
//     2. the whole estimation with 8 threads and the default cycles, in-process:
//          -t two_demes_mle.tpl -e two_demes_mle.est -M 0.01 -d -n 10000 -N 100000 -c 8 -r 1 -q
//        wall time, likelihood evaluations and seconds per evaluation.
//   bench_estimation observed <file>
//     writes the example's observed spectrum: the rounded expected counts of 10^6 sites under the
//     true values, from the expected-spectra driver with 10^6 genealogies.

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "maximisation/TBrentMinimization.h"
#include "maximisation/performBrenMinimization.h"
#include "run/TSimSettings.h"
#include "run/lorvaneMain.h"
#include "run/runExpectedSFS.h"
#include "run/runLoop.h"
#include "stats/TObsAFS.h"

namespace fs = std::filesystem;

namespace {

const char* kStem = "two_demes_mle";
const double kTrue[] = {10000, 4000, 3000};  // NPOP0, NPOP1, TDIV
constexpr double kSites = 1e6;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The example's settings with the true values substituted, set up as a run of the program under
// the run's switches sw (derived spectra, the given threads and batches).
struct TrueModel {
  TSimSwitches sw;
  TSimSettings s;
  TExpectedSFS spectra;
  bool ok = false;

  TrueModel(const fs::path& examples, int threads, int batches) {
    sw.compDAF = true;
    sw.numThreads = threads;
    sw.numBatches = batches;
    setConsoleOutput(false);
    if (!s.readEstimationFile((examples / (std::string(kStem) + ".est")).c_str())) return;
    s.tplText = readText(examples / (std::string(kStem) + ".tpl"));
    for (int i = 0; i < 3; ++i) s.sampleParameters.parameters[i].setValue(kTrue[i]);
    TParamValues row(s.sampleParameters.parameters);
    if (!s.createParFileFromTemplateFileNew(row, false) || !s.readParFileFromString(sw, true, 0) ||
        !s.setUpDemeCollection() || !prepareExpectedSpectra(sw, spectra, s.demeCollection.demography.sampleSizes())) {
      return;
    }
    s.demeCollection.switches = &sw;
    s.demeCollection.calcInvNChoose2(s.totalSampleSize);
    s.demeCollection.expSFS = &spectra;
    ok = true;
  }
};

int writeObserved(const fs::path& examples, const fs::path& target) {
  TrueModel m(examples, 0, 64);
  if (!m.ok) return 1;
  const BatchGenerators generators(12345, m.sw.numBatches);
  m.s.batchGenerators = generators.data();
  int counter = 0;
  const int n = m.s.generateSFSPerSimulation(m.sw, 1000000, counter);
  if (n <= 0) return 1;
  AFS& e = *m.spectra.DAF;
  const double meanLength = static_cast<double>(e.totTreeLength / n) * AFS::CTTimeUnit;
  const double p0 = std::exp(-meanLength * m.s.blocks[0][0].mutRate);
  e.numSims = n;
  if (!e.setAFSRelativeValuesAndComputeMinSFS(false)) return 1;
  const SFSMatrix& cells = e.pairAFS(1, 0);
  std::vector<std::vector<long>> counts(cells.size(), std::vector<long>(cells[0].size(), 0));
  long polymorphic = 0;
  for (std::size_t a = 0; a < cells.size(); ++a) {
    for (std::size_t b = 0; b < cells[a].size(); ++b) {
      if (a == 0 && b == 0) continue;
      counts[a][b] = std::lround(kSites * (1 - p0) * cells[a][b]);
      polymorphic += counts[a][b];
    }
  }
  counts[0][0] = static_cast<long>(kSites) - polymorphic;
  std::ofstream out(target);
  out << "1 observations\n";
  for (std::size_t b = 0; b < cells[0].size(); ++b) out << "\td0_" << b;
  out << "\n";
  for (std::size_t a = 0; a < cells.size(); ++a) {
    out << "d1_" << a;
    for (long c : counts[a]) out << "\t" << c;
    out << "\n";
  }
  out.close();
  if (!out) {
    std::cerr << "Unable to write " << target << std::endl;
    return 1;
  }
  std::cout << "mean tree length " << meanLength << " generations, p0 " << p0 << ", " << polymorphic
            << " polymorphic sites of " << kSites << "\n";
  return 0;
}

// Seconds of one evaluation of 10^4 genealogies (median of reps), alternating two values of the
// first parameter so that each evaluation re-reads a changed text.
double evaluationSeconds(const fs::path& examples, int threads, int batches, int reps, int genealogies) {
  TrueModel m(examples, threads, batches);
  if (!m.ok) return NAN;
  const BatchGenerators generators(7, m.sw.numBatches);
  m.s.batchGenerators = generators.data();
  TObsAFS* obs = nullptr;
  if (!m.s.readObservedSpectra(m.sw, (examples / kStem).string(), obs)) return NAN;
  TBrentMinimization b;
  b.setupBrenMinimizationSettings(m.sw, genealogies, genealogies, 0, nullptr, obs, &m.s);
  b.writeEvaluations = false;
  std::vector<double> times;
  for (int k = 0; k < reps + 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const double l = b.computeLhoodForParameterNew(0, k % 2 ? 10000 : 10100);
    const double t = secondsSince(start);
    if (!std::isfinite(l) || l == TBrentMinimization::kWorstLhood) std::cerr << "evaluation not scored\n";
    if (k >= 3) times.push_back(t);  // the first evaluations size the batches
  }
  delete obs;
  return median(times);
}

// The whole estimation, in-process, in a scratch copy of the example.
int wholeEstimation(const fs::path& examples) {
  const fs::path work = fs::temp_directory_path() / "lorvane_bench_estimation";
  fs::remove_all(work);
  fs::create_directories(work);
  for (const char* ext : {".tpl", ".est", "_jointDAFpop1_0.obs"}) {
    fs::copy_file(examples / (std::string(kStem) + ext), work / (std::string(kStem) + ext));
  }
  const fs::path here = fs::current_path();
  fs::current_path(work);
  std::vector<std::string> args = {"lorvane", "-t",       "two_demes_mle.tpl", "-e", "two_demes_mle.est", "-M",
                                   "0.01",    "-d",       "-n",                "10000", "-N",             "100000",
                                   "-c",      "8",        "-r",                "1",     "-q"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const long before = TBrentMinimization::evaluationsInProcess;
  const auto start = std::chrono::steady_clock::now();
  std::ostringstream console;
  std::streambuf* old = std::cout.rdbuf(console.rdbuf());
  const int status = lorvaneMain(static_cast<int>(argv.size()), argv.data(), &performBrenMinimization);
  std::cout.rdbuf(old);
  const double total = secondsSince(start);
  const long evaluations = TBrentMinimization::evaluationsInProcess - before;
  std::cout << "\nwhole estimation (-c 8, -B 12, -n 10000 -N 100000, 20 cycles): status " << status << ", "
            << std::fixed << std::setprecision(2) << total << " s, " << evaluations << " evaluations, "
            << std::setprecision(4) << total / static_cast<double>(evaluations) << " s per evaluation\n";
  std::cout << "best: " << readText(work / kStem / (std::string(kStem) + ".bestlhoods"));
  fs::current_path(here);
  fs::remove_all(work);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool observed = argc > 2 && std::string(argv[1]) == "observed";
  if (observed) return writeObserved(LORVANE_EXAMPLES_DIR, argv[2]);
  const fs::path examples = fs::absolute(argc > 1 ? argv[1] : LORVANE_EXAMPLES_DIR);
  const int reps = argc > 2 ? std::atoi(argv[2]) : 21;
  const int genealogies = argc > 3 ? std::atoi(argv[3]) : 10000;
  const int threads = argc > 4 ? std::atoi(argv[4]) : 8;
  std::ifstream load("/proc/loadavg");
  std::string loadavg;
  std::getline(load, loadavg);
  std::cout << "machine: " << omp_get_num_procs() << " CPUs, load average " << loadavg << "\n";
  std::cout << "one evaluation of " << genealogies << " genealogies of " << kStem << " (median of " << reps << "):\n";
  std::cout << "batches  1 thread (s)  " << threads << " threads (s)  speed-up\n";
  for (int batches : {12, 16, 64}) {
    const double one = evaluationSeconds(examples, 1, batches, reps, genealogies);
    const double eight = evaluationSeconds(examples, threads, batches, reps, genealogies);
    std::cout << std::setw(7) << batches << std::fixed << std::setprecision(5) << std::setw(14) << one
              << std::setw(15) << eight << std::setprecision(2) << std::setw(10) << one / eight << "\n";
  }
  return argc > 4 ? 0 : wholeEstimation(examples);
}
