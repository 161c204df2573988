// Inputs that must be refused (or, for a model of many demes, run in little memory), run through
// the built program: the status, the message naming the file and the line, row or data set, the
// input files left as they were, and no value in any file that is not a finite number. Then the
// outputs of runs that fail or are stopped: what they say, their status, and what they leave.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::Child;
using lorvane_test::columnsScored;
using lorvane_test::startLorvane;
using lorvane_test::waitFor;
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
       {"Observed SFS file \"model_DAFpop0.obs\", observation 1 holds the spectrum of 10 gene copies of deme 0 where "
        "the model samples 4"}},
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

// ---------------------------------------------------------------------------------------------
// Words where numbers belong, lines with missing or extra values, values outside their meaning,
// outputs that cannot be made, data runs with -o, file-size limits and signals. The inputs are the
// fixtures of tests/data/cli.
// ---------------------------------------------------------------------------------------------

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(LORVANE_TEST_DATA_DIR) / "cli" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Regular files under dir (none when it does not exist).
std::vector<std::string> regularFilesUnder(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
  }
  return names;
}

struct Refusal {
  const char* fault;
  std::vector<std::string> fixtures;  // copied into the run's directory
  std::vector<std::string> args;
  std::vector<std::string> messages;  // each occurs in the error stream
  std::vector<std::string> absent;    // none occurs in the error stream
  const char* outputDir;              // the run's output directory
  bool refusedOnReading = true;       // refused before any output file: the directory stays empty
  void (*prepare)(const TempDir&) = nullptr;
};

}  // namespace

