/*
 * Runs the lorvane program through runLorvane, each time in its own temporary directory, and
 * checks how its command line is handled. The checks cover the exit status, the whole error stream
 * or its opening lines, how often the usage text appears on the output, and which files are left
 * in the directory afterwards. Most tests are table-driven: a vector of cases, then a loop that
 * builds a fresh TempDir, fills it with writeInputs or copied examples, runs the program and
 * compares. Because each case gets a new directory, a seed.txt or output left by one run cannot
 * affect the next. countOf is shared by several tests to count messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;
using lorvane_test::with;

namespace {

// Start of the usage block: two newlines, the version banner, the heading and the first option
// line. Finding it marks where the usage text begins on the output.
const std::string USAGE_START =
    "\n\nlorvane version 1.0.0\n\nUsage:\n\n -h  --help              : prints this help \n";
// Last option line plus a blank line; where it ends, the usage block ends.
const std::string USAGE_END = " -v   --version          : prints the program's name and version, then stops\n\n";

// Counts occurrences by resuming the search one character past each match, not past the whole
// needle, so overlapping matches count. For example, "aaa" holds "aa" twice, and "a\nb\n" holds
// "\n" twice.
int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Input files every case may refer to; their content does not matter to the checks.
// model.par is a small readable model (a refused parameter file writes nothing, not even the
// seed); the others only need to exist.
void writeInputs(const TempDir& dir) {
  // The refusal test reads this text back after each run, so it serves as the reference for "left
  // untouched".
  dir.write("model.par", "//demes\n1\n//size\n1000\n//sample\n4\n//growth\n0\n//matrices\n0\n//events\n0\n"
                         "//chromosomes\n1 0\n//blocks\n1\n//block\nFREQ 1 0 2e-8\n");
  // After every refused run, each of these three files must still read exactly "x\n".
  for (const char* name : {"model.tpl", "model.est", "model.def"}) dir.write(name, "x\n");
}

}  // namespace

// Each case must exit with status 1 and leave the directory as it was. The usage flag decides
// whether "Usage:" appears once or not at all on the output.
TEST(CommandLine, RefusalsEndWithStatusOneAndTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole error stream
    // True when the refusal is followed by the usage text on the output.
    bool usage;
  };
  const std::string needN = "Need to specify how many simulations to perform using -n option\n";
  // The messages embed the refused value verbatim in parentheses, so a case passes the same string
  // to the lambda that it put into args.
  auto badN = [](const std::string& value) {
    return "Invalid number of simulations after -n option (" + value + "): expected a whole number. Aborting program\n";
  };
  auto badS = [](const std::string& value) {
    return "Invalid number of SNPs to output after -s option (" + value +
           "): expected a whole number (0 for every SNP). Aborting program.\n";
  };
  auto badE = [](const std::string& value) {
    return "Invalid number of estimations after -E option (" + value + "): expected a whole number. Aborting program\n";
  };
  // A whole number out of range names the range.
  auto rangeN = [](const std::string& value) {
    // Separate from badN: a value that reads as a whole number but falls outside 1..2147483647
    // gets this message instead, as with 0, -3 and 2147483648.
    return "Invalid number of simulation to be performed after -n option (" + value +
           "): expected a whole number from 1 to 2147483647. Aborting program\n";
  };
  auto rangeE = [](const std::string& value) {
    return "Invalid number of estimations after -E option (" + value +
           "): expected a whole number from 1 to 2147483647. Aborting program\n";
  };
  const std::string needE = "Need to specify how many estimations to perform (-E numest) when option -e is activated\n";
  // Only the tail of the seed message; each case prepends "Invalid seed after -r option (" and the
  // value. The accepted range is symmetric, so -2147483648 is refused even though it fits in an
  // int.
  const std::string badR = "): expected a whole number between -2147483647 and 2147483647. Aborting program\n";
  auto badC = [](const std::string& value) {
    return "Invalid minimum SFS count after -C option (" + value + "): expected a finite number. Aborting program\n";
  };
  auto needsValue = [](const std::string& option) { return "Option " + option + " needs a value. Exiting program.\n"; };
  // kind names which input of the run the -o value clashes with, such as "parameter file" or
  // "observed SFS file".
  auto badO = [](const std::string& value, const std::string& kind, const std::string& name) {
    return "Invalid likelihood table name after -o option (" + value + "): it is the " + kind + " \"" + name +
           "\", which the run reads. Exiting program.\n";
  };
  // In the -n cases, values that are not plain digits (2.5, 1e5, 10k, 100,000) get badN, while
  // whole numbers out of range get rangeN. For -r, "0x10", "1.0" and "99999999999" all get the
  // same badR tail.
  const std::vector<Case> cases = {
      {{"-i", "model.par"}, needN, true},
      // A refused value gets its line alone, without the usage text.
      {{"-i", "model.par", "-n", "abc"}, badN("abc"), false},
      {{"-i", "model.par", "-n", "2.5"}, badN("2.5"), false},
      {{"-i", "model.par", "-n", "1e5"}, badN("1e5"), false},
      {{"-i", "model.par", "-n", "10k"}, badN("10k"), false},
      {{"-i", "model.par", "-n", "100,000"}, badN("100,000"), false},
      {{"-i", "model.par", "-n", "0"}, rangeN("0"), false},
      {{"-i", "model.par", "-n", "-3"}, rangeN("-3"), false},
      {{"-i", "model.par", "-n", "99999999999"}, rangeN("99999999999"), false},
      {{"-i", "model.par", "-n", "2147483648"}, rangeN("2147483648"), false},
      {{"-n", "10"}, "Need to specify parameter file name or template file name\n", true},
      {{"-t", "model.txt", "-n", "10"},
       "Invalid template file name \"model.txt\". Lack of \".tpl\" extension. Exiting program.\n", false},
      {{"-t", "model.tpl", "-n", "10"},
       "Need to specify parameter a definition file name (-f *.def) or\n"
       "\na parameter estimation file (-e *.est) if template input file is used\n",
       true},
      {{"-t", "model.tpl", "-e", "model.txt", "-n", "10"},
       "Invalid estimation file name \"model.txt\". Lack of \".est\" extension. Exiting program.\n", false},
      {{"-t", "model.tpl", "-e", "model.est", "-n", "10"}, needE, true},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "0", "-n", "10"}, rangeE("0"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "-2", "-n", "10"}, rangeE("-2"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "99999999999", "-n", "10"}, rangeE("99999999999"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "many", "-n", "10"}, badE("many"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "2.5", "-n", "10"}, badE("2.5"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "1e3", "-n", "10"}, badE("1e3"), false},
      {{"-t", "model.tpl", "-f", "model.def", "-e", "model.est", "-E", "2", "-n", "10"},
       "Cannot define both a parameter definition file name (-f *.def) and \n"
       "\na parameter estimation file (-e *.est) if template input file is used\n"
       "You need to specify how parameters are substituted into template file\n",
       true},
      {{"-i", "absent.par", "-n", "10"}, "Unable to open input file (absent.par)\n", false},
      {{"-t", "absent.tpl", "-f", "model.def", "-n", "10"},
       "Unable to open input file (absent.tpl). Exiting program.\n", false},
      {{"-t", "model.tpl", "-f", "absent.def", "-n", "10"},
       "Unable to open input file (absent.def). Exiting program.\n", false},
      {{"-t", "model.tpl", "-e", "absent.est", "-E", "3", "-n", "10"}, "Unable to open input file (absent.est)\n",
       false},
      {{"-t", "model.tpl", "-F", "model.def", "-n", "10"},
       "Need an est file to be able to recompute complex parameters from def file\n", false},
      {{"-t", "absent.tpl", "-F", "model.def", "-n", "10"},  // every input check runs before the end
       "Unable to open input file (absent.tpl). Exiting program.\n"
       "Need an est file to be able to recompute complex parameters from def file\n",
       false},
      {{"-i", "model.par", "-n", "10", "-M", "0.01"},
       "Brent minimization procedure requires the presence of \"est\" and \"tpl\" files,\n which are not found here\n",
       false},
      {{"-i", "model.par", "-n", "10", "-s", "many"}, badS("many"), false},
      {{"-i", "model.par", "-n", "10", "-s", "10k"}, badS("10k"), false},
      {{"-i", "model.par", "-n", "10", "-b", "-1"},
       "Invalid number of bootstraps after -b option (-1). Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-b", "two"},
       "Invalid number of bootstraps after -b option (two). Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-k", "-5"},
       "Invalid number of sites to keep in memory after -k option (-5). Aborting program\n", false},
      {{"-i", "model.par", "-n", "2000000000", "-b", "1"},
       "Too many simulations and bootstraps: (1 + 1) x 2000000000 exceeds 2147483647. Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-r", "abc"}, "Invalid seed after -r option (abc" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "12x"}, "Invalid seed after -r option (12x" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "3e10"}, "Invalid seed after -r option (3e10" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "-2147483648"}, "Invalid seed after -r option (-2147483648" + badR,
       false},
      {{"-i", "model.par", "-n", "10", "-r", "nan"}, "Invalid seed after -r option (nan" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "inf"}, "Invalid seed after -r option (inf" + badR, false},
      {{"-i", "model.par", "-n", "10", "-a", "one"},
       "Invalid ascertained deme after -a option (one). Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-A", "2.5"},
       "Invalid number of ascertained chromosomes after -A option (2.5). Aborting program\n", false},
      // -C must be a finite number.
      {{"-i", "model.par", "-n", "10", "-C", "nan"}, badC("nan"), false},
      {{"-i", "model.par", "-n", "10", "-C", "inf"}, badC("inf"), false},
      {{"-i", "model.par", "-n", "10", "-C", "-inf"}, badC("-inf"), false},
      {{"-i", "model.par", "-n", "10", "-C", "abc"}, badC("abc"), false},
      {{"-i", "model.par", "-n", "10", "-C", "0.5x"}, badC("0.5x"), false},
      {{"-i", "model.par", "-n", "10", "-C", ""}, badC(""), false},
      // -o may not name an input of the run: it would be overwritten by the likelihood table.
      {{"-i", "model.par", "-n", "10", "-o", "model.par"}, badO("model.par", "parameter file", "model.par"), false},
      {{"-i", "model.par", "-n", "10", "-o", "model_DAFpop0.obs"},
       badO("model_DAFpop0.obs", "observed SFS file", "model_DAFpop0.obs"), false},
      {{"-t", "model.tpl", "-f", "model.def", "-n", "10", "-o", "model.tpl"},
       badO("model.tpl", "template file", "model.tpl"), false},
      {{"-t", "model.tpl", "-f", "model.def", "-n", "10", "-o", "model.def"},
       badO("model.def", "definition file", "model.def"), false},
      {{"-t", "model.tpl", "-e", "model.est", "-E", "2", "-n", "10", "-o", "model.est"},
       badO("model.est", "estimation file", "model.est"), false},
      // An option that needs a value and has none, at the end of the line or before another option.
      {{"-i", "model.par", "-n", "10", "-s"}, needsValue("-s"), true},
      {{"-i", "model.par", "-n", "10", "-t"}, needsValue("-t"), true},
      {{"-i", "model.par", "-n", "10", "-o"}, needsValue("-o"), true},
      {{"-i", "model.par", "-n", "10", "-e"}, needsValue("-e"), true},
      {{"-i", "model.par", "-n", "10", "-r"}, needsValue("-r"), true},
      {{"-i", "model.par", "-n", "10", "-c"}, needsValue("-c"), true},
      {{"-i", "model.par", "-n", "10", "--seed"}, needsValue("--seed"), true},
      {{"-i", "model.par", "-n", "10", "-s", "-T"}, needsValue("-s"), true},
      {{"-i", "model.par", "-k", "-n", "10"}, needsValue("-k"), true},
      // A value that is not wholly a number of the kind the option takes.
      {{"-i", "model.par", "-n", "10", "-k", "abc"},
       "Invalid number of sites to keep in memory after -k option (abc). Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-c", "abc"},
       "Invalid number of threads after -c option (abc): expected a whole number. Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-c", "2.5"},
       "Invalid number of threads after -c option (2.5): expected a whole number. Aborting program\n", false},
      {{"-i", "model.par", "-n", "10", "-r", "1.5"}, "Invalid seed after -r option (1.5" + badR, false},
      // -r takes digits with an optional sign, as -n does: no other form of a whole value.
      {{"-i", "model.par", "-n", "10", "-r", "0x10"}, "Invalid seed after -r option (0x10" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "0x1p4"}, "Invalid seed after -r option (0x1p4" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "1e5"}, "Invalid seed after -r option (1e5" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "1.0"}, "Invalid seed after -r option (1.0" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "10k"}, "Invalid seed after -r option (10k" + badR, false},
      {{"-i", "model.par", "-n", "10", "-r", "99999999999"}, "Invalid seed after -r option (99999999999" + badR,
       false},
      {{"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-d", "-n", "10", "-N", "5x"},
       "Invalid maximum number of simulations after -N option (5x): expected a whole number. Aborting program\n",
       false},
      {{"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-d", "-n", "10", "-l", "2.9x"},
       "Invalid minimum number of loops after -l option (2.9x): expected a whole number. Aborting program\n", false},
      {{"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-d", "-n", "10", "-L", "abc"},
       "Invalid maximum number of loops after -L option (abc): expected a whole number. Aborting program\n", false},
      {{"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-d", "-n", "10", "-N", "99999999999"},
       "Invalid maximum number of simulations after -N option (99999999999): expected a whole number from "
       "-2147483648 to 2147483647. Aborting program\n",
       false},
      // Options the run cannot serve.
      {{"-i", "model.par", "-n", "10", "-s", "0", "-j"},
       "One spectrum file per simulated data set (-j) needs a spectrum to write: give -d (derived allele) or -m "
       "(minor allele). Exiting program.\n",
       false},
      {{"-i", "model.par", "-n", "10", "-s", "0", "-b", "5"},
       "Bootstraps of the sites (-b) make spectra and need their kind: give -d (derived allele) or -m (minor "
       "allele). Exiting program.\n",
       false},
      {{"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-n", "10"},
       "The estimation by maximum likelihood (-M) fits an observed spectrum: give -d (derived allele) or -m (minor "
       "allele). Exiting program.\n",
       false},
  };
  // A fresh directory per case means that a case which wrongly wrote seed.txt cannot mask or cause
  // a failure in another case.
  for (const auto& c : cases) {
    TempDir dir;
    writeInputs(dir);
    // Snapshot taken before the run so the comparison below can detect any rewrite of the
    // parameter file.
    const std::string model = dir.read("model.par");
    const auto r = runLorvane(dir.path(), c.args);
    // Every expectation below streams the joined arguments, so a failure names the case that
    // produced it.
    const std::string shown = joined(c.args);
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    // Expecting exactly 1 rather than "at least one" also catches the usage text being printed
    // twice.
    EXPECT_EQ(countOf(r.out, "Usage:"), c.usage ? 1 : 0) << shown << "\n" << r.out;
    // Refusals must happen before the seed is recorded, so seed.txt must not exist.
    EXPECT_FALSE(dir.exists("seed.txt")) << shown;
    EXPECT_EQ(dir.read("model.par"), model) << shown;
    // These matter for the -o cases: a table name clashing with an input must be refused before
    // that input is overwritten.
    for (const char* name : {"model.tpl", "model.est", "model.def"}) {
      EXPECT_EQ(dir.read(name), "x\n") << shown << name;
    }
  }
}

// Checks that the usage block is complete and appears only once.
TEST(CommandLine, UsageTextIsPrintedWholeAndOnce) {
  TempDir dir;
  // An empty directory is enough, since the refusal for a missing -i or -t comes before any file
  // is opened.
  const auto r = runLorvane(dir.path(), {"-n", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Need to specify parameter file name or template file name\n");
  const auto start = r.out.find(USAGE_START);
  ASSERT_NE(start, std::string::npos) << r.out;
  const auto end = r.out.find(USAGE_END);
  ASSERT_NE(end, std::string::npos) << r.out;
  // 5 heading lines and 76 option lines between the leading newline and the trailing one.
  const std::string body = r.out.substr(start + 1, end + USAGE_END.size() - 1 - start - 1);
  // Any option line added to or removed from the usage text changes this count.
  EXPECT_EQ(countOf(body, "\n"), 81);
  EXPECT_EQ(countOf(r.out, "Usage:"), 1);
}

// The program may print only the banner and a blank line, then exit 0.
TEST(CommandLine, VersionPrintsBannerAndBlankLine) {
  TempDir dir;
  // The cases cover -v alone, --version with -n 0 (which would otherwise be refused), and -v
  // grouped after -q. In every case the version request ends the run before other values are
  // checked.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {"--version", "-n", "0"}, {"-qv"}}) {
    const auto r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 0) << joined(args);
    EXPECT_EQ(r.out, "lorvane version 1.0.0\n\n") << joined(args);
    EXPECT_EQ(r.err, "") << joined(args);
  }
  // The directory is shared by the three runs, so this shows none of them recorded a seed.
  EXPECT_FALSE(dir.exists("seed.txt"));
}

// Each out-of-range value must produce a correcting warning at the very start of the error stream,
// while the run goes on far enough to record the seed.
TEST(CommandLine, CorrectedValuesWarnAndGoOn) {
  struct Case {
    std::vector<std::string> extra;
    std::string warning;
  };
  // The batch cases show the range: 0 and negatives become 1, values above 100 become 100, and a
  // non-number becomes 12. Threads above the batch count are lowered to it, so with the default 12
  // batches, -c 99999999999 becomes 12.
  const std::vector<Case> cases = {
      {{"-B", "0"}, "Chosen no. of batches is zero, setting it to 1\n"},
      {{"-B", "-4"}, "Chosen no. of batches (-4) is negative, setting it to 1\n"},
      {{"-B", "250"}, "Chosen no. of batches (250) is too large, setting it to maximum allowed value of 100\n"},
      {{"-B", "x"}, "Invalid number of batches (x), setting it to default value of 12)\n"},
      {{"-B", "4", "-c", "8"}, "Adjusting number of threads (8) to number of defined  batches (4)\n"},
      {{"-c", "-2"}, "Chosen no. of threads (-2) is negative, setting it to 1\n"},
      // A whole number beyond the int range is too large, not "no whole number".
      {{"-B", "99999999999"},
       "Chosen no. of batches (99999999999) is too large, setting it to maximum allowed value of 100\n"},
      {{"-c", "99999999999"}, "Adjusting number of threads (99999999999) to number of defined  batches (12)\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeInputs(dir);
    // Fixing the seed at 5 makes the content of seed.txt predictable for every case.
    std::vector<std::string> args = {"-i", "model.par", "-n", "10", "-r", "5"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = runLorvane(dir.path(), args);
    // rfind with position 0 returns 0 only when the error stream begins with the warning.
    EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << joined(args) << "\n" << r.err;
    // The checks went on: the seed was fixed and recorded.
    EXPECT_EQ(dir.read("seed.txt"), "Random generator seed :5\n") << joined(args);
  }
  // -c 8 with the default 12 batches needs no adjustment.
  TempDir dir;
  // A separate run checks the negative case, where no adjustment message may appear anywhere.
  writeInputs(dir);
  const auto r = runLorvane(dir.path(), {"-i", "model.par", "-n", "10", "-c", "8"});
  // 8 threads do not exceed the default 12 batches, so the threads count stays as given.
  EXPECT_EQ(r.err.find("Adjusting"), std::string::npos) << r.err;
}

// -r takes an optional sign and decimal digits, and the seed is its absolute value. "012" gives
// 12, not an octal 10, and "+2147483647" keeps its value.
TEST(CommandLine, SeedIsTheAbsoluteValueOfR) {
  struct Case {
    std::string r;
    std::string seed;
  };
  for (const Case& c : std::vector<Case>{{"-7", "7"}, {"0", "0"}, {"012", "12"}, {"+2147483647", "2147483647"},
                                          {"-2147483647", "2147483647"}}) {
    TempDir dir;
    writeInputs(dir);
    const auto r = runLorvane(dir.path(), {"-i", "model.par", "-n", "10", "-r", c.r});
    // The file form has no space after the colon.
    EXPECT_EQ(dir.read("seed.txt"), "Random generator seed :" + c.seed + "\n") << c.r;
    // The output form has a space after the colon and starts on a new line.
    EXPECT_NE(r.out.find("\nRandom generator seed : " + c.seed + "\n"), std::string::npos) << r.out;
  }
}

// Without -r, the program picks a seed below 1,000,000 and replaces seed.txt wholly.
TEST(CommandLine, SeedWithoutRIsBelowOneMillionAndRewritten) {
  TempDir dir;
  writeInputs(dir);
  // Old content of two lines, which must not survive in the rewritten file.
  dir.write("seed.txt", "old content\nsecond line\n");
  // The status is not checked; only the seed file matters here.
  runLorvane(dir.path(), {"-i", "model.par", "-n", "10", "-q"});
  const std::string text = dir.read("seed.txt");
  const std::string prefix = "Random generator seed :";
  // Prefix at the start, one trailing newline and nothing but digits between them together show
  // that the file is a single line holding the new seed and nothing of the old text.
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  ASSERT_EQ(text.back(), '\n');
  const std::string number = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  EXPECT_LT(std::stol(number), 1000000);
}

// Attached value, "=" form, long option with "=", long option with a separate value, and short
// option with a separate value. All must name the same file.
TEST(CommandLine, EveryFormOfTheTemplateOptionNamesTheSameFile) {
  const std::vector<std::vector<std::string>> forms = {
      {"-tabsent.tpl"}, {"-t=absent.tpl"}, {"--tplfile=absent.tpl"}, {"--tplfile", "absent.tpl"}, {"-t", "absent.tpl"}};
  for (const auto& form : forms) {
    TempDir dir;
    writeInputs(dir);
    std::vector<std::string> args = form;
    // -f model.def is valid, so the only refusal left is the missing template, whose name shows
    // how the value was parsed.
    args.insert(args.end(), {"-f", "model.def", "-n", "10"});
    const auto r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 1) << joined(args);
    EXPECT_EQ(r.err, "Unable to open input file (absent.tpl). Exiting program.\n") << joined(args);
  }
}

// A repeated option keeps its last value and warns once, naming the count and the value used.
TEST(CommandLine, TheLastOfTwoValuesWinsAndAWarningSaysWhich) {
  TempDir dir;
  writeInputs(dir);
  // -n and --numsims are the same option. The warning comes first, then the kept value 0 is
  // refused by the range check.
  const auto refused = runLorvane(dir.path(), {"-i", "model.par", "-n", "5", "--numsims", "0"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "WARNING: -n given twice: 0 is used\n"
            "Invalid number of simulation to be performed after -n option (0): expected a whole number from 1 to "
            "2147483647. Aborting program\n");

  // The absent.par given first is never opened, because the later -i replaces it before any file
  // is read. -n appears three times, and the first value 0 would be refused if it were kept.
  const auto accepted = runLorvane(dir.path(), {"-i", "absent.par", "-i", "model.par", "-n", "0", "-n", "5", "-n",
                                                "3", "-r", "9", "-r", "3", "-d", "-d"});
  // The three warnings must open the error stream in this order, one per repeated option with a
  // value.
  EXPECT_EQ(accepted.err.rfind("WARNING: -i given twice: model.par is used\n"
                               "WARNING: -n given 3 times: 3 is used\n"
                               "WARNING: -r given twice: 3 is used\n",
                               0),
            0u)
      << accepted.err;
  // Seed 3, not 9, shows that the last -r was used.
  EXPECT_EQ(dir.read("seed.txt"), "Random generator seed :3\n");
  EXPECT_EQ(accepted.err.find("-d given"), std::string::npos) << accepted.err;  // a flag twice is a flag
}

// Refusals that need the model (the ascertainment panel, the observed spectrum an estimation fits)
// and refused values come before the first file is written: the directory keeps its inputs alone.
TEST(CommandLine, RefusalsThatReadTheModelWriteNothing) {
  // A one-deme DNA example with every site written as SNPs (-s 0) and derived spectra (-d), so the
  // only refusal left is the ascertainment option under test.
  const std::vector<std::string> dna = {"-i", "one_deme_dna.par", "-n", "1", "-s", "0", "-d"};
  // Template with a definition file: the demes come from the template, here giving the range 0 to
  // 1.
  const std::vector<std::string> def = {"-t", "two_demes_split_sfs.tpl", "-f", "two_demes_split_sfs.def", "-n", "1",
                                        "-d"};
  // Template with an estimation file. Cases add -E or -M to it.
  const std::vector<std::string> est = {"-t", "two_demes_split_sfs.tpl", "-e", "two_demes_split_sfs.est", "-n", "1",
                                        "-d"};
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole error stream
  };
  // A parameter file refused on reading, here or from a recombination bound.
  const std::string noDemes = "//demes\n0\n";
  // A two-deme model with very slow migration. Its case leaves err empty and is checked by a
  // substring only.
  const std::string slowMigration =
      "//demes\n2\n//sizes\n1000\n1000\n//samples\n10\n10\n//growth\n0\n0\n//matrices\n1\n//matrix\n0 1e-9\n"
      "1e-9 0\n//events\n0 events\n//chromosomes\n1 0\n//blocks\n1\n//block\nDNA 10000000 1e-7 1e-8 0.33\n";
  // The deme range and sample sizes in the expected messages come from the models. For example,
  // deme 1 has 8 gene copies, so -A 9 is refused. -M with no observed spectrum in the directory,
  // and DNA spectra without -s, are refused as well.
  const std::vector<Case> cases = {
      {{"-i", "refused_no_demes.par", "-n", "1"},
       "Parameter file, line 2 (number of demes): there must be at least one deme\n"
       "Unable to read file refused_no_demes.par\nUnable to read input files. Exit program.\n"},
      {{"-i", "refused_slow_migration.par", "-n", "1", "-x"}, ""},
      {with(dna, {"-a", "7", "-A", "2"}), "Invalid ascertained deme (7): give -a a deme from 0 to 0. Exiting program.\n"},
      {with(dna, {"-a", "0"}),
       "SNP ascertainment (-a) needs the number of ascertained gene copies: -A is missing (at least 2, at most the 20 "
       "gene copies of deme 0). Exiting program.\n"},
      {with(dna, {"-a", "0", "-A", "1"}),
       "Invalid number of ascertained chromosomes (-A 1): SNP ascertainment needs a panel of at least 2 gene copies. "
       "Exiting program.\n"},
      {with(dna, {"-A", "2"}),
       "SNP ascertainment (-A) needs the ascertained deme: -a is missing (a deme from 0 to 0). Exiting program.\n"},
      {with(def, {"-a", "7", "-A", "2"}), "Invalid ascertained deme (7): give -a a deme from 0 to 1. Exiting program.\n"},
      // Values drawn per run: the priors' bounds agree on the demes and their samples.
      {with(est, {"-E", "2", "-a", "1", "-A", "9"}),
       "Invalid number of ascertained chromosomes (-A 9): deme 1 has 8 sampled gene copies. Exiting program.\n"},
      {with(est, {"-E", "2", "-a", "7", "-A", "2"}),
       "Invalid ascertained deme (7): give -a a deme from 0 to 1. Exiting program.\n"},
      {with(est, {"-M", "0.01", "-N", "10", "-L", "20"}),
       "The estimation needs the observed spectrum \"two_demes_split_sfs_jointDAFpop1_0.obs\" in the directory of the "
       "run: it cannot be found. Exiting program.\n"},
      {{"-t", "two_demes_split.tpl", "-f", "two_demes_split.def", "-n", "1", "-d"},
       "The spectra of DNA data (-d, -m) are made from its polymorphic sites written as SNPs: add -s 0 (every site) "
       "or -s with the largest number of sites to write. Exiting program.\n"},
      {with(est, {"-E", "2.5"}),
       "Invalid number of estimations after -E option (2.5): expected a whole number. Aborting program\n"},
  };
  // Each case copies every example into a fresh directory, adds the two refused models and records
  // all names as the set of inputs.
  for (const auto& c : cases) {
    TempDir dir;
    std::set<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(LORVANE_EXAMPLES_DIR)) {
      // copy_file needs regular files, so the examples directory may hold only files, not
      // subdirectories.
      std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
      inputs.insert(entry.path().filename().string());
    }
    for (const auto& [name, text] : {std::pair{"refused_no_demes.par", noDemes},
                                     std::pair{"refused_slow_migration.par", slowMigration}}) {
      dir.write(name, text);
      inputs.insert(name);
    }
    const auto r = runLorvane(dir.path(), c.args);
    const std::string shown = joined(c.args);
    EXPECT_EQ(r.status, 1) << shown;
    // An empty err in the table selects the substring check in place of the exact comparison.
    if (c.err.empty()) {
      EXPECT_NE(r.err.find("wait for migrants between sampled demes"), std::string::npos) << shown << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << shown;
    }
    std::set<std::string> after;
    // The recursive walk also catches new subdirectories and files inside them. Paths relative to
    // the run directory match the top-level input names.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      after.insert(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    // Set equality catches both a file added by the run and an input removed by it.
    EXPECT_EQ(after, inputs) << shown;
  }
}

// With -M, missing or out-of-range limits are corrected with warnings at the start of the error
// stream, before the estimation file is read.
TEST(CommandLine, MaximisationLimitsAreCorrectedWithWarnings) {
  struct Case {
    std::vector<std::string> extra;
    std::vector<std::string> warnings;
  };
  const std::string noN = "Unspecified maximum number of simulation to perform. Setting it to -n option\n";
  const std::string noL = "Unspecified maximum number of loops to perform. Setting it to 20\n";
  // With -N 100 and -L 30 nothing is warned. -w is clamped to between 1e-5 and 0.1. With no -N and
  // no -L both defaults are warned in order. A minimum loop count above the maximum raises the
  // maximum.
  const std::vector<Case> cases = {
      {{"-N", "100", "-L", "30"}, {}},
      {{"-w", "1", "-N", "100", "-L", "30"},
       {"Warning: parameter -w set to too large value. Resetting it to max value of 0.1\n"}},
      {{"-w", "0", "-N", "100", "-L", "30"},
       {"Warning: parameter -w set to too small value. Resetting it to min value of 1e-5\n"}},
      {{}, {noN, noL}},
      {{"-N", "0", "-L", "30"}, {"Invalid maximum number of simulation to perform. Setting it to -n option\n"}},
      {{"-N", "100", "-l", "0", "-L", "30"}, {"Unspecified number of loops to perform. Setting it to 10\n"}},
      {{"-N", "100", "-l", "40", "-L", "30"},
       {"Maximum number of loops is smaller than minimum number of loops. Setting max to min\n"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeInputs(dir);
    // model.est only holds "x\n", so the status and any later error are not checked; only the
    // opening warnings are.
    std::vector<std::string> args = {"-t", "model.tpl", "-e", "model.est", "-M", "0.01", "-d", "-n", "10"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = runLorvane(dir.path(), args);
    std::string expected;
    for (const auto& w : c.warnings) expected += w;
    // The warnings come first, then the estimation file is read.
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << joined(args) << "\n" << r.err;
    // No further "Warning" or "Unspecified" text may follow. For example, the -w cases must not
    // also warn about -N or -L.
    EXPECT_EQ(r.err.find("Warning", expected.size()), std::string::npos) << joined(args) << "\n" << r.err;
    EXPECT_EQ(r.err.find("Unspecified", expected.size()), std::string::npos) << joined(args) << "\n" << r.err;
  }
}

// Twelve nested directories of 100 letters each, from "a..." to "l...", make a working directory
// path longer than 1200 characters.
TEST(CommandLine, LongWorkingDirectoryIsReportedWhole) {
  TempDir dir;
  std::filesystem::path deep = dir.path();
  for (int i = 0; i < 12; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  // With no arguments, the program looks for lvn_run.txt in its working directory and reports that
  // directory when the file is missing.
  const auto r = runLorvane(deep, {});
  // The canonical path resolves any symbolic links in the temporary directory, so the expected
  // text uses the resolved form.
  const std::string cwd = std::filesystem::canonical(deep).string();
  // Guards against a platform shortening the path, which would make the check below weaker.
  ASSERT_GT(cwd.size(), 1200u);
  EXPECT_EQ(r.err, "Unable to find file \"lvn_run.txt\" in current directory(" + cwd + ")\n");
}

// Combinations the program serves in part say once, on the error stream, what is done and what
// is not; the run goes on. FREQ runs write no tree file, empty or not.
TEST(CommandLine, CombinationsServedInPartSayWhatIsDone) {
  // A one-deme model whose single block is FREQ data with OUTEXP.
  const std::string freq =
      "//one deme\n1\n//size\n1000\n//sample\n6\n//growth\n0\n//matrices\n0\n//events\n0\n//chromosomes\n1 0\n"
      "//blocks\n1\n//block\nFREQ 1 0 2e-8 OUTEXP\n";
  // The same model with the size replaced by the NPOP placeholder, filled in from freq.def.
  const std::string freqTemplate =
      "//one deme\n1\n//size\nNPOP\n//sample\n6\n//growth\n0\n//matrices\n0\n//events\n0\n//chromosomes\n1 0\n"
      "//blocks\n1\n//block\nFREQ 1 0 2e-8 OUTEXP\n";
  // Warning for -T on FREQ data: no tree file is written.
  const std::string noTrees = "WARNING: FREQ data give expected spectra and keep no genealogy: -T writes no tree "
                              "file for them\n";
  struct Case {
    std::vector<std::string> args;
    std::string warning;  // once in the error stream
  };
  // With -i, the ignored template options are listed in the order given. -u is dropped under -P,
  // and -T writes no trees for FREQ data.
  const std::vector<Case> cases = {
      {{"-i", "freq.par", "-t", "model.tpl", "-e", "model.est", "-E", "3", "-n", "10", "-d"},
       "WARNING: with -i the parameter file alone is read: -t, -e, -E ignored\n"},
      {{"-i", "freq.par", "-f", "model.def", "-n", "10", "-d"},
       "WARNING: with -i the parameter file alone is read: -f ignored\n"},
      {{"-i", "freq.par", "-n", "10", "-d", "-u", "-P"},
       "WARNING: -P computes the pooled spectrum only: -u (multidimensional spectrum) is ignored\n"},
      {{"-i", "freq.par", "-n", "10", "-d", "-T"}, noTrees},
      {{"-t", "freq.tpl", "-f", "freq.def", "-n", "10", "-d", "-T"}, noTrees},  // two runs, one warning
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeInputs(dir);
    dir.write("freq.par", freq);
    dir.write("freq.tpl", freqTemplate);
    // The definition gives NPOP two values, 1000 and 2000, so the template case makes two runs.
    dir.write("freq.def", "NPOP\n1000\n2000\n");
    // A fixed seed and -q are added to every case.
    const auto r = runLorvane(dir.path(), with(c.args, {"-r", "3", "-q"}));
    const std::string shown = joined(c.args);
    // These combinations are served in part, so the run must still succeed.
    EXPECT_EQ(r.status, 0) << shown << r.err;
    // Exactly once, even in the template case where two runs are made.
    EXPECT_EQ(countOf(r.err, c.warning), 1) << shown << "\n" << r.err;
    // No .trees file anywhere in the directory, including an empty one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".trees") << shown << ": " << entry.path();
    }
  }
}
