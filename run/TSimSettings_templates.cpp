// Estimation, template and definition files of the run settings: the parameter names and value
// rows of a template run, and the parameter-file text made from the template for each run.

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/templateSubstitution.h"
#include "foundation/GlobalRandom.h"
#include "foundation/console.h"
#include "foundation/inputWords.h"
#include "foundation/messageText.h"
#include "foundation/processWide.h"
#include "run/TSimSettings.h"
#include "run/templateFiles.h"
#include "run/globals.h"

namespace {

enum class ReadResult { ok, notOpened, failed };

// The whole file as text. A read that fails after the file opened is reported here.
ReadResult readTextFile(const std::string& path, std::string& text) {
  // Binary mode keeps every byte, carriage returns included, so text that is substituted and
  // written back keeps its line endings.
  std::ifstream file(path, std::ios::binary);
  if (!file) return ReadResult::notOpened;
  std::ostringstream content;
  // A file with no characters sets failbit on `content`, so only badbit counts as a failure here
  // and an empty file reads as empty text.
  content << file.rdbuf();
  if (file.bad() || content.bad()) {
    std::cerr << "Unable to read file \"" << path << "\"" << std::endl;
    return ReadResult::failed;
  }
  // `text` is assigned only on success; on notOpened or failed it keeps what the caller passed in.
  text = content.str();
  return ReadResult::ok;
}

// Words separated by blanks, tabs and carriage returns, before a comment ("//").
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // With no "//" the find gives npos and the whole line is kept. Operator `>>` skips blanks, tabs
  // and the '\r' of CRLF lines, so "a\tb // c\r" gives {"a", "b"}.
  std::istringstream in(line.substr(0, line.find("//")));
  while (in >> word) words.push_back(word);
  return words;
}

std::vector<std::string> names(const TSimSettings& s) {
  std::vector<std::string> v;
  // Both bounds are checked, so a name list shorter than numParamNames yields only the names it
  // holds.
  for (int i = 0; i < s.numParamNames && i < s.paramNames.count; ++i) v.emplace_back(s.paramNames[i].c_str());
  return v;
}

// The template as seen from the output directory, one level below the directory of the run.
std::string templatePathFromOutputDirectory(const my_string& tpl) {
  const std::string name = tpl.c_str();
  // A name starting with '/' is kept as it is; any other gains "../", so "model.tpl" becomes
  // "../model.tpl".
  return !name.empty() && name[0] == '/' ? name : "../" + name;
}

// True when an equation of the model uses the parameter called name (it then needs no place of
// its own in the template).
bool isOperandOfEquation(const TSampleParameters& model, const std::string& name) {
  // A name that the model does not know gives a negative id and counts as unused by any equation.
  const int id = getParamId(my_string(name.c_str()), model.parameters);
  if (id < 0) return false;
  for (int i = 0; i < model.getNumParameters(); ++i) {
    const TParameter& p = model.parameters[i];
    // Only complex parameters have operands, and any of the four operand ids counts as a use.
    if (p.isComplex && (p.leftId == id || p.rightId == id || p.trueId == id || p.falseId == id)) return true;
  }
  return false;
}

}  // namespace

namespace templateFiles {

bool writeTextFile(const std::string& path, const std::string& text) {
  // Without this reset, a leftover errno from an earlier call could be printed as the reason.
  errno = 0;  // the reason is the open's or the write's
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing before the test catches a failure in flushing the buffered text, not only a failure to
  // open.
  file.close();
  if (!file) {
    std::cerr << "Unable to write file \"" << path << "\"" << reasonText(errno) << std::endl;
    return false;
  }
  return true;
}

bool substituteRow(const TSimSettings& s, const std::string& tpl, const std::string& text, const TParamValues& row,
                   std::string& result) {
  // Values beyond numParamNames are ignored. With 3 names and a row of 5 values, only the first 3
  // are substituted.
  if (s.paramNames.count < s.numParamNames || row.size() < s.numParamNames) {
    std::cerr << "A row of " << row.size() << " parameter values cannot fill the " << s.numParamNames
              << " parameter names of template file \"" << tpl << "\"" << std::endl;
    return false;
  }
  std::vector<std::string> values;
  for (int i = 0; i < s.numParamNames; ++i) values.emplace_back(row[i].c_str());
  result = substituteParameterNames(text, names(s), values);
  return true;
}

std::string bestParFileName(const my_string& tplParFileName) {
  my_string base = tplParFileName;
  base.remove_path();
  base.remove_extension();
  // The "_maxL.par" name is built from what my_string leaves after removing the path and extension
  // of the template's parameter-file name.
  return std::string(base.c_str()) + "_maxL.par";
}

bool readTemplateFromOutputDirectory(const my_string& tpl, std::string& text) {
  const std::string path = templatePathFromOutputDirectory(tpl);
  const ReadResult r = readTextFile(path, text);
  // A failed read was already reported by readTextFile, so only the open failure is said here.
  if (r == ReadResult::notOpened) std::cerr << "Unable to open template file \"" << path << "\"" << std::endl;
  return r == ReadResult::ok;
}

}  // namespace templateFiles