TEST(RefusedInputs, WordsMissingValuesAndValuesOutsideTheirMeaningAreRefusedNamingFileAndLine) {
  const std::string blocks = "line 18 (linkage blocks of chromosome structure 1): ";
  auto par = [](const char* name) { return std::vector<std::string>{"-i", name, "-n", "1", "-q", "-r", "1"}; };
  const std::vector<Refusal> cases = {
      {"a template name defined nowhere", {"growth_word.tpl", "growth_word.def"},
       {"-t", "growth_word.tpl", "-f", "growth_word.def", "-n", "1", "-q"},
       {"Template file \"growth_word.tpl\", line 16 (historical event 1): the new growth rate \"GROWTHX\" is neither "
        "a number nor keep",
        "Unable to read file growth_word.tpl"},
       {},
       "growth_word"},
      {"a word as the proportion of migrants", {"event_word.par"}, par("event_word.par"),
       {"Parameter file, line 13 (historical event 1): the proportion of migrants \"abc\" is not a number",
        "Unable to read file event_word.par"},
       {},
       "event_word"},
      {"a block line without its mutation rate", {"dna_without_mutation_rate.par"}, par("dna_without_mutation_rate.par"),
       {"Parameter file, " + blocks + "the DNA block line has no mutation rate: it holds the number of markers, the "
        "recombination rate and the mutation rate, then optionally the transition rate"},
       {},
       "dna_without_mutation_rate"},
      {"a matrix row of more rates than demes", {"matrix_row_too_long.par"}, par("matrix_row_too_long.par"),
       {"Parameter file, line 15 (migration matrix 0): row 0 must hold 2 rates, one per deme, found "
        "\"0 0.001 0.002\""},
       {},
       "matrix_row_too_long"},
      {"a recombination rate of 5 between adjacent markers", {"recombination_above_half.par"},
       par("recombination_above_half.par"),
       {"Parameter file, " + blocks + "the recombination rate between adjacent markers must lie in [0, 0.5] (0.5: "
        "unlinked markers), found 5"},
       {},
       "recombination_above_half"},
      {"a microsatellite geometric parameter of 1", {"microsat_geometric_one.par"}, par("microsat_geometric_one.par"),
       {"Parameter file, " + blocks + "the geometric parameter must lie in [0, 1) (0: single steps), found 1"},
       {},
       "microsat_geometric_one"},
      {"a transition rate of 1.5", {"transition_above_one.par"}, par("transition_above_one.par"),
       {"Parameter file, " + blocks + "the transition rate must lie in [0, 1], found 1.5"},
       {},
       "transition_above_one"},
      {"an SNP minimum frequency of 0.6", {"snp_minimum_frequency.par"}, par("snp_minimum_frequency.par"),
       {"Parameter file, " + blocks + "the minimum frequency must lie in [0, 0.5], found 0.6"},
       {},
       "snp_minimum_frequency"},
      // 499.5 (999 x 0.5) x 2e12 (1 + 1/2 + ... + 1/9) generations = 2.83e15 expected events.
      {"more recombination events than can be held", {"recombination_unheld.par"}, par("recombination_unheld.par"),
       {"Parameter file, " + blocks + "the chromosome would hold about 2.82614e+15 recombination events",
        "the recombination rate of this block must lie in [0, "},
       {},
       "recombination_unheld"},
      // The genealogy waits 1e9 generations for the ancient sample: 9.99 x 1e9 expected events,
      // refused on reading instead of filling the memory.
      {"more recombination events than can be held behind an ancient sample", {"recombination_ancient_sample.par"},
       par("recombination_ancient_sample.par"),
       {"Parameter file, line 22 (linkage blocks of chromosome structure 1): the chromosome would hold about 9.99",
        "generations, the expected length of the genealogy of 12 gene copies in a deme of 10000), more than the ",
        "the recombination rate of this block must lie in [0, "},
       {"Not enough memory"},
       "recombination_ancient_sample"},
      // The two sampled demes exchange 1e-12 migrants a generation: the genealogy waits about
      // 1 / (2 x 1e-12) generations for one, as long as behind a sample that old: 0.5 x 1e12
      // expected events, refused on reading.
      {"more recombination events than can be held behind slow migration", {"slow_migration_recombination.par"},
       par("slow_migration_recombination.par"),
       {"Parameter file, line 24 (linkage blocks of chromosome structure 1): the chromosome would hold about 5e+11 "
        "recombination events",
        "gene copies in a deme of 1000 plus 1e+12 generations that its lineages wait for migrants between sampled "
        "demes joined only by migration, at 2e-12 a generation both ways together between the slowest pair), more "
        "than the "},
       {"more than can be counted"},
       "slow_migration_recombination"},
      // The same slow migration, with an event at generation 1000 that moves 2% of deme 1's
      // lineages to deme 0: the reading, for which any of the 1000 copies might be in deme 1,
      // expects the lineages to meet then; deme 1 holds one, which stays, and the tree the run
      // draws, waiting for a migrant, is far longer.
      {"recombinations beyond what an int counts on a tree far longer than expected",
       {"partial_move_recombination.par"},
       par("partial_move_recombination.par"),
       {"more than can be counted (2147483647): the recombination rate is too high for this model",
        "Data set 1 failed: its project file \"partial_move_recombination/partial_move_recombination_1_1.vlp\" "
        "was removed"},
       {},
       "partial_move_recombination",
       false},
      {"an output directory that cannot be made", {"dna_data.par"}, par("dna_data.par"),
       {"Unable to create the output directory \"dna_data/\""},
       {"Unable to read", "dna_data.par"},
       "dna_data",
       true,
       [](const TempDir& dir) { dir.write("dna_data", "a file where the output directory goes"); }},
      {"a parameter record that cannot be written", {"dna_data.par"}, par("dna_data.par"),
       {"Unable to write the record of the parameter file \"./dna_data/dna_data_1.simparam\""},
       {"Unable to read", "dna_data.par"},
       "dna_data",
       true,
       [](const TempDir& dir) { fs::create_directories(dir.path() / "dna_data" / "dna_data_1.simparam"); }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": lorvane " + joined(c.args));
    TempDir dir;
    for (const std::string& name : c.fixtures) dir.write(name, fixture(name));
    if (c.prepare) c.prepare(dir);
    const auto r = runLorvane(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& message : c.messages) {
      EXPECT_NE(r.err.find(message), std::string::npos) << "missing: " << message << "\nin: " << r.err;
    }
    for (const std::string& message : c.absent) {
      EXPECT_EQ(r.err.find(message), std::string::npos) << "misleading: " << message << "\nin: " << r.err;
    }
    const fs::path out = dir.path() / c.outputDir;
    if (c.refusedOnReading) {
      EXPECT_TRUE(!fs::exists(out) || fs::is_regular_file(out) || regularFilesUnder(out).empty())
          << regularFilesUnder(out).front();
    } else {
      for (const std::string& name : regularFilesUnder(out)) EXPECT_NE(fs::path(name).extension(), ".vlp") << name;
    }
    for (const std::string& name : c.fixtures) EXPECT_EQ(dir.read(name), fixture(name)) << name << " was changed";
  }
}

