// Genealogies per second of the continuous-time coalescent (full-data and FREQ builders), with
// a count of heap allocations inside the timed loop (expected: 0 per genealogy).
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/support/countingAllocator.h"
#include "tests/support/engineModel.h"

namespace {

enum Scenario { ONE_DEME_20, ONE_DEME_200, TWO_DEMES_SPLIT, TWO_DEMES_SPLIT_GROWTH };

// (a) one deme, 20 copies; (b) one deme, 200 copies; (c) two demes of 1000 copies, 20 + 20
// sampled, symmetric migration (4Nm = 1 per deme), deme 1 joins deme 0 at 1000 generations;
// (d) as (c) with both demes growing towards the present (r = -0.0005) until the split.
std::unique_ptr<EngineModel> makeModel(Scenario s) {
  std::unique_ptr<EngineModel> model;
  switch (s) {
    case ONE_DEME_20:
      model = std::make_unique<EngineModel>(std::initializer_list<int>{20}, 1);
      break;
    case ONE_DEME_200:
      model = std::make_unique<EngineModel>(std::initializer_list<int>{200}, 1);
      break;
    case TWO_DEMES_SPLIT:
    case TWO_DEMES_SPLIT_GROWTH:
      model = std::make_unique<EngineModel>(std::initializer_list<int>{20, 20}, 1);
      model->matrices[0] = EngineModel::matrix({{0, 250}, {250, 0}});
      if (s == TWO_DEMES_SPLIT_GROWTH) {
        model->growth[0] = model->growth[1] = -0.0005;
        model->addEvent("1000 1 0 1 1 0 keep");
      } else {
        model->addEvent("1000 1 0 1 1 keep keep");
      }
      break;
  }
  if (!model->setUp()) std::abort();
  return model;
}

template <bool freqData>
void genealogies(benchmark::State& state) {
  std::unique_ptr<EngineModel> model = makeModel(static_cast<Scenario>(state.range(0)));
  TDemeCollection& coll = model->coll;
  auto one = [&] {
    int result = freqData ? coll.buildTreeNoRecContinousTimeForFreqData() : coll.buildTreeNoRecContinousTime();
    if (result != 1) std::abort();
    benchmark::DoNotOptimize(coll.genealogy.tree.root->time);
    coll.reset(model->sizes, model->growth);
  };
  for (int k = 0; k < 100; ++k) one();  // warm-up: first-use work lists
  long before = allocationCount.load();
  for (auto _ : state) one();
  state.counters["allocs_per_tree"] =
      benchmark::Counter(static_cast<double>(allocationCount.load() - before) / static_cast<double>(state.iterations()));
  state.counters["genealogies_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_TEMPLATE(genealogies, false)->DenseRange(ONE_DEME_20, TWO_DEMES_SPLIT_GROWTH)->ArgName("scenario");
BENCHMARK_TEMPLATE(genealogies, true)->DenseRange(ONE_DEME_20, TWO_DEMES_SPLIT_GROWTH)->ArgName("scenario");

BENCHMARK_MAIN();
