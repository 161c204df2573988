#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/TSimSwitches.h"
#include "run/TStackedSpectrumFiles.h"
#include "run/stopCleanup.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void append(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::app) << text; }

}  // namespace

// Three units announced, two complete and a third half written: every file goes back to the two
// complete units, its count line (with or without the words after it) says 2, a file without count
// line (dadi) is only cut, and a file only the half unit wrote is removed. A program that ends with
// what it announced never touches the files.
TEST(TStackedSpectrumFiles, WindDownKeepsTheCompleteUnitsAndSaysHowMany) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stacked_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pop = dir / "m_DAFpop0.obs";
  const fs::path sites = dir / "m_numPolymSites.obs";
  const fs::path dadi = dir / "m_DAFpop0_dadi.obsSFS";
  const fs::path late = dir / "m_DAFpop1.obs";
  TStackedSpectrumFiles stacked;
  stacked.announced = 3;
  append(pop, "3 observations\nd0_0\td0_1\t\n5\t1\t\n");
  append(sites, "3 observations (tot num. simulated sites, ...)\n6\t1\t0\t0\t0\n");
  append(dadi, "nan\t1\n");
  stacked.written = {pop.string(), sites.string(), dadi.string()};
  stacked.commit(1, {{1}, ""});
  append(pop, "4\t2\t\n");
  append(sites, " (tot num. simulated sites, ...)\n6\t2\t0\t0\t0\n");
  append(dadi, "nan\t2\n");
  stacked.written = {pop.string(), sites.string(), dadi.string()};
  stacked.commit(1, {{1}, ""});
  EXPECT_EQ(stacked.held(), 2);
  EXPECT_EQ(stacked.layoutMismatch({{1}, ""}), "");
  EXPECT_EQ(stacked.layoutMismatch({{2}, ""}), "the spectrum file \"" + pop.string() +
                                             "\" holds spectra of 1 gene copies of deme 0 where the model samples 2");
  append(pop, "3\t3\t\n");
  append(late, "3 observations\nd1_0\t\n");
  stacked.written = {pop.string(), late.string()};
  ASSERT_EQ(stacked.windDown(), 1);
  EXPECT_EQ(readAll(pop), "2 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n");
  EXPECT_EQ(readAll(sites),
            "2 observations (tot num. simulated sites, ...)\n6\t1\t0\t0\t0\n (tot num. simulated sites, ...)\n6\t2\t0\t0\t0\n");
  EXPECT_EQ(readAll(dadi), "nan\t1\nnan\t2\n");
  EXPECT_FALSE(fs::exists(late));
  EXPECT_EQ(stacked.windDown(), 1) << "once";

  TStackedSpectrumFiles complete;
  complete.announced = 1;
  const fs::path whole = dir / "w_DAFpop0.obs";
  append(whole, "1 observations\nd0_0\t\n7\t\n");
  complete.written = {whole.string()};
  complete.commit(1, {{1}, ""});
  ASSERT_EQ(complete.windDown(), 1);
  EXPECT_EQ(readAll(whole), "1 observations\nd0_0\t\n7\t\n");
  fs::remove_all(dir);
}

// A run of other sample sizes gets files of its own, named after the run and announcing its own
// observations; a later run of the first sizes comes back to the shared files. When the process
// ends, the shared files' count line is rewritten to what they hold, and the files of a run of its
// own that did not complete go back to its complete units.
TEST(TStackedSpectrumFiles, RunsOfOtherSampleSizesGetFilesOfTheirOwn) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_own_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path shared = dir / "m_DAFpop0.obs";
  const fs::path own = dir / "m_2_DAFpop0.obs";
  TStackedSpectrumFiles stacked;
  stacked.announced = 6;  // three runs of two observations
  ASSERT_EQ(&stacked.filesForRun(0, "m", {{4}, ""}, 2), &stacked) << "the first run takes the shared files";
  append(shared, "6 observations\nd0_0\t\n1\t\n2\t\n");
  stacked.written = {shared.string()};
  stacked.commit(2, {{4}, ""});

  TStackedSpectrumFiles& second = stacked.filesForRun(1, "m", {{6}, ""}, 2);
  ASSERT_NE(&second, &stacked);
  EXPECT_EQ(second.stem, "m_2");
  EXPECT_EQ(second.announced, 2);
  EXPECT_TRUE(second.startsFiles());
  EXPECT_EQ(&stacked.filesForRun(1, "m", {{6}, ""}, 2), &second) << "the same run keeps its files";
  append(own, "2 observations\nd0_0\t\n3\t\n");
  second.written = {own.string()};
  second.commit(1, {{6}, ""});
  EXPECT_FALSE(second.startsFiles());
  append(own, "4\t\n");  // the run's second observation, never completed
  second.written = {own.string()};

  ASSERT_EQ(stacked.windDown(), 1);
  EXPECT_EQ(readAll(shared), "2 observations\nd0_0\t\n1\t\n2\t\n");
  EXPECT_EQ(readAll(own), "1 observations\nd0_0\t\n3\t\n");
  fs::remove_all(dir);
}

