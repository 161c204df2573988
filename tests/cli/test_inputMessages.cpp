// End-to-end: estimation, definition and observed-spectrum files whose faults are named where they
// are (file, line, section), refused before anything is written when they come before the runs;
// warnings that would repeat for every genealogy or evaluation said once per run with their count.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;
using lorvane_test::with;

namespace {

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Two demes of N0 and N1 gene copies (or the names given), 4 sampled in each, deme 1 joining
// deme 0 at generation T; expected spectra.
std::string twoDemes(const std::string& n0, const std::string& n1, const std::string& t) {
  return "//two demes\n2\n//sizes\n" + n0 + "\n" + n1 + "\n//samples\n4\n4\n//growth\n0\n0\n//matrices\n0\n"
         "//events\n1\n" + t + " 1 0 1 1 0 0\n//chromosomes\n1 0\n//blocks\n1\n//block\nFREQ 1 0 2e-8 OUTEXP\n";
}

// A joint derived spectrum of two samples of 4 (5 rows of 5 cells), every cell `cell` but cell
// (0, 0).
std::string pairSpectrum(int cell) {
  std::string text = "1 observations\n\td0_0\td0_1\td0_2\td0_3\td0_4\n";
  for (int a = 0; a <= 4; ++a) {
    text += "d1_" + std::to_string(a);
    for (int b = 0; b <= 4; ++b) text += "\t" + std::to_string(a == 0 && b == 0 ? 1000 * cell : cell);
    text += "\n";
  }
  return text;
}

const std::string kEstimation = "[PARAMETERS]\n1 N0 logunif 1000 10000 output\n1 N1 logunif 1000 10000 output\n"
                                "1 T unif 100 1000 output\n";

struct Case {
  const char* what;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> once;  // lines that stand exactly once in the error stream
  bool nothingWritten;            // no seed.txt and no output directory
};

}  // namespace

