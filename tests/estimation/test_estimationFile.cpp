/*
 * Tests how estimation files are read, one line at a time and as a whole.
 * TParameter::readSimpleParameter, readComplexParameter and TRules::read each take one line and
 * the line number their errors quote. The complex and rule readers also take the simple parameters
 * defined so far (here A, then B) and rewrite the line they are given.
 * TSampleParameters::readEstimationFile reads model.est, whose sections come in the order
 * [PARAMETERS], [RULES], [COMPLEX PARAMETERS], and the tests compare its listing or its error
 * output. Errors arrive as TException, and some are also printed to the captured error stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "estimation/TParameter.h"
#include "estimation/TRules.h"
#include "estimation/TSampleParameters.h"
#include "foundation/TException.h"
#include "foundation/console.h"
#include "tests/estimation/estimationTestSupport.h"

namespace {

// The message is copied into a std::string so that EXPECT_EQ compares text rather than pointers.
std::string messageOf(const TException& e) { return std::string(e.message.c_str()); }

// The model as its listing shows it.
std::string listing(const TSampleParameters& m) {
  std::ostringstream os;
  // write puts the rules first and then the numbered parameters, so a whole model can be checked
  // against one string.
  m.write(os);
  return os.str();
}

// A at index 0 and B at 1 are the previously defined parameters that equations and rules may name;
// only the parameter array is returned.
MY_TArrayAsVector<TParameter> simpleAB() {
  TSampleParameters m;
  m.addSimpleParameter(0, "A", 0, 1, 10);
  m.addSimpleParameter(0, "B", 0, 1, 10);
  return m.parameters;
}

// Reads text as an estimation file from the current directory; the error stream goes to err.
int readModel(const std::string& text, TSampleParameters& m, std::string& err) {
  // Every case overwrites the same file name, so no case reads a file left by another.
  writeWholeFile("model.est", text);
  testing::internal::CaptureStderr();
  // 1 means the file was read and 0 that it was refused; whatever was printed on the error stream
  // is handed back in err.
  const int ok = m.readEstimationFile("model.est");
  err = testing::internal::GetCapturedStderr();
  return ok;
}

using EstimationFile = EstimationTempDir;

}  // namespace

TEST(EstimationFileLines, SimpleParameterLines) {
  struct Case {
    const char* line;
    int result;
    const char* listed;  // TParameter::write of the parameter read
    double range;
    bool bounded;
  };
  // The range is max - min for a uniform prior and the difference of base-10 logarithms for a
  // log-uniform one: 1e-7 - 1e-8 = 9e-8, and log10(100) - log10(1) = 2. A log-uniform prior given
  // as 1000 100 is listed with its bounds in order, with range log10(1000) - log10(100) = 1.
  // logunif is listed as log10unif, and upper-case UNIF is accepted.
  const Case cases[] = {
      {"1 N logunif 1000 100", 1, "1\tN\tlog10unif\t100\t1000\toutput\t(simple parameter)", 1, false},
      {"0\tMU\tunif\t1e-8\t1e-7\thide\r", 1, "0\tMU\tunif\t1e-08\t1e-07\thide\t(simple parameter)", 9e-8, false},
      {"0 A UNIF 0 1 hide output", 1, "0\tA\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      {"0 B unif 0 1 BOUNDED", 1, "0\tB\tunif\t0\t1\toutput\t(simple parameter)", 1, true},
      {"0 C log10unif 1 100", 1, "0\tC\tlog10unif\t1\t100\toutput\t(simple parameter)", 2, false},
      // Keywords count only as separate words after the prior.
      {"0 Nbounded unif 0 1", 1, "0\tNbounded\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      {"0 Nhide unif 0 1", 1, "0\tNhide\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      {"0 D unif 0 1 // hide bounded", 1, "0\tD\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      // Other words after the entries are a comment; the keywords count wherever they stand among them.
      {"0 E unif 0 1 size of deme 2", 1, "0\tE\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      {"0 F unif 0 1 hdie", 1, "0\tF\tunif\t0\t1\toutput\t(simple parameter)", 1, false},
      {"0 G unif 0 1 rate of 2 demes, hide", 1, "0\tG\tunif\t0\t1\thide\t(simple parameter)", 1, false},
      {"  \t\r", 0, "", 0, false},
      {"// 1 X unif 0 1", 0, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TParameter p;
    // 3 is the line number errors would quote; a blank or fully commented line returns 0 and
    // leaves p unread, so only accepted lines are checked further.
    ASSERT_EQ(p.readSimpleParameter(c.line, 3), c.result);
    if (c.result == 0) continue;
    std::ostringstream os;
    p.write(os);
    EXPECT_EQ(os.str(), c.listed);
    EXPECT_DOUBLE_EQ(p.range, c.range);
    EXPECT_EQ(p.bounded, c.bounded);
    EXPECT_FALSE(p.isComplex);
  }
}

TEST(EstimationFileLines, MalformedSimpleParameterLinesAreRefused) {
  struct Case {
    const char* line;
    const char* message;
    const char* errorLine;  // written before the throw, or empty
  };
  // A bad isInt or an unknown prior is printed to the error stream before the throw, and errorLine
  // holds that text; the other refusals print nothing.
  const Case cases[] = {
      {"2 N unif 1 2", "Incorrect value for parameter isInt on line 4",
       "Incorrect value for isInt in parameter definition on line 4\n"},
      {"x N unif 1 2", "Incorrect value for parameter isInt on line 4",
       "Incorrect value for isInt in parameter definition on line 4\n"},
      {"1 N normal 1 2", "Incorrect value for distrType in parameter definition file on line 4",
       "Incorrect value for distrType in parameter definition file on line 4\n"},
      {"1 N unif abc 2", "Incorrect value for min in parameter definition file on line 4", ""},
      {"1 N unif 1 1e999", "Incorrect value for max in parameter definition file on line 4", ""},
      {"1 N unif 1 nan", "Incorrect value for max in parameter definition file on line 4", ""},
      {"1 N unif 1", "A simple parameter needs five entries (isInt name prior min max), not 4 on line 4", ""},
      {"1 N logunif 0 10", "Log-uniform prior of parameter N needs a minimum above 0 on line 4", ""},
      {"1 N unif 0 10 20 output",
       "Number \"20\" after the five entries of parameter N (isInt name prior min max): only the words output, hide, "
       "bounded and a comment may follow them on line 4",
       ""},
      {"1 N-1 unif 0 10",
       "Parameter name (N-1) cannot be used: a name needs at least one character, no blank, no operator character "
       "(+-*/%()?:<>!=) and must not read as a number on line 4",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TParameter p;
    // The error stream is captured around each read to check what was printed before the
    // exception.
    testing::internal::CaptureStderr();
    try {
      (void)p.readSimpleParameter(c.line, 4);
      // Reaching this line means the reader accepted a line that every case expects it to refuse.
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(messageOf(e), c.message);
      EXPECT_EQ(e.kind, EXCEPTION_ERROR);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errorLine);
  }
}

