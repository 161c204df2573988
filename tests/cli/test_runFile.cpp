/*
 * Checks how the program behaves when started without arguments, when it reads "lvn_run.txt" from
 * its working directory: the first line is a directory and the second holds the command-line
 * options. Each test makes a fresh TempDir, writes or copies the run file and any model into it,
 * and runs the program there. It then compares the exit status, stdout, stderr and the files left
 * behind. The cases cover a missing file, refused contents, line-ending and byte-order-mark
 * variants, and the shipped example.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_helpers.h"

using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace {

// Every no-argument run prints this first on stdout, so the tests check it either as a prefix or
// as the start of a longer echo.
const std::string LAUNCHED = "lvn was launched without any argument: attempting to read file \"lvn_run.txt\"\n";

// Counts matches that may overlap, because the search restarts one past each hit: "aaa" holds "aa"
// twice.
int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

}  // namespace

TEST(RunFile, AbsentFileIsReportedWithTheCurrentDirectory) {
  TempDir dir;
  const auto r = runLorvane(dir.path(), {});
  EXPECT_EQ(r.status, 1);
  // rfind(LAUNCHED, 0) returns 0 only when the output starts with LAUNCHED.
  EXPECT_EQ(r.out.rfind(LAUNCHED, 0), 0u) << r.out;
  // The message is expected to name the directory in canonical form, so the test resolves the
  // temporary path the same way.
  const std::string cwd = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(r.err, "Unable to find file \"lvn_run.txt\" in current directory(" + cwd + ")\n");
  EXPECT_EQ(countOf(r.out, "Usage:"), 1);
}

TEST(RunFile, BadContentsAreRefused) {
  struct Case {
    std::string content;
    std::string err;
    bool usage;
  };
  // The second case expects the path to be cut to 80 characters ("/no/" plus 76 d's) followed by
  // "...". A missing path, whether from an empty first line or an empty file, and a blank or
  // whitespace-only option line each add the usage text.
  const std::vector<Case> cases = {
      {"/no/such/directory\n-i model.par -n 5\n",
       "\nUnable to find path \n/no/such/directory \n specified in file \"lvn_run.txt\"\n", false},
      {"/no/" + std::string(3000, 'd') + "\n-i model.par -n 5\n",
       "\nUnable to find path \n/no/" + std::string(76, 'd') + "... \n specified in file \"lvn_run.txt\"\n", false},
      {"\n-i model.par -n 5\n", "  No path specified in file \"lvn_run.txt\"\n", true},
      {"", "  No path specified in file \"lvn_run.txt\"\n", true},
      {".\n\n", "No options specified on command line\n", true},
      {".\n   \t \n", "No options specified on command line\n", true},
      {".\r\n\r\n", "No options specified on command line\n", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("lvn_run.txt", c.content);
    const auto r = runLorvane(dir.path(), {});
    EXPECT_EQ(r.status, 1) << c.content;
    EXPECT_EQ(r.err, c.err) << c.content;
    EXPECT_EQ(countOf(r.out, "Usage:"), c.usage ? 1 : 0) << c.content;
    // Every refusal comes before a seed file would be written.
    EXPECT_FALSE(dir.exists("seed.txt"));
  }
}

TEST(RunFile, ValidFileChangesDirectoryAndSuppliesTheOptions) {
  struct Form {
    std::string start;  // before the path: nothing, or the UTF-8 byte-order mark some editors write
    std::string eol;
    const char* shown;
  };
  // Four forms: LF or CRLF line endings, each with and without a leading UTF-8 byte-order mark.
  for (const Form& form : {Form{"", "\n", "LF"}, Form{"", "\r\n", "CRLF"}, Form{"\xEF\xBB\xBF", "\r\n", "BOM CRLF"},
                           Form{"\xEF\xBB\xBF", "\n", "BOM LF"}}) {
    TempDir dir;
    const std::string& eol = form.eol;
    dir.write("work/model.par", "//demes\n1\n//size\n1000\n//sample\n4\n//growth\n0\n//matrices\n0\n//events\n0\n"
                                "//chromosomes\n1 0\n//blocks\n1\n//block\nFREQ 1 0 2e-8\n");
    // The path line starts with two blanks and the options mix a tab with runs of spaces, to show
    // what is stripped and what is echoed as written.
    dir.write("lvn_run.txt", form.start + "  work" + eol + "-i model.par\t-n 10   -r 42" + eol);
    const auto r = runLorvane(dir.path(), {});
    const std::string shown = form.shown;
    // The echo shows the path without the blanks or the mark, and the options verbatim minus the
    // line ending.
    EXPECT_NE(r.out.find(LAUNCHED + "\"lvn_run.txt\" contains\n   Path: work\n"
                         "   Command line options: -i model.par\t-n 10   -r 42\n"),
              std::string::npos)
        << shown << "\n" << r.out;
    // The options were read in the directory of the first line, the last one without a "\r".
    EXPECT_EQ(dir.read("work/seed.txt"), "Random generator seed :42\n") << shown << "\n" << r.err;
    // seed.txt appears only under work, which proves the run moved there before reading the
    // options.
    EXPECT_FALSE(dir.exists("seed.txt")) << shown;
  }
}

// Started without arguments among the examples, the program runs the example's command line.
TEST(RunFile, ExampleRunFileRunsTheFreqExample) {
  TempDir dir;
  // LORVANE_EXAMPLES_DIR names the examples directory; only the run file and the model it names
  // are copied.
  for (const char* name : {"lvn_run.txt", "two_demes_split_freq.par"}) {
    std::filesystem::copy_file(std::filesystem::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / name);
  }
  const auto r = runLorvane(dir.path(), {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("   Path: .\n   Command line options: -i two_demes_split_freq.par"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nIteration 1/1 done in "), std::string::npos) << r.out;
  // The example's options give seed 1.
  EXPECT_EQ(dir.read("seed.txt"), "Random generator seed :1\n");
  for (const char* kind : {"DAF", "MAF"}) {
    const std::string name = std::string("two_demes_split_freq/two_demes_split_freq_") + kind + "pop0.txt";
    // Two newlines: each frequency spectrum file holds exactly two lines.
    EXPECT_EQ(countOf(dir.read(name), "\n"), 2) << name;
  }
}