// ---------------------------------------------------------------------------------------------
// The recombination bound over time: sampled demes that only a late event merges, or whose fast
// migration gives way to slow migration before their lineages meet, are refused on reading, in
// well under a second, with nothing but the message; demes that meet before the slow matrix
// comes into force run.
// ---------------------------------------------------------------------------------------------

TEST(RefusedInputs, RecombinationBoundCountsLateMergesAndTheMatrixInForce) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> messages;  // each occurs in the refusal
    double memoryOver = 0.0;            // bytes of memory beyond which the events can be held
  };
  const std::string line22 = "Parameter file, line 22 (linkage blocks of chromosome structure 1): ";
  const std::string line28 = "Parameter file, line 28 (linkage blocks of chromosome structure 1): ";
  const Case cases[] = {
      // The last two lineages wait 1e9 generations for the merge: 1.2 x 2e9 expected events,
      // more than an int counts.
      {"two demes that an event merges after 1e9 generations", "late_merge_recombination.par",
       {line22 + "the chromosome would hold about 2.4",
        "plus 2e+09 generations that its lineages wait in sampled demes kept apart until an event merges them at "
        "generation 1e+09), more than the ",
        "the recombination rate of this block must lie in [0, "}},
      // A lineage crosses at 2e-2 a generation and meets at 1 / 1000 once across: in 100
      // generations a pair of lineages meets with probability 1 - exp(-100 x 0.02 / 21) = 0.09;
      // the others wait 5e8 generations at 2e-9: 2 x 4.5e8 generations, about 1.09e9 expected
      // events, more than 88-byte events fit in less than about 95 GB.
      {"two demes whose fast migration gives way to slow migration at generation 100",
       "late_matrix_recombination.par",
       {line28 + "the chromosome would hold about 1.091e+09 recombination events",
        "plus 9.09158e+08 generations that its lineages wait for migrants between sampled demes joined only by "
        "migration, at 2e-09 a generation both ways together between the slowest pair from generation 100), more "
        "than the ",
        "the recombination rate of this block must lie in [0, "},
       64e9},
      // The slow matrix is in force until 1e13 generations: the fast one after it does not help.
      {"two demes whose slow migration gives way to fast migration after 1e13 generations",
       "late_migration_recombination.par",
       {line28 + "the chromosome would hold about 5e+11 recombination events",
        "plus 1e+12 generations that its lineages wait for migrants between sampled demes joined only by migration, "
        "at 2e-12 a generation both ways together between the slowest pair), more than the "}},
  };
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.memoryOver > 0.0 && memory > c.memoryOver) {
      std::cout << "skipped on this machine of " << memory / 1e9 << " GB: " << c.name << std::endl;
      continue;
    }
    TempDir dir;
    dir.write(c.file, fixture(c.file));
    const auto start = std::chrono::steady_clock::now();
    const auto r = runLorvane(dir.path(), {"-i", c.file, "-n", "1", "-q", "-r", "1"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lorvane_test::lines(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    for (const std::string& message : c.messages) {
      EXPECT_NE(lines[0].find(message), std::string::npos) << "missing: " << message << "\nin: " << lines[0];
    }
    EXPECT_EQ(lines[1], std::string("Unable to read file ") + c.file);
    EXPECT_EQ(lines[2], "Unable to read input files. Exit program.");
    const std::vector<std::string> written = regularFilesUnder(dir.path());
    EXPECT_EQ(written, std::vector<std::string>{c.file});
    EXPECT_EQ(dir.read(c.file), fixture(c.file));
  }
  // The same fast migration until generation 100000: a lineage of each deme meets the other's
  // after about 1050 generations, long before the slow matrix. The run completes.
  TempDir dir;
  std::string text = fixture("late_matrix_recombination.par");
  const std::string event = "\n100 0 0 0 1 0 1\n";
  ASSERT_NE(text.find(event), std::string::npos);
  text.replace(text.find(event), event.size(), "\n100000 0 0 0 1 0 1\n");
  dir.write("fast_first.par", text);
  const auto r = runLorvane(dir.path(), {"-i", "fast_first.par", "-n", "2", "-q", "-r", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.exists("fast_first/fast_first_1_1.vlp"));
  EXPECT_TRUE(dir.exists("fast_first/fast_first_1_2.vlp"));
}

// -o in a data run names the table of the data sets' likelihoods: the same table that is written
// to "<name>/<name>.lhoodObs" without it.
TEST(RefusedInputs, DataRunWritesItsLikelihoodTableWhereDashONames) {
  const std::vector<std::string> run = {"-i", "dna_data.par", "-n", "2", "-s", "0", "-d", "-q", "-r", "3"};
  TempDir plain;
  plain.write("dna_data.par", fixture("dna_data.par"));
  const auto r1 = runLorvane(plain.path(), run);
  ASSERT_EQ(r1.status, 0) << r1.err;
  const std::string table = plain.read("dna_data/dna_data.lhoodObs");
  ASSERT_EQ(lorvane_test::lines(table).size(), 2u);
  EXPECT_EQ(lorvane_test::lines(table)[0], "NumCoalSims\tNumObs\tDAFLHood_1\tDAFLHood_2");

  TempDir named;
  named.write("dna_data.par", fixture("dna_data.par"));
  std::vector<std::string> args = run;
  args.insert(args.end(), {"-o", "tables/likelihoods.txt"});
  const auto r2 = runLorvane(named.path(), args);
  ASSERT_EQ(r2.status, 0) << r2.err;
  EXPECT_EQ(named.read("tables/likelihoods.txt"), table);
  EXPECT_FALSE(named.exists("dna_data/dna_data.lhoodObs"));
}

// ---------------------------------------------------------------------------------------------
// Terms of an estimation file and values of an event line read as written: a remark after a rule's
// term or a complex parameter's operation is no part of it, a term that reads as nothing is quoted
// whole, and a value outside its range is refused on reading, said once.
// ---------------------------------------------------------------------------------------------

namespace {

// Two demes of NPOP1 and NPOP2 gene copies that merge TDIV generations ago, deme 0 then resized by
// RESIZE; one short DNA chromosome.
const char* const kSplitTemplate =
    "// split\n2\n// sizes\nNPOP1\nNPOP2\n// samples\n4\n4\n// growth\n0\n0\n// matrices\n0\n// events\n1\n"
    "TDIV 1 0 1 RESIZE 0 0\n// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 10 0 1e-8 0.33\n";

std::string splitEstimation(const std::string& rule, const std::string& complex) {
  return "[PARAMETERS]\n1 NPOP1 logunif 1000 20000 output\n1 NPOP2 logunif 1000 20000 output\n"
         "1 NANC unif 5000 50000 output\n1 TDIV unif 100 5000 output\n[RULES]\n" +
         rule + "\n[COMPLEX PARAMETERS]\n" + complex + "\n";
}

// The values of one row of split.params.
struct SplitRow {
  double npop1, npop2, nanc, tdiv, resize;
};

// Two demes of 1000 gene copies, 4 sampled each, with the given event line.
std::string twoDemesWithEvent(const std::string& event) {
  return "// demes\n2\n// sizes\n1000\n1000\n// samples\n4\n4\n// growth\n0\n0\n// matrices\n0\n// events\n1\n" +
         event + "\n// chromosomes\n1 0\n// blocks\n1\n// block\nDNA 10 0 1e-7 0.33\n";
}

int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

// 20 draws of the split model: every run obeys the rule and the complex parameter as written, the
// remark after them left out. The drawn values are those of the parameter table, RESIZE the value
// the run's parameter file received (hidden parameters are substituted too).
TEST(RefusedInputs, EstimationFileTermsEndWhereTheirRemarkBegins) {
  struct Case {
    const char* rule;
    const char* complex;
    const char* holds;  // what every run shows
    bool (*check)(const SplitRow&);
  };
  const std::vector<Case> cases = {
      {"TDIV < 1000 E1 is the split event", "0 RESIZE = NANC / NPOP1", "TDIV < 1000",
       [](const SplitRow& r) { return r.tdiv < 1000; }},
      {"TDIV < 1000 e-3", "0 RESIZE = NANC / NPOP1", "TDIV < 1000", [](const SplitRow& r) { return r.tdiv < 1000; }},
      {"TDIV < 1e3 E+1 note", "0 RESIZE = NANC / NPOP1", "TDIV < 1000",
       [](const SplitRow& r) { return r.tdiv < 1000; }},
      {"NANC < 10 000", "0 RESIZE = NANC / NPOP1", "NANC < 10000", [](const SplitRow& r) { return r.nanc < 10000; }},
      {"NANC > NPOP2", "0  RESIZE = NANC / 10 e2 relative size output", "RESIZE = NANC / 10",
       [](const SplitRow& r) { return std::fabs(r.resize - r.nanc / 10) <= 1e-7 * r.nanc; }},
      {"NANC > NPOP2", "0 RESIZE = NANC / 10 E1 hide", "RESIZE = NANC / 10",
       [](const SplitRow& r) { return std::fabs(r.resize - r.nanc / 10) <= 1e-7 * r.nanc; }},
      {"NANC > NPOP2", "0 RESIZE = NANC + 1000 7 output", "RESIZE = NANC + 10007",
       [](const SplitRow& r) { return std::fabs(r.resize - (r.nanc + 10007)) <= 1e-7 * r.nanc; }},
      {"NANC > NPOP2", "0 RESIZE = NANC / 1e3 Ratio output", "RESIZE = NANC / 1000",
       [](const SplitRow& r) { return std::fabs(r.resize - r.nanc / 1000) <= 1e-7 * r.nanc; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.complex + ": " + c.holds);
    TempDir dir;
    dir.write("split.tpl", kSplitTemplate);
    dir.write("split.est", splitEstimation(c.rule, c.complex));
    const auto r = runLorvane(dir.path(), {"-t", "split.tpl", "-e", "split.est", "-E", "20", "-n", "1", "-x", "-q",
                                           "-r", "1"});
    // Every case runs whatever an earlier one did.
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = lorvane_test::lines(dir.read("split.params"));
    EXPECT_EQ(rows.size(), 21u) << dir.read("split.params");
    if (rows.size() != 21u) continue;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      SplitRow v{};
      std::istringstream values(rows[k]);
      values >> v.npop1 >> v.npop2 >> v.nanc >> v.tdiv;
      // The event line of run k: "TDIV 1 0 1 RESIZE 0 0" filled.
      const std::string par = dir.read("split/split_" + std::to_string(k) + ".par");
      const std::size_t at = par.find("// events\n1\n");
      std::istringstream event(at == std::string::npos ? std::string() : par.substr(at + 12));
      double time = -1, source = -1, sink = -1, migrants = -1;
      event >> time >> source >> sink >> migrants >> v.resize;
      EXPECT_TRUE(values && event && time == v.tdiv && c.check(v)) << "run " << k << ": " << rows[k] << "\n" << par;
    }
  }
}

// Refusals on reading: the message names the term or the line and the value, once, and the run
// writes no output of the model.
TEST(RefusedInputs, TermsAndEventValuesOutsideTheirMeaningAreRefusedOnce) {
  struct Case {
    const char* fault;
    Files files;
    std::vector<std::string> args;
    std::string message;  // occurs exactly once in the error stream
    const char* outputDir;
  };
  const std::vector<std::string> split = {"-t", "split.tpl", "-e", "split.est", "-E", "2", "-n", "1", "-q", "-r", "1"};
  const std::vector<std::string> par = {"-i", "model.par", "-n", "1", "-q", "-r", "1"};
  const std::string event = "Parameter file, line 16 (historical event 1): ";
  auto eventCase = [&](const char* fault, const std::string& line, const std::string& why) {
    return Case{fault, {{"model.par", twoDemesWithEvent(line)}}, par, event + why, "model"};
  };
  const std::vector<Case> cases = {
      {"a number whose exponent lacks its digits",
       {{"split.tpl", kSplitTemplate}, {"split.est", splitEstimation("NANC > NPOP2", "0 RESIZE = 1e+ + 100")}}, split,
       "Error message : Left term of Equation (1e+) cannot be computed on line 9\n", "split"},
      {"a rule's term that is no number, before its remark",
       {{"split.tpl", kSplitTemplate}, {"split.est", splitEstimation("TDIV < 1e+ years", "0 RESIZE = NANC / NPOP1")}},
       split,
       "Error message : Problem reading right term of parameter definition rule listed on line 7: \"1e+\" is neither "
       "a finite number nor a parameter defined above\n",
       "split"},
      eventCase("migrants 3 for 0.3", "2000 1 0 3 1 0 0", "the proportion of migrants must lie in [0, 1], found 3"),
      eventCase("migrants 1.0001", "2000 1 0 1.0001 1 0 0",
                "the proportion of migrants must lie in [0, 1], found 1.0001"),
      eventCase("migrants 100", "2000 1 0 100 1 0 0", "the proportion of migrants must lie in [0, 1], found 100"),
      eventCase("negative migrants", "2000 1 0 -0.2 1 0 0", "the proportion of migrants must lie in [0, 1], found -0.2"),
      eventCase("a sink deme beyond the demes", "2000 1 3 1 1 0 0", "sink deme 3 is not among demes 0..1"),
      eventCase("a matrix beyond the matrices", "2000 1 0 1 1 0 4", "migration matrix 4 is not among matrices 0..0"),
      eventCase("a negative relative size", "2000 1 0 1 -2 0 0", "the new relative size -2 is negative"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": lorvane " + joined(c.args));
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const auto r = runLorvane(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(occurrences(r.err, c.message), 1) << r.err;
    EXPECT_EQ(r.err.find("Historical event 1 ("), std::string::npos) << r.err;
    EXPECT_TRUE(regularFilesUnder(dir.path() / c.outputDir).empty()) << regularFilesUnder(dir.path() / c.outputDir).front();
    EXPECT_FALSE(dir.exists("split.params"));
  }
}

namespace {

// Waits (at most 120 s) until the batch list of the dna_data run names two complete data sets:
// the run is under way. False when it never does.
bool listsTwoDataSets(const TempDir& dir) {
  for (int k = 0; k < 6000; ++k) {
    if (lorvane_test::lines(dir.read("dna_data/dna_data_1.vlb")).size() >= 2) return true;
    usleep(20000);
  }
  return false;
}

}  // namespace

// A file that would grow past the file-size limit of the shell (ulimit -f) makes the write fail:
// the run ends with its message and status 1 instead of being killed, and no partial project
// file stays.
TEST(RefusedInputs, FileSizeLimitEndsTheRunWithItsMessage) {
  TempDir dir;
  dir.write("dna_data.par", fixture("dna_data.par"));
  const Child child = startLorvane(dir.path(), {"-i", "dna_data.par", "-n", "2", "-q", "-r", "5"}, 20000);
  const int status = waitFor(child, 120);
  const std::string err = dir.read(".child_stderr");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n" << err;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("Unable to write the project file \"dna_data/dna_data_1_1.vlp\""), std::string::npos) << err;
  EXPECT_FALSE(dir.exists("dna_data/dna_data_1_1.vlp"));
}

// SIGINT or SIGTERM during a data run whose sites go through the temporary files (-k 10): the run
// stops, leaves no temporary file and no partial project file, every project file of its batch
// list is whole (as an uninterrupted run with the same seed writes it), and the status is 128 +
// the signal. The signal is sent once the batch list names two data sets.
TEST(RefusedInputs, SignalStopsADataRunLeavingOnlyCompleteFiles) {
  const std::vector<std::string> options = {"-k", "10", "-c", "4", "-q", "-r", "5"};
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TempDir dir;
    dir.write("dna_data.par", fixture("dna_data.par"));
    std::vector<std::string> args = {"-i", "dna_data.par", "-n", "100000"};
    args.insert(args.end(), options.begin(), options.end());
    const Child child = startLorvane(dir.path(), args);
    ASSERT_TRUE(listsTwoDataSets(dir)) << "the run did not start: " << dir.read(".child_stderr");
    kill(child.pid, sig);
    const int status = waitFor(child, 120);
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(WIFEXITED(status)) << "did not end by itself\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << err;
    EXPECT_NE(err.find(std::string("Stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM")), std::string::npos) << err;
    EXPECT_TRUE(lorvane_test::temporaries(dir.path()).empty());

    const std::vector<std::string> listed = lorvane_test::lines(dir.read("dna_data/dna_data_1.vlb"));
    std::vector<std::string> projectFiles;
    for (const std::string& name : regularFilesUnder(dir.path() / "dna_data")) {
      if (fs::path(name).extension() == ".vlp") projectFiles.push_back("dna_data/" + name);
    }
    std::sort(projectFiles.begin(), projectFiles.end());
    std::vector<std::string> sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    EXPECT_EQ(projectFiles, sortedListed) << "a project file is not in the batch list";

    TempDir reference;
    reference.write("dna_data.par", fixture("dna_data.par"));
    std::vector<std::string> again = {"-i", "dna_data.par", "-n", std::to_string(listed.size())};
    again.insert(again.end(), options.begin(), options.end());
    const auto r = runLorvane(reference.path(), again);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& name : listed) EXPECT_TRUE(dir.read(name) == reference.read(name)) << name;
  }
}

