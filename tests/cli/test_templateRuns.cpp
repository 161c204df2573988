// Runs from a template with a definition or estimation file, through the built program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::RunResult;
using lorvane_test::lines;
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

// The expected-spectra twin of the template example (FREQ block with OUTEXP) with its files.
void copySfsExample(const TempDir& dir) {
  for (const char* name : {"two_demes_split_sfs.tpl", "two_demes_split_sfs.def", "two_demes_split_sfs_simple.def",
                           "two_demes_split_sfs.est"}) {
    copyExample(dir, name);
  }
}

// An observed pooled derived-allele spectrum of the example's 18 gene copies, beside the template:
// every run scores its expected spectrum against it in the likelihood table.
void writeObservedPooledSpectrum(const TempDir& dir) {
  std::ostringstream text;
  text << "1 observations\n";
  for (int k = 0; k <= 18; ++k) text << "d0_" << k << "\t";
  text << "\n9000";
  for (int k = 1; k < 18; ++k) text << "\t" << 200 / k;
  text << "\t0\n";
  dir.write("two_demes_split_sfs_DAFpooled.obs", text.str());
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> v;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) v.push_back(field);
  return v;
}

// The seconds of the "Iteration r/n done in T secs" lines, in order; an absent line stops the list.
std::vector<double> iterationTimes(const std::string& out, int numRuns) {
  std::vector<double> times;
  size_t at = 0;
  for (int run = 1; run <= numRuns; ++run) {
    const std::string line = "\nIteration " + std::to_string(run) + "/" + std::to_string(numRuns) + " done in ";
    const size_t found = out.find(line, at);
    if (found == std::string::npos) break;
    at = found + line.size();
    times.push_back(std::stod(out.substr(at)));
  }
  return times;
}

// The values of one drawn row of the example model (NPOP1 NPOP2 NANC TDIV first), checked
// against the priors and the rule NANC > NPOP2 of its estimation file.
struct DrawnRow {
  long npop1 = 0, npop2 = 0, nanc = 0, tdiv = 0;
};

DrawnRow checkedDrawnRow(const std::string& row) {
  DrawnRow d;
  std::istringstream in(row);
  EXPECT_TRUE(in >> d.npop1 >> d.npop2 >> d.nanc >> d.tdiv) << row;
  EXPECT_GT(d.nanc, d.npop2) << row;
  EXPECT_TRUE(d.npop1 >= 1000 && d.npop1 < 20000 && d.npop2 >= 1000 && d.npop2 < 20000) << row;
  EXPECT_TRUE(d.nanc >= 5000 && d.nanc < 50000 && d.tdiv >= 100 && d.tdiv < 5000) << row;
  return d;
}

