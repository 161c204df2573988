// End-to-end estimations by maximum likelihood (-M) with the built program.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::lines;
using lorvane_test::outputFiles;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;
using lorvane_test::writeOneDeme;

namespace fs = std::filesystem;

// The same seed gives the same estimation files whatever the thread count.
TEST(Maximisation, EstimationFilesDoNotDependOnTheThreadCount) {
  std::vector<std::vector<std::string>> outputs;
  for (const char* threads : {"1", "4", "0"}) {
    TempDir dir;
    writeOneDeme(dir);
    const auto r = runLorvane(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "2000", "-N",
                                           "6000", "-l", "1", "-L", "2", "-r", "17", "-c", threads, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (const char* f : {"deme/deme.bestlhoods", "deme/deme_maxL.par", "deme/deme.brent_lhoods",
                          "deme/deme.lastlhoods", "deme/deme_DAFpop0.txt"}) {
      ASSERT_TRUE(dir.exists(f)) << f;
      files.push_back(dir.read(f));
    }
    outputs.push_back(files);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

// -M needs an observed spectrum kind: without -d or -m the program stops with status 1 before it
// simulates anything.
TEST(Maximisation, WithoutSpectrumKindTheProgramStops) {
  TempDir dir;
  writeOneDeme(dir);
  const auto r = runLorvane(dir.path(), {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-n", "200", "-N", "200",
                                         "-L", "1", "-r", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("give -d (derived allele) or -m (minor allele)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Estimation of parameters"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("deme/deme.brent_lhoods"));
}

// Estimations that must end with status 1 and a message naming the option or the file: values of
// -M and -w that are not finite numbers (refused before anything is written), an observed file
// holding several observations (refused before any simulation), and a model whose genealogies
// can never be completed (a deme resized to 0: the run stops after the first cycle). No file the
// run wrote holds the marker of "no value" or a number of hundreds of digits.
TEST(Maximisation, RefusedEstimationsEndWithStatusOneAndNoMisleadingFile) {
  const std::string tpl = "// one deme\n1\n// size\nNPOP\n// sample\n6\n// growth\n0\n// matrices\n0\n// events\n0\n"
                          "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2.5e-8 OUTEXP\n";
  const std::string est = "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n";
  const std::string labels = "d0_0\td0_1\td0_2\td0_3\td0_4\td0_5\td0_6\n";
  const std::string row = "998858\t500\t250\t167\t125\t100\t0\n";
  // Two demes; TDIV generations ago deme 1 joins deme 0, which then has size 0.
  const std::string sizeZeroTpl =
      "// two demes\n2\n// sizes\n10000\n10000\n// samples\n4\n4\n// growth\n0\n0\n// matrices\n0\n"
      "// events\n1\nTDIV 1 0 1 0 0 0\n// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2.5e-8 OUTEXP\n";
  const std::string pairObs =
      "1 observations\n\td0_0\td0_1\td0_2\td0_3\td0_4\nd1_0\t998000\t300\t100\t50\t10\nd1_1\t200\t60\t30\t20\t10\n"
      "d1_2\t100\t30\t20\t15\t10\nd1_3\t50\t20\t15\t10\t10\nd1_4\t10\t10\t10\t10\t0\n";
  const std::map<std::string, std::string> oneDeme = {
      {"deme.tpl", tpl}, {"deme.est", est}, {"deme_DAFpop0.obs", "1 observations\n" + labels + row}};
  auto args = [](const std::string& m, std::vector<std::string> more) {
    std::vector<std::string> a = {"-t", "deme.tpl", "-e", "deme.est", "-M", m, "-d", "-n", "50", "-N", "50", "-l",
                                  "1", "-L", "3", "-r", "3"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::string badM = "Invalid value after -M option (";
  const std::string badW = "Invalid tolerance after -w option (";
  const std::vector<std::string> estimationFiles = {"deme/deme.brent_lhoods", "deme/deme.bestlhoods",
                                                    "deme/deme.lastlhoods", "deme/deme_maxL.par"};
  struct Case {
    const char* fault;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::vector<std::string> messages;  // each in the error stream
    bool nothingWritten;                // refused on the command line
    std::vector<std::string> absent;    // files the run must not leave
  };
  const Case cases[] = {
      {"-M abc", oneDeme, args("abc", {}), {badM + "abc): expected a finite number"}, true, {}},
      {"-M nan", oneDeme, args("nan", {}), {badM + "nan): expected a finite number"}, true, {}},
      {"-M inf", oneDeme, args("inf", {}), {badM + "inf): expected a finite number"}, true, {}},
      {"-M 0.01x", oneDeme, args("0.01x", {}), {badM + "0.01x): expected a finite number"}, true, {}},
      {"-w nan", oneDeme, args("0.01", {"-w", "nan"}), {badW + "nan): expected a finite number"}, true, {}},
      {"-w inf", oneDeme, args("0.01", {"-w", "inf"}), {badW + "inf): expected a finite number"}, true, {}},
      {"-w -inf", oneDeme, args("0.01", {"-w", "-inf"}), {badW + "-inf): expected a finite number"}, true, {}},
      {"-w abc", oneDeme, args("0.01", {"-w", "abc"}), {badW + "abc): expected a finite number"}, true, {}},
      {"observed file of 3 data sets",
       {{"deme.tpl", tpl}, {"deme.est", est}, {"deme_DAFpop0.obs", "3 observations\n" + labels + row + row + row}},
       args("0.01", {}),
       {"The observed spectrum \"deme_DAFpop0.obs\" holds 3 observations, and an estimation fits one",
        "with -j a data run writes one spectrum per data set"},
       false,
       estimationFiles},
      {"no genealogy can be completed",
       {{"deme.tpl", sizeZeroTpl},
        {"deme.est", "[PARAMETERS]\n1 TDIV unif 100 1000 output\n"},
        {"deme_jointDAFpop1_0.obs", pairObs}},
       args("0.01", {}),
       {"No likelihood could be scored in cycle 1 of the search", "the run has no estimate"},
       false,
       {"deme/deme.bestlhoods", "deme/deme.lastlhoods", "deme/deme_maxL.par"}},
  };
  // Any run of 30 digits: the marker of "no value" (the largest float, 340282346638528859811704183484516925440)
  // is one.
  auto misleading = [](const std::string& text) {
    std::size_t run = 0;
    for (const char ch : text) {
      run = ch >= '0' && ch <= '9' ? run + 1 : 0;
      if (run >= 30) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": lorvane " + joined(c.args));
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const auto r = runLorvane(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    for (const std::string& message : c.messages) {
      EXPECT_NE(r.err.find(message), std::string::npos) << "missing: " << message << "\nin: " << r.err.substr(0, 2000);
    }
    EXPECT_EQ(r.out.find("Iter 2"), std::string::npos) << "the search went on";
    EXPECT_FALSE(misleading(r.out)) << r.out;
    for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), dir.path()).string();
      const auto input = c.files.find(name);
      if (input != c.files.end()) {
        EXPECT_EQ(dir.read(name), input->second) << name << " was changed";
        continue;
      }
      ++written;
      EXPECT_FALSE(misleading(dir.read(name))) << name;
    }
    if (c.nothingWritten) {
      EXPECT_EQ(written, 0u);
    }
  }
}

// The estimation fits expected spectra: a template of other data than FREQ is refused before
// anything is written (no seed, no output directory, no parameter file).
TEST(Maximisation, TemplateOfOtherDataIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  writeOneDeme(dir);
  dir.write("dna.tpl", "// one deme\n1\n// size\nNPOP\n// sample\n6\n// growth\n0\n// matrices\n0\n// events\n0\n"
                       "// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 100 0 2.5e-8\n");
  const auto r = runLorvane(dir.path(), {"-t", "dna.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "50", "-N",
                                         "50", "-l", "1", "-L", "1", "-r", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "The estimation by maximum likelihood (-M) fits expected spectra: the blocks of template file \"dna.tpl\" "
            "must hold FREQ data. Exiting program.\n");
  for (const char* name : {"seed.txt", "dna", "dna.par", "MRCAs.txt"}) EXPECT_FALSE(dir.exists(name)) << name;
}

// Every estimation runs -L cycles, raised to -l (10 by default) when below it, as -h says.
TEST(Maximisation, RunsLCyclesRaisedToL) {
  struct Case {
    std::vector<std::string> loops;
    std::string cycles;
  };
  for (const Case& c : std::vector<Case>{{{"-l", "1", "-L", "2"}, "2"}, {{"-l", "3", "-L", "2"}, "3"},
                                         {{"-L", "2"}, "10"}, {{"-l", "1"}, "20"}}) {
    TempDir dir;
    writeOneDeme(dir);
    std::vector<std::string> args = {"-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "20", "-N", "20",
                                     "-r", "3", "-q"};
    args.insert(args.end(), c.loops.begin(), c.loops.end());
    const auto r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    const auto rows = lines(dir.read("deme/deme.bestlhoods"));
    ASSERT_EQ(rows.size(), 2u) << joined(args);
    const auto header = rows[0];
    // The Cycles column is the third from the end.
    std::vector<std::string> cells;
    std::stringstream row(rows[1]);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[cells.size() - 3], c.cycles) << joined(args) << "\n" << header << "\n" << rows[1];
  }
}