namespace {

// The first line of a spectrum file and the number of its observation lines (per-deme layout:
// one line per observation after the count and label lines).
struct StackedFile {
  std::string countLine;
  std::size_t observations = 0;
};

StackedFile stackedFile(const TempDir& dir, const std::string& name) {
  const std::vector<std::string> l = lorvane_test::lines(dir.read(name));
  StackedFile f;
  if (l.size() >= 2) {
    f.countLine = l[0];
    f.observations = l.size() - 2;
  }
  return f;
}

}  // namespace

// A data run stopped by SIGTERM: its spectrum files hold the complete data sets with their
// replicates, their count line says how many, the likelihoods of those observations are in
// ".lhoodObs", and the files read back as observed spectra.
TEST(RefusedInputs, StoppedRunLeavesSpectrumFilesThatSayWhatTheyHold) {
  TempDir dir;
  dir.write("dna_data.par", fixture("dna_data.par"));
  const Child child = startLorvane(dir.path(), {"-i", "dna_data.par", "-n", "100000", "-d", "-s", "0", "-b", "1", "-k",
                                                "10", "-c", "4", "-q", "-r", "5"});
  ASSERT_TRUE(listsTwoDataSets(dir)) << "the run did not start: " << dir.read(".child_stderr");
  kill(child.pid, SIGTERM);
  const int status = waitFor(child, 120);
  ASSERT_TRUE(WIFEXITED(status)) << dir.read(".child_stderr");
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::size_t dataSets = lorvane_test::lines(dir.read("dna_data/dna_data_1.vlb")).size();
  const std::size_t held = 2 * dataSets;
  const StackedFile f = stackedFile(dir, "dna_data/dna_data_DAFpop0.obs");
  EXPECT_EQ(f.countLine, std::to_string(held) + " observations");
  EXPECT_EQ(f.observations, held);
  const std::vector<std::string> counts = lorvane_test::lines(dir.read("dna_data/dna_data_numPolymSites.obs"));
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts[0].rfind(std::to_string(held) + " observations (", 0), 0u) << counts[0];
  EXPECT_EQ(counts.size(), 2 * held);
  const std::vector<std::string> table = lorvane_test::lines(dir.read("dna_data/dna_data.lhoodObs"));
  ASSERT_EQ(table.size(), 2u) << "the likelihoods of the complete data sets";
  EXPECT_EQ(table[1].rfind("1\t" + std::to_string(held) + "\t", 0), 0u) << table[1];
  std::string freq = fixture("dna_data.par");
  freq.replace(freq.find("20 0\n"), 5, "1 0\n");
  freq.replace(freq.find("DNA 10000 0 2e-7 0.33"), 21, "FREQ 1 0 2e-7");
  EXPECT_EQ(columnsScored(freq, "back", {{"_DAFpop0.obs", dir.read("dna_data/dna_data_DAFpop0.obs")}}), held);
}