TEST(InputMessages, FaultsNameTheirPlaceAndWarningsComeOncePerRun) {
  const std::string tpl = twoDemes("N0", "N1", "T");
  const std::string headerHint = "the sections are [PARAMETERS], [RULES] and [COMPLEX PARAMETERS], in capitals,";
  const std::vector<Case> cases = {
      {"rule between two constants",
       {{"m.tpl", tpl}, {"m.est", kEstimation + "[RULES]\nN0 > N1\n2 > 1\n"}},
       {"-t", "m.tpl", "-e", "m.est", "-E", "2", "-n", "10", "-d"},
       1,
       {"Error message : Rule \"2>1\" does not contain any previously defined parameter on line 7\n"},
       true},
      // Rules and complex parameters take remarks after them, as every other line does.
      {"rules and a complex parameter with remarks after them",
       {{"m.tpl", tpl},
        {"m.est", kEstimation + "[RULES]\nN0 > N1 the larger deme first\nT < 1 000 generations\n"
                                "[COMPLEX PARAMETERS]\n0 R = N0 / N1 hide relative size\n"}},
       {"-t", "m.tpl", "-e", "m.est", "-E", "2", "-n", "10", "-d", "-q"},
       0,
       {},
       false},
      {"a rule whose term before its remark is no number",
       {{"m.tpl", tpl}, {"m.est", kEstimation + "[RULES]\nT < 1OOO generations\n"}},
       {"-t", "m.tpl", "-e", "m.est", "-E", "2", "-n", "10", "-d"},
       1,
       {"Error message : Problem reading right term of parameter definition rule listed on line 6: \"1OOO\" is "
        "neither a finite number nor a parameter defined above\n"},
       true},
      {"section header in lower case",
       {{"m.tpl", tpl}, {"m.est", "// priors\n[parameters]\n1 N0 unif 1000 10000\n"}},
       {"-t", "m.tpl", "-e", "m.est", "-E", "2", "-n", "10", "-d"},
       1,
       {"Error message : Unknown section header \"[parameters]\": " + headerHint + " on line 2\n"},
       true},
      {"integer parameter without a whole number in its prior",
       {{"m.tpl", tpl}, {"m.est", "[PARAMETERS]\n1 N0 unif 1000 10000\n1 N1 unif 1000 10000\n1 T unif 10.2 10.7\n"}},
       {"-t", "m.tpl", "-e", "m.est", "-E", "2", "-n", "10", "-d"},
       1,
       {"Error message : Integer parameter T has no whole number in its prior range [10.2, 10.7] on line 4\n"},
       true},
      {"definition file with a byte-order mark",
       {{"m.tpl", tpl}, {"m.def", "\xEF\xBB\xBFN0\tN1\tT\n5000\t2000\t300\n"}},
       {"-t", "m.tpl", "-f", "m.def", "-n", "10", "-d", "-q"},
       0,
       {},
       false},
      {"a pair spectrum missing among three demes",
       {{"three.par",
         "//three demes\n3\n//sizes\n1000\n1000\n1000\n//samples\n2\n2\n2\n//growth\n0\n0\n0\n//matrices\n0\n"
         "//events\n2\n100 1 0 1 1 0 0\n200 2 0 1 1 0 0\n//chromosomes\n1 0\n//blocks\n1\n//block\nFREQ 1 0 2e-8\n"},
        {"three_jointDAFpop1_0.obs", "1 observations\n\td0_0\td0_1\td0_2\nd1_0\t90\t1\t1\nd1_1\t1\t1\t1\nd1_2\t1\t1\t1\n"},
        {"three_jointDAFpop2_1.obs", "1 observations\n\td1_0\td1_1\td1_2\nd2_0\t90\t1\t1\nd2_1\t1\t1\t1\nd2_2\t1\t1\t1\n"}},
       {"-i", "three.par", "-n", "10", "-d", "-q"},
       1,
       {"The observed spectrum \"three_jointDAFpop2_0.obs\" is missing: with \"three_jointDAFpop1_0.obs\" present, "
        "the spectra of every pair of sampled demes are read. Exiting program.\n"},
       false},
      {"an observed spectrum holding no site",
       {{"m.par", twoDemes("5000", "2000", "300")}, {"m_jointDAFpop1_0.obs", pairSpectrum(0)}},
       {"-i", "m.par", "-n", "10", "-d", "-q"},
       1,
       {"Error! Observed SFS file \"m_jointDAFpop1_0.obs\", observation 1: its cells add up to 0: it holds no site\n"},
       false},
      {"-M names the observed file as the user wrote it",
       {{"m.tpl", tpl}, {"m.est", kEstimation}, {"m_jointDAFpop1_0.obs", pairSpectrum(0)}},
       {"-t", "m.tpl", "-e", "m.est", "-M", "0.01", "-d", "-n", "20", "-N", "20", "-l", "1", "-L", "1", "-q"},
       1,
       {"Error! Observed SFS file \"m_jointDAFpop1_0.obs\", observation 1: its cells add up to 0: it holds no site\n"},
       false},
      // Deme 1 has size 0: its lineages wait for the split in every genealogy.
      {"a deme of size 0 holding lineages, over 500 genealogies",
       {{"m.par", twoDemes("5000", "0", "300")}},
       {"-i", "m.par", "-n", "500", "-d", "-q"},
       0,
       {"WARNING: in 500 genealogies of the run a deme of size 0 (deme 1 first) held lineages, which cannot "
        "coalesce there\n"},
       false},
      // Deme 1 never joins deme 0 (the event moves deme 0 into itself): no genealogy can complete
      // in the estimation's evaluations, which fail one after the other; said once.
      {"genealogies that fail in every evaluation of an estimation",
       {{"m.tpl", twoDemes("N0", "N1", "T").replace(twoDemes("N0", "N1", "T").find("T 1 0"), 5, "T 0 0")},
        {"m.est", kEstimation},
        {"m_jointDAFpop1_0.obs", pairSpectrum(5)}},
       {"-t", "m.tpl", "-e", "m.est", "-M", "0.01", "-d", "-n", "20", "-N", "20", "-l", "1", "-L", "1", "-q"},
       1,
       {" genealogies of the run did not reach their most recent common ancestor (MRCA not found)"},
       false},
      {"a parameter file of the template's name is replaced, and said so",
       {{"m.tpl", tpl}, {"m.par", "my own model\n"}, {"m.def", "N0 N1 T\n5000 2000 300\n6000 2000 300\n"}},
       {"-t", "m.tpl", "-f", "m.def", "-n", "10", "-d", "-q"},
       0,
       {"WARNING: the parameter file \"m.par\" beside template file \"m.tpl\" is replaced by the one each run "
        "makes from the template\n"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const auto r = runLorvane(dir.path(), with(c.args, {"-r", "3"}));
    EXPECT_EQ(r.status, c.status) << joined(c.args) << "\n" << r.err;
    for (const std::string& line : c.once) EXPECT_EQ(countOf(r.err, line), 1) << line << "\nin:\n" << r.err;
    if (c.nothingWritten) {
      EXPECT_FALSE(dir.exists("seed.txt"));
      EXPECT_FALSE(dir.exists("m"));
    }
    // No message that would repeat for every genealogy or evaluation.
    EXPECT_EQ(r.err.find("MRCA not found!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No genealogy could be completed"), std::string::npos) << r.err;
    EXPECT_LE(countOf(r.err, "genealogies of the run did not reach"), 1) << r.err;
  }
}