int TSimSettings::readEstimationFile(const my_string& path) {
  // On a failed read, the names, rows and model state are left as they were before.
  if (!sampleParameters.readEstimationFile(path)) return 0;
  sampleParameters.defineSearchRangesBoundariesAccordingToRules();
  paramNames.Flush();
  numParamNames = 0;
  for (int i = 0; i < sampleParameters.getNumParameters(); ++i) {
    // The names are rebuilt from the model. numParamNames counts only the names actually added, so
    // it matches paramNames up to the failing Add.
    if (!paramNames.Add(sampleParameters.parameters[i].name)) {
      std::cerr << "Not enough memory for the parameter names of file \"" << path << "\"" << std::endl;
      return 0;
    }
    ++numParamNames;
  }
  // Rows made for earlier names no longer fit the new ones.
  paramValueRows.FlushFast();
  return 1;
}

int TSimSettings::readDefinitionFile(const my_string& def, const my_string& /*tpl*/, const bool& simpleOnly) {
  // The names and rows are cleared before anything is read. Rows of an earlier definition are
  // never mixed with new ones, even when this read fails midway.
  paramNames.Flush();
  numParamNames = 0;
  numDefinitionRows = 0;
  paramValueRows.FlushFast();

  std::ifstream file(def.c_str());
  if (!file) {
    std::cerr << "Unable to open definition file \"" << def << "\"" << std::endl;
    return 0;
  }
  int lineNumber = 0;
  // The lambda returns 0, so `return refuse(...)` both reports and fails. It captures lineNumber
  // by reference, so each message names the line being read.
  auto refuse = [&](const std::string& what) {
    std::cerr << "Definition file \"" << def << "\", line " << lineNumber << ": " << what << std::endl;
    return 0;
  };
  // A value of row `row` (from 1) in column `column` (from 0) that cannot be substituted.
  auto refuseValue = [&](int row, int column, const std::string& name, const std::string& value,
                         const char* what) {
    // Columns are counted from 0 in the code but shown from 1.
    std::cerr << "Definition file \"" << def << "\", line " << lineNumber << " (row " << row << "), column "
              << column + 1 << " (" << clipForMessage(name) << "): \"" << clipForMessage(value) << "\" " << what
              << std::endl;
    return 0;
  };

  // The first line that holds more than a comment names the parameters.
  std::string raw;
  std::vector<std::string> header;
  while (header.empty() && std::getline(file, raw)) {
    // A byte order mark can only stand on the first physical line, even if that line turns out to
    // hold only a comment.
    if (++lineNumber == 1) removeByteOrderMark(raw);
    header = splitWords(raw);
  }
  if (header.empty()) {
    std::cerr << "Definition file \"" << def << "\" names no parameter" << std::endl;
    return 0;
  }
  for (size_t i = 0; i < header.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      // This is a pairwise check: "a b a" is refused when i is 2.
      if (header[i] == header[j]) return refuse("parameter " + clipForMessage(header[i]) + " is named twice");
    }
  }

  // With simpleOnly a working copy of the model computes the complex parameters of each row.
  TSampleParameters model;
  if (simpleOnly) {
    model = sampleParameters;
    std::string expected;
    // `same` starts false when the sizes differ, and the `&&` then skips header[i], so the header
    // is only indexed when it has exactly numSimple words.
    bool same = static_cast<int>(header.size()) == model.numSimple;
    for (int i = 0; i < model.numSimple; ++i) {
      if (i > 0) expected += ' ';
      expected += model.parameters[i].name.c_str();
      if (same && header[i] != model.parameters[i].name.c_str()) same = false;
    }
    // This check comes after the loop, so with no simple parameters `expected` stays empty and is
    // never shown.
    if (model.numSimple == 0) return refuse("the complex parameters are computed only with an estimation file");
    if (!same) {
      return refuse("the first line must name the simple parameters of the estimation file, in its order: " +
                    expected);
    }
  }
  const int width = static_cast<int>(header.size());
  for (const std::string& name : header) paramNames.Add(my_string(name.c_str()));
  // With simpleOnly, the complex parameters follow the header columns. With 3 simple and 2 complex
  // parameters, width is 3 and numParamNames is 5.
  for (int i = width; simpleOnly && i < model.getNumParameters(); ++i) paramNames.Add(model.parameters[i].name);
  numParamNames = simpleOnly ? model.getNumParameters() : width;
  // The results of Add are not checked one by one; a short count reveals any that failed.
  if (paramNames.count != numParamNames) {
    std::cerr << "Not enough memory for the parameter names of file \"" << def << "\"" << std::endl;
    return 0;
  }

  while (std::getline(file, raw)) {
    ++lineNumber;
    // Words after the values of a row are a comment; a number there is one value too many.
    std::vector<std::string> words = splitWords(raw);
    dropCommentWords(words, static_cast<size_t>(width));
    if (words.empty()) continue;  // blank lines are not rows
    if (static_cast<int>(words.size()) != width) {
      return refuse(std::to_string(words.size()) + " values for " + std::to_string(width) + " parameter names");
    }
    // Every value stands where the template has a number: it must be one, and finite.
    const int rowNumber = numDefinitionRows + 1;
    std::vector<double> numbers(words.size(), 0.0);
    for (int i = 0; i < width; ++i) {
      if (!parseFiniteNumber(words[i].c_str(), numbers[i])) {
        return refuseValue(rowNumber, i, header[i], words[i], "is not a finite number");
      }
    }
    // The unique_ptr owns the row until paramValueRows has taken it, so every early return frees
    // it.
    auto row = std::make_unique<TParamValues>(numParamNames);
    for (const std::string& w : words) {
      if (!row->add(my_string(w.c_str()))) return refuse("not enough memory for the values");
    }
    if (simpleOnly) {
      for (int i = 0; i < width; ++i) {
        TParameter& p = model.parameters[i];
        const double v = numbers[i];
        // A value with a fraction, such as 2.5, is refused, and so is a whole value that
        // clampToIntRange would change.
        if (p.isInt && (v != std::floor(v) || p.clampToIntRange(v) != v)) {
          return refuseValue(rowNumber, i, header[i], words[i], "is not a whole number (integer parameter)");
        }
        // Writing into the working copy lets computeComplexParameters derive this row's complex
        // values.
        p.value = v;
      }
      if (!model.computeComplexParameters()) return refuse("the complex parameters cannot be computed");
      for (int i = width; i < model.getNumParameters(); ++i) {
        if (!row->add(model.parameters[i].valueText())) return refuse("not enough memory for the values");
      }
      // modelValues holds every parameter's numeric value. createParFileFromTemplateFile later
      // copies them into sampleParameters for the run.
      for (int i = 0; i < model.getNumParameters(); ++i) row->modelValues.push_back(model.parameters[i].value);
    }
    if (row->size() != numParamNames || !paramValueRows.Add(row.get())) {
      std::cerr << "Not enough memory for the rows of definition file \"" << def << "\"" << std::endl;
      return 0;
    }
    // The row is released only after Add succeeded, so ownership passes to paramValueRows exactly
    // once.
    row.release();
    ++numDefinitionRows;
  }
  // badbit after the loop means a read error, not the end of the file.
  if (file.bad()) return refuse("the file cannot be read beyond this line");
  if (numDefinitionRows == 0) {
    std::cerr << "Definition file \"" << def << "\" has no row of parameter values" << std::endl;
    return 0;
  }
  if (simpleOnly) {
    // The estimation model takes the last row's values, and only once every row has been accepted.
    for (int i = 0; i < model.getNumParameters(); ++i) sampleParameters.parameters[i].value = model.parameters[i].value;
  }

  if (consoleOutput) {
    std::cout << "\n\nDefinition file contains...\n";
    for (int i = 0; i < numParamNames; ++i) std::cout << paramNames[i] << "\t";
    std::cout << "\n";
    for (int r = 0; r < numDefinitionRows; ++r) {
      for (int i = 0; i < numParamNames; ++i) std::cout << (*paramValueRows[r])[i] << "\t";
      std::cout << "\n";
    }
    std::cout << "\n";
    // Without simpleOnly this prints a default-constructed model.
    model.write(std::cout);
  }
  return 1;
}

