/*
 * Tests how TSimSettings reads a definition file of parameter rows, fills templates with one row
 * into a parameter file, draws rows from an estimation model and scans templates for the model's
 * names. Each test runs in the temporary directory of the InTempDir fixture, so every file name is
 * relative to it. The helpers write a definition text to "model.def", capture standard error so
 * refusals can be compared word for word, and read a row back either as texts or as the tab-joined
 * line that writeParametersFromDef gives. Most tests first load an estimation model through
 * readProductModel, whose simple parameters A and B and complex parameter C the definition rows
 * must match.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "tests/run/runTestSupport.h"

namespace {

using Templates = InTempDir;

// The texts of one value row.
std::vector<std::string> rowTexts(const TSimSettings& s, int row) {
  std::vector<std::string> texts;
  // Each value is copied into a std::string so that whole rows can be compared with vector
  // equality in the expectations.
  for (int i = 0; i < s.paramValueRows[row]->size(); ++i) texts.emplace_back((*s.paramValueRows[row])[i].c_str());
  return texts;
}

// Gives one definition row as text: row -1 gives the tab-joined parameter names, and a row past
// the last gives an empty string.
std::string fromDef(const TSimSettings& s, int row) {
  std::ostringstream os;
  s.writeParametersFromDef(os, row);
  return os.str();
}

// Reads def into s; the error stream goes to err.
int readDef(TSimSettings& s, const std::string& text, bool simpleOnly, std::string& err) {
  // The template name "model.tpl" is only passed along and need not exist; a return of 1 means the
  // file was read and 0 that it was refused, with the reason left in err.
  writeWholeFile("model.def", text);
  testing::internal::CaptureStderr();
  const int ok = s.readDefinitionFile("model.def", "model.tpl", simpleOnly);
  err = testing::internal::GetCapturedStderr();
  return ok;
}

}  // namespace

// Blank lines, lines of only spaces or tabs, and \r\n endings are all skipped, so the header and
// three value rows give rows 0 to 2, and the trailing "T \r" becomes the name T.
TEST_F(Templates, DefinitionRowsAreTheNonBlankLines) {
  TSimSettings s;
  std::string err;
  ASSERT_EQ(readDef(s, "\nNPOP\tT \r\n1000 5\r\n\r\n  \t\n2000\t6\n\r\n3000 7", false, err), 1) << err;
  EXPECT_EQ(s.numDefinitionRows, 3);
  EXPECT_EQ(s.numParamNames, 2);
  EXPECT_EQ(rowTexts(s, 2), (std::vector<std::string>{"3000", "7"}));
  EXPECT_EQ(fromDef(s, -1), "NPOP\tT");
  EXPECT_EQ(fromDef(s, 1), "2000\t6");
  EXPECT_EQ(fromDef(s, 3), "");

  writeWholeFile("model.tpl", "NPOP\nT NPOP\n");
  // Every whole-word occurrence of a name is replaced by that row's value: row 1 puts 2000 in both
  // places NPOP stands and 6 where T stands.
  ASSERT_EQ(s.createParFileFromTemplateFile("model.tpl", "model.par", 1), 1);
  EXPECT_EQ(readWholeFile("model.par"), "2000\n6 2000\n");
  ASSERT_EQ(s.createParFileFromTemplateFile("model.tpl", "model.par", 2), 1);
  EXPECT_EQ(readWholeFile("model.par"), "3000\n7 3000\n");
}

TEST_F(Templates, DefinitionFilesThatCannotFillTheTemplateAreRefused) {
  struct Case {
    const char* what;
    const char* text;
    bool simpleOnly;
    std::string error;
  };
  const Case cases[] = {
      {"short row", "N T\n1 2\n3\n", false, "Definition file \"model.def\", line 3: 1 values for 2 parameter names\n"},
      {"long row", "N T\n1 2 3\n", false, "Definition file \"model.def\", line 2: 3 values for 2 parameter names\n"},
      {"no row", "N T\n\n \r\n", false, "Definition file \"model.def\" has no row of parameter values\n"},
      {"no names", "\n\n", false, "Definition file \"model.def\" names no parameter\n"},
      {"a name twice", "N T N\n1 2 3\n", false, "Definition file \"model.def\", line 1: parameter N is named twice\n"},
      {"simple names out of order", "B A\n1 2\n", true,
       "Definition file \"model.def\", line 1: the first line must name the simple parameters of the estimation "
       "file, in its order: A B\n"},
      {"complex name listed", "A B C\n1 2 3\n", true,
       "Definition file \"model.def\", line 1: the first line must name the simple parameters of the estimation "
       "file, in its order: A B\n"},
      {"value not a number", "A B\n1 x\n", true,
       "Definition file \"model.def\", line 2 (row 1), column 2 (B): \"x\" is not a finite number\n"},
      {"integer value not whole", "A B\n1 2\n\n1.5 2\n", true,
       "Definition file \"model.def\", line 4 (row 2), column 1 (A): \"1.5\" is not a whole number (integer "
       "parameter)\n"},
      // Without an estimation file the values must still be finite numbers: they stand for numbers
      // of the template.
      {"-f value not a number", "NPOP1 T\n1000 5\nabc 6\n", false,
       "Definition file \"model.def\", line 3 (row 2), column 1 (NPOP1): \"abc\" is not a finite number\n"},
      {"-f value not finite", "NPOP1 T\n1000 inf\n", false,
       "Definition file \"model.def\", line 2 (row 1), column 2 (T): \"inf\" is not a finite number\n"},
      {"-f value beyond the doubles", "NPOP1 T\n1e999 5\n", false,
       "Definition file \"model.def\", line 2 (row 1), column 1 (NPOP1): \"1e999\" is not a finite number\n"},
      {"-f number followed by text", "NPOP1 T\n1000x 5\n", false,
       "Definition file \"model.def\", line 2 (row 1), column 1 (NPOP1): \"1000x\" is not a finite number\n"},
  };
  // A fresh TSimSettings with the product model is used for each case, so a refusal in one case
  // cannot leave rows or names behind for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimSettings s;
    readProductModel(s);
    std::string err;
    EXPECT_EQ(readDef(s, c.text, c.simpleOnly, err), 0);
    EXPECT_EQ(err, c.error);
  }

  TSimSettings longValue;
  std::string longErr;
  // A value of 100000 characters is quoted in the message by its first 80 characters followed by
  // "...", keeping the message short.
  EXPECT_EQ(readDef(longValue, "N\n" + std::string(100000, '9') + "z\n", false, longErr), 0);
  EXPECT_EQ(longErr, "Definition file \"model.def\", line 2 (row 1), column 1 (N): \"" + std::string(80, '9') +
                         "...\" is not a finite number\n");

  TSimSettings noModel;
  std::string err;
  // Without an estimation file there are no complex parameters to compute, so asking for
  // simple-only rows is refused at the header line.
  EXPECT_EQ(readDef(noModel, "A B\n1 2\n", true, err), 0);
  EXPECT_EQ(err, "Definition file \"model.def\", line 1: the complex parameters are computed only with an estimation "
                 "file\n");
  testing::internal::CaptureStderr();
  // A definition file that cannot be opened is refused with its own message before any row is
  // read.
  EXPECT_EQ(noModel.readDefinitionFile("absent.def", "model.tpl", false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open definition file \"absent.def\"\n");
}

TEST_F(Templates, SimpleOnlyRowsGainTheirComplexValues) {
  struct Case {
    const char* complexLine;
    const char* row;
    std::vector<std::string> texts;
  };
  // The leading field of the complex line decides how the computed value is written: with 0 it
  // takes scientific form with eight decimals, as 1+2 gives "3.00000000e+00"; with 1 the product 3
  // times 2.9 is written as "8".
  const Case cases[] = {
      {"0 C = A+B", "1 2", {"1", "2", "3.00000000e+00"}},
      // A small computed value keeps its digits.
      {"0 C = B/A", "2000 5e-6", {"2000", "5e-6", "2.50000000e-09"}},
      {"1 C = B*A", "3 2.9", {"3", "2.9", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.complexLine);
    TSimSettings s;
    readProductModel(s, c.complexLine);
    std::string err;
    // Each definition holds two rows; the first is checked for its computed text and the second, 4
    // and 5, is what the model holds after reading.
    ASSERT_EQ(readDef(s, std::string("A B\n") + c.row + "\n4 5\n", true, err), 1) << err;
    EXPECT_EQ(s.numParamNames, 3);
    EXPECT_EQ(std::string(s.paramNames[2].c_str()), "C");
    EXPECT_EQ(rowTexts(s, 0), c.texts);
    EXPECT_EQ(fromDef(s, -1), "A\tB\tC");
    // The model keeps the last row's values.
    EXPECT_EQ(s.sampleParameters.parameters[0].value, 4);
    EXPECT_EQ(s.sampleParameters.parameters[1].value, 5);
  }

  TSimSettings zero;
  readProductModel(zero, "0 C = B/A");
  std::string err;
  // With A at 0 the equation B/A cannot be computed, so the whole file is refused; the message is
  // looked for rather than matched because other text may come before it.
  EXPECT_EQ(readDef(zero, "A B\n0 1\n", true, err), 0);
  EXPECT_NE(err.find("Definition file \"model.def\", line 2: the complex parameters cannot be computed\n"),
            std::string::npos)
      << err;
}

// A run takes the master's settings through copyEssentialStuff and fills the template from row r,
// so the model's own values change with the row: C is 1+2=3 for row 0 and 3+4=7 for row 1.
TEST_F(Templates, ARunTakesTheValuesOfItsDefinitionRow) {
  TSimSettings master;
  readProductModel(master, "0 C = A+B");
  std::string err;
  ASSERT_EQ(readDef(master, "A B\n1 2\n3 4\n", true, err), 1) << err;
  writeWholeFile("model.tpl", "A B C\n");
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    TSimSettings run;
    run.copyEssentialStuff(master);
    ASSERT_EQ(run.createParFileFromTemplateFile("model.tpl", "model.par", r), 1);
    std::ostringstream table;
    run.sampleParameters.writeParameters(table, false, true);
    EXPECT_EQ(table.str(), r == 0 ? "1\t2.0000000\t3.0000000" : "3\t4.0000000\t7.0000000");
    EXPECT_EQ(readWholeFile("model.par"), r == 0 ? "1 2 3.00000000e+00\n" : "3 4 7.00000000e+00\n");
  }
}

TEST_F(Templates, DrawsAppendRowsThatObeyTheRules) {
  TSimSettings s;
  readProductModel(s);
  GlobalRandom rng;
  // A fixed seed makes the 30 draws the same on every run of the test.
  rng.InitializeGenerator(17);
  s.demeCollection.randomGenerator = &rng;
  for (int i = 0; i < 30; ++i) {
    // Each successful draw appends exactly one row, whose texts are those of the model's values
    // just drawn.
    ASSERT_EQ(s.drawParametersFromDistributions(), 1);
    ASSERT_EQ(s.paramValueRows.count, i + 1);
    const std::vector<std::string> texts = rowTexts(s, i);
    ASSERT_EQ(texts.size(), 3u);
    const TSampleParameters& m = s.sampleParameters;
    EXPECT_EQ(texts[0], m.parameters[0].valueText().c_str());
    EXPECT_EQ(texts[2], m.parameters[2].valueText().c_str());
    EXPECT_LT(std::stod(texts[0]), std::stod(texts[1]));  // the rule A < B
    EXPECT_DOUBLE_EQ(m.parameters[2].value, m.parameters[0].value * m.parameters[1].value);
  }

  struct Refusal {
    const char* what;
    bool withModel;
    bool withGenerator;
    const char* error;
  };
  const Refusal refusals[] = {
      {"no estimation file", false, true, "No parameter model to draw from: no estimation file has been read\n"},
      {"no generator", true, false, "TSimSettings::drawParametersFromDistributions(): no random generator\n"},
  };
  // A refused draw writes its reason to standard error and appends no row.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    TSimSettings t;
    if (r.withModel) readProductModel(t);
    if (r.withGenerator) t.demeCollection.randomGenerator = &rng;
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.drawParametersFromDistributions(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.error);
    EXPECT_EQ(t.paramValueRows.count, 0);
  }
}

TEST_F(Templates, ParameterFilesAreWrittenOnlyFromAWholeRow) {
  TSimSettings s;
  std::string err;
  ASSERT_EQ(readDef(s, "N T\n1 2\n", false, err), 1);
  writeWholeFile("model.tpl", "N T\n");
  std::filesystem::create_directory("sub");
  writeWholeFile("sub/model.tpl", "T N\n");

  // A template elsewhere: the parameter file is written next to it.
  ASSERT_EQ(s.createParFileFromTemplateFile("sub/model.tpl", "sub/model.par", 0), 1);
  // Values are placed by name, not by column: the template "T N" gives "2 1" from the row "1 2"
  // read under the header "N T".
  EXPECT_EQ(readWholeFile("sub/model.par"), "2 1\n");
  const std::string absolute = (dir_ / "sub" / "model.tpl").string();
  // An absolute template path works the same as a relative one.
  ASSERT_EQ(s.createParFileFromTemplateFile(absolute.c_str(), (dir_ / "abs.par").string().c_str(), 0), 1);
  EXPECT_EQ(readWholeFile("abs.par"), "2 1\n");

  struct Refusal {
    const char* what;
    const char* tpl;
    const char* par;
    int run;
    const char* error;
  };
  // A missing template is refused without a message on standard error; run indexes are zero-based
  // but reported from 1, so run 1 is "run 2"; "./model.tpl" is recognised as the template itself.
  const Refusal refusals[] = {
      {"missing template", "absent.tpl", "model.par", 0, ""},
      {"run without a row", "model.tpl", "model.par", 1,
       "No parameter values for run 2 of template file \"model.tpl\"\n"},
      {"parameter file is the template", "model.tpl", "./model.tpl", 0,
       "The parameter file made from template file \"model.tpl\" would replace the template\n"},
      {"parameter file cannot be written", "model.tpl", "no/such/dir/model.par", 0,
       "Unable to write file \"no/such/dir/model.par\": No such file or directory\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.createParFileFromTemplateFile(r.tpl, r.par, r.run), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.error);
  }
  // None of the refusals touched the template, including the one whose parameter file would have
  // replaced it.
  EXPECT_EQ(readWholeFile("model.tpl"), "N T\n");

  // A row shorter than the names.
  s.paramValueRows[0]->values.count = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.createParFileFromTemplateFile("model.tpl", "model.par", 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "A row of 1 parameter values cannot fill the 2 parameter names of template file \"model.tpl\"\n");
}

// The template is looked up from the parent of the current directory, as the "../absent.tpl"
// message shows, so both a relative and an absolute name must reach the same file while the test
// works from "model".
TEST_F(Templates, OutputDirectoryFormFindsTheTemplateAndWritesTheBestFile) {
  std::filesystem::create_directory("tpl");
  writeWholeFile("tpl/model.tpl", "A B C\n");
  std::filesystem::create_directory("model");
  const std::string absolute = (dir_ / "tpl" / "model.tpl").string();
  for (const std::string& name : {std::string("tpl/model.tpl"), absolute}) {
    SCOPED_TRACE(name);
    TSimSettings s;
    readProductModel(s, "0 C = A+B");
    s.tplFileName = name.c_str();
    s.tplParFileName = (name.substr(0, name.size() - 4) + ".par").c_str();
    std::filesystem::current_path(dir_ / "model");  // where the maximisation works

    TParamValues row;
    for (const char* t : {"1", "2", "3"}) ASSERT_TRUE(row.add(t));
    // With false the filled template and the parameter text are only kept in parText and tplText,
    // and no "_maxL" file is written.
    ASSERT_EQ(s.createParFileFromTemplateFileNew(row, false), 1);
    EXPECT_EQ(s.parText, "1 2 3\n");
    EXPECT_EQ(s.tplText, "A B C\n");
    EXPECT_FALSE(std::filesystem::exists("model_maxL.par"));

    // With true the filled text is also written to the current directory, under the stem of the
    // parameter file name followed by "_maxL.par".
    ASSERT_EQ(s.createParFileFromTemplateFileNew(row, true), 1);
    EXPECT_EQ(readWholeFile("model_maxL.par"), "1 2 3\n");
    std::filesystem::remove("model_maxL.par");
    std::filesystem::current_path(dir_);
  }

  TSimSettings missing;
  missing.tplFileName = "absent.tpl";
  TParamValues row;
  testing::internal::CaptureStderr();
  EXPECT_EQ(missing.createParFileFromTemplateFileNew(row, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open template file \"../absent.tpl\"\n");
}

TEST_F(Templates, TemplateScanFindsFreqDataAndUnusedNames) {
  TSimSettings s;
  readProductModel(s, "0 C = A*2");
  // isFREQData is static, so it is reset before each scan to tell what that scan alone found.
  TSimSettings::isFREQData = false;
  writeWholeFile("dna.tpl", "// FREQ in a comment\nDNA 10 B C\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.scanTplFile("dna.tpl"), 1);
  // A is used through the equation of C; B and C stand in the template.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(TSimSettings::isFREQData);  // a comment counts

  TSimSettings::isFREQData = false;
  // Names match only as whole words, so "AB" and "BC" hold neither B nor C, and two warnings
  // follow; A is written out and raises none.
  writeWholeFile("other.tpl", "DNA 10 A\nAB BC\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.scanTplFile("other.tpl"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: parameter B does not occur in template file \"other.tpl\" (names are matched as whole "
            "words)\n"
            "WARNING: parameter C does not occur in template file \"other.tpl\" (names are matched as whole "
            "words)\n");
  EXPECT_FALSE(TSimSettings::isFREQData);

  testing::internal::CaptureStderr();
  // A missing template is refused and leaves isFREQData as it was.
  EXPECT_EQ(s.scanTplFile("absent.tpl"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open template file \"absent.tpl\"\n");
  EXPECT_FALSE(TSimSettings::isFREQData);
}

TEST_F(Templates, SettingsTakeTheNamesAndRuleBoundsOfTheModel) {
  // The model has an integer N, a hidden M, a rule bounding N from below and a complex T computed
  // from both.
  writeWholeFile("model.est",
                 "[PARAMETERS]\n1 N unif 10 2000\n0 M unif 0 1 hide\n[RULES]\nN > 500\n"
                 "[COMPLEX PARAMETERS]\n0 T = N*M\n");
  TSimSettings s;
  ASSERT_EQ(s.readEstimationFile("model.est"), 1);
  // Names come in the file's order, simple parameters first and then complex ones, hidden ones
  // included, and reading a model adds no value rows.
  ASSERT_EQ(s.numParamNames, 3);
  ASSERT_EQ(s.paramNames.count, 3);
  EXPECT_EQ(std::string(s.paramNames[0].c_str()), "N");
  EXPECT_EQ(std::string(s.paramNames[1].c_str()), "M");
  EXPECT_EQ(std::string(s.paramNames[2].c_str()), "T");
  EXPECT_EQ(s.paramValueRows.count, 0);
  const TParameter& n = s.sampleParameters.parameters[0];
  EXPECT_TRUE(n.hasRuleMin);
  // The rule N > 500 becomes a lower bound of 500 kept on N itself.
  EXPECT_EQ(n.ruleMin, 500);

  TSimSettings refused;
  writeWholeFile("bad.est", "[PARAMETERS]\n");
  testing::internal::CaptureStderr();
  // The captured message is read and dropped; what matters is that a refused file leaves no
  // parameter names.
  EXPECT_EQ(refused.readEstimationFile("bad.est"), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.numParamNames, 0);
}
