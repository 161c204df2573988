// Random estimation files and lines, with fixed seeds (run under the sanitizers of the asan build
// as well): mutated valid files are read or refused without a fault and with short messages, and
// the model of a file that is read holds together; a remark after a rule or a complex parameter
// changes nothing of what the line reads. LORVANE_FUZZ_INPUTS sets the number of inputs of each
// test for a longer round.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/TParameter.h"
#include "estimation/TRules.h"
#include "estimation/TSampleParameters.h"
#include "foundation/GlobalRandom.h"
#include "foundation/TException.h"
#include "tests/estimation/estimationTestSupport.h"

namespace {

int inputsOr(int fallback) {
  const char* text = std::getenv("LORVANE_FUZZ_INPUTS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// Valid files the mutations start from: rules and complex parameters of every form, with and
// without remarks.
const char* const kSeedFiles[] = {
    "// model\n[PARAMETERS]\n1 NPOP1 logunif 1000 20000 output\n1 NPOP2 logunif 1000 20000\n"
    "1 NANC unif 5000 50000 output size of the ancestral deme\n1 TDIV unif 100 5000 hide bounded\n"
    "[RULES]\nTDIV < 5000 generations\nNANC > NPOP2 the ancestral deme is larger\nNPOP1 >= 1 000\n"
    "[COMPLEX PARAMETERS]\n0 RESIZE = NANC / NPOP1 hide relative size\n0 LOGN = log10 (NANC) output\n"
    "1 TMAX = TDIV %max% 200 the later\n0 C = NPOP1 < NPOP2 ? 1 : 0 which is larger\n",
    "[PARAMETERS]\r\n0 MU unif 1e-8 1e-7\r\n1 N unif 10 100 // size\r\n[RULES]\r\nN <= 99\r\n2 < N\r\n"
    "[COMPLEX PARAMETERS]\r\n0 THETA = MU * N\r\n0 E = exp(MU) hide\r\n0 D = N - 10 hide, the difference\r\n",
    "[PARAMETERS]\n0 A unif -5 5\n0 B unif 1 2\n[COMPLEX PARAMETERS]\n0 AB = abs (A) remark\n"
    "0 P = pow10 (B)\n0 Q = A != B ? A : B\n0 R = A + -1\n0 S = log(B) natural\n",
};

// Pieces the mutations insert: operators, keywords, section headers, numbers and names.
const char* const kPieces[] = {
    "<", ">", ">=", "<=", "=", "!=", "?", ":", "%min%", "%max%", "%", "(", ")", "+", "-", "*", "/",
    "hide", "output", "bounded", "HIDE", "log", "log10", "exp", "abs", "pow10", "//", "[RULES]",
    "[COMPLEX PARAMETERS]", "[PARAMETERS]", "1e999", "-1e308", "nan", "inf", "0x10", "10 000", "2.5e-3",
    "NPOP1", "NANC", "TDIV", "N", "A", "B", " ", "\t", "\r", "\n", "generations", "\xC3\xA9t\xC3\xA9",
    "\xFF", "\xEF\xBB\xBF", "", "unif", "logunif", "1", "0", "2147483648",
};

std::string pieceAt(std::mt19937& g) {
  const std::size_t count = sizeof kPieces / sizeof kPieces[0];
  const std::size_t k = g() % count;
  // The empty piece stands for a NUL byte, which a C string cannot hold.
  return kPieces[k][0] == '\0' ? std::string(1, '\0') : std::string(kPieces[k]);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One to six random changes of text.
std::string mutate(std::string text, std::mt19937& g) {
  const int changes = 1 + static_cast<int>(g() % 6);
  for (int k = 0; k < changes; ++k) {
    const std::size_t at = text.empty() ? 0 : g() % (text.size() + 1);
    switch (g() % 9) {
      case 0: text.insert(at, 1, static_cast<char>(g() % 256)); break;
      case 1: text.erase(at, 1 + g() % 8); break;
      case 2: text.insert(at, (g() % 2 ? " " : "") + pieceAt(g) + (g() % 2 ? " " : "")); break;
      case 3:
      case 4: {
        std::vector<std::string> lines = splitLines(text);
        if (lines.empty()) break;
        const std::size_t i = g() % lines.size();
        const std::size_t j = g() % lines.size();
        if (k % 2) {
          lines.insert(lines.begin() + static_cast<long>(i), lines[j]);
        } else {
          std::swap(lines[i], lines[j]);
        }
        text = joinLines(lines);
        break;
      }
      case 5: {
        const std::string end = g() % 2 ? "\r\n" : "\r";
        std::string changed;
        for (char c : text) changed += c == '\n' ? end : std::string(1, c);
        text = changed;
        break;
      }
      case 6: {  // a very long line or word
        const std::string piece = pieceAt(g) + (g() % 2 ? " " : "");
        std::string run;
        for (int r = 0, n = 1000 + static_cast<int>(g() % 20000); r < n; ++r) run += piece;
        text.insert(at, run);
        break;
      }
      case 7: text.insert(at, 1, "<>=?:%()/*+- "[g() % 13]); break;
      default: {  // a remark after a line
        std::vector<std::string> lines = splitLines(text);
        if (lines.empty()) break;
        lines[g() % lines.size()] += " the " + pieceAt(g) + " deme " + pieceAt(g);
        text = joinLines(lines);
        break;
      }
    }
  }
  return text;
}

// What holds for a model read from a file: names that equations can refer to, equations parsed
// against earlier parameters, rules on the simple parameters.
void expectModelHoldsTogether(const TSampleParameters& m, const std::string& file) {
  ASSERT_GE(m.numSimple, 1) << file;
  for (int i = 0; i < m.parameters.count; ++i) {
    const TParameter& p = m.parameters[i];
    EXPECT_TRUE(isValidParameterName(p.name)) << p.name << "\n" << file;
    EXPECT_EQ(p.isComplex, i >= m.numSimple) << file;
    if (!p.isComplex) continue;
    EXPECT_TRUE(p.dissected) << file;
    EXPECT_TRUE(p.involvesParam) << file;
    for (int id : {p.leftId, p.rightId, p.trueId, p.falseId}) EXPECT_LT(id, i) << p.equation << "\n" << file;
  }
  for (int r = 0; r < m.rules.count; ++r) {
    const TRules& rule = m.rules[r];
    EXPECT_GE(rule.condition, 0) << file;
    EXPECT_LE(rule.condition, 3) << file;
    EXPECT_TRUE(rule.leftId >= 0 || rule.rightId >= 0) << file;
    EXPECT_LT(rule.leftId, m.numSimple) << file;
    EXPECT_LT(rule.rightId, m.numSimple) << file;
  }
}

// Longest line of text.
std::size_t longestLine(const std::string& text) {
  std::size_t longest = 0;
  for (const std::string& line : splitLines(text)) longest = std::max(longest, line.size());
  return longest;
}

using EstimationFileFuzz = EstimationTempDir;

}  // namespace

TEST_F(EstimationFileFuzz, MutatedFilesAreReadOrRefusedWithShortMessages) {
  std::mt19937 g(20260421);
  GlobalRandom random;
  random.InitializeGenerator(7);
  const int inputs = inputsOr(1500);
  int read = 0;
  for (int n = 0; n < inputs; ++n) {
    const std::string file = mutate(kSeedFiles[g() % (sizeof kSeedFiles / sizeof kSeedFiles[0])], g);
    writeWholeFile("fuzz.est", file);
    std::ostringstream errors;
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    TSampleParameters m;
    int ok = -1;
    try {
      ok = m.readEstimationFile("fuzz.est");
      // The draws evaluate every equation on values of the priors.
      if (ok == 1) (void)m.drawParameterValues(random);
    } catch (...) {
      ok = -1;
    }
    std::cerr.rdbuf(saved);
    ASSERT_NE(ok, -1) << "an exception left the reader on:\n" << file.substr(0, 2000);
    EXPECT_LE(longestLine(errors.str()), 400u) << errors.str().substr(0, 2000);
    if (ok == 1) {
      ++read;
      expectModelHoldsTogether(m, file.substr(0, 2000));
    } else {
      EXPECT_NE(errors.str().find("Error message : "), std::string::npos) << errors.str().substr(0, 2000);
    }
    if (HasFailure()) break;
  }
  // Both outcomes are met: the mutations keep some files whole.
  EXPECT_GT(read, 0);
  EXPECT_LT(read, inputs);
  std::cout << "[ fuzz     ] " << inputs << " files, " << read << " read, " << inputs - read << " refused\n";
}

namespace {

// Lines of the parameter model A, BB, N2 (real, in [1, 9]), written with random blanks: terms
// are a name (blanks possibly inside it) or a number ("10 000", "2.5", "1e-3"), and remarks are
// words in lower case that no term can continue.
struct LineMaker {
  std::mt19937 g;
  explicit LineMaker(unsigned seed) : g(seed) {}

  std::string blanks() { return std::string(g() % 3, g() % 4 ? ' ' : '\t'); }
  std::string name() {
    static const char* const kNames[] = {"A", "B B", "BB", "N2", "N 2"};
    return kNames[g() % 5];
  }
  std::string number() {
    static const char* const kNumbers[] = {"10 000", "2.5", "1e-3", "3E+2", "7", "0.125", "-4", "12 345.5"};
    return kNumbers[g() % 8];
  }
  std::string term() { return g() % 2 ? name() : number(); }
  std::string remark() {
    static const char* const kWords[] = {"the", "ancestral", "deme", "is", "larger", "generations", "ratio,",
                                         "note:", "#2", "\xC3\xA9" "cart", "x", "10", "<", "of"};
    std::string text = kWords[g() % 11];  // the first word is a free word
    for (int k = 0, n = static_cast<int>(g() % 4); k < n; ++k) {
      text += ' ';
      text += kWords[g() % 14];
    }
    return text;
  }
  std::string rule() {
    static const char* const kOperators[] = {"<", "<=", ">", ">="};
    const bool nameFirst = g() % 2;
    return blanks() + (nameFirst ? name() : number()) + blanks() + kOperators[g() % 4] + blanks() +
           (nameFirst ? term() : name());
  }
  std::string equation() {
    static const char* const kBinary[] = {"+", "-", "*", "/", "%min%", "%max%"};
    static const char* const kFunctions[] = {"log10", "log", "pow10", "exp", "abs"};
    static const char* const kConditions[] = {"<", ">", "!="};
    const std::string b = blanks();
    switch (g() % 3) {
      case 0: return name() + b + kBinary[g() % 6] + blanks() + term();
      case 1: return std::string(kFunctions[g() % 5]) + b + "(" + blanks() + name() + blanks() + ")";
      default:
        return name() + b + kConditions[g() % 3] + blanks() + term() + blanks() + "?" + blanks() + term() + blanks() +
               ":" + blanks() + term();
    }
  }
};

// True when read returns 1; a refusal fails the test with its message.
template <class Read>
testing::AssertionResult readsWithoutRefusal(Read read) {
  try {
    const int result = read();
    if (result == 1) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the reader returned " << result;
  } catch (const TException& e) {
    return testing::AssertionFailure() << "refused: " << e.message.c_str();
  }
}

MY_TArrayAsVector<TParameter> modelABN() {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 1, 9);
  m.addSimpleParameter(0, "BB", 0, 1, 9);
  m.addSimpleParameter(0, "N2", 0, 1, 9);
  return m.parameters;
}

}  // namespace

TEST(EstimationLinesFuzz, RemarkAfterARuleChangesNothing) {
  const MY_TArrayAsVector<TParameter> params = modelABN();
  LineMaker make(1234);
  for (int n = 0, inputs = inputsOr(3000); n < inputs; ++n) {
    const std::string line = make.rule() + make.blanks();
    const std::string withRemark = line + " " + make.blanks() + make.remark() + make.blanks();
    SCOPED_TRACE(withRemark);
    TRules plain;
    TRules remarked;
    my_string a(line.c_str());
    my_string b(withRemark.c_str());
    ASSERT_TRUE(readsWithoutRefusal([&] { return plain.read(a, params, 1); }));
    ASSERT_TRUE(readsWithoutRefusal([&] { return remarked.read(b, params, 1); }));
    EXPECT_EQ(std::string(a.c_str()), std::string(b.c_str()));
    EXPECT_EQ(remarked.condition, plain.condition);
    EXPECT_EQ(remarked.leftId, plain.leftId);
    EXPECT_EQ(remarked.rightId, plain.rightId);
    EXPECT_EQ(remarked.leftConst, plain.leftConst);
    EXPECT_EQ(remarked.rightConst, plain.rightConst);
    if (HasFailure()) break;
  }
}

TEST(EstimationLinesFuzz, RemarkAfterAComplexParameterChangesNothing) {
  const MY_TArrayAsVector<TParameter> params = modelABN();
  LineMaker make(4321);
  for (int n = 0, inputs = inputsOr(3000); n < inputs; ++n) {
    const std::string line = "0 T = " + make.equation() + make.blanks();
    // After the equation: nothing, a remark, or output / hide and then a remark.
    const int form = static_cast<int>(make.g() % 3);
    const std::string withRemark = line + " " + (form == 1 ? "hide " : form == 2 ? "output " : "") + make.remark() +
                                   make.blanks();
    SCOPED_TRACE(withRemark);
    TParameter plain;
    TParameter remarked;
    my_string a(line.c_str());
    my_string b(withRemark.c_str());
    ASSERT_TRUE(readsWithoutRefusal([&] { return plain.readComplexParameter(a, params, 1); }));
    ASSERT_TRUE(readsWithoutRefusal([&] { return remarked.readComplexParameter(b, params, 1); }));
    EXPECT_EQ(std::string(remarked.equation.c_str()), std::string(plain.equation.c_str()));
    EXPECT_EQ(remarked.operation, plain.operation);
    EXPECT_EQ(remarked.leftId, plain.leftId);
    EXPECT_EQ(remarked.rightId, plain.rightId);
    EXPECT_EQ(remarked.trueId, plain.trueId);
    EXPECT_EQ(remarked.falseId, plain.falseId);
    EXPECT_EQ(remarked.output, form != 1);
    if (HasFailure()) break;
  }
}

namespace {

// A term as written and what it reads as: a parameter of modelABN, a number, or nothing (then the
// refusal quotes `quoted`).
struct WrittenTerm {
  const char* text;
  int id;            // parameter index, -1 for a number or a term that reads as nothing
  double value;      // the number, when id is -1 and reads
  bool reads;
  const char* quoted;  // the term a refusal names
};

// Every kind of term: numbers, numbers with a glued exponent, numbers written with blanks, names
// (one written with a blank before a digit, one with a blank inside), and terms that read as
// nothing.
const WrittenTerm kTerms[] = {
    {"7", -1, 7, true, ""},
    {"2.5", -1, 2.5, true, ""},
    {".5", -1, 0.5, true, ""},
    {"1e3", -1, 1000, true, ""},
    {"1.5E-2", -1, 0.015, true, ""},
    {"3E+2", -1, 300, true, ""},
    {"10 000", -1, 10000, true, ""},
    {"1000 7", -1, 10007, true, ""},
    {"12 345.5", -1, 12345.5, true, ""},
    {"BB", 1, 0, true, ""},
    {"N2", 2, 0, true, ""},
    {"N 2", 2, 0, true, ""},
    {"B B", 1, 0, true, ""},
    {"NX", -1, 0, false, "NX"},
    {"1e+", -1, 0, false, "1e+"},
    {"5OOO", -1, 0, false, "5OOO"},
};

// What follows the first letter of a remark: nothing, an exponent's digits, a signed exponent, a
// word and more words.
const char* const kRemarkTails[] = {"", "1", "2", "-3", "+1 note", "xyz and more", "e2 years"};

// Every remark: each first letter a-z and A-Z with each tail.
std::vector<std::string> allRemarks() {
  std::vector<std::string> remarks;
  for (const char* letters : {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
    for (const char* l = letters; *l; ++l) {
      for (const char* tail : kRemarkTails) remarks.push_back(std::string(1, *l) + tail);
    }
  }
  return remarks;
}

// Where the term stands in a rule or a complex parameter, and how its reading is seen.
struct TermPlace {
  const char* before;  // the line up to the term
  bool complex;
  // The term's reading: its parameter index (or -1) and its number.
  void (*reading)(const TRules&, const TParameter&, int& id, double& value);
};

const TermPlace kPlaces[] = {
    {"A < ", false, [](const TRules& r, const TParameter&, int& id, double& v) { id = r.rightId; v = r.rightConst; }},
    {"A >= ", false, [](const TRules& r, const TParameter&, int& id, double& v) { id = r.rightId; v = r.rightConst; }},
    {"0 T = A * ", true, [](const TRules&, const TParameter& p, int& id, double& v) { id = p.rightId; v = p.rightConst; }},
    {"1 T = A %max% ", true, [](const TRules&, const TParameter& p, int& id, double& v) { id = p.rightId; v = p.rightConst; }},
    {"0 T = A - ", true, [](const TRules&, const TParameter& p, int& id, double& v) { id = p.rightId; v = p.rightConst; }},
    {"0 T = A < 2 ? 1 : ", true, [](const TRules&, const TParameter& p, int& id, double& v) { id = p.falseId; v = p.falseConst; }},
};

}  // namespace

// A remark of every first letter after every kind of term, in rules and complex parameters: the
// term reads as written (its parameter or its number, the remark left out), or the line is
// refused quoting the term.
TEST(EstimationLinesFuzz, RemarkOfEveryFirstLetterLeavesTheTermAsWritten) {
  const MY_TArrayAsVector<TParameter> params = modelABN();
  const std::vector<std::string> remarks = allRemarks();
  int cases = 0;
  int read = 0;
  int refused = 0;
  int faults = 0;
  for (const TermPlace& place : kPlaces) {
    for (const WrittenTerm& term : kTerms) {
      for (const std::string& remark : remarks) {
        const std::string line = std::string(place.before) + term.text + " " + remark;
        ++cases;
        TRules rule;
        TParameter p;
        my_string text(line.c_str());
        std::string outcome;  // empty when the line reads as written
        try {
          testing::internal::CaptureStderr();
          if (place.complex) {
            (void)p.readComplexParameter(text, params, 1);
          } else {
            (void)rule.read(text, params, 1);
          }
          testing::internal::GetCapturedStderr();
          int id = -2;
          double value = 0;
          place.reading(rule, p, id, value);
          if (!term.reads) {
            outcome = "read, where the term reads as nothing";
          } else if (id != term.id || (id < 0 && value != term.value)) {
            outcome = "read as parameter " + std::to_string(id) + ", number " + std::to_string(value);
          } else {
            ++read;
          }
        } catch (const TException& e) {
          testing::internal::GetCapturedStderr();
          const std::string message(e.message.c_str());
          const std::string quote = place.complex ? std::string("(") + term.quoted + ")" : std::string("\"") + term.quoted + "\"";
          if (term.reads) {
            outcome = "refused: " + message;
          } else if (message.find(quote) == std::string::npos) {
            outcome = "refused without quoting " + quote + ": " + message;
          } else {
            ++refused;
          }
        }
        if (!outcome.empty() && ++faults <= 20) ADD_FAILURE() << line << "\n  " << outcome;
      }
    }
  }
  std::cout << "[ fuzz     ] " << cases << " lines: " << read << " read as written, " << refused
            << " refused quoting the term, " << faults << " faults\n";
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(cases, read + refused + faults);
}
