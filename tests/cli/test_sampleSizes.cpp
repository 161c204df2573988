// Models whose sample sizes change from one run or likelihood evaluation to the next (a template
// parameter that sets a sample size), through the built program: every run sizes its spectra
// from its own model, and observed spectra of another sample are refused, naming the file, the
// deme and both sizes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::columnsScored;
using lorvane_test::RunResult;
using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace {

// One deme of NPOP gene copies sampling SS of them; expected spectra (FREQ), with `block` after
// the block's values.
std::string oneDemeTemplate(const std::string& block = "") {
  return "// one deme\n1\n// size\nNPOP\n// sample\nSS\n// growth\n0\n// matrices\n0\n// events\n0\n"
         "// chromosomes\n1 0\n// structure\n1\n// blocks\nFREQ 1 0 2e-8" +
         block + "\n";
}

// The one-deme template's model at NPOP 11000 sampling n gene copies, FREQ data.
std::string oneDemeModel(int n) {
  std::string text = oneDemeTemplate();
  text.replace(text.find("NPOP"), 4, "11000");
  text.replace(text.find("SS"), 2, std::to_string(n));
  return text;
}

// An observed derived-allele spectrum of one deme of n gene copies.
std::string observedOf(int n) {
  std::string text = "1 observations\n";
  for (int k = 0; k <= n; ++k) text += "d0_" + std::to_string(k) + "\t";
  text += "\n100000";
  for (int k = 1; k <= n; ++k) text += "\t" + std::to_string(k < n ? 1000 / k : 0);
  return text + "\n";
}

// Runs the one-deme template over definition rows (lines after the names), with an observed
// spectrum of `observed` gene copies (none for 0), in dir.
RunResult runRows(const TempDir& dir, const std::string& rows, int observed) {
  dir.write("one.tpl", oneDemeTemplate());
  dir.write("rows.def", "NPOP SS\n" + rows);
  if (observed > 0) dir.write("one_DAFpop0.obs", observedOf(observed));
  return runLorvane(dir.path(), {"-t", "one.tpl", "-f", "rows.def", "-d", "-n", "2000", "-q", "-r", "3"});
}

}  // namespace

// Definition rows of 20 and 30 gene copies: without an observed spectrum both run, each at its own
// size; with a spectrum of 20 copies the second row is refused before it is simulated, and the
// likelihood table keeps the first row's line; rows in the other order are refused at the read.
TEST(SampleSizes, DefinitionRowsOfOtherSampleSizesRunOrAreRefusedNamingBothSizes) {
  {
    TempDir dir;
    const RunResult r = runRows(dir, "11000 20\n11000 30\n", 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Iteration 2/2"), std::string::npos);
  }
  {
    TempDir dir;
    const RunResult r = runRows(dir, "11000 20\n11000 30\n", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Run 2: the observed spectrum \"one_DAFpop0.obs\" holds 20 gene copies of deme 0 where the "
                         "model samples 30: its likelihoods cannot be computed. Exiting program."),
              std::string::npos)
        << r.err;
    const std::vector<std::string> table = lines(dir.read("rows/rows.lhoods"));
    ASSERT_EQ(table.size(), 2u) << "the header and the first row's line";
    EXPECT_EQ(table[1].rfind("11000\t20\t", 0), 0u) << table[1];
    EXPECT_EQ(r.out.find("Iteration 2/2"), std::string::npos) << "the second row is not simulated";
  }
  {
    TempDir dir;
    const RunResult r = runRows(dir, "11000 30\n11000 20\n", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Observed SFS file \"one_DAFpop0.obs\", observation 1 holds the spectrum of 20 gene copies of "
                         "deme 0 where the model samples 30"),
              std::string::npos)
        << r.err;
  }
}

