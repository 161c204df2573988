// The parameter file: reading it into the settings, deriving the output names, and the echo of
// what was read to the console and to the ".simparam" record.
//
// The file is positional: every section follows one free-text heading line. A count or a rate
// is the first number of its line (empty lines before it are skipped, the rest of the line is
// ignored); sample, event and block lines are taken whole. Every value is checked as it is
// read, and a file that does not fit the layout is refused with one line naming the section.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fileSystem.h"
#include "foundation/messageText.h"
#include "run/TSimSettings.h"
#include "run/globals.h"

namespace {

// Lines of a parameter file with their numbers, and the refusal of a section.
class ParFileLines {
public:
  explicit ParFileLines(std::istream& is) : is_(is) {}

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
    std::cerr << "Parameter file, ";
    if (atEnd_) {
      std::cerr << "end of file";
    } else {
      std::cerr << "line " << lineNumber_;
    }
    std::cerr << " (" << section << "): " << what << std::endl;
    return false;
  }

private:
  std::istream& is_;
  int lineNumber_ = 0;
  bool atEnd_ = false;
};

enum class NumRead { ok, notANumber, nonFinite };

// Input text as a message quotes it: in double quotes, long text cut short.
std::string quotedInput(const std::string& text) {
  std::string q(1, '"');
  q += clipForMessage(text);
  q += '"';
  return q;
}

// Reads a number from the start of a token as formatted input does ("12abc" gives 12). A token
// that is a whole number but out of range, or "inf" / "nan", is non-finite.
NumRead readNumber(const std::string& token, double& value) {
  std::istringstream ss(token);
  double v = 0.0;
  if (ss >> v && std::isfinite(v)) {
    value = v;
    return NumRead::ok;
  }
  char* end = nullptr;
  double d = std::strtod(token.c_str(), &end);
  if (end != token.c_str() && *end == '\0' && !std::isfinite(d)) return NumRead::nonFinite;
  return NumRead::notANumber;
}

std::vector<std::string> splitTokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream ss(line);
  std::string token;
  while (ss >> token) tokens.push_back(token);
  return tokens;
}

std::string firstToken(const std::string& line) {
  std::vector<std::string> tokens = splitTokens(line);
  return tokens.empty() ? std::string() : tokens[0];
}

bool readHeading(ParFileLines& lines, const std::string& section) {
  std::string line;
  if (lines.next(line)) return true;
  return lines.refuse(section, "the file ends before the heading of this section");
}

// A whole number at the start of the next non-empty line; `rest` receives what follows it.
bool readCount(ParFileLines& lines, const std::string& section, int& value, std::string* rest = nullptr) {
  std::string line;
  if (!lines.nextNonBlank(line)) return lines.refuse(section, "the file ends before this number");
  std::istringstream ss(line);
  int v = 0;
  if (!(ss >> v)) return lines.refuse(section, "expected a whole number, found " + quotedInput(line));
  value = v;
  if (rest) std::getline(ss, *rest);
  return true;
}