TEST(EstimationFileLines, ComplexParameterLines) {
  const MY_TArrayAsVector<TParameter> previous = simpleAB();
  struct Case {
    const char* line;
    int result;
    const char* equation;
    bool output;
    const char* lineAfter;  // the line once the output/hide word is removed
  };
  // equation is the operation with its blanks removed, and output is false only when hide is the
  // word that ends it. lineAfter shows that the reader cuts the line it is given before that word
  // or a remark. In the 10 000 case the reader stops at hide, drops the later 10 000 more, and
  // joins 10 000 into 10000, giving A+10000.
  const Case cases[] = {
      {"1 T = A/B hide", 1, "A/B", false, "1 T = A/B"},
      {"0 T=A + B", 1, "A+B", true, "0 T=A + B"},
      {"0 T =A*2 output Hide", 1, "A*2", true, "0 T =A*2"},
      {"0 T = A %min% B // the smaller", 1, "A%min%B", true, "0 T = A %min% B"},
      {"0 T = A<B?1:B", 1, "A<B?1:B", true, "0 T = A<B?1:B"},
      // The line ends at its output or hide word; the words after it are a comment, in which
      // output and hide still count, as on a simple parameter's line.
      {"0 T = A / B hide relative size", 1, "A/B", false, "0 T = A / B"},
      {"0 T = A * B output product, hide", 1, "A*B", true, "0 T = A * B"},
      {"0 T = A + 10 000 hide 10 000 more\r", 1, "A+10000", false, "0 T = A + 10 000"},
      // Without those words, free words after a whole operation are a comment too.
      {"0 T = A / B relative size", 1, "A/B", true, "0 T = A / B"},
      {"0 T = log (A) in base e", 1, "log(A)", true, "0 T = log (A)"},
      {"0 T = A < B ? 1 : B smaller, hide", 1, "A<B?1:B", false, "0 T = A < B ? 1 : B"},
      {"0 T = A %max% B # the larger", 1, "A%max%B", true, "0 T = A %max% B"},
      {"0 T = A - 2 \xC3\xA9" "cart", 1, "A-2", true, "0 T = A - 2"},
      // A remark that begins with a letter ends an operation that reads, whatever follows the
      // letter; blanks before a digit are removed.
      {"0 T = A / 10 e2 relative size output", 1, "A/10", true, "0 T = A / 10"},
      {"0 T = A / 10 E1 hide", 1, "A/10", false, "0 T = A / 10"},
      {"0 T = A * 2 e-3", 1, "A*2", true, "0 T = A * 2"},
      {"0 T = A / 1.5E-2 E+1 note", 1, "A/1.5E-2", true, "0 T = A / 1.5E-2"},
      {"0 T = A + 1000 7", 1, "A+10007", true, "0 T = A + 1000 7"},
      {"0 T = B %min% 1e3 E3", 1, "B%min%1e3", true, "0 T = B %min% 1e3"},
      {" \t", 0, "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TParameter p;
    my_string line(c.line);
    // The line is passed by reference and shortened in place; 9 is the line number errors quote.
    ASSERT_EQ(p.readComplexParameter(line, previous, 9), c.result);
    if (c.result == 0) continue;
    EXPECT_TRUE(p.isComplex);
    EXPECT_EQ(std::string(p.name.c_str()), "T");
    EXPECT_EQ(std::string(p.equation.c_str()), c.equation);
    EXPECT_EQ(p.output, c.output);
    EXPECT_EQ(std::string(line.c_str()), c.lineAfter);
  }
  // Besides the equation, the reader records isInt from the first entry and the indexes of both
  // terms in previous: A is 0 and B is 1.
  TParameter t;
  my_string line("1 T = A/B hide");
  EXPECT_EQ(t.readComplexParameter(line, previous, 9), 1);
  EXPECT_EQ(t.isInt, 1);
  EXPECT_EQ(t.leftId, 0);
  EXPECT_EQ(t.rightId, 1);
}

TEST(EstimationFileLines, MalformedComplexParameterLinesAreRefused) {
  const MY_TArrayAsVector<TParameter> previous = simpleAB();
  // Shared by the two cases where bounded appears, once among the entries and once inside a
  // remark.
  const char* const kUnbounded =
      "Complex parameter T cannot be bounded: bounded applies to the simple parameters, which the maximisation "
      "searches on line 9";
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"2 T = A/B", "Incorrect value for isInt in parameter definition file on line 9"},
      {"0 T A/B", "Missing \"=\" assignement of complex parameter on line 9"},
      {"0 T X = A", "Missing \"=\" assignement of complex parameter on line 9"},
      {"0 T = 2+3", "Equation 2+3 does not involve any previously defined parameter. Aborting computations on line 9"},
      {"0 T = C+1", "Left term of Equation (C) cannot be computed on line 9"},
      // A complex parameter is computed, never searched: bounded is refused wherever it stands.
      {"0 T = A/B bounded", kUnbounded},
      {"0 T = A/B hide, not bounded", kUnbounded},
      // After a remark, a term that is neither a number nor a parameter is named as written.
      {"0 T = A / BX relative size", "Right term of Equation (BX) cannot be computed on line 9"},
      {"0 T = A / B 2 hide", "Right term of Equation (B 2) cannot be computed on line 9"},
      {"0 T = lg (A) log", "Unknown function (lg) in equation (lg (A)) on line 9"},
      {"0 T = A + B + C note",
       "Equation (A + B + C note) of parameter T must be one operation on parameters and numbers on line 9"},
      {"0 T =", "Equation for parameter T is empty on line 9"},
      // A number whose exponent lacks its digits is quoted whole.
      {"0 T = 1e+ + A", "Left term of Equation (1e+) cannot be computed on line 9"},
      {"0 T = A * 2E-", "Right term of Equation (2E-) cannot be computed on line 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TParameter p;
    my_string line(c.line);
    testing::internal::CaptureStderr();
    try {
      (void)p.readComplexParameter(line, previous, 9);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(messageOf(e), c.message);
    }
    // The printed output is read only to end the capture; these cases check just the exception
    // text.
    testing::internal::GetCapturedStderr();
  }
}

