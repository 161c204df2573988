// Estimation files: the line readers of the parameter model and the reader of a whole file.
//
// A file has the sections "[PARAMETERS]" (simple parameters), "[RULES]" and
// "[COMPLEX PARAMETERS]", in that order. In every section text from "//" on is a comment, and so
// are the free words after a line's content (after the five entries of a simple parameter, the
// right term of a rule, the output/hide word or the whole operation of a complex parameter); the
// last line counts even without a final newline; a byte-order mark before the first line is
// skipped. Each line goes through the model's own set-up
// calls, so the checks on names, priors, duplicates and equations are those of the model.

#include <cctype>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "estimation/TParameter.h"
#include "estimation/equation.h"
#include "estimation/TRules.h"
#include "estimation/TSampleParameters.h"
#include "foundation/TException.h"
#include "foundation/console.h"
#include "foundation/inputWords.h"
#include "foundation/messageText.h"

namespace {

std::string withoutComment(const std::string& line) {
  const size_t at = line.find("//");
  return at == std::string::npos ? line : line.substr(0, at);
}

// Words separated by blanks, tabs and line ends.
std::vector<std::string> splitWords(const std::string& text) {
  static const char* const kBlanks = " \t\r\n";
  std::vector<std::string> words;
  size_t begin = text.find_first_not_of(kBlanks);
  while (begin != std::string::npos) {
    const size_t end = text.find_first_of(kBlanks, begin);
    words.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    begin = end == std::string::npos ? end : text.find_first_not_of(kBlanks, end);
  }
  return words;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Throws kind 1 with message and the line number; errorLine, when given, goes to the error
// stream first with the line number.
[[noreturn]] void refuseLine(const char* errorLine, const std::string& message, int lineNumber) {
  if (errorLine) std::cerr << errorLine << " on line " << lineNumber << std::endl;
  throw TException(withLineNumber(my_string(message.c_str()), lineNumber), EXCEPTION_ERROR);
}

// isInt is the whole word 0 or 1.
int readIsInt(const std::string& word, const char* message, int lineNumber) {
  if (word == "0") return 0;
  if (word == "1") return 1;
  refuseLine("Incorrect value for isInt in parameter definition", message, lineNumber);
}

enum class Section : int { none = 0, parameters = 1, rules = 2, complex = 3 };

const char* headerText(Section s) {
  switch (s) {
    case Section::parameters: return "[PARAMETERS]";
    case Section::rules: return "[RULES]";
    case Section::complex: return "[COMPLEX PARAMETERS]";
    default: return "";
  }
}

// The section header a line holds, none when it holds none. A line with two headers is refused,
// and so is a header written in another case ("[parameters]"), which would otherwise be taken
// for text or a parameter line.
Section headerOf(const std::string& text, int lineNumber) {
  Section found = Section::none;
  for (Section s : {Section::parameters, Section::rules, Section::complex}) {
    if (text.find(headerText(s)) == std::string::npos) continue;
    if (found != Section::none) refuseLine(nullptr, "Two section headers on one line", lineNumber);
    found = s;
  }
  if (found != Section::none) return found;
  const std::string lower = lowerCase(text);
  for (Section s : {Section::parameters, Section::rules, Section::complex}) {
    const size_t at = lower.find(lowerCase(headerText(s)));
    if (at == std::string::npos) continue;
    refuseLine(nullptr,
               "Unknown section header \"" + text.substr(at, std::strlen(headerText(s))) +
                   "\": the sections are [PARAMETERS], [RULES] and [COMPLEX PARAMETERS], in capitals,",
               lineNumber);
  }
  return found;
}

void readSections(std::istream& is, TSampleParameters& model) {
  Section current = Section::none;
  std::string raw;
  int lineNumber = 0;
  while (std::getline(is, raw)) {
    if (++lineNumber == 1) removeByteOrderMark(raw);
    const Section header = headerOf(withoutComment(raw), lineNumber);
    if (header != Section::none) {
      // The sections come in a fixed order, each at most once, starting with the parameters.
      if (header <= current || (current == Section::none && header != Section::parameters)) {
        refuseLine(nullptr,
                   std::string("Section header ") + headerText(header) +
                       " is repeated or out of order (the sections are [PARAMETERS], then [RULES], then "
                       "[COMPLEX PARAMETERS], each at most once)",
                   lineNumber);
      }
      current = header;
      continue;
    }
    my_string line(raw.c_str());
    switch (current) {
      case Section::none: break;  // text before the first section
      case Section::parameters: {
        TParameter p;
        if (p.readSimpleParameter(line, lineNumber)) {
          model.addSimpleParameter(p.isInt, p.name, p.distrType, p.min, p.max, p.output, p.bounded, lineNumber);
        }
        break;
      }
      case Section::rules: {
        TRules rule;
        if (rule.read(line, model.parameters, lineNumber)) model.addRule(line, lineNumber);
        break;
      }
      case Section::complex: {
        TParameter p;
        if (p.readComplexParameter(line, model.parameters, lineNumber)) {
          model.addComplexParameter(p.isInt, p.name, p.equation, p.output, lineNumber);
        }
        break;
      }
    }
  }
  if (is.bad()) refuseLine(nullptr, "The file cannot be read beyond this line", lineNumber);
  if (model.numSimple == 0) {
    throw TException(my_string("No simple parameter is defined: the [PARAMETERS] section is missing or empty"),
                     EXCEPTION_ERROR);
  }
}

}  // namespace

int TParameter::readSimpleParameter(const my_string& line, int lineNumber) {
  const std::vector<std::string> words = splitWords(withoutComment(line.c_str()));
  if (words.empty()) return 0;
  if (words.size() < 5) {
    refuseLine(nullptr,
               "A simple parameter needs five entries (isInt name prior min max), not " +
                   std::to_string(words.size()),
               lineNumber);
  }
  const int integer = readIsInt(words[0], "Incorrect value for parameter isInt", lineNumber);
  const std::string prior = lowerCase(words[2]);
  if (prior.find("unif") == std::string::npos) {
    refuseLine("Incorrect value for distrType in parameter definition file",
               "Incorrect value for distrType in parameter definition file ", lineNumber);
  }
  const int priorType = prior.find("log") != std::string::npos ? 1 : 0;
  double priorMin = 0;
  double priorMax = 0;
  if (!parseFiniteNumber(words[3].c_str(), priorMin)) {
    refuseLine(nullptr, "Incorrect value for min in parameter definition file ", lineNumber);
  }
  if (!parseFiniteNumber(words[4].c_str(), priorMax)) {
    refuseLine(nullptr, "Incorrect value for max in parameter definition file ", lineNumber);
  }
  // After the five entries: the words output, hide and bounded, anywhere, and a comment, which
  // begins with a word; a number right after the entries is one entry too many.
  bool outputWord = false;
  bool hideWord = false;
  bool boundedWord = false;
  bool inComment = false;
  for (size_t i = 5; i < words.size(); ++i) {
    const std::string word = lowerCase(words[i]);
    if (word == "output") {
      outputWord = true;
    } else if (word == "hide") {
      hideWord = true;
    } else if (word == "bounded") {
      boundedWord = true;
    } else if (!inComment && beginsWithNumber(word)) {
      refuseLine(nullptr,
                 "Number \"" + clipForMessage(words[i]) + "\" after the five entries of parameter " +
                     clipForMessage(words[1]) + " (isInt name prior min max): only the words output, hide, bounded "
                     "and a comment may follow them",
                 lineNumber);
    } else {
      inComment = true;
    }
  }
  setSimple(integer, my_string(words[1].c_str()), priorType, priorMin, priorMax, outputWord || !hideWord, boundedWord,
            lineNumber);
  return 1;
}

int TParameter::readComplexParameter(my_string& line, const MY_TArrayAsVector<TParameter>& previous,
                                     int lineNumber) {
  const std::string text = withoutComment(line.c_str());
  const std::vector<std::string> words = splitWords(text);
  if (words.empty()) return 0;
  const int integer = readIsInt(words[0], "Incorrect value for isInt in parameter definition file ", lineNumber);
  // "name = equation"; the "=" may touch the name or the equation.
  const std::string rest = text.substr(text.find(words[0]) + words[0].size());
  const size_t equals = rest.find('=');
  const std::vector<std::string> nameWords = splitWords(equals == std::string::npos ? rest : rest.substr(0, equals));
  if (equals == std::string::npos || nameWords.size() > 1) {
    refuseLine("Missing \"=\" assignement of complex parameter", "Missing \"=\" assignement of complex parameter  ",
               lineNumber);
  }
  const my_string parName(nameWords.empty() ? "" : nameWords[0].c_str());
  const std::string written = rest.substr(equals + 1);

  // The equation ends at the first word that may begin a comment after a whole operation that
  // reads ("NANC / 10 e2 relative size" is NANC / 10), or at the first output, hide or bounded
  // word standing there; a name written with blanks in it goes on to the word that completes it.
  // With no such word, it ends where its line does, less the output and hide words at its end.
  struct Keywords {
    bool output = false;
    bool hide = false;
    bool bounded = false;
    bool take(const std::string& word) {
      const std::string lower = lowerCase(word);
      output = output || lower == "output";
      hide = hide || lower == "hide";
      bounded = bounded || lower == "bounded";
      return lower == "output" || lower == "hide" || lower == "bounded";
    }
  };
  auto readAs = [&](size_t end, const Keywords& keywords) {
    setComplex(integer, parName, my_string(written.substr(0, end).c_str()), keywords.output || !keywords.hide, previous,
               lineNumber);
    std::string kept = words[0];
    for (const std::string& word : splitWords(rest.substr(0, equals + 1 + end))) kept += " " + word;
    line = my_string(kept.c_str());
  };

  // Trailing output / hide words; "output" wins when both are given. A word that touches the "="
  // is part of the equation.
  Keywords trailing;
  static const char* const kBlanks = " \t\r\n";
  size_t end = written.size();
  for (size_t last; end > 0 && (last = written.find_last_not_of(kBlanks, end - 1)) != std::string::npos;) {
    const size_t blank = written.find_last_of(kBlanks, last);
    if (blank == std::string::npos) break;
    const std::string word = lowerCase(written.substr(blank + 1, last - blank));
    if (word != "output" && word != "hide") break;
    trailing.take(word);
    end = blank;
  }

  // The places the equation may end, shortest first; a keyword ends it for good.
  struct Candidate {
    size_t end;
    Keywords keywords;
  };
  std::vector<Candidate> candidates;
  bool keywordCut = false;
  for (const size_t cut : commentStarts(written, isCompleteEquation)) {
    Candidate c{cut, Keywords()};
    for (const std::string& word : splitWords(written.substr(cut))) c.keywords.take(word);
    candidates.push_back(c);
    const size_t wordEnd = written.find_first_of(kBlanks, cut);
    if (Keywords().take(written.substr(cut, wordEnd == std::string::npos ? wordEnd : wordEnd - cut))) {
      keywordCut = true;
      break;
    }
  }
  if (!keywordCut) candidates.push_back({end, trailing});
  // The first candidate's refusal is the one reported when none reads.
  std::exception_ptr firstRefusal;
  for (const Candidate& c : candidates) {
    try {
      readAs(c.end, c.keywords);
    } catch (const TException&) {
      if (!firstRefusal) firstRefusal = std::current_exception();
      continue;
    }
    if (c.keywords.bounded) {
      refuseLine(nullptr,
                 "Complex parameter " + clipForMessage(parName.c_str()) +
                     " cannot be bounded: bounded applies to the simple parameters, which the maximisation searches",
                 lineNumber);
    }
    return 1;
  }
  std::rethrow_exception(firstRefusal);
}

int TRules::read(my_string& line, const MY_TArrayAsVector<TParameter>& previous, int lineNumber) {
  line.remove_comments();
  my_string glued = line;
  glued.remove_blanks();
  if (glued.is_null()) {
    line = glued;
    return 0;
  }
  setFromText(line, previous, lineNumber);
  line = leftTerm + op + rightTerm;
  return 1;
}

int TSampleParameters::readEstimationFile(const my_string& path) {
  if (consoleOutput) std::cout << "Reading parameter settings file " << path << "..." << "\n";
  std::ifstream file(path.c_str());
  if (!file) {
    std::cerr << "Parameter settings file \"" << path << "\" cannot be found. Aborting procedure." << std::endl;
    return 0;
  }
  try {
    readSections(file, *this);
  } catch (const TException& e) {
    std::cerr << "\nProblem reading the parameter settings file \"" << path << "\"\n"
              << "Error message : " << e.message << "\n"
              << "...exiting" << std::endl;
    return 0;
  }
  if (consoleOutput) std::cout << "done reading parameter settings file!" << "\n";
  return 1;
}