// A finite real at the start of the next non-empty line.
bool readReal(ParFileLines& lines, const std::string& section, double& value) {
  std::string line;
  if (!lines.nextNonBlank(line)) return lines.refuse(section, "the file ends before this number");
  switch (readNumber(firstToken(line), value)) {
    case NumRead::ok:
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

// The tokens of a block line after its keyword, read by position; reading stops at the first
// token that is not a number. next() returns false (refused) for a non-finite value.
class BlockTokens {
public:
  BlockTokens(const std::vector<std::string>& tokens, ParFileLines& lines, const std::string& section)
      : tokens_(tokens), lines_(lines), section_(section) {}

  // Reads the next token into value when it is a number; leaves value as it is otherwise.
  bool next(double& value) {
    if (stopped_ || pos_ >= tokens_.size()) {
      stopped_ = true;
      return true;
    }
    double v = 0.0;
    switch (readNumber(tokens_[pos_], v)) {
      case NumRead::ok:
        value = v;
        ++pos_;
        return true;
      case NumRead::nonFinite:
        return lines_.refuse(section_, "the value " + quotedInput(tokens_[pos_]) + " is not a finite number");
      case NumRead::notANumber:
        stopped_ = true;
        return true;
    }
    return true;
  }
  // The next token as text, empty when reading has stopped.
  std::string word() {
    if (stopped_ || pos_ >= tokens_.size()) {
      stopped_ = true;
      return std::string();
    }
    return tokens_[pos_++];
  }
  bool stopped() const { return stopped_; }

private:
  const std::vector<std::string>& tokens_;
  ParFileLines& lines_;
  const std::string& section_;
  size_t pos_ = 1;  // token 0 is the keyword
  bool stopped_ = false;
};

const char* const kTypeWords[] = {"MICROSAT", "DNA", "SNP", "RFLP", "STANDARD", "FREQ"};
const DataType kTypeCodes[] = {MICROSAT, DNA, SNP, RFLP, STANDARD, FREQ};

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
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int type = -1;
  for (int k = 0; k < 6 && type < 0; ++k) {
    if (line.find(kTypeWords[k]) != std::string::npos) type = kTypeCodes[k];
  }
  if (type < 0) {
    return lines.refuse(section, "a block line must name its data type (MICROSAT, DNA, SNP, RFLP, STANDARD "
                                 "or FREQ), found " + quotedInput(line));
  }
  std::vector<std::string> tokens = splitTokens(line);
  BlockTokens in(tokens, lines, section);
  double markers = 0.0;
  if (!in.next(markers)) return false;
  if (in.stopped()) return lines.refuse(section, "the block line has no number of markers");
  if (markers < 1.0 || markers > static_cast<double>(INT_MAX)) {
    return lines.refuse(section, "the number of markers must be at least 1, found " + numberText(markers));
  }

  block = TBlock();
  block.dataType = type;
  block.numMarkers = static_cast<long>(markers);
  if (!in.next(s.curRecRate) || !in.next(s.curMutRate)) return false;
  switch (type) {
    case MICROSAT: {
      s.curGeomParam = 0.0;
      double range = 0.0;
      if (!in.next(s.curGeomParam) || !in.next(range)) return false;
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
      if (!in.next(s.curTransitionRate)) return false;
      block.transitionRate = s.curTransitionRate;
      break;
    case SNP:
      if (!in.next(block.minFreq)) return false;
      break;
    case FREQ:
      s.outputExpectedSFS = in.word().find("OUTEXP") != std::string::npos;
      break;
    default:
      break;
  }
  if (s.curRecRate < 0.0 || s.curMutRate < 0.0) {
    return lines.refuse(section, "recombination and mutation rates cannot be negative");
  }
  block.recRate = s.curRecRate;
  block.mutRate = s.curMutRate;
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

void writeBlock(std::ostream& os, const TBlock& b, bool outputExpectedSFS, bool record) {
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
    if (outputExpectedSFS && TSimSettings::compMAF) {
      os << "\n   Output expected MAF spectrum";
    } else {
      os << "\n   Do not output expected MAF spectrum";
    }
    if (outputExpectedSFS && TSimSettings::compDAF) {
      os << (record ? "\n  Output expected DAF spectrum" : "\n   Output expected DAF spectrum");
    } else {
      os << "\n   Do not output expected DAF spectrum";
    }
  }
  os << "\n";
}

// What was read, as the console shows it or as the ".simparam" record holds it.
std::string echoText(const TSimSettings& s, bool record) {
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
    for (int b = 0; b < s.blocks[k].count; ++b) writeBlock(os, s.blocks[k][b], s.outputExpectedSFS, record);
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
    std::vector<std::string> tokens = splitTokens(line.substr(0, line.find("//")));
    if (tokens.empty()) return lines.refuse(section, "the sample line of " + demeText(d) + " is empty");
    double values[3] = {0.0, 0.0, 0.0};  // size, age, inbreeding coefficient
    for (size_t k = 0; k < tokens.size() && k < 3; ++k) {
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
        std::vector<std::string> tokens = splitTokens(line);
        for (int j = 0; j < n; ++j) {
          double rate = 0.0;
          NumRead result = j < static_cast<int>(tokens.size()) ? readNumber(tokens[j], rate) : NumRead::notANumber;
          if (result == NumRead::nonFinite) {
            return lines.refuse(section, "the rate " + quotedInput(tokens[j]) + " is not a finite number");
          }
          if (result != NumRead::ok) {
            return lines.refuse(section, "row " + std::to_string(i) + " must hold " + std::to_string(n) +
                                             " rates, found " + quotedInput(line));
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
    double time = 0.0;
    if (readNumber(firstToken(line.substr(0, line.find("//"))), time) != NumRead::ok) {
      return lines.refuse(section, "an event line starts with its time, found " + quotedInput(line));
    }
    std::istringstream eventLine(line);
    THistoricalEvent event;
    eventLine >> event;
    if (!event.checkEvent(s.numDemes, s.migrationMatrices.count, e + 1)) {
      return lines.refuse(section, "the event cannot be applied to this model");
    }
    s.events.Add(event);
  }
  s.numEvents = s.events.count;
  return true;
}

// The number of independent chromosomes, the own-structure flag, and the structures' blocks.
bool readChromosomes(TSimSettings& s, ParFileLines& lines, bool newStructures) {
  const std::string countSection = "number of independent chromosomes";
  std::string rest;
  if (!readHeading(lines, countSection) || !readCount(lines, countSection, s.numLoci, &rest)) return false;
  if (s.numLoci < 1) return lines.refuse(countSection, "there must be at least one");
  std::erase_if(rest, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
  s.ownStructurePerLocus = rest.empty() ? 0 : static_cast<int>(std::strtol(rest.c_str(), nullptr, 10));

  const int wanted = s.ownStructurePerLocus ? s.numLoci : 1;
  // A re-read keeps the structures only when their number still fits the file.
  if (newStructures || !s.blocks || s.numChromStructures != wanted) {
    s.createNewChromStructures(wanted);
  } else {
    s.resetChromStructures();
  }
  for (int k = 0; k < s.numChromStructures; ++k) {
    const std::string section = "linkage blocks of chromosome structure " + std::to_string(k + 1);
    if (!readHeading(lines, section) || !readCount(lines, section, s.numBlocks[k])) return false;
    if (s.numBlocks[k] < 1) return lines.refuse(section, "a chromosome needs at least one linkage block");
    if (!readHeading(lines, section)) return false;
    for (int b = 0; b < s.numBlocks[k]; ++b) {
      TBlock block;
      if (!readBlockLine(s, lines, section, block)) return false;
      // Markers are numbered with ints along the chromosome.
      if (block.numMarkers > INT_MAX - s.totNumMarkers[k]) {
        return lines.refuse(section, "the chromosome holds more than " + std::to_string(INT_MAX) + " markers");
      }
      s.addBlock(k, block);
      s.curDataType = block.dataType;
    }
    s.finishChromStructure(k);
  }
  return true;
}

// Opens the record of this read (closing the previous run's) and writes the echo to it.
bool writeSimParamRecord(const TSimSettings& s) {
  if (VdrSimulConditions.is_open()) VdrSimulConditions.close();
  const std::string name = std::string("./") + s.simParamFileName.c_str();
  VdrSimulConditions.clear();
  VdrSimulConditions.open(name, std::ios::out | std::ios::trunc);
  if (VdrSimulConditions) {
    VdrSimulConditions << echoText(s, true);
    VdrSimulConditions.flush();
  }
  if (!VdrSimulConditions) {
    std::cerr << "Unable to write the record of the parameter file \"" << name << "\"" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int TSimSettings::readInputFile(std::istream& is, bool newStructures, int /*run*/, bool echo) {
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

  ParFileLines lines(is);
  if (!readHeading(lines, "title") || !readCount(lines, "number of demes", numDemes)) return 0;
  if (numDemes < 1) return lines.refuse("number of demes", "there must be at least one deme");
  bool ok = readDemeSizes(*this, lines) && readSampleLines(*this, lines) && readGrowthRates(*this, lines) &&
            readMigrationMatrices(*this, lines) && readHistoricalEvents(*this, lines) &&
            readChromosomes(*this, lines, newStructures);
  if (!ok) return 0;

  if (consoleOutput) std::cout << echoText(*this, false);
  if (echo && !writeSimParamRecord(*this)) return 0;
  return 1;
}

int TSimSettings::closeSimParamRecord() {
  if (!VdrSimulConditions.is_open()) return 1;
  VdrSimulConditions.close();
  if (!VdrSimulConditions) {
    std::cerr << "Unable to write the record of the parameter file" << std::endl;
    VdrSimulConditions.clear();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// File names, and the reads of a run
// ---------------------------------------------------------------------------------------------

int TSimSettings::readInputFile(const my_string& name, bool newStructures, int run, bool echo) {
  parFileName = name;
  baseName = name;
  baseName.remove_path();
  baseName.remove_extension();
  if (baseName.is_null()) {
    std::cerr << "No output name can be derived from the parameter file name \"" << name << "\"" << std::endl;
    return 0;
  }
  workingDirectory = std::string(baseName.c_str()) + "/";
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
  ascTreesFileName = SNPascertainment ? prefix + "_asc_trees.trees" : my_string();
  logFileName = dir + baseName + ".log";
  simParamFileName = prefix + ".simparam";

  if (!makeDir(workingDirectory.c_str()) || !checkDirExist(workingDirectory.c_str())) {
    std::cerr << "Unable to create the output directory \"" << workingDirectory << "\"" << std::endl;
    return 0;
  }
  std::ifstream file(name.c_str());
  if (!file) return 0;
  return readInputFile(file, newStructures, run, echo);
}

int TSimSettings::readParFileFromString(bool newStructures, int run) {
  std::istringstream text(parText);
  return readInputFile(text, newStructures, run, false);
}

int TSimSettings::readInputFiles(const bool& hasTpl, const bool& drawParams, const my_string& parName,
                                 const my_string& tplName, const int& run) {
  if (!hasTpl) {
    if (readInputFile(parName, true, run, true)) return 1;
    std::cerr << "Unable to read file " << parName << std::endl;
    return 0;
  }
  my_string generated = tplName;
  generated.remove_extension();
  generated += ".par";
  if (drawParams && !drawParametersFromDistributions()) {
    std::cerr << "Impossible to draw parameter values... exiting program" << std::endl;
    return 0;
  }
  if (!createParFileFromTemplateFile(tplName, generated, drawParams ? 0 : run)) {
    // A template that opens was refused for a reason already reported.
    if (std::ifstream(tplName.c_str())) {
      std::cerr << "Unable to make a parameter file from template file \"" << tplName
                << "\". Aborting computations\n";
    } else {
      std::cerr << "Template file \"" << tplName << "\" not found. Aborting computations\n";
    }
    return 0;
  }
  if (readInputFile(generated, true, run, true)) return 1;
  std::cerr << "Unable to read file " << tplName << std::endl;
  return 0;
}
