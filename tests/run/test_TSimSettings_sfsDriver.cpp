#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "run/TSFSBatches.h"
#include "tests/support/countingAllocator.h"
#include "tests/run/freqRun.h"
#include "tests/stats/stats_test_util.h"

namespace {

// Deme 0 (two copies) sends migrants to demes 1 and 2, which send none: two lineages that leave
// for different demes never meet, so some genealogies fail.
std::string strandedModel() {
  return freqParFile({1000, 1000, 1000}, {2, 0, 0}, {0, 0, 0}, {"0 0.001 0.001", "0 0 0", "0 0 0"}, {});
}

}  // namespace

// 1000 genealogies in 12 batches: 11 of 83 and one of 87. A call with fewer genealogies than
// batches lowers the batch count for the later calls on the same batch state (one estimation's),
// and there only: the batch state of another run starts from the full count again.
TEST(SFSDriver, BatchSplit) {
  std::vector<int> want(11, 83);
  want.push_back(87);
  TSFSBatches estimation;
  estimation.split(1000, 12);
  EXPECT_EQ(estimation.genealogies, want);
  estimation.split(5, 12);
  EXPECT_EQ(estimation.genealogies, std::vector<int>(5, 1));
  estimation.split(1000, 12);
  EXPECT_EQ(estimation.genealogies, std::vector<int>(5, 200));
  TSFSBatches nextRun;
  nextRun.split(1000, 12);
  EXPECT_EQ(nextRun.genealogies, want);
}

// The same seed gives the same sums whatever the number of threads, and the settings' own
// spectra are added to once: batch copies start from zero.
TEST(SFSDriver, SumsDoNotDependOnThreadsAndBatchCopiesStartFromZero) {
  const std::string par =
      freqParFile({10000, 5000}, {6, 4}, {0, 0}, {"0 0.0005", "0.0005 0"}, {"2000 1 0 1 1 0 0"});
  std::vector<std::vector<double>> runs;
  for (int threads : {1, 3, 0}) {
    TSimSwitches sw = driverSwitches(6);
    sw.numThreads = threads;  // 0: OpenMP chooses
    FreqRun run(par, 11, sw);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.simulate(600), 600);
    const AFS& daf = *run.settings.demeCollection.expDAF();
    std::vector<double> cells;
    for (const auto& row : daf.pairAFS(1, 0)) cells.insert(cells.end(), row.begin(), row.end());
    cells.push_back(static_cast<double>(daf.totTreeLength));
    runs.push_back(cells);
    EXPECT_GT(daf.totTreeLength, 0.0L);

    // Again from the same seeds, on top of the first sums: twice the sums (up to rounding).
    run.reseed(11);
    ASSERT_EQ(run.simulate(600), 600);
    const double cell = cells[daf.pairAFS(1, 0)[0].size() + 1];
    ASSERT_GT(cell, 0.0);
    EXPECT_NEAR(daf.pairAFS(1, 0)[1][1], 2 * cell, 1e-12 * cell);
    EXPECT_NEAR(static_cast<double>(daf.totTreeLength), 2 * cells.back(), 1e-12 * cells.back());
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
}

// A genealogy that fails adds nothing, is reported with the parameters in "badParams.txt", and
// the others are summed; when every genealogy fails the driver fails.
TEST(SFSDriver, FailedGenealogiesAreReportedAndLeftOut) {
  ScratchDir dir;
  CurrentDir here(dir.str());
  FreqRun run(strandedModel(), 3, driverSwitches(4, 2));
  ASSERT_TRUE(run.ok);
  run.settings.sampleParameters.addSimpleParameter(1, "NPOP", 0, 100, 2000);
  run.settings.sampleParameters.parameters[0].value = 1000;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int added = run.simulate(400);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // Nothing is said per genealogy: the run counts them and says it once.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  const long failed = run.settings.genealogyNotes.failed;
  EXPECT_GT(failed, 0);
  EXPECT_EQ(run.settings.genealogyNotes.genealogies, 400);
  // The driver returns the number of genealogies summed: the failed ones are not counted.
  EXPECT_EQ(added, 400 - failed);
  EXPECT_EQ(readWholeFile(dir.file("badParams.txt")), "NPOP\n1000\n");
  // A second call adds to the run's counts; the report says them once and clears them.
  testing::internal::CaptureStderr();
  const int again = run.simulate(400);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.settings.genealogyNotes.genealogies, 800);
  EXPECT_EQ(run.settings.genealogyNotes.failed, failed + 400 - again);
  testing::internal::CaptureStderr();
  run.settings.reportGenealogyNotes(run.switches);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: " + std::to_string(failed + 400 - again) +
                " of 800 genealogies of the run did not reach their most recent common ancestor (MRCA not found) "
                "and add nothing to the expected spectra; the parameters of the last one are in badParams.txt\n");
  EXPECT_EQ(run.settings.genealogyNotes.genealogies, 0);
  // Two copies: every completed genealogy is one pair, its two branches in cell 1.
  const AFS& daf = *run.settings.demeCollection.expDAF();
  EXPECT_GT(daf.popAFS(0)[1], 0.0);
  EXPECT_DOUBLE_EQ(daf.popAFS(0)[1], static_cast<double>(daf.totTreeLength));

  // One copy in each of two demes without migration: nothing can coalesce.
  FreqRun never(freqParFile({1000, 1000}, {1, 1}, {0, 0}, {}, {}), 3, driverSwitches(4, 2));
  ASSERT_TRUE(never.ok);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(never.simulate(8), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No genealogy could be completed"), std::string::npos);
}

