// Inputs that must be refused (or, for a model of many demes, run in little memory), run through
// the built program: the status, the message naming the file and the line, row or data set, the
// input files left as they were, and no value in any file that is not a finite number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// A parameter file of FREQ data, one line per deme in each section.
struct Model {
  std::vector<std::string> sizes{"10000"};
  std::vector<std::string> samples{"10"};
  std::vector<std::string> growth{"0"};
  std::vector<std::string> events;
  std::string block = "FREQ 1 0 2e-8 OUTEXP";
  std::string demes;  // the number of demes as written; empty: the count of sizes

  std::string text() const {
    std::ostringstream t;
    t << "// model\n" << (demes.empty() ? std::to_string(sizes.size()) : demes) << "\n// sizes\n";
    for (const auto& v : sizes) t << v << "\n";
    t << "// samples\n";
    for (const auto& v : samples) t << v << "\n";
    t << "// growth\n";
    for (const auto& v : growth) t << v << "\n";
    t << "// matrices\n0\n// events\n" << events.size() << "\n";
    for (const auto& e : events) t << e << "\n";
    t << "// chromosomes\n1 0\n// blocks\n1\n// block\n" << block << "\n";
    return t.str();
  }
};

Model model(void (*edit)(Model&)) {
  Model m;
  edit(m);
  return m;
}

// Two demes of 2 and 4 sampled gene copies that merge 1000 generations ago.
Model twoDemes() {
  Model m;
  m.sizes = {"10000", "10000"};
  m.samples = {"2", "4"};
  m.growth = {"0", "0"};
  m.events = {"1000 1 0 1 1 0 0"};
  return m;
}

// Observed derived-allele spectrum of one deme of 10 gene copies.
const std::string kObserved10 = "1 observations\nlabels\n100 5 3 2 2 1 1 1 1 1 0\n";

// A template whose deme size is the parameter NPOP1.
std::string templateText() {
  Model m;
  m.sizes = {"NPOP1"};
  return m.text();
}

// 2000 demes of which 2 are sampled, merging 1000 generations ago.
std::string manyDemes() {
  Model m;
  m.sizes.assign(2000, "1000");
  m.samples.assign(2000, "0");
  m.samples[0] = m.samples[1] = "10";
  m.growth.assign(2000, "0");
  m.events = {"1000 1 0 1 1 0 0"};
  return m.text();
}

using Files = std::map<std::string, std::string>;

struct Case {
  const char* fault;
  Files files;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> messages;  // each occurs in the error stream
  std::size_t maxErrBytes = 0;        // when > 0: the error stream stays this short
  bool nothingWritten = false;        // refused before any file is written
  long maxResidentMB = 0;             // when > 0: bound of the run's peak memory
};

// Every regular file under dir, by relative path, with its content.
Files filesUnder(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[fs::relative(entry.path(), dir).string()] = text.str();
  }
  return files;
}

// The first word of text that reads as a value that is not a finite number ("nan", "-inf", ...).
std::string nonFiniteWord(const std::string& text) {
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    std::string w = word;
    std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
    if (w == "nan" || w == "inf" || w == "infinity" || w.rfind("nan(", 0) == 0) return word;
  }
  return "";
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
  return s;
}

}  // namespace