bool endsWithExecutionTime(const std::string& out) {
  const size_t at = out.rfind("\n\nProgram execution time: ");
  if (at == std::string::npos) return false;
  const std::string tail = out.substr(at);
  const size_t secs = tail.find(" seconds\n\n");
  return secs != std::string::npos && secs + std::string(" seconds\n\n").size() == tail.size();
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
  EXPECT_GT(m.newSize * static_cast<double>(m.size0), static_cast<double>(m.size1) - 1e-3);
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


// Expected spectra from a template: one run per definition row, each with its own parameter
// record, iteration line, likelihood row and spectrum row.
TEST(TemplateRuns, EachDefinitionRowIsOneRun) {
  TempDir dir;
  copySfsExample(dir);
  writeObservedPooledSpectrum(dir);
  const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split_sfs.tpl", "-f", "two_demes_split_sfs.def", "-n",
                                              "200", "-d", "-P", "-r", "5", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;

  // -q leaves the iteration lines and the execution time; the times count from the start.
  const std::vector<double> times = iterationTimes(r.out, 3);
  ASSERT_EQ(times.size(), 3u) << r.out;
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << r.out;
  EXPECT_EQ(r.out.find("\nIteration 4/"), std::string::npos);
  EXPECT_TRUE(endsWithExecutionTime(r.out)) << r.out;

  const std::vector<std::string> rows = lines(dir.read("two_demes_split_sfs.def"));
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string> table = lines(dir.read("two_demes_split_sfs/two_demes_split_sfs.lhoods"));
  ASSERT_EQ(table.size(), 4u) << dir.read("two_demes_split_sfs/two_demes_split_sfs.lhoods");
  EXPECT_EQ(table[0], rows[0] + "\tDAFLHood_1");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const std::vector<std::string> values = fields(rows[run]);  // NPOP1 NPOP2 TDIV RESIZE
    const std::string echo =
        dir.read("two_demes_split_sfs/two_demes_split_sfs_" + std::to_string(run) + ".simparam");
    EXPECT_NE(echo.find("Deme 0\t" + values[0] + "\nDeme 1\t" + values[1] + "\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("#Time             : " + values[2] + "\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("#New size         : " + values[3] + "\n"), std::string::npos) << echo;
    // The run's row of the likelihood table: its parameter values, then a finite likelihood.
    ASSERT_EQ(table[run].rfind(rows[run] + "\t", 0), 0u) << table[run];
    const double lhood = std::stod(table[run].substr(rows[run].size() + 1));
    EXPECT_TRUE(std::isfinite(lhood) && lhood < 0) << table[run];
  }
  // The likelihoods differ with the parameters.
  EXPECT_NE(fields(table[1]).back(), fields(table[2]).back());
  // One spectrum row per run under one header.
  EXPECT_EQ(lines(dir.read("two_demes_split_sfs/two_demes_split_sfs_DAFpop0.txt")).size(), 4u);
  // The parameter file of expected spectra stays beside the template, made from the last row.
  const MadeFile last = readMadeFile(dir.read("two_demes_split_sfs.par"));
  EXPECT_EQ(last.size0, 10000);
  EXPECT_EQ(last.size1, 10000);
  EXPECT_EQ(last.time, 4000);
}

// Parameters drawn under the rules, run by run: the likelihood table holds every draw, and the
// same seed gives the same table, records and spectra whatever the thread count.
TEST(TemplateRuns, DrawnRunsFillTheLikelihoodTableAlikeForAnyThreadCount) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  Files outputs[2];
  const char* const threads[] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(threads[k]);
    TempDir dir;
    copySfsExample(dir);
    const RunResult r =
        runLorvane(dir.path(), {"-t", "two_demes_split_sfs.tpl", "-e", "two_demes_split_sfs.est", "-E", "20", "-n",
                                "300", "-d", "-r", "11", "-c", threads[k], "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(iterationTimes(r.out, 20).size(), 20u) << r.out;
    EXPECT_TRUE(endsWithExecutionTime(r.out)) << r.out;

    const std::string tableText = dir.read("two_demes_split_sfs/two_demes_split_sfs.lhoods");
    const std::vector<std::string> table = lines(tableText);
    ASSERT_EQ(table.size(), 21u) << tableText;
    // The hidden complex parameter RESIZE is not listed.
    EXPECT_EQ(table[0], "NPOP1\tNPOP2\tNANC\tTDIV");
    for (int run = 1; run <= 20; ++run) {
      SCOPED_TRACE(run);
      const DrawnRow d = checkedDrawnRow(table[run]);
      // The run simulated the drawn model.
      const std::string echo =
          dir.read("two_demes_split_sfs/two_demes_split_sfs_" + std::to_string(run) + ".simparam");
      EXPECT_NE(echo.find("Deme 0\t" + std::to_string(d.npop1) + "\nDeme 1\t" + std::to_string(d.npop2) + "\n"),
                std::string::npos)
          << echo;
      EXPECT_NE(echo.find("#Time             : " + std::to_string(d.tdiv) + "\n"), std::string::npos) << echo;
    }
    EXPECT_EQ(lines(dir.read("two_demes_split_sfs/two_demes_split_sfs_DAFpop0.txt")).size(), 21u);
    // Expected spectra keep no parameter table of their own.
    EXPECT_FALSE(dir.exists("two_demes_split_sfs.params"));

    for (const auto& entry : fs::directory_iterator(dir.path() / "two_demes_split_sfs")) {
      if (entry.path().extension() == ".simparam") continue;  // records timings
      outputs[k].emplace_back(entry.path().filename().string(), dir.read("two_demes_split_sfs/" +
                                                                           entry.path().filename().string()));
    }
    std::sort(outputs[k].begin(), outputs[k].end());
  }
  ASSERT_EQ(outputs[0].size(), 4u);  // the table and the three spectra
  EXPECT_EQ(outputs[1], outputs[0]);
}

// Data runs move each run's parameter file into the output directory and keep the drawn
// values in the parameter table.
TEST(TemplateRuns, DataRunsKeepTheirParameterFilesAndTable) {
  std::string tables[2];
  const char* const threads[] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    copyTemplateExample(dir);
    const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-e", "two_demes_split.est", "-E", "5",
                                                "-n", "2", "-r", "11", "-c", threads[k], "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    tables[k] = dir.read("two_demes_split.params");
    const std::vector<std::string> rows = lines(tables[k]);
    ASSERT_EQ(rows.size(), 6u) << tables[k];
    // The rows hold the values only: no likelihood column is named.
    EXPECT_EQ(rows[0], "NPOP1\tNPOP2\tNANC\tTDIV");
    for (int run = 1; run <= 5; ++run) {
      SCOPED_TRACE(run);
      const DrawnRow d = checkedDrawnRow(rows[run]);
      const MadeFile m = readMadeFile(dir.read("two_demes_split/two_demes_split_" + std::to_string(run) + ".par"));
      EXPECT_EQ(m.size0, d.npop1);
      EXPECT_EQ(m.size1, d.npop2);
      EXPECT_EQ(m.time, d.tdiv);
    }
    EXPECT_FALSE(dir.exists("two_demes_split.par"));
  }
  EXPECT_EQ(tables[1], tables[0]);
}

// Every run starts from the switches of the command line: a run whose data cannot be ascertained
// (its SNP block recombines) goes on without ascertainment, and the later runs, whose blocks do
// not recombine, are ascertained as -a and -A ask.
TEST(TemplateRuns, LaterRunsAreAscertainedWhenTheirDataCanBe) {
  TempDir dir;
  dir.write("snp.tpl",
            "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n2 0\n// blocks\n1\n// block: SNP markers, recombination rate REC\nSNP 20 REC 0 0.1\n");
  dir.write("snp.def", "REC\n1e-4\n0\n0\n");
  const RunResult r =
      runLorvane(dir.path(), {"-t", "snp.tpl", "-f", "snp.def", "-n", "1", "-a", "0", "-A", "4", "-r", "3", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string refusal = "Impossible to generate ascertained SNPs with recombination";
  EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(refusal), r.err.rfind(refusal)) << "only the recombining run is refused\n" << r.err;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const std::string project = dir.read("snp/snp_" + std::to_string(run) + "_1.vlp");
    ASSERT_NE(project.find("#Number of independent chromosomes: 2"), std::string::npos) << project;
    const bool ascertained = project.find("#ASCERTAINED DATA\n#Ascertained deme: 0\n"
                                          "#Number of ascertained chromomosomes: 4\n") != std::string::npos;
    EXPECT_EQ(ascertained, run > 1);
  }
}

// Rows that switch ascertainment off (their SNP block recombines) and on again: the spectra of a
// row ascertained otherwise than the first row go to files of their own named after the run, the
// shared files' count line says the observations they hold, a note says it at that row, and every
// spectrum file reads back as observed spectra of its own count.
TEST(TemplateRuns, RowsOfAnotherAscertainmentWriteSpectrumFilesOfTheirOwn) {
  struct Case {
    const char* rows;
    std::vector<std::pair<std::string, std::size_t>> files;  // every spectrum file, its observations
  };
  const std::vector<Case> cases = {
      {"REC\n0\n0.001\n0\n", {{"ascmix_DAFpop0-asc4.obs", 4}, {"ascmix_2_DAFpop0.obs", 2}}},
      {"REC\n0.001\n0\n0.001\n", {{"ascmix_DAFpop0.obs", 4}, {"ascmix_2_DAFpop0-asc4.obs", 2}}},
  };
  // The FREQ model of the same sample, to read the files back.
  const std::string freq =
      "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
      "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 1e-7\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TempDir dir;
    dir.write("ascmix.tpl",
              "// one deme\n1\n// size\n1000\n// sample\n10\n// growth\n0\n// matrices\n0\n// events\n0\n"
              "// chromosomes\n1 0\n// blocks\n1\n// block\nSNP 10 REC 0 0\n");
    dir.write("ascmix.def", c.rows);
    const RunResult r = runLorvane(
        dir.path(), {"-t", "ascmix.tpl", "-f", "ascmix.def", "-n", "2", "-d", "-a", "0", "-A", "4", "-q", "-r", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Note: run 2 cannot add its spectra to the spectrum files of the runs before it"),
              std::string::npos)
        << r.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.path() / "ascmix")) {
      if (entry.path().extension() == ".obs") written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected;
    for (const auto& [name, held] : c.files) {
      SCOPED_TRACE(name);
      // Its site counts beside it, with the same count line.
      const std::string sites = std::string(name).replace(name.find("DAFpop0"), 7, "numPolymSites");
      expected.insert(expected.end(), {name, sites});
      const std::vector<std::string> spectrum = lines(dir.read("ascmix/" + name));
      ASSERT_EQ(spectrum.size(), held + 2);
      EXPECT_EQ(spectrum[0], std::to_string(held) + " observations");
      const std::vector<std::string> counts = lines(dir.read("ascmix/" + sites));
      ASSERT_EQ(counts.size(), 2 * held);
      EXPECT_EQ(counts[0].rfind(std::to_string(held) + " observations (", 0), 0u) << counts[0];
      EXPECT_EQ(lorvane_test::columnsScored(freq, "back", {{"_DAFpop0.obs", dir.read("ascmix/" + name)}}), held);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
  }
}

// A migration matrix with rates on its diagonal is warned about once in the program, not once per
// run.
TEST(TemplateRuns, DiagonalMigrationRatesAreWarnedAboutOnce) {
  TempDir dir;
  dir.write("diag.tpl",
            "// two demes\n2\n// sizes\n1000\n1000\n// samples\n4\n4\n// growth\n0\n0\n// matrices\n1\n"
            "// matrix with a diagonal\n0.5 0.001\n0.001 0\n// events\n1\nTDIV 1 0 1 1 0 keep\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 100 0 1e-6 0.33\n");
  dir.write("diag.def", "TDIV\n100\n200\n300\n");
  const RunResult r = runLorvane(dir.path(), {"-t", "diag.tpl", "-f", "diag.def", "-n", "1", "-r", "3", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string warning = "WARNING: a migration matrix has non-zero entries on its diagonal";
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning), r.err.rfind(warning)) << r.err;
}

// With -F each row of the likelihood table holds the definition row and the complex parameters
// computed from it, hidden ones included: the header names the same columns.
TEST(TemplateRuns, SimpleDefinitionRowsLineUpWithTheLikelihoodHeader) {
  TempDir dir;
  copySfsExample(dir);
  writeObservedPooledSpectrum(dir);
  const RunResult r =
      runLorvane(dir.path(), {"-t", "two_demes_split_sfs.tpl", "-F", "two_demes_split_sfs_simple.def", "-e",
                              "two_demes_split_sfs.est", "-n", "200", "-d", "-P", "-r", "5", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = dir.read("two_demes_split_sfs_simple/two_demes_split_sfs_simple.lhoods");
  const std::vector<std::string> table = lines(text);
  ASSERT_EQ(table.size(), 4u) << text;
  EXPECT_EQ(table[0], "NPOP1\tNPOP2\tNANC\tTDIV\tRESIZE\tDAFLHood_1");
  const std::vector<std::string> rows = lines(dir.read("two_demes_split_sfs_simple.def"));
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const std::vector<std::string> row = fields(table[run]);
    ASSERT_EQ(row.size(), 6u) << table[run];
    const std::vector<std::string> given = fields(rows[run]);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 4), given);
    // RESIZE = NANC / NPOP1, a real value.
    EXPECT_DOUBLE_EQ(std::stod(row[4]), std::stod(given[2]) / std::stod(given[0]));
    EXPECT_LT(std::stod(row[5]), 0) << table[run];
  }
}

