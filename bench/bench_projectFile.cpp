// Writing a simulated data set: storing its chromosomes (in memory, or in the temporary files
// once a chromosome exceeds the memory cap) and writing the samples of the project file from
// memory or from the files. One chromosome of 1 Mb of DNA, 3 demes of 20 gene copies, with
// random states at a given number of polymorphic sites; MB/s of project-file text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/TDataSetLayout.h"
#include "tests/support/engineModel.h"

namespace {

constexpr long chromosomeLength = 1000000;

struct DataSet {
  std::unique_ptr<EngineModel> model = std::make_unique<EngineModel>(std::initializer_list<int>{20, 20, 20}, 1);
  std::vector<TBlock> blocks;
  TDataSetLayout layout;
  GlobalRandom letters;
  std::string dir;

  explicit DataSet(long numSites) {
    if (!model->setUp()) std::abort();
    dir = (std::filesystem::temp_directory_path() / ("lorvane_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    model->coll.store.workingDirectory = dir + "/";
    TBlock b;
    b.dataType = DNA;
    b.numMarkers = chromosomeLength;
    b.lastPos = chromosomeLength - 1;
    blocks.push_back(b);
    TChromStructure s;
    s.blocks = blocks.data();
    s.numBlocks = 1;
    s.totNumMarkers = chromosomeLength;
    layout.structures.push_back(s);
    layout.generator = &letters;
    model->coll.demography.numIndependentChroms = 1;
    sites = numSites;
  }
  ~DataSet() { std::filesystem::remove_all(dir); }

  // Lays the sites on the tips as the mutation models do, writing the columns out every `cap`.
  void store(int cap) {
    TDemeCollection& c = model->coll;
    GlobalRandom& g = model->generator;
    if (!c.clearStoredData()) std::abort();
    MY_TArrayAsVector<TPolymSiteInfo>& list = *c.store.newSiteList(0);
    c.store.curChromosome = 0;
    c.store.curPolSitesInfo = &list;
    c.store.columns.start(c.genealogy.tree.n);
    const long step = chromosomeLength / sites;
    long held = 0;
    for (long k = 0; k < sites; ++k) {
      if (cap > 0 && held == cap) {
        if (!c.writePolymLociToTempFiles()) std::abort();
        c.store.columns.clear();
        held = 0;
      }
      TPolymSiteInfo info;
      info.position = k * step;
      info.dataType = DNA;
      info.nucleotideRow = static_cast<char>(k % 8);
      list.Add(info);
      const long column = c.store.columns.open(false);
      if (column < 0) std::abort();
      for (int t = 0; t < c.genealogy.tree.n; ++t) {
        c.store.columns.set(t, column, static_cast<short>(g.NormalizedFlatDistributionValue() * 4));
      }
      ++held;
    }
    if (!c.storeChromosomeStates()) std::abort();
  }

  long sites = 0;
};

// Args: polymorphic sites, memory cap (0: memory), every site (0/1).
void writeSamples(benchmark::State& state) {
  DataSet data(state.range(0));
  const int cap = static_cast<int>(state.range(1));
  data.model->switches.printAllSites = state.range(2) != 0;
  data.model->switches.numPolSitesToKeepInMemory = cap;
  data.store(cap);
  const std::string path = data.dir + "/samples.vlp";
  double bytes = 0;
  for (auto _ : state) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    const int ok = data.model->coll.store.tempFilesFlag
                       ? data.model->coll.writeLociToVeldraFileFromTempFiles(os, 0, data.layout)
                       : data.model->coll.writeDataToVeldraFile(os, 0, data.layout);
    os.close();
    if (!ok || !os) std::abort();
    bytes += static_cast<double>(std::filesystem::file_size(path));
  }
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

// Args: polymorphic sites, memory cap (0: memory).
void storeChromosome(benchmark::State& state) {
  DataSet data(state.range(0));
  data.model->switches.numPolSitesToKeepInMemory = static_cast<int>(state.range(1));
  for (auto _ : state) data.store(static_cast<int>(state.range(1)));
  state.counters["sites_per_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(writeSamples)->Args({20000, 0, 0})->Args({20000, 10000, 0})->Args({20000, 0, 1})->Args({20000, 10000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(storeChromosome)->Args({20000, 0})->Args({20000, 10000})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