// Messages quote at most 80 characters of a long name, equation or rule.
TEST(EstimationFileLines, LongTextIsQuotedShort) {
  const MY_TArrayAsVector<TParameter> previous = simpleAB();
  // 5000 characters is far above the 80 that a message quotes, and cut is how such a term appears
  // once shortened.
  const std::string longWord(5000, 'B');
  const std::string cut = std::string(80, 'B') + "...";
  struct Case {
    std::string line;
    std::string message;
  };
  // Each quoted text has 80 characters before its ...: A+B+ plus 76 B in the second case, and T
  // plus 79 B for the name in the third.
  const Case cases[] = {
      {"0 T = A+" + longWord, "Right term of Equation (" + cut + ") cannot be computed on line 9"},
      {"0 T = A+B+" + longWord,
       "Equation (" + std::string("A+B+") + std::string(76, 'B') + "...) of parameter T must be one operation on "
       "parameters and numbers on line 9"},
      {"0 T" + longWord + " =", "Equation for parameter T" + std::string(79, 'B') + "... is empty on line 9"},
  };
  for (const Case& c : cases) {
    TParameter p;
    my_string line(c.line.c_str());
    testing::internal::CaptureStderr();
    try {
      (void)p.readComplexParameter(line, previous, 9);
      ADD_FAILURE() << "accepted";
    } catch (const TException& e) {
      EXPECT_EQ(messageOf(e), c.message);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The printed output stays under 300 characters, so the 5000-character text is not printed
    // whole either.
    EXPECT_LT(err.size(), 300u);
  }
  TRules rule;
  // The rule has 3004 characters; the message keeps 2>1. and 76 zeros, 80 characters in all.
  my_string ruleLine(("2>1." + std::string(3000, '0')).c_str());
  try {
    (void)rule.read(ruleLine, previous, 4);
    ADD_FAILURE() << "accepted";
  } catch (const TException& e) {
    EXPECT_EQ(messageOf(e), "Rule \"2>1." + std::string(76, '0') + "...\" does not contain any previously defined "
                            "parameter on line 4");
  }
}

TEST(EstimationFileLines, RuleLinesDropCommentsAndBlanks) {
  const MY_TArrayAsVector<TParameter> previous = simpleAB();
  struct Case {
    const char* line;
    int result;
    const char* lineAfter;
    int condition;
  };
  // condition codes the comparison, as the cases show: > is 0, >= is 1, < is 2 and <= is 3, while
  // 4 stays for a blank or commented line that returns 0. lineAfter is the rule with its blanks
  // and remark removed; in A < 1000 7 the blank goes and the term becomes 10007.
  const Case cases[] = {
      {" A > B // A above B", 1, "A>B", 0},
      {"A >= 2\r", 1, "A>=2", 1},
      // A rule ends with its right term: a word after it that begins with neither a digit, a
      // point nor an operator character begins a comment; blanks inside a term are removed.
      {"A < 5000 generations", 1, "A<5000", 2},
      {"A > B the ancestral deme is larger", 1, "A>B", 0},
      {"A <= 10 000 years, at most\r", 1, "A<=10000", 3},
      {"A > = B # both", 1, "A>=B", 1},
      {"A > = 2 \t", 1, "A>=2", 1},
      {"A > B note: B <= 2", 1, "A>B", 0},
      {"A < 1e-3 \xC3\xA0 peu pr\xC3\xA8s", 1, "A<1e-3", 2},
      // A remark that begins with a letter ends a term that reads, whatever follows the letter: an
      // exponent is one only when glued to its number.
      {"A < 1000 E1 is the split event", 1, "A<1000", 2},
      {"A < 1000 e2", 1, "A<1000", 2},
      {"A < 1000 e-3", 1, "A<1000", 2},
      {"A < 1000 E+1 note", 1, "A<1000", 2},
      {"A < 1e3 E2", 1, "A<1e3", 2},
      {"A < 1.5E-2 e", 1, "A<1.5E-2", 2},
      {"A > B e2", 1, "A>B", 0},
      {"A < 1000 7", 1, "A<10007", 2},
      {"// A > B", 0, "", 4},
      {"\t ", 0, "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TRules rule;
    my_string line(c.line);
    // 5 is the line number that messages quote.
    EXPECT_EQ(rule.read(line, previous, 5), c.result);
    EXPECT_EQ(std::string(line.c_str()), c.lineAfter);
    EXPECT_EQ(rule.condition, c.condition);
  }
  TRules rule;
  // Two terms without a comparison cannot be read; the reader prints the message and then throws.
  my_string line("A B");
  testing::internal::CaptureStderr();
  EXPECT_THROW((void)rule.read(line, previous, 5), TException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parameter definition rule ill-defined on line 5\n");
}

TEST_F(EstimationFile, WholeFilesAreRead) {
  struct Case {
    const char* what;
    const char* text;
    const char* listed;
  };
  // The listing starts with [RULES] and its numbered rules, or No rules defined, then numbers
  // every parameter, simple and complex, in the order read. A complex parameter is listed with =
  // and its equation without blanks.
  const Case cases[] = {
      {"parameters to the end of a file without final newline", "Title line\n[PARAMETERS]\n1 N unif 10 20\n0 M unif 0 1",
       "No rules defined\n[PARAMETERS]\nPar. 1:\t1\tN\tunif\t10\t20\toutput\t(simple parameter)\n"
       "Par. 2:\t0\tM\tunif\t0\t1\toutput\t(simple parameter)\n"},
      {"all sections, CR LF, commented rule, last rule without final newline",
       "// model\r\n[PARAMETERS]\r\n1 N unif 10 20 // size\r\n\r\n1 K unif 1 5\r\n[RULES]\r\n// K > N\r\nN > K",
       "[RULES]\nRule 1:\tN > K\n[PARAMETERS]\nPar. 1:\t1\tN\tunif\t10\t20\toutput\t(simple parameter)\n"
       "Par. 2:\t1\tK\tunif\t1\t5\toutput\t(simple parameter)\n"},
      {"complex parameters without rules, last line without final newline",
       "[PARAMETERS]\n1 N unif 10 20\n[COMPLEX PARAMETERS]\n// T = N*2\n0 T = N/2 hide",
       "No rules defined\n[PARAMETERS]\nPar. 1:\t1\tN\tunif\t10\t20\toutput\t(simple parameter)\n"
       "Par. 2:\t0\tT\t=\tN/2\thide\t(complex parameter)\n"},
      {"rules and complex parameters with remarks after them",
       "[PARAMETERS]\n1 NPOP1 logunif 1000 20000\n1 NPOP2 logunif 1000 20000\n1 NANC unif 5000 50000\n"
       "1 TDIV unif 100 5000\n[RULES]\nTDIV < 5000 generations\nNANC > NPOP2 the ancestral deme is larger\n"
       "[COMPLEX PARAMETERS]\n0 RESIZE = NANC / NPOP1 hide relative size\n",
       "[RULES]\nRule 1:\tTDIV < 5000\nRule 2:\tNANC > NPOP2\n[PARAMETERS]\n"
       "Par. 1:\t1\tNPOP1\tlog10unif\t1000\t20000\toutput\t(simple parameter)\n"
       "Par. 2:\t1\tNPOP2\tlog10unif\t1000\t20000\toutput\t(simple parameter)\n"
       "Par. 3:\t1\tNANC\tunif\t5000\t50000\toutput\t(simple parameter)\n"
       "Par. 4:\t1\tTDIV\tunif\t100\t5000\toutput\t(simple parameter)\n"
       "Par. 5:\t0\tRESIZE\t=\tNANC/NPOP1\thide\t(complex parameter)\n"},
      // The whole rest of a line is read first, blanks removed, as it always was: "N 2" is N2.
      {"a term written with blanks, with and without a remark",
       "[PARAMETERS]\n1 N unif 10 20\n1 N2 unif 1 5\n[RULES]\nN > N 2\nN > N 2 larger\n[COMPLEX PARAMETERS]\n"
       "0 T = N / N 2\n0 U = N / N 2 hide ratio\n",
       "[RULES]\nRule 1:\tN > N2\nRule 2:\tN > N2\n[PARAMETERS]\n"
       "Par. 1:\t1\tN\tunif\t10\t20\toutput\t(simple parameter)\n"
       "Par. 2:\t1\tN2\tunif\t1\t5\toutput\t(simple parameter)\n"
       "Par. 3:\t0\tT\t=\tN/N2\toutput\t(complex parameter)\n"
       "Par. 4:\t0\tU\t=\tN/N2\thide\t(complex parameter)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSampleParameters m;
    std::string err;
    // On failure the captured error output is shown to explain the refusal.
    ASSERT_EQ(readModel(c.text, m, err), 1) << err;
    // A file that reads prints nothing to the error stream.
    EXPECT_EQ(err, "");
    EXPECT_EQ(listing(m), c.listed);
  }
}

TEST_F(EstimationFile, RefusedFilesNameTheLineAndKeepWhatWasRead) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
    int paramsKept;
  };
  // paramsKept counts the parameters read before the refused line. In the repeated-header case N
  // stays, and when [RULES] follows the complex section both N and T stay. A file with no simple
  // parameter, or one refused at its first header, keeps none.
  const Case cases[] = {
      {"empty file", "", "No simple parameter is defined: the [PARAMETERS] section is missing or empty", 0},
      {"no section header", "1 N unif 1 2\n", "No simple parameter is defined: the [PARAMETERS] section is missing or empty",
       0},
      {"no simple parameter", "[PARAMETERS]\n// none\n[RULES]\n",
       "No simple parameter is defined: the [PARAMETERS] section is missing or empty", 0},
      {"rules first", "[RULES]\n[PARAMETERS]\n1 N unif 1 2\n",
       "Section header [RULES] is repeated or out of order (the sections are [PARAMETERS], then [RULES], then "
       "[COMPLEX PARAMETERS], each at most once) on line 1",
       0},
      {"repeated header", "[PARAMETERS]\n1 N unif 1 2\n[RULES]\nN > 1\n[PARAMETERS]\n1 M unif 1 2\n",
       "Section header [PARAMETERS] is repeated or out of order (the sections are [PARAMETERS], then [RULES], then "
       "[COMPLEX PARAMETERS], each at most once) on line 5",
       1},
      {"rules after complex", "[PARAMETERS]\n1 N unif 1 2\n[COMPLEX PARAMETERS]\n0 T = N*2\n[RULES]\nN > 1\n",
       "Section header [RULES] is repeated or out of order (the sections are [PARAMETERS], then [RULES], then "
       "[COMPLEX PARAMETERS], each at most once) on line 5",
       2},
      {"two headers on a line", "[PARAMETERS] [RULES]\n", "Two section headers on one line on line 1", 0},
      {"duplicate simple name", "[PARAMETERS]\n1 N unif 1 2\n1 N unif 1 2\n", "Parameter N is defined twice on line 3",
       1},
      {"complex named like a simple one", "[PARAMETERS]\n1 N unif 1 2\n[COMPLEX PARAMETERS]\n0 N = N*2\n",
       "Parameter N is defined twice on line 4", 1},
      {"rule on a complex parameter", "[PARAMETERS]\n1 N unif 1 2\n[RULES]\nT > 1\n[COMPLEX PARAMETERS]\n0 T = N*2\n",
       "Problem reading left term of parameter definition rule listed on line 4: \"T\" is neither a finite number "
       "nor a parameter defined above",
       1},
      {"simple line among complex ones", "[PARAMETERS]\n1 N unif 1 2\n[COMPLEX PARAMETERS]\n1 M unif 1 2\n",
       "Missing \"=\" assignement of complex parameter on line 4", 1},
      {"rule of constants", "[PARAMETERS]\n1 N unif 1 2\n[RULES]\n2 > 1\n",
       "Rule \"2>1\" does not contain any previously defined parameter on line 4", 1},
      {"unknown term before a rule's remark", "[PARAMETERS]\n1 N unif 1 2\n[RULES]\nN < 5OOO generations\n",
       "Problem reading right term of parameter definition rule listed on line 4: \"5OOO\" is neither a finite "
       "number nor a parameter defined above", 1},
      {"unknown term before a complex parameter's remark",
       "[PARAMETERS]\n1 N unif 1 2\n[COMPLEX PARAMETERS]\n0 R = N / NPOP1 hide relative size\n",
       "Right term of Equation (NPOP1) cannot be computed on line 4", 1},
      {"integer parameter without a whole number in its prior", "[PARAMETERS]\n1 N unif 1 2\n1 K unif 2.2 2.8\n",
       "Integer parameter K has no whole number in its prior range [2.2, 2.8] on line 3", 1},
      {"section header in lower case", "// priors\n[parameters]\n1 N unif 1 2\n",
       "Unknown section header \"[parameters]\": the sections are [PARAMETERS], [RULES] and [COMPLEX PARAMETERS], "
       "in capitals, on line 2",
       0},
      {"rules header in mixed case", "[PARAMETERS]\n1 N unif 1 2\n[Rules]\nN > 1\n",
       "Unknown section header \"[Rules]\": the sections are [PARAMETERS], [RULES] and [COMPLEX PARAMETERS], in "
       "capitals, on line 3",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSampleParameters m;
    std::string err;
    EXPECT_EQ(readModel(c.text, m, err), 0);
    // The error output ends with the message and then ...exiting, and a line naming the file comes
    // earlier. Only that tail and that line are compared, not the whole output.
    const std::string tail = std::string("Error message : ") + c.message + "\n...exiting\n";
    ASSERT_GE(err.size(), tail.size()) << err;
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
    EXPECT_NE(err.find("\nProblem reading the parameter settings file \"model.est\"\n"), std::string::npos) << err;
    // Parameters read before the refusal remain in the model.
    EXPECT_EQ(m.getNumParameters(), c.paramsKept);
  }
}

TEST_F(EstimationFile, MissingFileAndConsoleLines) {
  TSampleParameters m;
  testing::internal::CaptureStderr();
  // A missing file is refused with a single line on the error stream.
  EXPECT_EQ(m.readEstimationFile("absent.est"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Parameter settings file \"absent.est\" cannot be found. Aborting procedure.\n");

  writeWholeFile("model.est", "[PARAMETERS]\n1 N unif 1 2\n");
  // With console output on, the reader reports its start and its end on standard output.
  setConsoleOutput(true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.readEstimationFile("model.est"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Reading parameter settings file model.est...\ndone reading parameter settings file!\n");
}
