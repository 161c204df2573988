// The parameter file: reading it into the settings, deriving the output names, and the echo of
// what was read to the console and to the ".simparam" record.
//
// The file is positional: every section follows one free-text heading line. A count or a rate
// is the first value of its line (empty lines before it are skipped); sample, event and block
// lines hold the values their section defines. Text from "//" on is a comment, and so are the
// words that follow the values of a line without beginning with a number ("1 historical event"),
// as stored files have always had them. A value missing, a word where a value belongs, or a number
// beyond the values a line defines is refused with one line naming the section and the line.

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/recombRecords.h"
#include "foundation/console.h"
#include "foundation/fileSystem.h"
#include "foundation/inputWords.h"
#include "foundation/messageText.h"
#include "foundation/processWide.h"
#include "run/TSimSettings.h"
#include "run/genealogyLength.h"
#include "run/globals.h"

namespace {

// Lines of a parameter file with their numbers, and the refusal of a section.
class ParFileLines {
public:
  // `label` names the text in messages: "Parameter file", or the template it was made from.
  // A quiet reader says nothing.
  ParFileLines(std::istream& is, std::string label, bool quiet = false)
      : is_(is), label_(std::move(label)), quiet_(quiet) {}

  // Next line without its line end; false at the end of input.
  bool next(std::string& line) {
    if (!std::getline(is_, line)) {
      atEnd_ = true;
      return false;
    }
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  // Next line holding more than blanks (a number read skips empty lines before it).
  bool nextNonBlank(std::string& line) {
    while (next(line)) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
    return false;
  }

  // One line on std::cerr naming where reading stopped; returns false for the reader to return.
  bool refuse(const std::string& section, const std::string& what) const {
    if (quiet_) return false;
    std::cerr << label_ << ", ";
    if (atEnd_) {
      std::cerr << "end of file";
    } else {
      std::cerr << "line " << lineNumber_;
    }
    std::cerr << " (" << section << "): " << what << std::endl;
    return false;
  }

  // One warning line on std::cerr naming the line read last; reading goes on.
  void warn(const std::string& section, const std::string& what) const {
    if (quiet_) return;
    std::cerr << "WARNING: " << label_ << ", line " << lineNumber_ << " (" << section << "): " << what << std::endl;
  }

private:
  std::istream& is_;
  std::string label_;
  int lineNumber_ = 0;
  bool atEnd_ = false;
  bool quiet_ = false;
};

enum class NumRead { ok, notANumber, nonFinite };

// Input text as a message quotes it: in double quotes, long text cut short.
std::string quotedInput(const std::string& text) {
  std::string q(1, '"');
  q += clipForMessage(text);
  q += '"';
  return q;
}

// A token that is a number as a whole ("12abc" is not); "inf", "nan" and numbers beyond the
// doubles are non-finite.
NumRead readNumber(const std::string& token, double& value) {
  if (token.empty()) return NumRead::notANumber;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size()) return NumRead::notANumber;
  if (!std::isfinite(v)) return NumRead::nonFinite;
  value = v;
  return NumRead::ok;
}

// A number with a whole value that an int holds ("3", "3.0" and "3e0" alike).
bool readWholeNumber(const std::string& token, int& value) {
  double v = 0.0;
  if (readNumber(token, v) != NumRead::ok || v != std::floor(v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

std::vector<std::string> splitTokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream ss(line);
  std::string token;
  while (ss >> token) tokens.push_back(token);
  return tokens;
}

// The words of a line before its comment ("//").
std::vector<std::string> lineWords(const std::string& line) { return splitTokens(line.substr(0, line.find("//"))); }

// The values of a line: its words before "//", less the comment that follows its first `needed`
// words: from the first word after them that does not begin with a number on.
std::vector<std::string> lineValues(const std::string& line, size_t needed) {
  std::vector<std::string> words = lineWords(line);
  dropCommentWords(words, needed);
  return words;
}

// Said of a line holding a number beyond its values.
const char* const kCommentHint = " (a comment after the values begins with a word or \"//\", not a number)";

bool readHeading(ParFileLines& lines, const std::string& section) {
  std::string line;
  if (lines.next(line)) return true;
  return lines.refuse(section, "the file ends before the heading of this section");
}

// The next non-empty line: one whole number, or with `second` a whole number optionally followed
// by another (which `second` receives; 0 when absent).
bool readCount(ParFileLines& lines, const std::string& section, int& value, int* second = nullptr,
               const char* secondName = nullptr) {
  std::string line;
  if (!lines.nextNonBlank(line)) return lines.refuse(section, "the file ends before this number");
  const std::vector<std::string> values = lineValues(line, 1);
  if (values.empty() || !readWholeNumber(values[0], value)) {
    return lines.refuse(section, "expected a whole number, found " + quotedInput(line));
  }
  const size_t most = second ? 2 : 1;
  if (second) {
    *second = 0;
    if (values.size() > 1 && !readWholeNumber(values[1], *second)) {
      return lines.refuse(section, std::string("the ") + secondName + " must be a whole number, found " +
                                       quotedInput(values[1]));
    }
  }
  if (values.size() > most) {
    return lines.refuse(section, std::string("expected ") + (second ? "at most two whole numbers" : "one whole number") +
                                     " on this line, found " + quotedInput(line) + kCommentHint);
  }
  return true;
}

// A finite real alone on the next non-empty line.
bool readReal(ParFileLines& lines, const std::string& section, double& value) {
  std::string line;
  if (!lines.nextNonBlank(line)) return lines.refuse(section, "the file ends before this number");
  const std::vector<std::string> values = lineValues(line, 1);
  switch (values.empty() ? NumRead::notANumber : readNumber(values[0], value)) {
    case NumRead::ok:
      if (values.size() > 1) {
        return lines.refuse(section, "expected one number on this line, found " + quotedInput(line) + kCommentHint);
      }
      return true;
    case NumRead::nonFinite:
      return lines.refuse(section, "the value is not a finite number: " + quotedInput(line));
    case NumRead::notANumber:
      break;
  }
  return lines.refuse(section, "expected a number, found " + quotedInput(line));
}

std::string demeText(int d) { return "deme " + std::to_string(d); }

std::string numberText(double v) {
  std::ostringstream ss;
  ss << v;
  return ss.str();
}

// The fields of a block line after its data type, by type: three that every line needs, then
// those that may be left out (their defaults apply).
const char* const kNeededFields[] = {"number of markers", "recombination rate", "mutation rate"};
struct BlockType {
  const char* word;
  DataType type;
  std::vector<const char*> optionalFields;
};
const BlockType kBlockTypes[] = {
    {"MICROSAT", MICROSAT, {"geometric parameter", "range constraint"}},
    {"DNA", DNA, {"transition rate"}},
    {"SNP", SNP, {"minimum frequency"}},
    {"RFLP", RFLP, {}},
    {"STANDARD", STANDARD, {}},
    {"FREQ", FREQ, {"word OUTEXP"}},
};

// "the number of markers, the recombination rate, the mutation rate, then optionally ..."
std::string blockFieldsText(const BlockType& t) {
  std::string text = "the number of markers, the recombination rate and the mutation rate";
  for (size_t k = 0; k < t.optionalFields.size(); ++k) {
    text += k == 0 ? ", then optionally the " : " and the ";
    text += t.optionalFields[k];
  }
  return text;
}

// The data type a block line's first word names: the first of the six words that it holds, in
// any case; null when it holds none.
const BlockType* blockTypeOf(std::string firstWord) {
  for (char& c : firstWord) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const BlockType& t : kBlockTypes) {
    if (firstWord.find(t.word) != std::string::npos) return &t;
  }
  return nullptr;
}

// The values of a block line after its data type, read one by one in their order. Once an
// optional value is a word that does not begin with a number, the rest of the line is a comment.
class BlockValues {
public:
  BlockValues(const std::vector<std::string>& values, const BlockType& type, ParFileLines& lines,
              const std::string& section)
      : values_(values), type_(type), lines_(lines), section_(section) {}

  // Needed field k (0..2) into value. False after a refusal.
  bool needed(int k, double& value) {
    if (pos_ >= values_.size()) {
      return lines_.refuse(section_, std::string("the ") + type_.word + " block line has no " + kNeededFields[k] +
                                         ": it holds " + blockFieldsText(type_));
    }
    return number(kNeededFields[k], value);
  }
  // Optional field k into value when the line holds it (value kept otherwise). False after a refusal.
  bool optional(int k, double& value) {
    return atComment() || number(type_.optionalFields[static_cast<size_t>(k)], value);
  }
  // True, and the word taken, when the next word holds `word` in any case.
  bool flagWord(const char* word) {
    if (inComment_ || pos_ >= values_.size()) return false;
    std::string upper = values_[pos_];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(word) == std::string::npos) return false;
    ++pos_;
    return true;
  }
  // False after a refusal when a number follows the values of the line's type.
  bool noMore() {
    if (atComment()) return true;
    return lines_.refuse(section_, std::string("the ") + type_.word + " block line holds more values than " +
                                       blockFieldsText(type_) + ", found " + quotedInput(values_[pos_]) + kCommentHint);
  }

private:
  // True at the end of the line or in its comment.
  bool atComment() {
    if (pos_ < values_.size() && !beginsWithNumber(values_[pos_])) inComment_ = true;
    return inComment_ || pos_ >= values_.size();
  }
  bool number(const char* field, double& value) {
    const std::string& token = values_[pos_++];
    switch (readNumber(token, value)) {
      case NumRead::ok:
        return true;
      case NumRead::nonFinite:
        return lines_.refuse(section_, std::string("the ") + field + " " + quotedInput(token) + " is not a finite number");
      case NumRead::notANumber:
        break;
    }
    return lines_.refuse(section_, std::string("the ") + field + " " + quotedInput(token) + " is not a number");
  }

  const std::vector<std::string>& values_;
  const BlockType& type_;
  ParFileLines& lines_;
  const std::string& section_;
  size_t pos_ = 0;
  bool inComment_ = false;
};

// A value that must lie in [low, high] (or [low, high) when `highIncluded` is false).
bool checkRange(ParFileLines& lines, const std::string& section, const char* field, double v, double low, double high,
                bool highIncluded, const char* meaning = "") {
  if (v >= low && (highIncluded ? v <= high : v < high)) return true;
  return lines.refuse(section, std::string("the ") + field + " must lie in [" + numberText(low) + ", " +
                                   numberText(high) + (highIncluded ? "]" : ")") + meaning + ", found " +
                                   numberText(v));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------------------

namespace {

// Reads one block line into `block`; the rates and type values also go to the settings'
// current-block fields. False after a refusal.
bool readBlockLine(TSimSettings& s, ParFileLines& lines, const std::string& section, TBlock& block) {
  std::string line;
  if (!lines.next(line)) return lines.refuse(section, "the file ends before this block line");
  std::vector<std::string> values = lineWords(line);
  const BlockType* type = values.empty() ? nullptr : blockTypeOf(values[0]);
  if (!type) {
    return lines.refuse(section, "a block line must name its data type (MICROSAT, DNA, SNP, RFLP, STANDARD "
                                 "or FREQ), found " + quotedInput(line));
  }
  values.erase(values.begin());
  BlockValues in(values, *type, lines, section);
  double markers = 0.0;
  if (!in.needed(0, markers)) return false;
  if (markers < 1.0 || markers > static_cast<double>(INT_MAX)) {
    return lines.refuse(section, "the number of markers must be at least 1, found " + numberText(markers));
  }
  if (!in.needed(1, s.curRecRate) || !in.needed(2, s.curMutRate)) return false;
  // A probability per generation between adjacent markers; 0.5 leaves them unlinked.
  if (!checkRange(lines, section, "recombination rate between adjacent markers", s.curRecRate, 0.0, 0.5, true,
                  " (0.5: unlinked markers)")) {
    return false;
  }
  if (s.curMutRate < 0.0) {
    return lines.refuse(section, "the mutation rate must be 0 or more, found " + numberText(s.curMutRate));
  }

  block = TBlock();
  block.dataType = type->type;
  block.numMarkers = static_cast<long>(markers);
  block.recRate = s.curRecRate;
  block.mutRate = s.curMutRate;
  switch (type->type) {
    case MICROSAT: {
      s.curGeomParam = 0.0;
      double range = 0.0;
      if (!in.optional(0, s.curGeomParam) || !in.optional(1, range)) return false;
      // Steps are geometric: a step of k + 1 has probability (1 - p) p^k.
      if (!checkRange(lines, section, "geometric parameter", s.curGeomParam, 0.0, 1.0, false, " (0: single steps)")) {
        return false;
      }
      if (range < 0.0 || range > static_cast<double>(INT_MAX)) {
        return lines.refuse(section, "the range constraint must be 0 or more, found " + numberText(range));
      }
      s.curRangeConstraint = static_cast<int>(range);
      if (s.curRangeConstraint == 1) s.curRangeConstraint = 0;  // stored as no constraint
      block.geomParam = s.curGeomParam;
      block.rangeConstraint = s.curRangeConstraint;
      break;
    }
    case DNA:
      s.curTransitionRate = 0.33;
      if (!in.optional(0, s.curTransitionRate) ||
          !checkRange(lines, section, "transition rate", s.curTransitionRate, 0.0, 1.0, true)) {
        return false;
      }
      block.transitionRate = s.curTransitionRate;
      break;
    case SNP:
      if (!in.optional(0, block.minFreq) ||
          !checkRange(lines, section, "minimum frequency", block.minFreq, 0.0, 0.5, true)) {
        return false;
      }
      break;
    case FREQ:
      s.outputExpectedSFS = in.flagWord("OUTEXP");
      break;
    default:
      break;
  }
  if (!in.noMore()) return false;
  // RFLP markers take their place on the chromosome but no mutation model lays sites on them.
  if (block.dataType == RFLP && block.mutRate > 0.0) {
    lines.warn(section, "RFLP blocks get no mutations: the markers of this block carry allele 0 in every gene "
                        "copy, whatever the mutation rate");
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The model as read: shown on the console and kept in the run's ".simparam" record
// ---------------------------------------------------------------------------------------------

namespace {

// Label of a block in the echo: the console names the type, the record says what it holds.
std::string blockLabel(int type, bool record) {
  switch (type) {
    case MICROSAT:
      return std::string(record ? "MICROSAT loci:" : "MICROSAT:") +
             "\n      recombination, mutation rates, geometric parameter, and range constraint : ";
    case RFLP:
      return std::string(record ? "RFLP loci:" : "RFLP    :") +
             "\n      recombination and mutation rates                  : ";
    case DNA:
      return std::string(record ? "DNA loci:" : "DNA     :") +
             "\n      recombination, mutation rates and transition rates :";
    case SNP:
      return std::string(record ? "SNP loci:" : "SNP     :") +
             "\n      recombination rate and minimum frequency      : ";
    case FREQ:
      return std::string("Data type: ") + (record ? "FREQ data:" : "FREQ   :") +
             "  recombination and mutation rates\n";
    default:
      return std::string(record ? "STANDARD loci:" : "STANDARD     :") +
             "\n      recombination rate and minimum frequency      : ";
  }
}

void writeBlock(std::ostream& os, const TBlock& b, bool outputExpectedSFS, const TSimSwitches& sw, bool record) {
  const char* sep = "   ";
  os << "\n   " << b.numMarkers << " partially linked " << blockLabel(b.dataType, record);
  std::ostringstream values;
  values << std::fixed << std::setprecision(10) << b.recRate << sep << b.mutRate;
  switch (b.dataType) {
    case MICROSAT:
      values << sep << b.geomParam << sep << b.rangeConstraint;
      break;
    case DNA:
      values << sep << b.transitionRate;
      break;
    case SNP:
      values << sep << b.minFreq;
      break;
    default:
      break;
  }
  os << values.str();
  if (b.dataType == FREQ) {
    if (outputExpectedSFS && sw.compMAF) {
      os << "\n   Output expected MAF spectrum";
    } else {
      os << "\n   Do not output expected MAF spectrum";
    }
    if (outputExpectedSFS && sw.compDAF) {
      os << (record ? "\n  Output expected DAF spectrum" : "\n   Output expected DAF spectrum");
    } else {
      os << "\n   Do not output expected DAF spectrum";
    }
  }
  os << "\n";
}

// What was read, as the console shows it or as the ".simparam" record holds it.
std::string echoText(const TSimSettings& s, const TSimSwitches& sw, bool record) {
  std::ostringstream os;
  if (record) {
    os << "Simulation parameters for current simulations\n"
       << "=============================================\n\n";
  }
  os << "\nDeme sizes\n";
  for (int d = 0; d < s.numDemes; ++d) os << "Deme " << d << "\t" << s.demeSizes[d] << "\n";
  os << "\n";
  os << "\nSample sizes\n";
  for (int d = 0; d < s.numDemes; ++d) os << "Deme " << d << "\t" << s.sampleSizes[d] << "\n";
  os << "\nSample ages\n";
  for (int d = 0; d < s.numDemes; ++d) os << "Deme " << d << "\t" << s.sampleAges[d] << "\n";
  os << "\n";
  os << "Growth rates\n";
  for (int d = 0; d < s.numDemes; ++d) os << "Deme " << d << "\t" << s.growthRates[d] << "\n";
  os << "\n";
  for (int m = 0; m < s.numMigMatrices; ++m) {
    std::ostringstream matrix;  // the matrix's own formatting stays local
    matrix << s.migrationMatrices[m];
    if (record) {
      os << "\nMigration matrix\n"
         << "Note that migration rates have been pre-multiplied by factor TDemeCollection::CTTimeUnit ("
         << static_cast<long>(TDemeCollection::CTTimeUnit) << ")\n";
    } else {
      os << "\nMigration matrix ";
    }
    os << matrix.str();
  }
  os << "\nHistorical events\n";
  for (int e = 0; e < s.events.count; ++e) {
    std::ostringstream event;
    event << s.events[e];
    os << "Event " << e << "\n" << event.str() << "\n";
  }
  if (s.events.count == 0) os << "No historical events defined in input file ...\n";
  os << "\nNumber of independent loci to simulate : " << s.numLoci;
  if (s.ownStructurePerLocus) {
    os << "\nEach with a different chromosomal structure\n";
  } else {
    os << (record ? "\nWith the same chromosomal structure\n" : "\nwith the same chromosomal structure\n");
  }
  for (int k = 0; k < s.numChromStructures; ++k) {
    os << "\nNumber of linkage blocks to simulate in structure " << (k + 1) << ": " << s.numBlocks[k] << "\n";
    for (int b = 0; b < s.blocks[k].count; ++b) writeBlock(os, s.blocks[k][b], s.outputExpectedSFS, sw, record);
  }
  return os.str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

namespace {

bool readDemeSizes(TSimSettings& s, ParFileLines& lines) {
  const std::string section = "deme sizes";
  if (!readHeading(lines, section)) return false;
  for (int d = 0; d < s.numDemes; ++d) {
    double size = 0.0;
    if (!readReal(lines, section, size)) return false;
    if (size < 0.0 || size >= 9.2e18) {
      return lines.refuse(section, "the size of " + demeText(d) + " must be 0 or more, found " + numberText(size));
    }
    s.demeSizes.Add(static_cast<long>(size));
  }
  return true;
}

// Sample lines: size, then optional age, then optional inbreeding coefficient.
bool readSampleLines(TSimSettings& s, ParFileLines& lines) {
  const std::string section = "sample sizes";
  if (!readHeading(lines, section)) return false;
  std::string line;
  for (int d = 0; d < s.numDemes; ++d) {
    if (!lines.next(line)) return lines.refuse(section, "the file ends before the sample line of " + demeText(d));
    std::vector<std::string> tokens = lineValues(line, 1);
    if (tokens.empty()) return lines.refuse(section, "the sample line of " + demeText(d) + " is empty");
    if (tokens.size() > 3) {
      return lines.refuse(section, "the sample line of " + demeText(d) + " holds " + std::to_string(tokens.size()) +
                                       " values: the sample size, then optionally the sample age and the inbreeding "
                                       "coefficient" + kCommentHint);
    }
    double values[3] = {0.0, 0.0, 0.0};  // size, age, inbreeding coefficient
    for (size_t k = 0; k < tokens.size(); ++k) {
      if (readNumber(tokens[k], values[k]) != NumRead::ok) {
        return lines.refuse(section, quotedInput(tokens[k]) + " is not a finite number (" + demeText(d) + ")");
      }
    }
    const double size = values[0], age = values[1], inbreeding = values[2];
    if (size < 0.0) {
      return lines.refuse(section,
                          "the sample size of " + demeText(d) + " must be 0 or more, found " + numberText(size));
    }
    // A genealogy of n gene copies has 2n - 1 nodes and coalescence rates for up to 2n lineages:
    // both counts must fit an int.
    if (size >= static_cast<double>(TTree::maxTips) + 1.0) {
      return lines.refuse(section, "the sample size of " + demeText(d) + " is too large: a genealogy holds at most " +
                                       std::to_string(TTree::maxTips) + " gene copies, found " + clipForMessage(tokens[0]));
    }
    if (age < 0.0) {
      return lines.refuse(section,
                          "the sample age of " + demeText(d) + " cannot be negative, found " + numberText(age));
    }
    if (age >= 9.2e18) return lines.refuse(section, "the sample age of " + demeText(d) + " is too large");
    if (inbreeding < 0.0 || inbreeding > 1.0) {
      return lines.refuse(section, "the inbreeding coefficient of " + demeText(d) + " must lie in [0, 1], found " +
                                       numberText(inbreeding));
    }
    const int copies = static_cast<int>(size);
    if (copies > TTree::maxTips - s.totalSampleSize) {
      return lines.refuse(section, "the total sample size is too large: a genealogy holds at most " +
                                       std::to_string(TTree::maxTips) + " gene copies, the demes up to " +
                                       demeText(d) + " hold " +
                                       std::to_string(static_cast<long long>(s.totalSampleSize) + copies));
    }
    // Inbreeding joins the two gene copies of an individual: the sample must be whole individuals.
    if (inbreeding > 0.0 && copies % 2 != 0) {
      return lines.refuse(section, "the sample of " + demeText(d) + " has an odd number of gene copies (" +
                                       std::to_string(copies) + "): an inbreeding coefficient needs whole "
                                       "individuals of two gene copies each");
    }
    s.sampleSizes.Add(copies);
    s.totalSampleSize += copies;
    s.sampleAges.Add(age);
    s.inbreedingCoefs.Add(inbreeding);
    // An ancient sample enters the genealogy at its age: an activation event, listed before the
    // events of the file so that it comes first at equal times.
    if (age != 0.0) s.events.Add(THistoricalEvent::sampleActivationEvent(d, age));
  }
  if (s.totalSampleSize < 2) {
    return lines.refuse(section, "a genealogy needs at least 2 sampled gene copies, found " +
                                     std::to_string(s.totalSampleSize));
  }
  return true;
}

bool readGrowthRates(TSimSettings& s, ParFileLines& lines) {
  const std::string section = "growth rates";
  if (!readHeading(lines, section)) return false;
  for (int d = 0; d < s.numDemes; ++d) {
    double rate = 0.0;
    if (!readReal(lines, section, rate)) return false;
    // Rates are used per continuous-time unit of CTTimeUnit generations.
    if (!std::isfinite(rate * TDemeCollection::CTTimeUnit)) {
      return lines.refuse(section, "the growth rate of " + demeText(d) + " is too large, found " + numberText(rate));
    }
    s.growthRates.Add(rate);
  }
  return true;
}

// Migration matrices, rates stored multiplied by CTTimeUnit; without any, one zero matrix.
bool readMigrationMatrices(TSimSettings& s, ParFileLines& lines) {
  const std::string countSection = "number of migration matrices";
  if (!readHeading(lines, countSection) || !readCount(lines, countSection, s.numMigMatrices)) return false;
  if (s.numMigMatrices < 0) return lines.refuse(countSection, "the number cannot be negative");
  const int n = s.numDemes;
  std::string line;
  for (int m = 0; m < std::max(s.numMigMatrices, 1); ++m) {
    TMigrationMatrix matrix;
    matrix.size = n;
    if (!matrix.allocate_matrix()) return false;
    if (s.numMigMatrices > 0) {
      const std::string section = "migration matrix " + std::to_string(m);
      if (!readHeading(lines, section)) return false;
      for (int i = 0; i < n; ++i) {
        if (!lines.nextNonBlank(line)) return lines.refuse(section, "the file ends before row " + std::to_string(i));
        std::vector<std::string> tokens = lineValues(line, static_cast<size_t>(n));
        if (static_cast<int>(tokens.size()) != n) {
          return lines.refuse(section, "row " + std::to_string(i) + " must hold " + std::to_string(n) +
                                           " rates, one per deme, found " + quotedInput(line) +
                                           (static_cast<int>(tokens.size()) > n ? kCommentHint : ""));
        }
        for (int j = 0; j < n; ++j) {
          double rate = 0.0;
          const NumRead result = readNumber(tokens[j], rate);
          if (result == NumRead::nonFinite) {
            return lines.refuse(section, "the rate " + quotedInput(tokens[j]) + " is not a finite number");
          }
          if (result != NumRead::ok) {
            return lines.refuse(section, "the rate " + quotedInput(tokens[j]) + " is not a number");
          }
          if (rate < 0.0) return lines.refuse(section, "migration rates cannot be negative, found " + quotedInput(tokens[j]));
          if (!std::isfinite(rate * TDemeCollection::CTTimeUnit)) {
            return lines.refuse(section, "the rate " + quotedInput(tokens[j]) + " is too large");
          }
          matrix.rows[i][j] = rate * TDemeCollection::CTTimeUnit;
        }
      }
    }
    s.migrationMatrices.Add(matrix);
  }
  return true;
}

// The seven values of an event line, each of the form its field takes; `fields` receives them
// separated by single blanks. False after a refusal.
bool checkEventLine(ParFileLines& lines, const std::string& section, const std::string& line, std::string& fields) {
  static const char* const names[] = {"time",         "source deme",          "sink deme",
                                      "proportion of migrants", "new relative size", "new growth rate",
                                      "new migration matrix"};
  const std::vector<std::string> values = lineValues(line, 7);
  double v = 0.0;
  if (values.empty() || readNumber(values[0], v) == NumRead::notANumber) {
    return lines.refuse(section, "an event line starts with its time, found " + quotedInput(line));
  }
  // The text without the keywords, in lower case.
  auto withoutWords = [](std::string text, std::initializer_list<const char*> words) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : words) {
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word)) text.erase(at, std::strlen(word));
    }
    return text;
  };
  if (values.size() != 7) {
    // The values the line holds are those before its comment, which begins at the first word that
    // is not a number, nor keep or nomig where the growth rate and the matrix take them.
    const std::vector<std::string> words = lineWords(line);
    size_t held = 1;
    while (held < words.size() &&
           (beginsWithNumber(words[held]) || (held == 5 && withoutWords(words[held], {"keep"}).empty()) ||
            (held == 6 && withoutWords(words[held], {"keep", "nomig"}).empty()))) {
      ++held;
    }
    auto joinedWords = [&](size_t from, size_t to) {
      std::string text;
      for (size_t k = from; k < to; ++k) text += (text.empty() ? "" : " ") + words[k];
      return text;
    };
    const std::string found = held < words.size() ? quotedInput(joinedWords(0, held)) + ", then the comment " +
                                                         quotedInput(joinedWords(held, words.size()))
                                                   : quotedInput(line);
    return lines.refuse(section, "an event line holds 7 values (time, source deme, sink deme, proportion of "
                                 "migrants, new relative size, new growth rate, new migration matrix), found " +
                                     std::to_string(held) + ": " + found + (held > 7 ? kCommentHint : ""));
  }
  for (size_t k = 0; k < values.size(); ++k) {
    std::string number = values[k];
    const char* forms = "not a number";
    if (k == 5) {
      // The growth rate, or "keep".
      forms = "neither a number nor keep";
      if (withoutWords(number, {"keep"}).empty()) continue;
    } else if (k == 6) {
      // The matrix: its index, "keep", "nomig", "keepnomig", or the index followed by "nomig".
      forms = "neither the index of a matrix nor keep or nomig";
      if (withoutWords(number, {"keep", "nomig"}).empty()) continue;
      const std::string lower = withoutWords(number, {});
      if (lower.size() > 5 && lower.compare(lower.size() - 5, 5, "nomig") == 0) number.resize(number.size() - 5);
    }
    switch (readNumber(number, v)) {
      case NumRead::ok:
        continue;
      case NumRead::nonFinite:
        return lines.refuse(section, std::string("the ") + names[k] + " " + quotedInput(values[k]) +
                                         " is not a finite number");
      case NumRead::notANumber:
        break;
    }
    return lines.refuse(section, std::string("the ") + names[k] + " " + quotedInput(values[k]) + " is " + forms);
  }
  for (const std::string& value : values) fields += (fields.empty() ? "" : " ") + value;
  return true;
}

// Event lines, after the activation events of ancient samples; the list stays sorted by time.
bool readHistoricalEvents(TSimSettings& s, ParFileLines& lines) {
  const std::string countSection = "number of historical events";
  int count = 0;
  if (!readHeading(lines, countSection) || !readCount(lines, countSection, count)) return false;
  if (count < 0) return lines.refuse(countSection, "the number cannot be negative");
  std::string line;
  for (int e = 0; e < count; ++e) {
    const std::string section = "historical event " + std::to_string(e + 1);
    if (!lines.next(line)) return lines.refuse(section, "the file ends before this event line");
    std::string fields;
    if (!checkEventLine(lines, section, line, fields)) return false;
    std::istringstream eventLine(fields);
    THistoricalEvent event;
    eventLine >> event;
    // Said once, by the line's refusal (a quiet first reading says nothing).
    const std::string why = event.problem(s.numDemes, s.migrationMatrices.count);
    if (!why.empty()) return lines.refuse(section, why);
    s.events.Add(event);
  }
  s.numEvents = s.events.count;
  return true;
}

// How many recombination events one chromosome can hold. Each is counted in an int; each is kept
// as its position for the project file, and while the events of a marker are placed on its tree
// and the history replayed it takes a location, a drawn point and a recorded step: they must fit
// in the memory of the machine. `why` says which limit binds.
double recombinationEventsHeld(std::string& why) {
  const double bytes = static_cast<double>(sizeof(TRecPosInfo) + sizeof(TRecLocation) + sizeof(double) +
                                           sizeof(TTinyEvent));
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const double memory = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0.0;
  if (memory > 0.0 && memory / bytes < static_cast<double>(INT_MAX)) {
    why = numberText(bytes) + " bytes each in the " + numberText(std::round(memory / 1e8) / 10.0) +
          " GB of memory of this machine";
    return std::floor(memory / bytes);
  }
  why = "they are counted in 32-bit integers";
  return static_cast<double>(INT_MAX);
}

// What the genealogy's length owes to sampled demes kept apart, for the message of a refusal:
// empty when nothing keeps them apart.
std::string structureWaitText(const GenealogyLength& genealogy) {
  if (!(genealogy.migration > 0.0)) return std::string();
  const std::string wait = " plus " + numberText(genealogy.migration) + " generations that its lineages wait ";
  if (genealogy.joinedByEvent) {
    return wait + "in sampled demes kept apart until an event " +
           (genealogy.fullMerge ? "merges them" : "moves some of their lineages together") + " at generation " +
           numberText(genealogy.joinTime);
  }
  return wait + "for migrants between sampled demes joined only by migration, at " +
         numberText(genealogy.slowestRate) + " a generation both ways together between the slowest pair" +
         (genealogy.rateFrom > 0.0 ? " from generation " + numberText(genealogy.rateFrom) : std::string());
}

// Refuses a block whose recombination rate makes the chromosome expect more recombination events
// than can be held. `total` is the chromosome's recombination rate before the block (the sum of
// the rates between its adjacent markers) and receives the total with it.
bool checkRecombinationEvents(const TSimSettings& s, ParFileLines& lines, const std::string& section,
                              const TBlock& block, const TBlock* previous, double& total, GenealogyLength& genealogy) {
  const double before = total + (previous ? previous->recRate : 0.0);  // the junction with the block before
  total = before + static_cast<double>(block.numMarkers - 1) * block.recRate;
  if (total == 0.0) return true;
  const double length = genealogy.of(s);
  const double largest = genealogy.largest;
  // A genealogy not expected to end (growth outpacing coalescence) is left to the simulation,
  // which reports a tree that does not coalesce.
  if (!std::isfinite(length)) return true;
  std::string why;
  const double held = recombinationEventsHeld(why);
  if (total * length <= held) return true;
  std::string what = "the chromosome would hold about " + numberText(total * length) +
                     " recombination events (its recombination rates, " + numberText(total) + " in all, times " +
                     numberText(length) + " generations, the expected length of the genealogy of " +
                     std::to_string(s.totalSampleSize) + " gene copies in a deme of " + numberText(largest) +
                     structureWaitText(genealogy) +
                     "), more than the " + numberText(held) + " that can be held (" + why + "): ";
  if (block.numMarkers > 1 && before * length <= held) {
    const double most = (held / length - before) / static_cast<double>(block.numMarkers - 1);
    what += "the recombination rate of this block must lie in [0, " + numberText(most) + "]";
  } else {
    what += "the recombination rates of its blocks must add up to at most " + numberText(held / length);
  }
  return lines.refuse(section, what);
}

// Lines after the last block line: text is ignored, but a line that reads as a block line (a data
// type, then a number) or as numbers shows that the block count leaves blocks out.
bool refuseExtraBlockLines(ParFileLines& lines, const std::string& section, int count) {
  std::string line;
  while (lines.next(line)) {
    const std::vector<std::string> words = lineWords(line);
    if (words.empty()) continue;
    const bool blockLine = words.size() > 1 && blockTypeOf(words[0]) && beginsWithNumber(words[1]);
    if (blockLine || beginsWithNumber(words[0])) {
      return lines.refuse(section, "more block lines than the block count (" + std::to_string(count) + "), found " +
                                       quotedInput(line));
    }
  }
  return true;
}

// The number of independent chromosomes, the own-structure flag, and the structures' blocks.
bool readChromosomes(TSimSettings& s, ParFileLines& lines, bool newStructures) {
  const std::string countSection = "number of independent chromosomes";
  if (!readHeading(lines, countSection) ||
      !readCount(lines, countSection, s.numLoci, &s.ownStructurePerLocus, "own-structure flag (0 or 1)")) {
    return false;
  }
  if (s.numLoci < 1) return lines.refuse(countSection, "there must be at least one");

  const int wanted = s.ownStructurePerLocus ? s.numLoci : 1;
  // A re-read keeps the structures only when their number still fits the file.
  if (newStructures || !s.blocks || s.numChromStructures != wanted) {
    s.createNewChromStructures(wanted);
  } else {
    s.resetChromStructures();
  }
  GenealogyLength genealogy;
  for (int k = 0; k < s.numChromStructures; ++k) {
    const std::string section = "linkage blocks of chromosome structure " + std::to_string(k + 1);
    if (!readHeading(lines, section) || !readCount(lines, section, s.numBlocks[k])) return false;
    if (s.numBlocks[k] < 1) return lines.refuse(section, "a chromosome needs at least one linkage block");
    if (!readHeading(lines, section)) return false;
    double recombination = 0.0;
    for (int b = 0; b < s.numBlocks[k]; ++b) {
      TBlock block;
      if (!readBlockLine(s, lines, section, block)) return false;
      // Markers are numbered with ints along the chromosome.
      if (block.numMarkers > INT_MAX - s.totNumMarkers[k]) {
        return lines.refuse(section, "the chromosome holds more than " + std::to_string(INT_MAX) + " markers");
      }
      const TBlock* previous = b > 0 ? &s.blocks[k][b - 1] : nullptr;
      if (!checkRecombinationEvents(s, lines, section, block, previous, recombination, genealogy)) return false;
      s.addBlock(k, block);
      s.curDataType = block.dataType;
    }
    s.finishChromStructure(k);
  }
  return refuseExtraBlockLines(lines, "linkage blocks of chromosome structure " + std::to_string(s.numChromStructures),
                               s.numBlocks[s.numChromStructures - 1]);
}

// Opens the record of this read (closing the previous run's) and writes the echo to it.
bool writeSimParamRecord(TSimSettings& s, const TSimSwitches& sw) {
  std::ofstream& record = s.simParamRecord;
  if (record.is_open()) record.close();
  const std::string name = std::string("./") + s.simParamFileName.c_str();
  record.clear();
  errno = 0;  // the reason is the open's or the write's
  record.open(name, std::ios::out | std::ios::trunc);
  if (record) {
    record << echoText(s, sw, true);
    record.flush();
  }
  if (!record) {
    std::cerr << "Unable to write the record of the parameter file \"" << name << "\"" << reasonText(errno)
              << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int TSimSettings::readInputFile(const TSimSwitches& sw, std::istream& is, bool newStructures, int /*run*/,
                                bool echo, bool quiet) {
  readFailedOnOutput = false;
  if (!is) return 0;
  // Every read replaces the whole demographic model.
  demeSizes.Flush();
  sampleSizes.Flush();
  sampleAges.Flush();
  inbreedingCoefs.Flush();
  events.Flush();
  growthRates.Flush();
  migrationMatrices.Flush();
  totalSampleSize = 0;

  // A template run reads the text made from its template, line for line: messages name the template.
  ParFileLines lines(is, tplFileName.is_null() ? std::string("Parameter file")
                                               : "Template file \"" + clipForMessage(tplFileName.c_str()) + "\"",
                    quiet);
  if (!readHeading(lines, "title") || !readCount(lines, "number of demes", numDemes)) return 0;
  if (numDemes < 1) return lines.refuse("number of demes", "there must be at least one deme");
  bool ok = readDemeSizes(*this, lines) && readSampleLines(*this, lines) && readGrowthRates(*this, lines) &&
            readMigrationMatrices(*this, lines) && readHistoricalEvents(*this, lines) &&
            readChromosomes(*this, lines, newStructures);
  if (!ok) return 0;

  if (consoleOutput && !quiet) std::cout << echoText(*this, sw, false);
  if (echo && !writeSimParamRecord(*this, sw)) {
    readFailedOnOutput = true;
    return 0;
  }
  return 1;
}

int TSimSettings::closeSimParamRecord() {
  if (!simParamRecord.is_open()) return 1;
  errno = 0;
  simParamRecord.close();
  if (!simParamRecord) {
    std::cerr << "Unable to write the record of the parameter file \"./" << simParamFileName << "\""
              << reasonText(errno) << std::endl;
    simParamRecord.clear();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// File names, and the reads of a run
// ---------------------------------------------------------------------------------------------

int TSimSettings::readInputFile(const TSimSwitches& sw, const my_string& name, bool newStructures, int run,
                                bool echo) {
  readFailedOnOutput = false;
  parFileName = name;
  baseName = name;
  baseName.remove_path();
  baseName.remove_extension();
  if (baseName.is_null()) {
    std::cerr << "No output name can be derived from the parameter file name \"" << name << "\"" << std::endl;
    return 0;
  }
  setProcessWide(workingDirectory, std::string(baseName.c_str()) + "/");
  my_string dir(workingDirectory.c_str());
  my_string runName = baseName + (std::string("_") + std::to_string(run + 1)).c_str();
  my_string prefix = dir + runName;
  genFileName = prefix + ".gen";
  batchListFileName = prefix + ".vlb";
  genericName = prefix;
  outputName = prefix;
  batFileName = prefix + ".bat";
  paupFileName = prefix + ".paup";
  trueTreesFileName = prefix + "_true_trees.trees";
  mutTreesFileName = prefix + "_mut_trees.trees";
  ascTreesFileName = sw.SNPascertainment ? prefix + "_asc_trees.trees" : my_string();
  logFileName = dir + baseName + ".log";
  simParamFileName = prefix + ".simparam";

  if (!makeDir(workingDirectory.c_str()) || !checkDirExist(workingDirectory.c_str())) {
    std::cerr << "Unable to create the output directory \"" << workingDirectory << "\"" << std::endl;
    readFailedOnOutput = true;
    return 0;
  }
  std::ifstream file(name.c_str());
  if (!file) return 0;
  return readInputFile(sw, file, newStructures, run, echo);
}

int TSimSettings::readParFileFromString(const TSimSwitches& sw, bool newStructures, int run) {
  std::istringstream text(parText);
  return readInputFile(sw, text, newStructures, run, false);
}

int TSimSettings::readInputFiles(const TSimSwitches& sw, const bool& hasTpl, const bool& drawParams,
                                 const my_string& parName, const my_string& tplName, const int& run) {
  if (!hasTpl) {
    if (readInputFile(sw, parName, true, run, true)) return 1;
    if (!readFailedOnOutput) std::cerr << "Unable to read file " << parName << std::endl;
    return 0;
  }
  readFailedOnOutput = false;
  my_string generated = tplName;
  generated.remove_extension();
  generated += ".par";
  if (drawParams && !drawParametersFromDistributions()) {
    std::cerr << "Impossible to draw parameter values... exiting program" << std::endl;
    return 0;
  }
  if (!createParFileFromTemplateFile(tplName, generated, drawParams ? 0 : run)) {
    // A template that opens was refused for a reason already reported; a parameter file that
    // cannot be written was named with the reason.
    if (readFailedOnOutput) return 0;
    if (std::ifstream(tplName.c_str())) {
      std::cerr << "Unable to make a parameter file from template file \"" << tplName
                << "\". Aborting computations\n";
    } else {
      std::cerr << "Template file \"" << tplName << "\" not found. Aborting computations\n";
    }
    return 0;
  }
  if (readInputFile(sw, generated, true, run, true)) return 1;
  if (!readFailedOnOutput) std::cerr << "Unable to read file " << tplName << std::endl;
  return 0;
}
