// Parameter, template, definition and estimation files written as users' stored files are: words
// after the values of every line that holds numbers ("1 historical event"), headings of every
// kind, CRLF line ends, tabs, a byte-order mark, no final newline. Each runs through -i, -t -f,
// -t -e -E and -t -e -M and writes byte for byte what the same files without the words write.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// How a file is written.
struct Form {
  bool words = false;  // words after the values of the lines that hold numbers
  bool crlf = false;
  bool tabs = false;   // tabs between the values, and before the words
  bool bom = false;    // a UTF-8 byte-order mark first
  bool noFinalNewline = false;
};

const Form kPlain{};

// One line of a file: a heading (free text, written as it is) or values with the words a stored
// file has after them.
struct Line {
  std::string text;
  std::string words;  // empty for a heading
  bool heading = false;
};

Line heading(const std::string& text) { return {text, "", true}; }

std::string written(const std::vector<Line>& lines, const Form& f) {
  std::string text = f.bom ? "\xEF\xBB\xBF" : "";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i].text;
    if (!lines[i].heading) {
      if (f.tabs) {
        for (char& c : line) c = c == ' ' ? '\t' : c;
      }
      if (f.words && !lines[i].words.empty()) line += (f.tabs ? "\t" : " ") + lines[i].words;
    }
    text += line;
    if (i + 1 < lines.size() || !f.noFinalNewline) text += f.crlf ? "\r\n" : "\n";
  }
  return text;
}

// Two demes of n0 and n1 gene copies, 10 sampled in each, exchanging migrants; t generations ago
// all of deme 1 joins deme 0. Headings of the kinds stored files have: comments, plain text, an
// empty line.
std::vector<Line> twoDemes(const std::string& n0, const std::string& n1, const std::string& t,
                           const std::string& blockLine) {
  return {heading("//Number of population samples (demes)"),
          {"2", "samples to simulate :"},
          heading("Deme sizes (number of gene copies):"),
          {n0, "gene copies"},
          {n1, "gene copies"},
          heading("//Sample sizes [, sample age in generations, inbreeding coefficient]"),
          {"10", "gene copies sampled"},
          {"10 0 0", "sampled today"},
          heading(""),
          {"0", "per generation"},
          {"0", "constant size"},
          heading("//Number of migration matrices : 0 implies no migration between demes"),
          {"1", "migration matrix"},
          heading("//Migration matrix 0"),
          {"0 1e-5", "from deme 0"},
          {"1e-5 0", "from deme 1"},
          heading("//Historical events: time, source, sink, migrants, new size, new growth rate, new matrix"),
          {"1", "historical event"},
          {t + " 1 0 1 1 0 keep", "the split"},
          heading("//Number of independent chromosomes [, 1 when each has its own structure]"),
          {"1 0", "independent chromosome, shared structure"},
          heading("//Per chromosome: number of linkage blocks"),
          {"1", "linkage block"},
          heading("//Per block: data type, markers, recombination rate, mutation rate [, optional values]"),
          {blockLine, "the only locus"}};
}

const std::string kFreq = "FREQ 1 0 2.5e-8 OUTEXP";

std::vector<Line> estimation() {
  return {heading("// Priors of the split model"),
          heading(""),
          heading("[PARAMETERS]"),
          heading("//isInt  name   prior    min    max"),
          {"1 NPOP0 logunif 1000 100000 output", "size of deme 0"},
          {"1 NPOP1 logunif 1000 100000 output", "size of deme 1"},
          {"1 TDIV unif 100 20000 output", "generations"},
          heading(""),
          heading("[RULES]"),
          heading(""),
          heading("[COMPLEX PARAMETERS]")};
}

std::vector<Line> definition() {
  return {heading("NPOP0 NPOP1 TDIV"), {"10000 4000 3000", "first row"}, {"20000 5000 1000", "second row"}};
}

// One set of input files and the command line that runs them.
struct Inputs {
  std::map<std::string, std::string> files;  // name -> content
  std::vector<std::string> args;
};

// The console, or a record of it, with run times blanked.
std::string withoutTimes(const std::string& text) {
  std::string out = text;
  for (const std::string& before : {std::string("done in "), std::string("execution time: ")}) {
    for (std::size_t at = out.find(before); at != std::string::npos; at = out.find(before, at + 1)) {
      const std::size_t from = at + before.size();
      const std::size_t to = out.find_first_not_of("0123456789.", from);
      if (to == from) continue;
      out.replace(from, (to == std::string::npos ? out.size() : to) - from, "T");
    }
  }
  return out;
}

// Every file under dir but the inputs and the parameter files made from a template (those hold
// the template's words), by relative path, run times blanked.
std::map<std::string, std::string> outputsBut(const TempDir& dir, const Inputs& in) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = fs::relative(entry.path(), dir.path()).string();
    if (!entry.is_regular_file() || in.files.count(name) || entry.path().extension() == ".par") continue;
    out[name] = withoutTimes(dir.read(name));
  }
  return out;
}

