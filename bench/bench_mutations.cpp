// Sites per second laid by the mutation models on one 100-tip coalescent tree (one deme of 1000
// gene copies), with a count of heap allocations inside the timed loop (expected: 0 once the
// column lists have their size).
//   DNA: a block of 1e6 sites, theta = 2 N mu x sites = 100 (about 520 polymorphic columns);
//   microsatellites and standard data: 10000 markers, 2 N mu = 1 per marker;
//   SNPs: 10000 markers, one SNP each, minimum frequency 0.05.
// Then many sites on one marker (infinite sites, -I): 15000, 30000 and 60000 SNP or DNA sites on
// a single marker of the same tree, with the time per site, which must not grow with the sites
// already laid on the marker (within 1.5x from 15000 to 60000 sites).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/TDemeCollection.h"
#include "foundation/console.h"
#include "tests/support/countingAllocator.h"
#include "tests/support/engineModel.h"

namespace {

struct Setting {
  int dataType;
  long markers;
  double mutRate;
};

const Setting settings[] = {
    {DNA, 1000000, 100.0 / (2 * 1000.0 * 1e6)},
    {MICROSAT, 10000, 1.0 / (2 * 1000.0)},
    {STANDARD, 10000, 1.0 / (2 * 1000.0)},
    {SNP, 10000, 0.0},
};

void sites(benchmark::State& state) {
  const Setting& s = settings[state.range(0)];
  setConsoleOutput(false);
  EngineModel model({100}, 7);
  if (!model.setUp() || model.coll.buildTreeNoRecContinousTime() != 1) std::abort();
  TDemeCollection& coll = model.coll;
  TBlock b;
  b.dataType = s.dataType;
  b.numMarkers = s.markers;
  b.lastPos = s.markers - 1;
  b.mutRate = s.mutRate;
  b.minFreq = 0.05;
  MY_TArrayAsVector<TPolymSiteInfo> list(10, 10);
  long columns = 0;
  auto lay = [&] {
    coll.startSiteColumns(&list, s.markers);
    int done = 0;
    switch (s.dataType) {
      case DNA: done = coll.sprinkleDNAMutationsNoRec(b); break;
      case MICROSAT: done = coll.sprinkleMicrosatMutationsNoRec(b); break;
      case STANDARD: done = coll.sprinkleStandardMutationsNoRec(b); break;
      default: done = coll.sprinkleSNPMutationsNoRec(b); break;
    }
    if (done != 1) std::abort();
    columns += list.count;
  };
  for (int k = 0; k < 10; ++k) lay();  // warm-up: the column lists take their size
  columns = 0;
  const long before = allocationCount.load();
  for (auto _ : state) lay();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_tree"] = benchmark::Counter(static_cast<double>(allocationCount.load() - before) / iterations);
  state.counters["columns_per_tree"] = benchmark::Counter(static_cast<double>(columns) / iterations);
  state.counters["sites_per_s"] =
      benchmark::Counter(static_cast<double>(s.markers) * iterations, benchmark::Counter::kIsRate);
  state.SetLabel(s.dataType == DNA ? "DNA" : s.dataType == MICROSAT ? "MICROSAT" : s.dataType == STANDARD ? "STANDARD" : "SNP");
}

// Arguments: data type (DNA or SNP), sites wanted on the one marker.
void sitesOnOneMarker(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const double wanted = static_cast<double>(state.range(1));
  setConsoleOutput(false);
  EngineModel model({100}, 7);
  model.switches.useInfiniteSiteModel = 1;
  if (!model.setUp() || model.coll.buildTreeNoRecContinousTime() != 1) std::abort();
  TDemeCollection& coll = model.coll;
  TBlock b;
  b.dataType = type;
  b.numMarkers = 1;
  b.lastPos = 0;
  // Expected sites = mutation rate x tree length (generations) on the one marker.
  b.mutRate = wanted / (coll.genealogy.tree.root->calcTreeSizeC() * TDemeCollection::CTTimeUnit);
  MY_TArrayAsVector<TPolymSiteInfo> list(10, 10);
  long columns = 0;
  for (auto _ : state) {
    coll.startSiteColumns(&list, 1);
    const int done = type == DNA ? coll.sprinkleDNAMutationsNoRec(b) : coll.sprinkleSNPMutationsNoRec(b);
    if (done != 1) std::abort();
    columns += list.count;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["sites_per_marker"] = benchmark::Counter(static_cast<double>(columns) / iterations);
  state.counters["time_per_site"] = benchmark::Counter(static_cast<double>(columns),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
  state.SetLabel(type == DNA ? "DNA" : "SNP");
}

}  // namespace

BENCHMARK(sites)->DenseRange(0, 3)->ArgName("model")->Unit(benchmark::kMicrosecond);
BENCHMARK(sitesOnOneMarker)
    ->ArgsProduct({{SNP, DNA}, {15000, 30000, 60000}})
    ->ArgNames({"type", "sites"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