int TSimSettings::drawParametersFromDistributions() {
  // Both the names and the model come from readEstimationFile.
  if (numParamNames == 0 || sampleParameters.getNumParameters() == 0) {
    std::cerr << "No parameter model to draw from: no estimation file has been read" << std::endl;
    return 0;
  }
  if (demeCollection.randomGenerator == nullptr) {
    std::cerr << "TSimSettings::drawParametersFromDistributions(): no random generator" << std::endl;
    return 0;
  }
  // The draw changes sampleParameters itself. The new row is then built from all of its
  // parameters, complex ones included.
  if (!sampleParameters.drawParameterValues(*demeCollection.randomGenerator)) return 0;
  auto row = std::make_unique<TParamValues>(sampleParameters.parameters);
  if (row->size() != sampleParameters.getNumParameters() || !paramValueRows.Add(row.get())) {
    std::cerr << "Not enough memory for a row of parameter values" << std::endl;
    return 0;
  }
  row.release();
  return 1;
}

void TSimSettings::writeParametersFromDef(std::ostream& os, int row) const {
  // A negative row writes the names as a header line, and a row that does not exist writes
  // nothing. A row shorter than the names leaves empty columns between the tabs.
  const TParamValues* values = row >= 0 ? valueRow(row) : nullptr;
  if (row >= 0 && values == nullptr) return;
  for (int i = 0; i < numParamNames && i < paramNames.count; ++i) {
    if (i > 0) os << "\t";
    if (row < 0) {
      os << paramNames[i];
    } else if (i < values->size()) {
      os << (*values)[i];
    }
  }
}