TEST(RefusedInputs, EachFaultIsRefusedNamingWhereAndLeavesTheInputsAndNoValueThatIsNotFinite) {
  const std::string par = "model.par";
  const std::vector<std::string> run = {"-i", "model.par", "-n", "10", "-d", "-q", "-r", "1"};
  auto with = [&run](std::vector<std::string> extra) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const std::string badC = "Invalid minimum SFS count after -C option (";
  const std::string cut80x = std::string(80, 'x') + "...";
  const std::vector<Case> cases = {
      // 1. Derived sizes that do not fit an int.
      {"1 one deme of 2147483647 gene copies",
       {{par, model([](Model& m) { m.samples = {"2147483647"}; }).text()}},
       run, 1,
       {"Parameter file, line 6 (sample sizes): the sample size of deme 0 is too large", "Unable to read file model.par"}},
      {"1 a total of 1100000000 gene copies",
       {{par, model([](Model& m) {
           m.sizes = {"1000", "1000"};
           m.samples = {"1000000000", "100000000"};
           m.growth = {"0", "0"};
         }).text()}},
       run, 1,
       {"Parameter file, line 8 (sample sizes): the total sample size is too large", "Unable to read file model.par"}},
      // 2. -o naming an input.
      {"2 -o naming the observed spectrum", {{par, Model().text()}, {"model_DAFpop0.obs", kObserved10}},
       with({"-o", "model_DAFpop0.obs"}), 1,
       {"Invalid likelihood table name after -o option (model_DAFpop0.obs): it is the observed SFS file"}, 0, true},
      {"2 -o naming the parameter file", {{par, Model().text()}}, with({"-o", "./model.par"}), 1,
       {"Invalid likelihood table name after -o option (./model.par): it is the parameter file \"model.par\""}, 0,
       true},
      {"2 -o naming the template",
       {{"model.tpl", templateText()}, {"model.def", "NPOP1\n10000\n20000\n"}},
       {"-t", "model.tpl", "-f", "model.def", "-n", "10", "-d", "-o", "model.tpl"}, 1,
       {"Invalid likelihood table name after -o option (model.tpl): it is the template file \"model.tpl\""}, 0,
       true},
      {"2 -o naming the run file", {{par, Model().text()}, {"lvn_run.txt", ".\n-i model.par -n 10 -d -o lvn_run.txt\n"}},
       {}, 1, {"Invalid likelihood table name after -o option (lvn_run.txt): it is the run file \""}, 0, true},
      // 3. Values that are not finite numbers.
      {"3 deme growing beyond the doubles before an event",
       {{par, model([](Model& m) {
           m.sizes = {"5000"};
           m.growth = {"1"};
           m.events = {"753 0 0 0 1 0 keep"};
         }).text()},
        {"model_DAFpop0.obs", kObserved10}},
       run, 1,
       {"The size of deme 0 is not a finite number at generation 753, where 10 lineages may coalesce: the genealogy "
        "fails",
        "No genealogy could be completed"}},
      {"3 tree lengths that leave no site monomorphic",
       {{par, model([](Model& m) {
           m.sizes = {"5000"};
           m.growth = {"0.1"};
           m.events = {"753 0 0 0 1 0 keep"};
         }).text()},
        {"model_DAFpop0.obs", kObserved10}},
       run, 1,
       {"The log-likelihood of observed data set DAFLHood_1 is -inf, not a finite number: no site is expected to be "
        "monomorphic",
        "Run 1: no likelihood can be written to \"model/model.lhoods\""}},
      {"3 observed count of 1e308",
       {{par, Model().text()}, {"model_DAFpop0.obs", "1 observations\nlabels\n100 5 3 1e308 2 1 1 1 1 1 0\n"}},
       run, 1,
       {"The log-likelihood of observed data set DAFLHood_1 is -inf, not a finite number: its terms overflow"}},
      {"3 deme size of 4.65e16 from a definition file",
       {{"model.tpl", templateText()}, {"model.def", "NPOP1\n10000\n46500000000000000\n"},
        {"model_DAFpop0.obs", kObserved10}},
       {"-t", "model.tpl", "-f", "model.def", "-n", "10", "-d", "-q", "-r", "1"}, 1,
       {"The log-likelihood of observed data set DAFLHood_1 is -inf, not a finite number: no site is expected to be "
        "monomorphic",
        "Run 2: no likelihood can be written to \"model/model.lhoods\""}},
      {"3 FREQ mutation rate of 0.5",
       {{par, model([](Model& m) { m.block = "FREQ 1 0 0.5 OUTEXP"; }).text()}, {"model_DAFpop0.obs", kObserved10}},
       run, 1, {"The log-likelihood of observed data set DAFLHood_1 is -inf, not a finite number"}},
      {"3 observed count that is not a number",
       {{par, Model().text()}, {"model_DAFpop0.obs", "1 observations\nlabels\n100 5 3 nan 2 1 1 1 1 1 0\n"}},
       run, 1,
       {"Observed SFS file \"model_DAFpop0.obs\", observation 1, row 1: cell 4 (\"nan\") is not a finite number"}},
      // 4. Observed spectra of another sample size.
      {"4 DAF file of 10 copies for a deme of 4",
       {{par, model([](Model& m) { m.samples = {"4"}; }).text()}, {"model_DAFpop0.obs", kObserved10}}, run, 1,
       {"Observed SFS file \"model_DAFpop0.obs\", observation 1, row 1: found 11 cells where the sample sizes of the "
        "model give 5"}},
      {"4 pair file of 9 x 11 cells for demes of 2 and 4 copies",
       {{par, twoDemes().text()},
        {"model_jointDAFpop1_0.obs", [] {
           std::string t = "1 observations\nlabels\n";
           for (int a = 0; a < 9; ++a) t += "d1_" + std::to_string(a) + "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\n";
           return t;
         }()}},
       run, 1,
       {"Observed SFS file \"model_jointDAFpop1_0.obs\", observation 1, row 1: found 11 cells where the sample sizes "
        "of the model give 3"}},
      {"4 multidimensional file with cells after the last one",
       {{par, twoDemes().text()},
        {"model_DSFS.obs", "1 observations\n2\t2\t4\n90 1 2 3 4 5 6 7 8 9 10 11 12 13 14 99 98\n"}},
       with({"-u"}), 1,
       {"Observed SFS file \"model_DSFS.obs\", observation 1: found 17 cells where the sample sizes of the model "
        "give 15"}},
      // 5. A bad value of a definition row, named where it stands.
      {"5 definition value that is no number",
       {{"model.tpl", templateText()}, {"model.def", "NPOP1\n10000\nabc\n"}},
       {"-t", "model.tpl", "-f", "model.def", "-n", "10", "-d"}, 1,
       {"Definition file \"model.def\", line 3 (row 2), column 1 (NPOP1): \"abc\" is not a finite number"}, 0, true},
      // 6. Inbreeding of an odd sample.
      {"6 odd sample with an inbreeding coefficient", {{par, model([](Model& m) { m.samples = {"3 0 0.5"}; }).text()}},
       run, 1,
       {"Parameter file, line 6 (sample sizes): the sample of deme 0 has an odd number of gene copies (3)",
        "Unable to read file model.par"}},
      // 7. Long input quoted short.
      {"7 line of 1,000,002 characters",
       {{par, model([](Model& m) { m.demes = std::string(1000001, '7') + "x"; }).text()}}, run, 1,
       {"Parameter file, line 2 (number of demes): expected a whole number, found \"" + std::string(80, '7') +
        "...\""},
       600},
      {"7 long definition value",
       {{"model.tpl", templateText()}, {"model.def", "NPOP1\n" + std::string(100000, 'x') + "\n"}},
       {"-t", "model.tpl", "-f", "model.def", "-n", "10", "-d"}, 1,
       {"Definition file \"model.def\", line 2 (row 1), column 1 (NPOP1): \"" + cut80x + "\" is not a finite number"},
       600, true},
      {"7 long stray token of the run file",
       {{par, Model().text()}, {"lvn_run.txt", ".\n-i model.par -n 10 -d -q " + std::string(5000, 'x') + "\n"}}, {},
       1, {"Unexpected argument \"" + cut80x + "\". Exiting program."}, 600},
      {"7 long option value of the run file",
       {{par, Model().text()}, {"lvn_run.txt", ".\n-i model.par -n 10 -d -q -C " + std::string(5000, 'x') + "\n"}},
       {}, 1, {badC + cut80x + "): expected a finite number"}, 600},
      // 8. -C must be a finite number.
      {"8 -C nan", {{par, Model().text()}}, with({"-C", "nan"}), 1, {badC + "nan): expected a finite number"}, 0, true},
      {"8 -C inf", {{par, Model().text()}}, with({"-C", "inf"}), 1, {badC + "inf): expected a finite number"}, 0, true},
      {"8 -C -inf", {{par, Model().text()}}, with({"-C", "-inf"}), 1, {badC + "-inf): expected a finite number"}, 0,
       true},
      {"8 -C abc", {{par, Model().text()}}, with({"-C", "abc"}), 1, {badC + "abc): expected a finite number"}, 0, true},
      {"8 -C empty", {{par, Model().text()}}, with({"-C", ""}), 1, {badC + "): expected a finite number"}, 0, true},
      // 9. Many demes, two sampled: memory follows the sampled demes. The spectra of every deme
      // and pair took 2.1 GB; now the migration matrix of 2000 x 2000 rates (32 MB, one copy per
      // running batch) dominates: 70 MB, a few times that under the sanitizers.
      {"9 2000 demes of which 2 are sampled", {{par, manyDemes()}}, with({"-m"}), 0, {}, 0, false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": lorvane " + joined(c.args));
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const auto r = runLorvane(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
    for (const std::string& message : c.messages) {
      EXPECT_NE(r.err.find(message), std::string::npos) << "missing: " << message << "\nin: " << r.err.substr(0, 2000);
    }
    if (c.maxErrBytes > 0) {
      EXPECT_LE(r.err.size(), c.maxErrBytes) << r.err.substr(0, 2000);
    }
    if (c.maxResidentMB > 0) {
      EXPECT_LE(r.maxResidentKB, c.maxResidentMB * 1024);
    }
    const Files after = filesUnder(dir.path());
    for (const auto& [name, text] : c.files) {
      const auto found = after.find(name);
      ASSERT_NE(found, after.end()) << name << " was removed";
      EXPECT_TRUE(found->second == text) << name << " was changed";
    }
    if (c.nothingWritten) {
      EXPECT_EQ(after.size(), c.files.size()) << "a file was written";
    }
    // What the run wrote holds no value that is not a finite number.
    for (const auto& [name, text] : after) {
      if (c.files.count(name) == 0) {
        EXPECT_EQ(nonFiniteWord(text), "") << "in " << name;
      }
    }
  }
}