// The size of a file that cannot be read at the end of a unit (the file is out of reach a moment):
// the commit says so and counts nothing, and a wind-down keeps the file's last complete unit with
// a count line that says so, instead of emptying it.
TEST(TStackedSpectrumFiles, AFileWhoseSizeCannotBeReadKeepsItsLastCompleteUnit) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stackedSize_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pop = dir / "m_DAFpop0.obs";
  TStackedSpectrumFiles stacked;
  stacked.announced = 3;
  append(pop, "3 observations\nd0_0\td0_1\t\n5\t1\t\n");
  stacked.written = {pop.string()};
  ASSERT_EQ(stacked.commit(1, {{1}, ""}), 1);
  append(pop, "4\t2\t\n");
  stacked.written = {pop.string()};
  fs::rename(pop, dir / "away.obs");
  testing::internal::CaptureStderr();
  EXPECT_EQ(stacked.commit(1, {{1}, ""}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to read the size of the spectrum file \"" + pop.string() + "\""), std::string::npos) << err;
  EXPECT_EQ(stacked.held(), 1);
  fs::rename(dir / "away.obs", pop);
  ASSERT_EQ(stacked.windDown(), 1);
  EXPECT_EQ(readAll(pop), "1 observations\nd0_0\td0_1\t\n5\t1\t\n");
  fs::remove_all(dir);
}

// The ascertainment is part of the layout: spectra of the same samples whose file names carry
// another suffix (a run whose SNPs could not be ascertained) get files of their own, and a later
// run ascertained as the files are comes back to them.
TEST(TStackedSpectrumFiles, RunsOfAnotherAscertainmentGetFilesOfTheirOwn) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_asc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path shared = dir / "m_DAFpop0-asc4.obs";
  TSimSwitches sw;
  sw.SNPascertainment = true;
  sw.ascertainedSize = 4;
  const TStackedSpectrumFiles::Layout ascertained = TStackedSpectrumFiles::layoutOf({10}, sw);
  EXPECT_EQ(ascertained.suffix, "-asc4");
  sw.SNPascertainment = false;
  const TStackedSpectrumFiles::Layout plain = TStackedSpectrumFiles::layoutOf({10}, sw);
  EXPECT_EQ(plain.suffix, "");

  TStackedSpectrumFiles stacked;
  stacked.announced = 3;
  ASSERT_EQ(&stacked.filesForRun(0, "m", ascertained, 1), &stacked);
  append(shared, "3 observations\nd0_0\t\n1\t\n");
  stacked.written = {shared.string()};
  stacked.commit(1, ascertained);
  EXPECT_EQ(stacked.layoutMismatch(plain), "the spectrum file \"" + shared.string() +
                                               "\" holds spectra of SNPs ascertained (\"-asc4\" in the file names) "
                                               "where the run's SNPs are not ascertained");
  TStackedSpectrumFiles& second = stacked.filesForRun(1, "m", plain, 1);
  ASSERT_NE(&second, &stacked);
  EXPECT_EQ(second.stem, "m_2");
  EXPECT_EQ(&stacked.filesForRun(2, "m", ascertained, 1), &stacked);
  fs::remove_all(dir);
}

// A stop that cannot wait while a unit is being written (a hard stop during the first data set's
// spectra, or after them but before they were counted): the files that no complete unit holds yet
// are removed (all of them in the first unit, the file a later unit adds), and the files of
// complete units go back to them, their count line saying so. Each file is watched from the
// moment its writer names it, before it is made.
TEST(TStackedSpectrumFiles, AStopThatCannotWaitRemovesTheFilesNoCompleteUnitHolds) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stacked_stop_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path first = dir / "a_DAFpop0.obs";
  const fs::path pop = dir / "b_DAFpop0.obs";
  const fs::path late = dir / "b_DAFpop1.obs";
  TStackedSpectrumFiles starting;  // its first unit written whole, not yet counted
  starting.announced = 240;
  starting.written.push_back(first.string());
  append(first, "240 observations\nd0_0\td0_1\t\n5\t1\t\n4\t2\t\n3\t3\t\n2\t4\t\n");
  TStackedSpectrumFiles going;  // one unit complete, the second half written
  going.announced = 240;
  going.written.push_back(pop.string());
  append(pop, "240 observations\nd0_0\td0_1\t\n5\t1\t\n");
  ASSERT_EQ(going.commit(1, {{1, 1}, ""}), 1);
  going.written.push_back(pop.string());
  append(pop, "4\t2\t\n");
  going.written.push_back(late.string());
  append(late, "240 observations\nd1_0\td1_1\t\n7\t");

  const int remover = stopCleanup::removeAll();
  EXPECT_EQ(remover, 0) << "no temporary directory to hand over";
  EXPECT_FALSE(fs::exists(first)) << readAll(first);
  EXPECT_EQ(readAll(pop), "1 observations\nd0_0\td0_1\t\n5\t1\t\n");
  EXPECT_FALSE(fs::exists(late)) << readAll(late);
  fs::remove_all(dir);
}

// A file whose count line cannot be rewritten through a copy (no room for the copy on a full disk;
// here its name is taken by a directory) gets the count of its complete units in place, right-
// aligned in the width of the one it announced: its count line never says more than it holds.
TEST(TStackedSpectrumFiles, ACountLineThatCannotBeCopiedIsRewrittenInPlace) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_stacked_place_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pop = dir / "m_DAFpop0.obs";
  fs::create_directories(dir / "m_DAFpop0.obs.count");
  TStackedSpectrumFiles stacked;
  stacked.announced = 12;
  append(pop, "12 observations\nd0_0\td0_1\t\n5\t1\t\n");
  stacked.written = {pop.string()};
  ASSERT_EQ(stacked.commit(1, {{1}, ""}), 1);
  append(pop, "4\t2\t\n");  // a unit half written
  ASSERT_EQ(stacked.windDown(), 1);
  EXPECT_EQ(readAll(pop), " 1 observations\nd0_0\td0_1\t\n5\t1\t\n");
  fs::remove_all(dir);
}