// The runs of a template add to one set of spectrum files with one count line: complete, they hold
// every row's data sets; when a row is refused, the rows before it, counted as such; a row of
// other sample sizes writes files of its own. Each reads back as observed spectra of the two-deme
// model.
TEST(RefusedInputs, TemplateRunsAddToOneSetOfSpectrumFiles) {
  std::ifstream in(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_split_freq.par");
  std::ostringstream freq;
  freq << in.rdbuf();
  struct Case {
    const char* what;
    std::string rows;
    int status;
    std::size_t held;
    const char* message;
  };
  const std::string header = "NPOP1\tNPOP2\tTDIV\tRESIZE\n";
  const std::vector<Case> cases = {
      {"three rows", header + "10000\t5000\t1000\t2\n20000\t5000\t2000\t0.5\n10000\t10000\t4000\t1\n", 0, 6, ""},
      {"third row refused", header + "10000\t5000\t1000\t2\n20000\t5000\t2000\t0.5\n-5\t10000\t4000\t1\n", 1, 4,
       "the size of deme 0 must be 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"two_demes_split.tpl"}) {
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / name);
    }
    dir.write("rows.def", c.rows);
    const auto r = runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-f", "rows.def", "-n", "2", "-d", "-s", "0",
                                           "-q", "-r", "15"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const StackedFile f = stackedFile(dir, "two_demes_split/two_demes_split_DAFpop0.obs");
    EXPECT_EQ(f.countLine, std::to_string(c.held) + " observations");
    EXPECT_EQ(f.observations, c.held);
    EXPECT_EQ(columnsScored(freq.str(), "back",
                            {{"_DAFpop0.obs", dir.read("two_demes_split/two_demes_split_DAFpop0.obs")},
                             {"_DAFpop1.obs", dir.read("two_demes_split/two_demes_split_DAFpop1.obs")},
                             {"_jointDAFpop1_0.obs", dir.read("two_demes_split/two_demes_split_jointDAFpop1_0.obs")}}),
              c.held);
  }
  // A row that samples other sizes (the template's sample line becomes a parameter) writes files of
  // its own, named after its run; the rows of the first run's sizes fill the shared files, whose
  // count line ends equal to the observations they hold. With -j each observation has files of its
  // own.
  TempDir dir;
  std::ifstream tplIn(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_split.tpl");
  std::ostringstream tpl;
  tpl << tplIn.rdbuf();
  std::string text = tpl.str();
  text.replace(text.find("\n10\n8\n"), 6, "\nSS\n8\n");
  const std::string rows = "NPOP1\tNPOP2\tTDIV\tRESIZE\tSS\n10000\t5000\t1000\t2\t10\n10000\t5000\t1000\t2\t6\n";
  dir.write("sizes.tpl", text);
  dir.write("rows.def", rows);
  const auto own = runLorvane(dir.path(), {"-t", "sizes.tpl", "-f", "rows.def", "-n", "2", "-d", "-s", "0", "-q",
                                           "-r", "15"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.err.find("Note: run 2 cannot add its spectra to the spectrum files of the runs before it (the "
                         "spectrum file \"sizes/sizes_DAFpop0.obs\" holds spectra of 10 gene copies of deme 0 where "
                         "the model samples 6)"),
            std::string::npos)
      << own.err;
  for (const char* name : {"sizes/sizes_DAFpop0.obs", "sizes/sizes_2_DAFpop0.obs"}) {
    SCOPED_TRACE(name);
    const StackedFile f = stackedFile(dir, name);
    EXPECT_EQ(f.countLine, "2 observations");
    EXPECT_EQ(f.observations, 2u);
  }
  TempDir jobs;
  jobs.write("sizes.tpl", text);
  jobs.write("rows.def", rows);
  const auto apart = runLorvane(jobs.path(), {"-t", "sizes.tpl", "-f", "rows.def", "-n", "2", "-d", "-s", "0", "-j",
                                              "-q", "-r", "15"});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(lorvane_test::lines(jobs.read("sizes/sizes_4/sizes_DAFpop0.obs")).at(2).size() > 0, true);
}
