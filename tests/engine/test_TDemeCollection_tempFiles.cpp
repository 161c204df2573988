#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/interruption.h"
#include "tests/support/handDataSet.h"
#include "tests/support/quietConsole.h"

namespace {

namespace fs = std::filesystem;

// Names of the entries of a directory (files and directories).
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Chromosomes first .. end-1 of one batch.
struct Span {
  int first;
  int end;
};

}  // namespace

// Whatever the memory cap, each gene copy's file holds its states at every chromosome in
// chromosome order: a chromosome kept in memory before a later one overflows is written out
// first, and no later chromosome truncates an earlier one's columns. SNP runs split between two
// writes keep no blank inside.
TEST(TempFiles, EachFileHoldsEveryChromosomeInOrder) {
  for (int cap : {1, 2, 3, 6}) {
    HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
    ASSERT_EQ(data.simulate(data.coll, 0, 4, cap), 1) << cap;
    EXPECT_TRUE(data.coll.store.tempFilesFlag);
    EXPECT_EQ(data.coll.store.numStoredChroms, 4);
    EXPECT_EQ(data.coll.store.loci[0].count, 0);  // the files hold them
    EXPECT_EQ(readWholeFile(data.coll.store.tempFileName(1, 1)), "ATT 503  500  0  010ACG") << cap;
    EXPECT_EQ(readWholeFile(data.coll.store.tempFileName(1, 2)), "GTT 498  501  11  100CCA") << cap;
    EXPECT_EQ(readWholeFile(data.coll.store.tempFileName(3, 2)), "GGG 507  -100  0  020ACG") << cap;
    EXPECT_EQ(entries(data.dir.str()), std::set<std::string>{"garbage0"});
    EXPECT_EQ(entries(data.coll.store.tempDirectory()),
              (std::set<std::string>{"Ind_1_1.tmp", "Ind_1_2.tmp", "Ind_1_3.tmp", "Ind_3_1.tmp", "Ind_3_2.tmp"}));
  }
}

TEST(TempFiles, ChromosomesUnderTheCapStayInMemory) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  ASSERT_EQ(data.simulate(data.coll, 0, 4, 7), 1);  // the largest chromosome has 7 sites
  EXPECT_FALSE(data.coll.store.tempFilesFlag);
  EXPECT_EQ(data.coll.store.loci[0].count, 4);
  EXPECT_EQ(data.coll.store.loci[1].count, 0);
  EXPECT_TRUE(entries(data.dir.str()).empty());
}

// The data lines read back from the files equal those built from memory, under every switch
// that shapes them; the generator ends in the same state.
TEST(TempFiles, FileAndMemoryRoadsGiveTheSameSamples) {
  struct Case {
    const char* what;
    bool allSites;
    int maxNumSNPs;
    std::vector<int> ascertained;
    int genotypic;
    bool dnaAsSnp;
  };
  const std::vector<Case> cases = {
      {"polymorphic sites", false, 0, {}, 0, false},
      {"every site", true, 0, {}, 0, false},
      {"every site, genotypic", true, 0, {}, 1, false},
      {"cut after four sites", false, 4, {}, 0, false},
      {"every site cut after ten sites", true, 10, {}, 0, false},
      {"ascertained", false, 0, {0, 4, 9, 11}, 0, false},
      {"every site, ascertained, cut", true, 2, {0, 4, 9, 11}, 1, false},
      {"DNA as digits, every site", true, 0, {}, 0, true},
  };
  for (const Case& c : cases) {
    for (int cap : {1, 3}) {
      HandDataSet memory({3, 0, 2}, mixedChromosomes(), mixedStructures());
      ASSERT_EQ(memory.simulate(memory.coll, 0, 4, 0), 1);
      memory.switches.printAllSites = c.allSites;
      memory.switches.maxNumSNPs = c.maxNumSNPs;
      memory.switches.SNPascertainment = !c.ascertained.empty();
      memory.switches.outputDnaAsSnp = c.dnaAsSnp;
      for (int g : c.ascertained) memory.ascertainedSites.Add(g);
      double memoryNext = 0;
      const std::string fromMemory = memory.samples(memory.coll, c.genotypic, 3, &memoryNext);

      // The same data set again (the site lists are shared), this time through the files.
      TDemeCollection files;
      HandDataSet::makeBatch(files, memory.coll, 4);
      ASSERT_EQ(memory.simulate(files, 0, 4, cap), 1);
      ASSERT_TRUE(files.store.tempFilesFlag);
      double filesNext = 0;
      const std::string fromFiles = memory.samples(files, c.genotypic, 3, &filesNext);
      EXPECT_EQ(fromFiles, fromMemory) << c.what << ", cap " << cap;
      EXPECT_EQ(filesNext, memoryNext) << c.what;
      EXPECT_GT(fromMemory.size(), 200u);
      EXPECT_EQ(files.clearStoredData(), 1);
    }
  }
}

