// What a user reads first: the help, the refusals that show it, and what a run says of the
// observed spectra it does not find.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace {

// The last line of a text that is not empty.
std::string lastLine(const std::string& text) {
  const auto all = lines(text);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!it->empty()) return *it;
  }
  return "";
}

void writeInputs(const TempDir& dir) {
  for (const char* name : {"model.par", "model.tpl", "model.est", "model.def"}) dir.write(name, "x\n");
}

std::string usageOf(const TempDir& dir) {
  const auto r = runLorvane(dir.path(), {"-h"});
  EXPECT_EQ(r.status, 0);
  return r.out;
}

}  // namespace

// Status, the line that must end the output (standard output and error stream as a terminal shows
// them) and a text that must not appear anywhere.
TEST(Help, HelpAndRefusalsEndWithTheLineThatMatters) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string last;    // the last line that is not empty
    std::string absent;  // must not appear
    bool usage;          // the usage text comes before it
  };
  const std::string noInput = "Need to specify parameter file name or template file name";
  const std::string usageEnd = " -v   --version          : prints the program's name and version, then stops";
  const std::vector<Case> cases = {
      {{"-h"}, 0, usageEnd, noInput, true},
      {{"--help"}, 0, usageEnd, noInput, true},
      {{"-h", "-n", "5"}, 0, usageEnd, noInput, true},
      {{"-h", "-i", "model.par", "-n", "5", "-r", "3"}, 0, usageEnd, "Random generator seed", true},
      {{"-Z", "-i", "model.par", "-n", "10"}, 1, "Unknown option \"-Z\". Exiting program.", "Random generator seed", true},
      {{"-i", "model.par", "-n", "10", "--sede=4"}, 1, "Unknown option \"--sede\". Exiting program.", "Random generator seed", true},
      {{"-i", "model.par", "-n", "10", "-d", "5"}, 1, "Unexpected argument \"5\". Exiting program.", "Random generator seed", true},
      {{"-i", "model.par"}, 1, "Need to specify how many simulations to perform using -n option", "Random generator seed", true},
      {{"-i", "model.par", "-n", "many"}, 1,
       "Invalid number of simulations after -n option (many): expected a whole number. Aborting program",
       "Random generator seed", false},
      {{"-i", "model.par", "-n", "1e5"}, 1,
       "Invalid number of simulations after -n option (1e5): expected a whole number. Aborting program", "Usage:",
       false},
      {{"-n", "10"}, 1, noInput, "Random generator seed", true},
      {{"-t", "model.tpl", "-n", "10"}, 1,
       "a parameter estimation file (-e *.est) if template input file is used", "-d *.def", true},
      {{"-t", "model.tpl", "-e", "model.est", "-n", "10"}, 1,
       "Need to specify how many estimations to perform (-E numest) when option -e is activated", "Random generator seed", true},
      {{"-i", "model.par", "-n", "10", "-s", "all"}, 1,
       "Invalid number of SNPs to output after -s option (all): expected a whole number (0 for every SNP). Aborting "
       "program.",
       "Random generator seed", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeInputs(dir);
    const auto r = runLorvane(dir.path(), c.args, true);
    const std::string shown = joined(c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(lastLine(r.out), c.last) << shown << "\n" << r.out;
    EXPECT_EQ(r.out.find(c.absent), std::string::npos) << shown << "\n" << r.out;
    EXPECT_EQ(r.out.find("Usage:") != std::string::npos, c.usage) << shown;
    EXPECT_FALSE(dir.exists("seed.txt")) << shown;
  }
  // The usage goes to standard output, the refusal to the error stream.
  TempDir dir;
  const auto help = runLorvane(dir.path(), {"--help"});
  EXPECT_EQ(help.err, "");
  const auto refused = runLorvane(dir.path(), {"-Z"});
  EXPECT_NE(refused.out.find("Usage:"), std::string::npos);
  EXPECT_EQ(refused.err, "Unknown option \"-Z\". Exiting program.\n");
}

// Lines of the usage text that state what the program does (each was once contradicted by it).
TEST(Help, UsageStatesTheProgramsDefaultsAndRanges) {
  TempDir dir;
  const std::string usage = usageOf(dir);
  for (const char* present : {
           "are created. Default value is 100000",  // -k
           " -L  --maxnumloops 50    : maximum number of iteration loops",
           "likelihood maximization. Default is the -n value",  // -N
           "(min;max) = (1e-5;1e-1)",                           // -w
           "-2147483647 to 2147483647; a negative seed is taken as its",
           "every estimation runs -L cycles (at least -l)",     // -M
           "Default is 10: a -L below it\n                           is raised to it",  // -l
           "raised to -l when below it:\n                           every estimation runs this many. Default is 20",
           " -c   --cores 1          : number of openMP threads of every parallel step",
           " -H  --header            : has no effect",
           " -o  --lkfile out.lhoods : name of the likelihood table",
           " -b  --numboot 10        :",
           // -j and -b need a spectrum kind (and DNA its sites as SNPs), not each other.
           "(requires -d or -m; with DNA data also -s, e.g. -s0)",
           "-a and -A are given together",
           // A data set's chromosomes are shared out among the threads, each simulated on one.
           "The threads of a data run share out its chromosomes: a data set of\n                           one "
           "chromosome is simulated on one thread",
       }) {
    EXPECT_NE(usage.find(present), std::string::npos) << present;
  }
  for (const char* absent : {"Default value is 10000\n", "positive integer <= 1E6", "(1e-1;1e-5)", "nonparboot",
                             "in addition to -s0 and -j", "-m and -s0 options",
                             "has no\n                           effect", "every estimation runs -L cycles\n",
                             "minimum number of iteration loops to perform during\n                           "
                             "likelihood maximization. Default is 20",
                             "Default is 100000", "Default value is 2"}) {
    EXPECT_EQ(usage.find(absent), std::string::npos) << absent;
  }
}

// Every option the usage names is one the program knows, under both of its names, and every one
// of the 39 options is named.
TEST(Help, EveryOptionOfTheUsageIsKnownUnderBothNames) {
  TempDir dir;
  const std::string usage = usageOf(dir);
  std::set<char> documented;
  for (const auto& line : lines(usage)) {
    // An option's line: " -c", blanks, "--" and the long name.
    if (line.size() < 4 || line.compare(0, 2, " -") != 0 || line[2] == ' ' || line[3] != ' ') continue;
    const std::size_t dashes = line.find_first_not_of(' ', 3);
    if (dashes == std::string::npos || line.compare(dashes, 2, "--") != 0) continue;
    const std::size_t nameEnd = line.find(' ', dashes + 2);
    const std::string longName = line.substr(dashes + 2, nameEnd == std::string::npos ? nameEnd : nameEnd - dashes - 2);
    if (longName.empty()) continue;
    const char c = line[2];
    EXPECT_TRUE(documented.insert(c).second) << "documented twice: " << line;
    std::string shortForm = "-";
    shortForm += c;
    std::string longForm = "--";
    longForm += longName;
    for (const std::string& form : {shortForm, longForm}) {
      // Alone, a known option leads to a later refusal (or to help or version), never to
      // "Unknown option".
      const auto r = runLorvane(dir.path(), {form, "1"}, true);
      EXPECT_EQ(r.out.find("Unknown option"), std::string::npos) << form << "\n" << lastLine(r.out);
    }
  }
  EXPECT_EQ(documented.size(), 39u);
}

// A run without an observed spectrum says that the file is not present, whatever its layout, in
// words that do not read as an error, and succeeds (the expected spectra are written all the same).
TEST(Help, MissingObservedSpectrumIsReportedAsAbsentInEveryLayout) {
  struct Case {
    std::string layout;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"", "two_demes_split_freq_jointDAFpop1_0.obs"},
      {"-u", "two_demes_split_freq_DSFS.obs"},
      {"-P", "two_demes_split_freq_DAFpooled.obs"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::copy_file(std::string(LORVANE_EXAMPLES_DIR) + "/two_demes_split_freq.par",
                               dir.path() / "two_demes_split_freq.par");
    std::vector<std::string> args = {"-i", "two_demes_split_freq.par", "-n", "200", "-d", "-r", "4", "-q"};
    if (!c.layout.empty()) args.push_back(c.layout);
    const auto r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 0) << joined(args) << r.err;
    EXPECT_NE(r.err.find("No observed spectrum \"" + c.file + "\": the run goes on without its likelihoods\n"),
              std::string::npos)
        << joined(args) << "\n" << r.err;
    EXPECT_EQ(r.err.find("Error!"), std::string::npos) << joined(args) << "\n" << r.err;
    EXPECT_EQ(r.err.find("Unable"), std::string::npos) << joined(args) << "\n" << r.err;
  }
}
