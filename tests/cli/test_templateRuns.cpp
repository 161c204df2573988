// Runs from a template with a definition or estimation file, through the built program.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::RunResult;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

void copyExample(const TempDir& dir, const std::string& name, const std::string& as = "") {
  fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / (as.empty() ? name : as));
}

// The template example with its definition and estimation files.
void copyTemplateExample(const TempDir& dir) {
  for (const char* name : {"two_demes_split.tpl", "two_demes_split.def", "two_demes_split_simple.def",
                           "two_demes_split.est"}) {
    copyExample(dir, name);
  }
}

// What a parameter file made from the template holds: the deme sizes (lines 4 and 5) and the
// event (line 16).
struct MadeFile {
  long size0 = 0;
  long size1 = 0;
  long time = 0;
  double newSize = 0;
};

MadeFile readMadeFile(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  MadeFile m;
  if (lines.size() < 16) return m;
  m.size0 = std::stol(lines[3]);
  m.size1 = std::stol(lines[4]);
  std::istringstream event(lines[15]);
  int source = 0, sink = 0;
  double migrants = 0;
  event >> m.time >> source >> sink >> migrants >> m.newSize;
  return m;
}

bool driverMissing(const RunResult& r) { return r.err.find("is not available in this build") != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

}  // namespace

TEST(TemplateRuns, TheFirstRunGetsItsParameterFileWhateverTheTemplatePath) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "TPL" stands for the template path
    const char* tplPath;
  };
  const std::vector<Case> cases = {
      {"definition file", {"-f", "two_demes_split.def"}, "two_demes_split.tpl"},
      {"template in a directory", {"-f", "two_demes_split.def"}, "input/two_demes_split.tpl"},
      {"absolute template path", {"-f", "two_demes_split.def"}, ""},
      {"simple parameters of a definition file", {"-F", "two_demes_split_simple.def", "-e", "two_demes_split.est"},
       "two_demes_split.tpl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copyTemplateExample(dir);
    fs::create_directory(dir.path() / "input");
    copyExample(dir, "two_demes_split.tpl", "input/two_demes_split.tpl");
    const std::string tpl = *c.tplPath ? c.tplPath : (dir.path() / "input" / "two_demes_split.tpl").string();
    std::vector<std::string> args = {"-t", tpl, "-n", "2", "-r", "7", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runLorvane(dir.path(), args);
    EXPECT_NE(r.out.find("is building 2 genealogies"), std::string::npos) << r.out << r.err;

    // The file made from the template was moved into the output directory under the run number.
    const std::string made = dir.read("two_demes_split/two_demes_split_1.par");
    const MadeFile m = readMadeFile(made);
    EXPECT_EQ(m.size0, 10000) << made;
    EXPECT_EQ(m.size1, 5000) << made;
    EXPECT_EQ(m.time, 1000) << made;
    EXPECT_EQ(m.newSize, 2) << made;
    EXPECT_FALSE(fs::exists(fs::path(tpl).replace_extension(".par")));
    const std::string echo = dir.read("two_demes_split/two_demes_split_1.simparam");
    EXPECT_NE(echo.find("Deme 0\t10000\nDeme 1\t5000\n"), std::string::npos) << echo;
  }
}

TEST(TemplateRuns, DrawnParametersObeyTheRulesInTheFirstRun) {
  TempDir dir;
  copyTemplateExample(dir);
  const RunResult r =
      runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-e", "two_demes_split.est", "-E", "20", "-n", "2", "-q"});
  EXPECT_NE(r.out.find("is building 2 genealogies"), std::string::npos) << r.out << r.err;
  const MadeFile m = readMadeFile(dir.read("two_demes_split/two_demes_split_1.par"));
  EXPECT_GE(m.size0, 1000);
  EXPECT_LT(m.size0, 20000);
  EXPECT_GE(m.time, 100);
  EXPECT_LT(m.time, 5000);
  // RESIZE = NANC / NPOP1, and the rule NANC > NPOP2.
  EXPECT_GT(m.newSize * m.size0, m.size1 - 1e-3);
}

TEST(TemplateRuns, FilesThatCannotServeTheTemplateStopBeforeTheRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    const char* text;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"short definition row", {"-f", "bad.def"}, "bad.def", "NPOP1 NPOP2 TDIV RESIZE\n10000 5000 1000\n",
       "Definition file \"bad.def\", line 2: 3 values for 4 parameter names\n"
       "Problems in reading definition file \"bad.def\", aborting computations\n"},
      {"definition file without rows", {"-f", "bad.def"}, "bad.def", "NPOP1 NPOP2 TDIV RESIZE\n\n",
       "Definition file \"bad.def\" has no row of parameter values\n"
       "Problems in reading definition file \"bad.def\", aborting computations\n"},
      {"estimation file with sections out of order", {"-e", "bad.est", "-E", "3"}, "bad.est",
       "[RULES]\n[PARAMETERS]\n1 NPOP1 unif 1 2\n",
       "\nProblem reading the parameter settings file \"bad.est\"\nError message : Section header [RULES] is repeated or "
       "out of order (the sections are [PARAMETERS], then [RULES], then [COMPLEX PARAMETERS], each at most once) on "
       "line 1\n...exiting\nProblems in reading estimation file \"bad.est\", aborting computations\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copyTemplateExample(dir);
    dir.write(c.file, c.text);
    std::vector<std::string> args = {"-t", "two_demes_split.tpl", "-n", "2", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("is building"), std::string::npos);
    EXPECT_FALSE(dir.exists("two_demes_split"));
  }
}