int TSimSettings::scanTplFile(const char* file) {
  std::string text;
  const ReadResult r = readTextFile(file, text);
  if (r == ReadResult::notOpened) std::cerr << "Unable to open template file \"" << file << "\"" << std::endl;
  if (r != ReadResult::ok) return 0;
  std::istringstream lines(text);
  std::string line;
  // isFREQData is process-wide and only ever set true here. Once it is set, by an earlier template
  // or this one, no more lines are scanned.
  while (!isFREQData && std::getline(lines, line)) {
    if (line.find("FREQ") != std::string::npos) setProcessWide(isFREQData, true);
  }
  const std::vector<std::string> used = names(*this);
  std::vector<int> uses;
  // Each name is substituted by itself only to count its uses; the resulting text is discarded,
  // and uses[i] matches used[i].
  substituteParameterNames(text, used, used, &uses);
  for (size_t i = 0; i < used.size(); ++i) {
    // This is only a warning: the scan still returns 1. A name used as an operand of an equation
    // is excused.
    if (uses[i] == 0 && !isOperandOfEquation(sampleParameters, used[i])) {
      std::cerr << "WARNING: parameter " << clipForMessage(used[i]) << " does not occur in template file \"" << file
                << "\" (names are matched as whole words)" << std::endl;
    }
  }
  return 1;
}

int TSimSettings::readTemplateWithRow(const TSimSwitches& sw, const char* file, const TParamValues& row,
                                      TSimSettings& preview) const {
  std::string text;
  std::string result;
  // A template that cannot be opened fails here without a message of its own.
  if (readTextFile(file, text) != ReadResult::ok || !templateFiles::substituteRow(*this, file, text, row, result)) {
    return 0;
  }
  std::istringstream in(result);
  return preview.readInputFile(sw, in, true, 0, false, true);
}