// A template that cannot become the run's parameter file ends the program with the reason.
TEST(TemplateRuns, ParameterFileThatCannotBeMadeEndsTheProgram) {
  struct Case {
    const char* what;
    const char* tpl;
    const char* err;
  };
  const Case cases[] = {
      {"generated name is a directory", "two_demes_split_sfs.tpl",
       "Unable to write file \"two_demes_split_sfs.par\": Is a directory\nExiting program.\n"},
      {"generated name is the template", "model.tpl.par",
       "The parameter file made from template file \"model.tpl.par\" would replace the template\n"
       "Unable to make a parameter file from template file \"model.tpl.par\". Aborting computations\n"
       "Unable to read input files. Exit program.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copySfsExample(dir);
    copyExample(dir, "two_demes_split_sfs.tpl", "model.tpl.par");
    fs::create_directory(dir.path() / "two_demes_split_sfs.par");
    const RunResult r =
        runLorvane(dir.path(), {"-t", c.tpl, "-f", "two_demes_split_sfs.def", "-n", "20", "-d", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("is building"), std::string::npos);
    EXPECT_EQ(dir.read("model.tpl.par"), dir.read("two_demes_split_sfs.tpl"));
  }
}

// Run r draws from a stream of its own: the same under a seed whatever the run count, and not
// the stream of another run under a neighbouring seed (the third run under seed 11 is not the
// first under seed 13).
TEST(TemplateRuns, RunsDrawFromStreamsOfTheirOwn) {
  std::vector<std::string> tables[3];
  const char* const seeds[] = {"11", "13", "11"};
  const char* const runs[] = {"3", "1", "1"};
  for (int k = 0; k < 3; ++k) {
    TempDir dir;
    copySfsExample(dir);
    const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split_sfs.tpl", "-e", "two_demes_split_sfs.est",
                                                "-E", runs[k], "-n", "20", "-d", "-r", seeds[k], "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    tables[k] = lines(dir.read("two_demes_split_sfs/two_demes_split_sfs.lhoods"));
  }
  ASSERT_EQ(tables[0].size(), 4u);
  ASSERT_EQ(tables[1].size(), 2u);
  ASSERT_EQ(tables[2].size(), 2u);
  EXPECT_NE(tables[1][1], tables[0][3]);
  EXPECT_NE(tables[0][1], tables[0][3]);
  EXPECT_EQ(tables[2][1], tables[0][1]);
}

// 40 runs drawn from four uniform priors without rules: consecutive runs do not move every
// parameter by one repeated step (mod its prior's width), and the lag-1 correlation of each
// parameter's draws is within what independent draws give (|r| < 0.45 for 40 draws, about
// 2.8 standard errors of 1 / sqrt(40)).
TEST(TemplateRuns, DrawnRunsAreIndependent) {
  TempDir dir;
  copySfsExample(dir);
  dir.write("uniform.est",
            "[PARAMETERS]\n1 NPOP1 unif 1000 20000 output\n1 NPOP2 unif 1000 20000 output\n"
            "1 NANC unif 5000 50000 output\n1 TDIV unif 100 5000 output\n"
            "[COMPLEX PARAMETERS]\n0 RESIZE = NANC / NPOP1 hide\n");
  const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split_sfs.tpl", "-e", "uniform.est", "-E", "40", "-n",
                                              "10", "-d", "-r", "100", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> table = lines(dir.read("two_demes_split_sfs/two_demes_split_sfs.lhoods"));
  ASSERT_EQ(table.size(), 41u);
  const double widths[] = {19000, 19000, 45000, 4900};
  for (int p = 0; p < 4; ++p) {
    std::vector<double> v;
    for (std::size_t row = 1; row < table.size(); ++row) {
      std::istringstream in(table[row]);
      double x = 0;
      for (int k = 0; k <= p; ++k) in >> x;
      v.push_back(x);
    }
    std::vector<long long> steps;
    for (std::size_t k = 1; k < v.size(); ++k) {
      steps.push_back(std::llround(std::fmod(v[k] - v[k - 1] + widths[p], widths[p])));
    }
    std::sort(steps.begin(), steps.end());
    int longestRepeat = 1;
    for (std::size_t k = 1, run = 1; k < steps.size(); ++k) {
      run = steps[k] == steps[k - 1] ? run + 1 : 1;
      longestRepeat = std::max(longestRepeat, static_cast<int>(run));
    }
    EXPECT_LE(longestRepeat, 3) << "parameter " << p;
    double mean = 0;
    for (double x : v) mean += x / static_cast<double>(v.size());
    double num = 0, den = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      den += (v[k] - mean) * (v[k] - mean);
      if (k > 0) num += (v[k] - mean) * (v[k - 1] - mean);
    }
    EXPECT_LT(std::fabs(num / den), 0.45) << "parameter " << p;
  }
}