// Batches merged in batch order give the master the data set of one collection, whatever the
// split, wherever each batch held its chromosomes and however many threads share out the gene
// copies' files; the batches' files and directories go.
TEST(TempFiles, BatchesMergeInOrderWhateverTheirStorage) {
  const std::vector<std::vector<Span>> splits = {
      {{0, 4}}, {{0, 2}, {2, 3}, {3, 4}}, {{0, 1}, {1, 2}, {2, 4}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}};
  for (int cap : {0, 1, 3}) {
    for (const std::vector<Span>& split : splits) {
      const TThreadTeam team{static_cast<int>(split.size())};
      HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
      std::vector<std::unique_ptr<TDemeCollection>> batches;
      for (std::size_t b = 0; b < split.size(); ++b) {
        batches.push_back(std::make_unique<TDemeCollection>());
        HandDataSet::makeBatch(*batches.back(), data.coll, static_cast<int>(b) + 1);
        ASSERT_EQ(data.simulate(*batches.back(), split[b].first, split[b].end, cap), 1);
      }
      for (auto& batch : batches) {
        ASSERT_EQ(data.coll.appendStoredDataOf(*batch, team), 1);
        EXPECT_EQ(batch->store.numStoredChroms, 0);
        EXPECT_FALSE(batch->store.tempFilesFlag);
        EXPECT_FALSE(fs::exists(batch->store.tempDirectory()));
      }
      const std::string where = "cap " + std::to_string(cap) + ", " + std::to_string(split.size()) + " batches";
      EXPECT_EQ(data.coll.store.numStoredChroms, 4) << where;
      EXPECT_EQ(data.coll.store.firstStoredChrom, 0) << where;
      // Chromosome 2 (seven sites) overflows both caps, whichever batch simulates it.
      EXPECT_EQ(data.coll.store.tempFilesFlag, cap != 0) << where;
      EXPECT_EQ(data.samples(data.coll, 0), mixedSamples()) << where;
      EXPECT_EQ(data.coll.clearStoredData(), 1);
      EXPECT_TRUE(entries(data.dir.str()).empty()) << where;
      EXPECT_EQ(data.coll.store.loci[0].count, 0);
    }
  }
}

TEST(TempFiles, MergeRefusesChromosomesOutOfOrderOrOtherSamples) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  TDemeCollection first, third;
  HandDataSet::makeBatch(first, data.coll, 1);
  HandDataSet::makeBatch(third, data.coll, 3);
  ASSERT_EQ(data.simulate(first, 0, 1, 0), 1);
  ASSERT_EQ(data.simulate(third, 2, 4, 0), 1);
  ASSERT_EQ(data.coll.appendStoredDataOf(first), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.appendStoredDataOf(third), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("do not follow"), std::string::npos);

  // A chromosome stored after a gap.
  data.coll.store.curChromosome = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.storeChromosomeStates(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("does not follow"), std::string::npos);

  EngineModel other({3, 1, 2});
  ASSERT_EQ(other.setUp(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.appendStoredDataOf(other.coll), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("samples differ"), std::string::npos);
}