// A failed genealogy leaves no trace of its events: the next one starts from the model's sizes.
TEST(SFSDriver, FailedGenealogyResetsTheModel) {
  ScratchDir dir;
  CurrentDir here(dir.str());
  // Deme 0 is resized x5 at generation 100, then nothing can join the two lineages.
  FreqRun run(freqParFile({1000, 1000}, {1, 1}, {0, 0}, {}, {"100 0 0 1 5 0 0"}), 2);
  ASSERT_TRUE(run.ok);
  TDemeCollection& c = run.settings.demeCollection;
  ASSERT_EQ(c.create_lineagesNoRecForBrent(run.settings.sampleSizes, 1), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.settings.simulateGenealogyForSFS(run.switches, c), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.demography.demes[0].demeSize, 1000.0);
  EXPECT_EQ(c.genealogy.demes[0].CTsize, 1000.0 / TDemeCollection::CTTimeUnit);
  EXPECT_EQ(c.genealogy.tree.newNodeCount, 0);
  EXPECT_EQ(c.expDAF()->totTreeLength, 0.0L);
}

// A genealogy that fails after some coalescences adds none of their branches.
TEST(SFSDriver, FailedGenealogyAddsNoneOfItsBranches) {
  ScratchDir dir;
  CurrentDir here(dir.str());
  // Deme 0's three copies coalesce, then nothing can join them with deme 1's copy.
  FreqRun run(freqParFile({1000, 1000}, {3, 1}, {0, 0}, {}, {}), 2);
  ASSERT_TRUE(run.ok);
  TDemeCollection& c = run.settings.demeCollection;
  ASSERT_EQ(c.create_lineagesNoRecForBrent(run.settings.sampleSizes, 1), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.settings.simulateGenealogyForSFS(run.switches, c), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  for (const AFS* s : {c.expDAF(), c.expMAF()}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->totTreeLength, 0.0L);
    for (int d = 0; d < 2; ++d) {
      for (double cell : s->popAFS(d)) EXPECT_EQ(cell, 0.0) << d;
    }
    for (const auto& row : s->pairAFS(1, 0)) {
      for (double cell : row) EXPECT_EQ(cell, 0.0);
    }
  }
}

// Once the batch is set up, a genealogy and its spectrum updates allocate nothing, in every
// layout and under SNP ascertainment.
TEST(SFSDriver, GenealogiesAndTheirSpectraAllocateNothing) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  struct Mode {
    const char* name;
    bool multi, pooled, ascertained;
  };
  for (const Mode& mode : {Mode{"per deme and pairs", false, false, false}, Mode{"multidimensional", true, false, false},
                           Mode{"pooled", false, true, false}, Mode{"ascertained", false, false, true}}) {
    TSimSwitches sw = driverSwitches();
    sw.isMultiSFS = mode.multi;
    sw.computePooledSFS = mode.pooled;
    sw.SNPascertainment = mode.ascertained;
    sw.ascertainedDeme = 0;
    sw.ascertainedSize = 4;
    FreqRun run(freqParFile({10000, 5000}, {6, 4}, {-0.0001, 0}, {"0 0.0005", "0.0005 0"}, {"2000 1 0 1 1 0 0"}), 5,
                sw);
    ASSERT_TRUE(run.ok);
    TDemeCollection& c = run.settings.demeCollection;
    if (mode.pooled) {
      c.expMAF()->createPooledArray(c.demography.sampleSizes());
      c.expDAF()->createPooledArray(c.demography.sampleSizes());
    }
    ASSERT_EQ(c.create_lineagesNoRecForBrent(run.settings.sampleSizes, 1), 1);
    for (int k = 0; k < 10; ++k) ASSERT_EQ(run.settings.simulateGenealogyForSFS(run.switches, c), 1);
    const long before = allocationCount.load();
    int built = 0;
    for (int k = 0; k < 300; ++k) built += run.settings.simulateGenealogyForSFS(run.switches, c);
    EXPECT_EQ(allocationCount.load() - before, 0) << mode.name;
    EXPECT_EQ(built, 300) << mode.name;
  }
}

