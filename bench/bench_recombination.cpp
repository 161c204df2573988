// Trees along a recombining chromosome: seconds per chromosome and marginal trees per second of
// the recorded first tree and the walk over 10 Mb of DNA (one core), with the heap allocations
// per replay once the logs and pools have grown, and the peak memory of the process. Second
// argument 0: no mutations are laid (the walk's hook only counts the trees); 1: the chromosome's
// mutations are laid as a data run lays them (sprinkleMutationsRec: every stretch's DNA sites on
// its tree, layMutationsOnSpan as sprinkleMutationsRec calls it), theta = 2 N mu S = 4000
// (mu = 1e-8), without storing the states.
//
// (a) one deme of N = 20000 gene copies, 100 sampled; (b) three demes of N each, 34 + 33 + 33
// sampled, symmetric migration with 2N m = 1 per deme pair. Recombination r between adjacent
// sites with 2N r S = 4000 over S = 10^7 sites.
//
// The same models for scrm (sequentially Markov mode), N0 = N / 2 (scrm's 4 N0 is 2N gene copies):
//   (a) scrm 100 1 -r 4000 10000000 -l 0 [-t 4000]
//   (b) scrm 100 1 -r 4000 10000000 -l 0 -I 3 34 33 33 2 [-t 4000]
// The whole program on the same models: bench/bench_recombination.sh.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "tests/support/countingAllocator.h"
#include "tests/support/engineModel.h"
#include "tests/support/recombinationModel.h"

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
  model->coll.genealogy.recombining = true;
  return model;
}

struct TreeCount {
  long trees = 0;
  const TChromStructure* layOn = nullptr;  // when set, the mutations of every stretch are laid
  static int hook(TDemeCollection& coll, const TMarkerSpan& span, void* context) {
    TreeCount& count = *static_cast<TreeCount*>(context);
    count.trees += span.treeChanged;
    return !count.layOn || coll.layMutationsOnSpan(span, count.layOn->block(span.block), false);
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
  const bool mutations = state.range(1) != 0;
  ChromModel chrom;
  chrom.add(sites, 4000.0 / (2 * N * sites), DNA);
  chrom.blocks.back().mutRate = 4000.0 / (2 * N * sites);
  const TChromStructure& structure = chrom.structure();
  MY_TArrayAsVector<TPolymSiteInfo> siteList(0, 1000);
  TreeCount count;
  if (mutations) count.layOn = &structure;
  long polymorphic = 0;
  auto one = [&] {
    coll.store.totRecombEvents = 0;
    coll.store.recPositions.Flush();
    if (coll.buildFirstTreeForRecCT(0) != 1) std::abort();
    coll.startSiteColumns(&siteList, sites);
    if (coll.buildNextRecTreesCT(structure, 0, &TreeCount::hook, &count) != 1) std::abort();
    polymorphic += siteList.count;
    coll.reset(model->sizes, model->growth);
  };
  one();  // warm-up: logs, pools and lists grow to their working sizes
  count.trees = 0;
  polymorphic = 0;
  const long replaysBefore = coll.genealogy.recReplays;
  const long allocationsBefore = allocationCount.load();
  long recombinations = 0;
  for (auto _ : state) {
    one();
    recombinations += coll.store.totRecombEvents;
  }
  const double chromosomes = static_cast<double>(state.iterations());
  const double replays = static_cast<double>(coll.genealogy.recReplays - replaysBefore);
  state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(count.trees), benchmark::Counter::kIsRate);
  state.counters["trees_per_chrom"] = benchmark::Counter(static_cast<double>(count.trees) / chromosomes);
  state.counters["recs_per_chrom"] = benchmark::Counter(static_cast<double>(recombinations) / chromosomes);
  state.counters["sites_per_chrom"] = benchmark::Counter(static_cast<double>(polymorphic) / chromosomes);
  // The recombination positions kept for output grow with the chromosome; nothing else should.
  state.counters["allocs_per_replay"] =
      benchmark::Counter(static_cast<double>(allocationCount.load() - allocationsBefore) / replays);
  state.counters["peak_MB"] = benchmark::Counter(static_cast<double>(peakMemoryKB()) / 1024.0);
}

}  // namespace

BENCHMARK(chromosome)->ArgsProduct({{1, 3}, {0, 1}})->ArgNames({"demes", "mutations"})->Unit(benchmark::kSecond)->Iterations(5);

BENCHMARK_MAIN();