// Site columns that do not match the site list (one site listed, no column held) are refused on
// both roads.
TEST(TempFiles, ColumnsMustMatchTheSiteList) {
  for (bool files : {false, true}) {
    HandDataSet data({2}, {{}}, {HandStructure({{SNP, 2}})});
    TDemeCollection& c = data.coll;
    c.store.curChromosome = 0;
    c.store.curPolSitesInfo = c.store.newSiteList(0);
    c.store.columns.start(c.genealogy.tree.n);
    TPolymSiteInfo info;
    info.dataType = SNP;
    c.store.curPolSitesInfo->Add(info);
    testing::internal::CaptureStderr();
    EXPECT_EQ(files ? c.writePolymLociToTempFiles() : c.storeChromosomeStates(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the site columns hold 0 states of 2 gene copies for 1 sites"),
              std::string::npos);
  }
}

TEST(TempFiles, UnwritableDirectoryFailsWithAMessage) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  data.coll.store.workingDirectory = data.dir.str() + "/missing/deeper/";
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.simulate(data.coll, 0, 4, 3), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to create the directory " + data.dir.str() +
                                                        "/missing/deeper/garbage0"),
            std::string::npos);
  EXPECT_FALSE(data.coll.store.tempFilesFlag);
  EXPECT_TRUE(entries(data.dir.str()).empty());
}

// A file that is missing, short, longer than the sites or holding a foreign character fails the
// samples with a message naming it.
TEST(TempFiles, DamagedFilesAreReported) {
  struct Case {
    const char* what;
    const char* content;  // null: the file is removed
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, "Unable to read the temporary file"},
      {"short", "GGG 507  -100  0  020AC", "the file ends at site 2 of chromosome 4"},
      {"a number cut", "GGG 507  -", "no number at site 2 of chromosome 2"},
      {"longer", "GGG 507  -100  0  020ACGA", "holds more states than the data set has sites"},
      {"foreign letter", "GGG 507  -100  0  020ACX", "an unexpected character at site 2 of chromosome 4"},
      {"state beyond 16 bits", "GGG 507  -40000  0  020ACG", "a state beyond 16 bits"},
  };
  for (const Case& c : cases) {
    HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
    ASSERT_EQ(data.simulate(data.coll, 0, 4, 3), 1);
    const std::string path = data.coll.store.tempFileName(3, 2);
    if (c.content) {
      writeWholeFile(path, c.content);
    } else {
      fs::remove(path);
    }
    for (int threads : {1, 3}) {
      GlobalRandom generator;
      std::ostringstream os;
      testing::internal::CaptureStderr();
      EXPECT_EQ(data.coll.writeLociToVeldraFileFromTempFiles(os, 0, data.layout(generator), TThreadTeam{threads}), 0)
          << c.what;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
      EXPECT_NE(err.find(path), std::string::npos) << c.what;
    }
  }
}

// With several files damaged, the writers and the counts of states name the first in deme then
// copy order, once, whatever the threads; nothing after the first failed piece is written.
TEST(TempFiles, TheFirstDamagedFileInOrderIsNamed) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  ASSERT_EQ(data.simulate(data.coll, 0, 4, 3), 1);
  const std::string first = data.coll.store.tempFileName(1, 2);
  writeWholeFile(first, "GG");
  fs::remove(data.coll.store.tempFileName(1, 3));
  writeWholeFile(data.coll.store.tempFileName(3, 1), "GGG 507  -100  0  020ACX");
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    GlobalRandom generator;
    std::ostringstream os;
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        data.coll.writeLociToVeldraFileFromTempFiles(os, 0, data.layout(generator), TThreadTeam{threads}, 1), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Temporary file " + first + ": the file ends at site 3 of chromosome 1\n");
    // The sample header, the first line whole, and at most the pieces of the second before the
    // failed one: nothing after it.
    const std::string text = os.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_EQ(text.find("1_3\t"), std::string::npos) << text;
    TDataSetSpectra spectra;
    testing::internal::CaptureStderr();
    EXPECT_EQ(spectra.tallySiteStates(data.coll, -1, 0, true, TThreadTeam{threads}), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Temporary file " + first + ": the file ends at site 3 of chromosome 1\n");
  }
}

// The merge of a batch whose files are missing names the first in deme then copy order, once,
// whatever the threads that share out the files.
TEST(TempFiles, TheMergeNamesTheFirstMissingFileInOrder) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    HandDataSet master({3, 0, 2}, mixedChromosomes(), mixedStructures());
    TDemeCollection batch;
    HandDataSet::makeBatch(batch, master.coll, 1);
    ASSERT_EQ(master.simulate(batch, 0, 2, 3), 1);
    fs::remove(batch.store.tempFileName(3, 2));
    fs::remove(batch.store.tempFileName(1, 3));
    testing::internal::CaptureStderr();
    EXPECT_EQ(master.coll.appendStoredDataOf(batch, TThreadTeam{threads}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read file " + batch.store.tempFileName(1, 3) + "\n");
  }
}

