// Trees along a recombining chromosome: seconds per chromosome and marginal trees per second of
// the recorded first tree and the walk over 10 Mb of DNA (one core), with the heap allocations
// per replay once the logs and pools have grown, and the peak memory of the process. No mutations
// are laid: the walk's hook only counts the trees.
//
// (a) one deme of N = 20000 gene copies, 100 sampled; (b) three demes of N each, 34 + 33 + 33
// sampled, symmetric migration with 2N m = 1 per deme pair. Recombination r between adjacent
// sites with 2N r S = 4000 over S = 10^7 sites.
//
// The same models for scrm (sequentially Markov mode), N0 = N / 2:
//   (a) scrm 100 1 -r 4000 10000000 -l 0
//   (b) scrm 100 1 -r 4000 10000000 -l 0 -I 3 34 33 33 2
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "tests/engine/countingAllocator.h"
#include "tests/engine/engineModel.h"
#include "tests/engine/recombinationModel.h"

namespace {

constexpr double N = 20000;
constexpr long sites = 10000000;
constexpr double unit = TDemeCollection::CTTimeUnit;

std::unique_ptr<EngineModel> makeModel(int demes) {
  std::unique_ptr<EngineModel> model;
  if (demes == 1) {
    model = std::make_unique<EngineModel>(std::initializer_list<int>{100}, 1);
    model->sizes[0] = static_cast<long>(N);
  } else {
    model = std::make_unique<EngineModel>(std::initializer_list<int>{34, 33, 33}, 1);
    const double m = 1.0 / (2 * N) * unit;  // per lineage and generation to each other deme, CT units
    model->matrices[0] = EngineModel::matrix({{0, m, m}, {m, 0, m}, {m, m, 0}});
    for (int d = 0; d < 3; ++d) model->sizes[d] = static_cast<long>(N);
  }
  if (!model->setUp()) std::abort();
  model->coll.recombining = true;
  return model;
}

struct TreeCount {
  long trees = 0;
  static int hook(TDemeCollection&, const TMarkerSpan& span, void* context) {
    static_cast<TreeCount*>(context)->trees += span.treeChanged;
    return 1;
  }
};

long peakMemoryKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void chromosome(benchmark::State& state) {
  QuietConsole quiet;
  std::unique_ptr<EngineModel> model = makeModel(static_cast<int>(state.range(0)));
  TDemeCollection& coll = model->coll;
  ChromModel chrom;
  chrom.add(sites, 4000.0 / (2 * N * sites), DNA);
  const TChromStructure& structure = chrom.structure();
  TreeCount count;
  auto one = [&] {
    coll.totRecombEvents = 0;
    coll.recPositions.Flush();
    if (coll.buildFirstTreeForRecCT(0) != 1) std::abort();
    if (coll.buildNextRecTreesCT(structure, 0, &TreeCount::hook, &count) != 1) std::abort();
    coll.reset(model->sizes, model->growth);
  };
  one();  // warm-up: logs, pools and lists grow to their working sizes
  count.trees = 0;
  const long replaysBefore = coll.recReplays;
  const long allocationsBefore = allocationCount.load();
  long recombinations = 0;
  for (auto _ : state) {
    one();
    recombinations += coll.totRecombEvents;
  }
  const double chromosomes = static_cast<double>(state.iterations());
  const double replays = static_cast<double>(coll.recReplays - replaysBefore);
  state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(count.trees), benchmark::Counter::kIsRate);
  state.counters["trees_per_chrom"] = benchmark::Counter(static_cast<double>(count.trees) / chromosomes);
  state.counters["recs_per_chrom"] = benchmark::Counter(static_cast<double>(recombinations) / chromosomes);
  // The recombination positions kept for output grow with the chromosome; nothing else should.
  state.counters["allocs_per_replay"] =
      benchmark::Counter(static_cast<double>(allocationCount.load() - allocationsBefore) / replays);
  state.counters["peak_MB"] = benchmark::Counter(static_cast<double>(peakMemoryKB()) / 1024.0);
}

}  // namespace

BENCHMARK(chromosome)->Arg(1)->Arg(3)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