// The checks below need a simulation driver for DNA data; until it is built they are skipped.

TEST(TemplateRuns, EachDefinitionRowIsOneRun) {
  TempDir dir;
  copyTemplateExample(dir);
  const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-f", "two_demes_split.def", "-n", "2"});
  if (driverMissing(r)) GTEST_SKIP() << "no simulation driver for DNA data yet";
  EXPECT_EQ(r.status, 0) << r.err;
  const char* const sizes[] = {"Deme 0\t10000\nDeme 1\t5000\n", "Deme 0\t20000\nDeme 1\t5000\n",
                               "Deme 0\t10000\nDeme 1\t10000\n"};
  size_t at = 0;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const std::string line = "\nIteration " + std::to_string(run) + "/3 done in ";
    const size_t found = r.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << r.out;
    at = found == std::string::npos ? at : found;
    const std::string echo = dir.read("two_demes_split/two_demes_split_" + std::to_string(run) + ".simparam");
    EXPECT_NE(echo.find(sizes[run - 1]), std::string::npos) << echo;
  }
  EXPECT_EQ(r.out.find("\nIteration 4/"), std::string::npos);
}

TEST(TemplateRuns, DrawnRunsFillTheParameterTableAlikeForAnyThreadCount) {
  std::string tables[2];
  const char* const threads[] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    copyTemplateExample(dir);
    const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-e", "two_demes_split.est", "-E", "20",
                                                "-n", "2", "-r", "11", "-c", threads[k], "-q"});
    if (driverMissing(r)) GTEST_SKIP() << "no simulation driver for DNA data yet";
    EXPECT_EQ(r.status, 0) << r.err;
    tables[k] = dir.read("two_demes_split.params");
  }
  const std::vector<std::string> rows = lines(tables[0]);
  ASSERT_EQ(rows.size(), 21u) << tables[0];
  EXPECT_EQ(rows[0], "NPOP1\tNPOP2\tNANC\tTDIV\tMaxEstLhood\tMaxObsLhood");
  for (size_t i = 1; i < rows.size(); ++i) {
    std::istringstream in(rows[i]);
    double npop1 = 0, npop2 = 0, nanc = 0, tdiv = 0;
    ASSERT_TRUE(in >> npop1 >> npop2 >> nanc >> tdiv) << rows[i];
    EXPECT_GT(nanc, npop2) << rows[i];
  }
  EXPECT_EQ(tables[1], tables[0]);
}