// Removal takes every gene copy's file (also one of another sample) and the directory; a
// directory that cannot be removed is a failure; a collection removes its files when destroyed.
TEST(TempFiles, RemovalLeavesNothingBehindOrSaysWhy) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  ASSERT_EQ(data.simulate(data.coll, 0, 4, 3), 1);
  writeWholeFile(data.coll.store.tempDirectory() + "/Ind_9_9.tmp", "A");
  EXPECT_EQ(data.coll.clearStoredData(), 1);
  EXPECT_FALSE(data.coll.store.tempFilesFlag);
  EXPECT_EQ(data.coll.store.numStoredChroms, 0);
  EXPECT_TRUE(entries(data.dir.str()).empty());

  ASSERT_EQ(data.simulate(data.coll, 0, 4, 3), 1);
  writeWholeFile(data.coll.store.tempDirectory() + "/notes.txt", "kept");
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.store.removeTempFiles(), 0);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Unable to remove the directory " + data.coll.store.tempDirectory()),
      std::string::npos);
  EXPECT_EQ(entries(data.coll.store.tempDirectory()), std::set<std::string>{"notes.txt"});
  fs::remove_all(data.coll.store.tempDirectory());

  {
    TDemeCollection batch;
    HandDataSet::makeBatch(batch, data.coll, 2);
    ASSERT_EQ(data.simulate(batch, 0, 2, 1), 1);
    EXPECT_TRUE(fs::exists(batch.store.tempDirectory()));
  }
  EXPECT_TRUE(entries(data.dir.str()).empty());
}