struct StoredCase {
  const char* name;
  Inputs stored;
  Inputs plain;
};

Inputs parameterFile(const Form& f, const std::string& blockLine, const std::vector<std::string>& options) {
  Inputs in;
  in.files["split.par"] = written(twoDemes("10000", "4000", "3000", blockLine), f);
  in.args = {"-i", "split.par", "-r", "5"};
  in.args.insert(in.args.end(), options.begin(), options.end());
  return in;
}

Inputs templateRun(const Form& tpl, const Form& other, const std::string& mode) {
  Inputs in;
  in.files["split.tpl"] = written(twoDemes("NPOP0", "NPOP1", "TDIV", kFreq), tpl);
  in.args = {"-t", "split.tpl", "-d", "-r", "5"};
  if (mode == "-f") {
    in.files["split.def"] = written(definition(), other);
    in.args.insert(in.args.end(), {"-f", "split.def", "-n", "500"});
  } else {
    in.files["split.est"] = written(estimation(), other);
    in.args.insert(in.args.end(), {"-e", "split.est"});
    if (mode == "-E") {
      in.args.insert(in.args.end(), {"-E", "2", "-n", "500"});
    } else {
      in.args.insert(in.args.end(), {"-M", "0.01", "-n", "200", "-N", "400", "-l", "1", "-L", "1"});
      // An observed joint spectrum of the two samples of 10: 11 rows of 11 cells.
      std::string obs = "1 observations\n\td0_0\td0_1\td0_2\td0_3\td0_4\td0_5\td0_6\td0_7\td0_8\td0_9\td0_10\n";
      for (int a = 0; a <= 10; ++a) {
        obs += "d1_" + std::to_string(a);
        for (int b = 0; b <= 10; ++b) obs += "\t" + std::to_string(a == 0 && b == 0 ? 900000 : 1000 / (a + b + 1));
        obs += "\n";
      }
      in.files["split_jointDAFpop1_0.obs"] = obs;
    }
  }
  return in;
}

}  // namespace

TEST(StoredFiles, RunAsTheSameFilesWithoutTheirWords) {
  const Form words{.words = true};
  const std::vector<std::string> freq = {"-n", "1000", "-d", "-m"};
  const std::vector<std::string> data = {"-n", "2", "-s", "0", "-d", "-T"};
  const std::string dna = "DNA 2000 1e-8 2e-8 0.33";
  const std::vector<StoredCase> cases = {
      {"-i, words after every value line", parameterFile(words, kFreq, freq), parameterFile(kPlain, kFreq, freq)},
      {"-i, words and CRLF line ends", parameterFile({.words = true, .crlf = true}, kFreq, freq),
       parameterFile(kPlain, kFreq, freq)},
      {"-i, words and tabs", parameterFile({.words = true, .tabs = true}, kFreq, freq),
       parameterFile(kPlain, kFreq, freq)},
      {"-i, words and a byte-order mark", parameterFile({.words = true, .bom = true}, kFreq, freq),
       parameterFile(kPlain, kFreq, freq)},
      {"-i, words and no final newline", parameterFile({.words = true, .noFinalNewline = true}, kFreq, freq),
       parameterFile(kPlain, kFreq, freq)},
      {"-i, a recombining DNA data set with all of them",
       parameterFile({true, true, true, true, true}, dna, data), parameterFile(kPlain, dna, data)},
      {"-t -f, words and CRLF in the template, a byte-order mark and CRLF in the definition file",
       templateRun({.words = true, .crlf = true}, {.words = true, .crlf = true, .bom = true}, "-f"),
       templateRun(kPlain, kPlain, "-f")},
      {"-t -e -E, words and tabs in the template, words, CRLF and a byte-order mark in the estimation file",
       templateRun({.words = true, .tabs = true}, {.words = true, .crlf = true, .bom = true}, "-E"),
       templateRun(kPlain, kPlain, "-E")},
      {"-t -e -M, words, a byte-order mark and no final newline in the template, words and CRLF in the estimation "
       "file",
       templateRun({.words = true, .bom = true, .noFinalNewline = true}, {.words = true, .crlf = true}, "-M"),
       templateRun(kPlain, kPlain, "-M")},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir stored;
    TempDir plain;
    for (const auto& [name, text] : c.stored.files) stored.write(name, text);
    for (const auto& [name, text] : c.plain.files) plain.write(name, text);
    const auto expected = runLorvane(plain.path(), c.plain.args);
    ASSERT_EQ(expected.status, 0) << joined(c.plain.args) << expected.err;
    const auto got = runLorvane(stored.path(), c.stored.args);
    EXPECT_EQ(got.status, 0) << joined(c.stored.args) << got.err;
    EXPECT_EQ(got.err, expected.err);
    EXPECT_EQ(withoutTimes(got.out), withoutTimes(expected.out));
    const auto want = outputsBut(plain, c.plain);
    EXPECT_GE(want.size(), 3u);
    EXPECT_EQ(outputsBut(stored, c.stored), want);
  }
}