int TSimSettings::readTemplateAtPriorBounds(const TSimSwitches& sw, const char* file, bool upper,
                                            TSimSettings& preview) const {
  // The working copy leaves sampleParameters unchanged. The simple parameters take their prior
  // bounds, and the complex ones are computed from them.
  TSampleParameters model = sampleParameters;
  for (int i = 0; i < model.numSimple; ++i) {
    model.parameters[i].value = upper ? model.parameters[i].max : model.parameters[i].min;
  }
  if (!model.computeComplexParameters(false)) return 0;
  return readTemplateWithRow(sw, file, TParamValues(model.parameters), preview);
}

int TSimSettings::readTemplateAtPriorMinima(const TSimSwitches& sw, const char* file, TSimSettings& preview) const {
  return readTemplateAtPriorBounds(sw, file, false, preview);
}

int TSimSettings::readTemplateOfFirstRun(const TSimSwitches& sw, const char* file, TSimSettings& preview,
                                         bool& sameSamples) const {
  // With any row, the first run uses row 0 and sameSamples is reported as true without comparing.
  if (const TParamValues* first = valueRow(0)) {
    sameSamples = true;
    return readTemplateWithRow(sw, file, *first, preview);
  }
  sameSamples = false;
  if (!readTemplateAtPriorMinima(sw, file, preview)) return 0;
  TSimSettings upper;
  // sameSamples becomes true only when the upper-bound template also reads, has as many demes as
  // the lower one, and every sample size matches. A failed upper read still returns 1, with
  // sameSamples false.
  if (readTemplateAtPriorBounds(sw, file, true, upper) && upper.numDemes == preview.numDemes) {
    sameSamples = true;
    for (int d = 0; d < preview.numDemes && sameSamples; ++d) {
      sameSamples = upper.sampleSizes[d] == preview.sampleSizes[d];
    }
  }
  return 1;
}

int TSimSettings::createParFileFromTemplateFile(const my_string& tpl, const my_string& par, int run) {
  const TParamValues* values = valueRow(run);
  if (values == nullptr) {
    // Runs are indexed from 0 but reported from 1.
    std::cerr << "No parameter values for run " << run + 1 << " of template file \"" << tpl << "\"" << std::endl;
    return 0;
  }
  std::string text;
  if (readTextFile(tpl.c_str(), text) != ReadResult::ok) return 0;
  const TParamValues& row = *values;
  std::string result;
  if (!templateFiles::substituteRow(*this, tpl.c_str(), text, row, result)) return 0;
  std::error_code ec;
  // With the error-code overload, a parameter file that does not exist yet compares unequal, so
  // only a real overwrite of the template is refused.
  if (std::filesystem::equivalent(tpl.c_str(), par.c_str(), ec)) {
    std::cerr << "The parameter file made from template file \"" << tpl << "\" would replace the template"
              << std::endl;
    return 0;
  }
  if (!templateFiles::writeTextFile(par.c_str(), result)) {
    readFailedOnOutput = true;  // said with the file and the reason: the template is not to blame
    return 0;
  }
  // The run's model holds the values written (the parameter tables report them).
  if (static_cast<int>(row.modelValues.size()) == sampleParameters.getNumParameters()) {
    for (int i = 0; i < sampleParameters.getNumParameters(); ++i) {
      sampleParameters.parameters[i].value = row.modelValues[i];
    }
  }
  return 1;
}

int TSimSettings::createParFileFromTemplateFileNew(TParamValues& row, bool maxL) {
  // The template is read once and kept in tplText for later runs. An empty template reads again on
  // each call.
  if (tplText.empty() && !templateFiles::readTemplateFromOutputDirectory(tplFileName, tplText)) return 0;
  if (!templateFiles::substituteRow(*this, tplFileName.c_str(), tplText, row, parText)) return 0;
  // Only the maxL case writes a file; otherwise the substituted text stays in parText.
  if (maxL && !templateFiles::writeTextFile(templateFiles::bestParFileName(tplParFileName), parText)) return 0;
  return 1;
}