// Lines far longer than the writers' buffer (every position of a long DNA chromosome) come out
// whole and the same on both roads.
TEST(TempFiles, LongEverySiteLinesAreTheSameOnBothRoads) {
  const long length = 300000;
  std::vector<HandSite> sites;
  for (long p = 7; p < length; p += 9973) sites.push_back({p, DNA, static_cast<char>(p % 8), {0, 1, 2}});
  HandDataSet data({3}, {sites}, {HandStructure({{DNA, length}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  data.switches.printAllSites = true;
  const std::string fromMemory = data.samples(data.coll, 0);
  TDemeCollection files;
  HandDataSet::makeBatch(files, data.coll, 1);
  ASSERT_EQ(data.simulate(files, 0, 1, 4), 1);
  EXPECT_EQ(data.samples(files, 0), fromMemory);
  std::istringstream in(fromMemory);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("1_", 0) != 0) continue;
    ++lines;
    EXPECT_EQ(line.size(), 6 + static_cast<std::size_t>(length));
  }
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(files.clearStoredData(), 1);
}

// A site of a type without text is reported when written to a file and gives no text on either
// road, so the sites after it stay in step.
TEST(TempFiles, SiteOfATypeWithoutTextKeepsBothRoadsInStep) {
  const std::vector<std::vector<HandSite>> chroms = {
      {{0, STANDARD, 0, {12, 3}}, {1, FREQ, 0, {1, 0}}, {2, STANDARD, 0, {7, 40}}}};
  HandDataSet data({2}, chroms, {HandStructure({{STANDARD, 3}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  const std::string fromMemory = data.samples(data.coll, 0);
  TDemeCollection files;
  HandDataSet::makeBatch(files, data.coll, 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(data.simulate(files, 0, 1, 1), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unhandled data type in individual 1 in deme 0"),
            std::string::npos);
  EXPECT_EQ(data.samples(files, 0), fromMemory);
  EXPECT_NE(fromMemory.find("1_2\t1\t 3  40 \n"), std::string::npos);
  EXPECT_EQ(files.clearStoredData(), 1);
}

// Chromosomes simulated by the coalescent and the mutation models, every data type on each,
// give the same samples whether their columns stayed in memory or went through the files at a
// small cap: the cap changes where the states wait, not one draw.
TEST(TempFiles, SimulatedChromosomesGiveTheSameSamplesOnBothRoads) {
  std::vector<TBlock> blocks(4);
  const int types[4] = {DNA, MICROSAT, SNP, STANDARD};
  const long markers[4] = {3000, 6, 12, 6};
  long first = 0;
  for (int b = 0; b < 4; ++b) {
    blocks[b].dataType = types[b];
    blocks[b].numMarkers = markers[b];
    blocks[b].firstPos = first;
    blocks[b].lastPos = first + markers[b] - 1;
    blocks[b].mutRate = types[b] == DNA ? 2e-5 : 5e-4;
    blocks[b].geomParam = 0.3;
    first += markers[b];
  }
  HandStructure structure({});
  structure.blocks = blocks;
  HandDataSet data({7}, {{}, {}, {}}, {structure});
  const QuietConsole quiet;
  const TChromStructure view = structure.view();
  auto simulate = [&](int cap, bool allSites) {
    data.switches.numPolSitesToKeepInMemory = cap;
    data.switches.printAllSites = allSites;
    data.generator.InitializeGenerator(21);
    EXPECT_EQ(data.coll.clearStoredData(), 1);
    long sites = 0;
    for (int c = 0; c < 3; ++c) {
      data.coll.reset(data.sizes, data.growth);
      EXPECT_EQ(data.coll.buildTreeNoRecContinousTime(), 1);
      data.coll.store.curChromosome = c;
      data.coll.startSiteColumns(data.coll.store.newSiteList(c), view.totNumMarkers);
      EXPECT_EQ(data.coll.sprinkleMutationsNoRec(view, c), 1);
      EXPECT_EQ(data.coll.storeChromosomeStates(), 1);
      sites += data.coll.store.sitesOf(c)->count;
    }
    EXPECT_EQ(data.coll.store.tempFilesFlag, cap > 0 && cap < sites);
    EXPECT_GT(sites, 30);  // enough sites to cross the cap several times
    return data.samples(data.coll, 0);
  };
  for (bool allSites : {false, true}) {
    const std::string fromMemory = simulate(0, allSites);
    EXPECT_EQ(simulate(7, allSites), fromMemory) << allSites;
  }
  EXPECT_EQ(data.coll.clearStoredData(), 1);
}

namespace {

// A stream that notes a stop (as SIGTERM would) once its first characters are written.
class StoppingBuffer : public std::stringbuf {
protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    requestInterruption(SIGTERM);
    return std::stringbuf::xsputn(s, n);
  }
};

// Forgets the stop noted during a test.
struct StopNote {
  ~StopNote() { interruptionDetail::stopSignal.store(0); }
};

}  // namespace

// A stop noted while the threads write the data lines, or before they count the states or merge a
// batch, ends each step with failure and without a message, every thread released (none waits for
// a piece that will not come), from memory and from the files.
TEST(TempFiles, AStopEndsEverySharedStepQuietly) {
  for (int cap : {0, 3}) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE("cap " + std::to_string(cap) + ", " + std::to_string(threads) + " threads");
      HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
      // A batch, in files, and the collection it merges into, each with a directory of its own.
      TDemeCollection target;
      TDemeCollection batch;
      HandDataSet::makeBatch(target, data.coll, 7);
      HandDataSet::makeBatch(batch, data.coll, 8);
      ASSERT_EQ(data.simulate(data.coll, 0, 4, cap), 1);
      ASSERT_EQ(data.simulate(batch, 0, 2, 3), 1);
      const TThreadTeam team{threads};
      GlobalRandom generator;
      StopNote forget;
      StoppingBuffer buffer;
      std::ostream os(&buffer);
      testing::internal::CaptureStderr();
      const TDataSetLayout layout = data.layout(generator);
      EXPECT_EQ(cap > 0 ? data.coll.writeLociToVeldraFileFromTempFiles(os, 0, layout, team, 1)
                        : data.coll.writeDataToVeldraFile(os, 0, layout, team, 1),
                0);
      ASSERT_TRUE(stopRequested());
      TDataSetSpectra spectra;
      EXPECT_EQ(spectra.tallySiteStates(data.coll, 0, 2, true, team), 0);
      EXPECT_EQ(target.appendStoredDataOf(batch, team), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
  }
}