// An estimation whose parameter SS sets the sample size, with an observed spectrum of 20 copies:
// a start drawn at another size is refused at the read (status 1); a start at 20 runs, and every
// evaluation at another size is unscorable, said once. The seeds give both starts.
TEST(SampleSizes, EstimationWithASampleSizeParameterScoresOnlyTheObservedSize) {
  int refused = 0;
  int estimated = 0;
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    dir.write("one.tpl", oneDemeTemplate());
    dir.write("one.est", "[PARAMETERS]\n1 NPOP logunif 1000 100000 output\n1 SS unif 20 40 output\n");
    dir.write("one_DAFpop0.obs", observedOf(20));
    const RunResult r = runLorvane(dir.path(), {"-t", "one.tpl", "-e", "one.est", "-M", "0.01", "-d", "-n", "300",
                                                "-N", "600", "-l", "1", "-L", "2", "-c", "2", "-q", "-r",
                                                std::to_string(seed)});
    if (r.status == 1) {
      ++refused;
      EXPECT_NE(r.err.find("Observed SFS file \"one_DAFpop0.obs\", observation 1 holds the spectrum of 20 gene copies "
                           "of deme 0 where the model samples "),
                std::string::npos)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    ++estimated;
    const std::string warning = "WARNING: the observed spectrum \"one_DAFpop0.obs\" holds 20 gene copies of deme 0 "
                                "where the model samples ";
    const std::size_t first = r.err.find(warning);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << "said once: " << r.err;
    const std::vector<std::string> best = lines(dir.read("one/one.bestlhoods"));
    ASSERT_EQ(best.size(), 2u);
    EXPECT_NE(best[1].find("\t20\t"), std::string::npos) << "the estimate keeps the observed size: " << best[1];
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(estimated, 0);
}

// Definition rows of 20, 30 and 20 gene copies without observed spectra all run: the rows of the
// first row's size add to the spectrum files the runs share, the row of 30 writes files of its own
// named after its run. Every file's count line says the observations it holds, and every file
// reads back as observed spectra of its size, one likelihood column per observation. Data sets
// (-d -s 0, two per row) and expected spectra (OUTEXP; the multidimensional file keeps its count
// line).
TEST(SampleSizes, RowsOfAnotherSampleSizeWriteSpectrumFilesOfTheirOwn) {
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::string> options;
    std::string tag;      // the file's name after the stem
    std::string backTag;  // the same as an observed spectrum
    std::vector<std::string> backOptions;
    std::size_t perRow;
  };
  const std::vector<Case> cases = {
      {"data sets", " DNA 10000 0 2e-7 0.33", {"-s", "0", "-n", "2"}, "_DAFpop0.obs", "_DAFpop0.obs", {}, 2},
      {"expected spectra", " FREQ 1 0 2e-8 OUTEXP", {"-u", "-n", "300"}, "_DSFS.txt", "_DSFS.obs", {"-u"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string tpl = oneDemeTemplate();
    tpl.replace(tpl.find("\nFREQ 1 0 2e-8"), 15, "\n" + c.block.substr(1));
    dir.write("one.tpl", tpl);
    dir.write("rows.def", "NPOP SS\n11000 20\n11000 30\n11000 20\n");
    std::vector<std::string> args = {"-t", "one.tpl", "-f", "rows.def", "-d", "-q", "-r", "3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
      std::string file;
      int size;
      std::size_t observations;
    } files[] = {{"one/one" + c.tag, 20, 2 * c.perRow}, {"one/one_2" + c.tag, 30, c.perRow}};
    for (const auto& f : files) {
      SCOPED_TRACE(f.file);
      const std::string text = dir.read(f.file);
      EXPECT_EQ(text.rfind(std::to_string(f.observations) + " observations", 0), 0u) << text.substr(0, 80);
      EXPECT_EQ(columnsScored(oneDemeModel(f.size), "back", {{c.backTag, text}}, c.backOptions), f.observations);
    }
    EXPECT_FALSE(dir.exists("one/one_3" + c.tag)) << "the third row joins the shared files";
  }
}