namespace {

// The derived pair cells and the tree length of the run's spectra.
std::vector<double> derivedSums(const FreqRun& run) {
  const AFS& daf = *run.settings.demeCollection.expDAF();
  std::vector<double> cells;
  for (const auto& row : daf.pairAFS(1, 0)) cells.insert(cells.end(), row.begin(), row.end());
  cells.push_back(static_cast<double>(daf.totTreeLength));
  return cells;
}

// The model of run with deme 1 of the given size, set up again as the maximisation does after
// each re-read of the parameter text.
void resizeDeme1(FreqRun& run, long size) {
  run.settings.demeSizes[1] = size;
  ASSERT_EQ(run.settings.setUpDemeCollection(), 1);
}

}  // namespace

// Batches kept from one call to the next take the model as it is at each call and start from
// zero, drawing what fresh batches draw: the sums are those of fresh batches, whatever the thread
// count, also after the model changed between the calls.
TEST(SFSDriver, BatchesKeptBetweenCallsGiveTheSumsOfFreshBatches) {
  const std::string par =
      freqParFile({10000, 5000}, {6, 4}, {0, 0}, {"0 0.0005", "0.0005 0"}, {"2000 1 0 1 1 0 0"});
  std::vector<std::vector<double>> fresh;
  {
    FreqRun run(par, 21, driverSwitches(5, 1));
    ASSERT_TRUE(run.ok);
    for (long size : {5000L, 800L, 5000L}) {
      resizeDeme1(run, size);
      run.settings.demeCollection.zeroExpectedSpectra();
      ASSERT_EQ(run.simulate(400), 400);
      fresh.push_back(derivedSums(run));
    }
  }
  EXPECT_NE(fresh[0], fresh[1]);
  for (int threads : {1, 3}) {
    FreqRun run(par, 21, driverSwitches(5, threads));
    ASSERT_TRUE(run.ok);
    TSFSBatches batches;
    int k = 0;
    for (long size : {5000L, 800L, 5000L}) {
      resizeDeme1(run, size);
      run.settings.demeCollection.zeroExpectedSpectra();
      ASSERT_EQ(run.settings.generateSFSPerSimulation(run.switches, 400, batches), 400);
      EXPECT_EQ(derivedSums(run), fresh[k]) << "call " << k << ", " << threads << " threads";
      ++k;
    }
    EXPECT_EQ(batches.size(), 5);
  }
}

// Once the batches are sized, another call (one thread) allocates next to nothing for them:
// their collections and spectra take the model in the storage of the previous call. The one
// allocation left per batch is the copy of the event list, whose sorted array is always
// allocated anew on assignment.
TEST(SFSDriver, BatchesKeptBetweenCallsAllocateAlmostNothing) {
  if (!LORVANE_COUNTING_ALLOCATOR) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  FreqRun run(freqParFile({10000, 5000}, {6, 4}, {0, 0}, {"0 0.0005", "0.0005 0"}, {"2000 1 0 1 1 0 0"}), 3,
              driverSwitches(4, 1));
  ASSERT_TRUE(run.ok);
  TSFSBatches batches;
  const long start = allocationCount.load();
  ASSERT_EQ(run.settings.generateSFSPerSimulation(run.switches, 200, batches), 200);
  const long first = allocationCount.load() - start;
  for (int numSims : {200, 2000}) {
    run.settings.demeCollection.zeroExpectedSpectra();
    const long before = allocationCount.load();
    ASSERT_EQ(run.settings.generateSFSPerSimulation(run.switches, numSims, batches), numSims);
    EXPECT_LE(allocationCount.load() - before, 4) << numSims << " genealogies (the first call made " << first << ")";
  }
  EXPECT_GT(first, 40);
}
