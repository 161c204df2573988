#include "engine/TSiteLineBuilder.h"

#include <charconv>
#include <iostream>
#include <limits>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/nucleotideTable.h"
#include "engine/veldraFile.h"

namespace {

// One-character texts of DNA and SNP states.
char digitOf(short s) { return s >= 0 && s <= 9 ? static_cast<char>('0' + s) : '?'; }
char letterOf(int row, short s) {
  return row >= 0 && row < numNucleotideRows && s >= 0 && s <= 3 ? nucleotideChar(row, s) : '?';
}

// State of every letter at a DNA site of each row (-1: not a letter of the row), one lookup per
// state read back.
struct LetterStates {
  signed char state[numNucleotideRows][256];
  constexpr LetterStates() : state{} {
    for (int row = 0; row < numNucleotideRows; ++row) {
      for (int ch = 0; ch < 256; ++ch) state[row][ch] = -1;
      for (int s = 0; s < 4; ++s) state[row][static_cast<unsigned char>(nucleotideChar(row, s))] = static_cast<signed char>(s);
    }
  }
};
constexpr LetterStates letterStates;

short stateOfLetter(int row, int ch) {
  if (row < 0 || row >= numNucleotideRows || ch < 0 || ch > 255) return -1;
  return letterStates.state[row][ch];
}

void appendInteger(std::string& out, long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

constexpr std::size_t readBufferSize = 1 << 16;

}  // namespace

// ---- Text of a state in a temporary file ----

bool appendTempFileState(std::string& out, short s, const MY_TArrayAsVector<TPolymSiteInfo>& sites, long g,
                         bool dnaAsDigits) {
  const TPolymSiteInfo& info = sites[static_cast<int>(g)];
  switch (info.dataType) {
    case MICROSAT:
      out += ' ';
      appendInteger(out, 500L + s);
      out += ' ';
      return true;
    case RFLP:
    case STANDARD:
      out += ' ';
      appendInteger(out, s);
      out += ' ';
      return true;
    case DNA:
      out += dnaAsDigits ? digitOf(s) : letterOf(info.nucleotideRow, s);
      return true;
    case SNP:
      if (g > 0 && sites[static_cast<int>(g - 1)].dataType != SNP) out += ' ';
      out += digitOf(s);
      return true;
    default:
      return false;
  }
}

// ---- Reading a temporary file back ----

TTempFileStates::TTempFileStates(const std::string& path)
    : in_(path, std::ios::in | std::ios::binary), path_(path), buffer_(readBufferSize) {
  open_ = in_.is_open();
}

int TTempFileStates::refill() {
  if (!open_ || !in_) return -1;
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  len_ = static_cast<std::size_t>(in_.gcount());
  pos_ = 0;
  return len_ > 0 ? static_cast<unsigned char>(buffer_[0]) : -1;
}

bool TTempFileStates::readInteger(long& value) {
  skipBlanks();
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++pos_;
  }
  value = 0;
  int digits = 0;
  for (int ch = peek(); ch >= '0' && ch <= '9'; ch = peek()) {
    ++pos_;
    if (++digits > 9) return false;
    value = value * 10 + (ch - '0');
  }
  if (negative) value = -value;
  return digits > 0;
}

bool TTempFileStates::fail(int c, int k, const char* what) {
  message_ = "Temporary file " + path_ + ": " + what + " at site " + std::to_string(k + 1) + " of chromosome " +
             std::to_string(c + 1) + (in_.bad() ? " (read error)" : "");
  return false;
}

bool TTempFileStates::state(int c, int k, const TPolymSiteInfo& info, short& s) {
  constexpr long lowest = std::numeric_limits<short>::min();
  constexpr long highest = std::numeric_limits<short>::max();
  switch (info.dataType) {
    case MICROSAT:
    case RFLP:
    case STANDARD: {
      long value = 0;
      if (!readInteger(value)) return fail(c, k, "no number");
      if (info.dataType == MICROSAT) value -= 500;
      if (value < lowest || value > highest) return fail(c, k, "a state beyond 16 bits");
      s = static_cast<short>(value);
      return true;
    }
    case DNA:
    case SNP: {
      skipBlanks();
      const int ch = get();
      if (ch < 0) return fail(c, k, "the file ends");
      if (ch == '?') {
        s = -1;
      } else if (ch >= '0' && ch <= '9') {
        s = static_cast<short>(ch - '0');
      } else {
        s = info.dataType == DNA ? stateOfLetter(info.nucleotideRow, ch) : -1;
        if (s < 0) return fail(c, k, "an unexpected character");
      }
      return true;
    }
    default:
      s = 0;  // a site without text
      return true;
  }
}

bool TTempFileStates::atEnd() {
  skipBlanks();
  return peek() < 0;
}

// ---- States stored in memory ----

bool TLocusRowStates::beginChromosome(int c, int numSites) {
  const TStoredLocus* locus = c < loci_.count ? loci_[c] : nullptr;
  if (!locus || row_ >= locus->numRows() || locus->numCols() != numSites) {
    std::cerr << "Deme " << deme_ + 1 << " holds no " << numSites << " states of gene copy " << row_ + 1
              << " at chromosome " << c + 1 << std::endl;
    return false;
  }
  wide_ = numSites > 0 && locus->isWide ? locus->wide.rows[row_] : nullptr;
  narrow_ = numSites > 0 && !locus->isWide ? locus->narrow.rows[row_] : nullptr;
  return true;
}

// ---- Sites written ----

bool TWrittenSites::next(long g, int dataType) {
  if (dataType != DNA) return true;
  if (ascertainment_) {
    static const MY_TArrayAsVector<int> none;
    const MY_TArrayAsVector<int>& list = ascertained_ ? *ascertained_ : none;
    while (nextAscertained_ < list.count && list[nextAscertained_] < g) ++nextAscertained_;
    if (nextAscertained_ >= list.count || list[nextAscertained_] != g) return false;
    ++nextAscertained_;
  }
  if (cap_ > 0 && dnaWritten_ >= cap_) return false;
  ++dnaWritten_;
  return true;
}

// ---- Lines ----

TSiteLineBuilder::TSiteLineBuilder(const TDemeCollection& coll, const TDataSetLayout& layout, bool allSites)
    : coll_(coll),
      layout_(layout),
      allSites_(allSites),
      blanks_(locusSeparatorIsBlank(layout.projectFileDataType())),
      snpLine_(layout.projectFileDataType() == SNP),
      numChroms_(coll.demography.numIndependentChroms > 0 ? coll.demography.numIndependentChroms : 0),
      line_(pieceSize + slack) {
  if (layout.generator) start_ = *layout.generator;
  for (int c = 0; sitesListed_ && c < numChroms_; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.sitesOf(c);
    sitesListed_ = sites != nullptr;
    if (sites) totalSites_ += sites->count;
  }
}

int TSiteLineBuilder::ready() const {
  if (!sitesListed_) {
    std::cerr << "Unable to write the data lines: no site list for the " << numChroms_ << " chromosomes" << std::endl;
    return 0;
  }
  if (!layout_.generator) {
    std::cerr << "Unable to write the data lines: no generator for the monomorphic positions" << std::endl;
    return 0;
  }
  return 1;
}

void TSiteLineBuilder::appendNumber(long value) {
  const auto result = std::to_chars(line_.data() + length_, line_.data() + line_.size(), value);
  length_ = static_cast<std::size_t>(result.ptr - line_.data());
}

void TSiteLineBuilder::beginLine(std::ostream& os, int deme, int copy, int genotypic) {
  os_ = &os;
  length_ = 0;
  if (!genotypic || copy % 2 == 0) {
    appendNumber(deme + 1);
    put('_');
    appendNumber((genotypic ? copy / 2 : copy) + 1);
    put("\t1\t");
  } else {
    put("\t\t");
  }
  // The digits of an SNP file run together after one blank.
  if (snpLine_) put(' ');
  letters_ = start_;
  anyLine_ = true;
  firstLetter_ = 0;
}

char TSiteLineBuilder::monomorphicLetter(int c, long position) {
  const bool origin = c == 0 && position == 0;
  if (origin && firstLetter_) return firstLetter_;
  // Draw: the row of the position's letter, integer part of 8U; the letter is the row's first.
  int row = static_cast<int>(letters_.NormalizedFlatDistributionValue() * numNucleotideRows);
  if (row >= numNucleotideRows) row = numNucleotideRows - 1;
  const char letter = nucleotideChar(row, 0);
  if (origin) firstLetter_ = letter;
  return letter;
}

void TSiteLineBuilder::appendMonomorphic(int c, long position, int dataType) {
  switch (dataType) {
    case MICROSAT:
      put(" 500");
      break;
    case RFLP:
    case SNP:
      separate();
      put('0');
      break;
    case DNA:
      separate();
      put(coll_.switches->outputDnaAsSnp ? '0' : monomorphicLetter(c, position));
      break;
    case STANDARD:
      put(" 0");
      break;
    default:
      break;
  }
}

void TSiteLineBuilder::fillMonomorphic(int c, long from, long to) {
  while (from < to) {
    long runEnd = 0;
    const int type = layout_.getDataType(c, from, runEnd);
    if (runEnd > to) runEnd = to;
    if (type == DNA && !coll_.switches->outputDnaAsSnp) {
      for (; from < runEnd; ++from) {
        separate();
        put(monomorphicLetter(c, from));
        flushIfFull();
      }
    } else {
      for (; from < runEnd; ++from) {
        appendMonomorphic(c, from, type);
        flushIfFull();
      }
    }
  }
}

void TSiteLineBuilder::appendPolymorphic(short s, const TPolymSiteInfo& info) {
  switch (info.dataType) {
    case MICROSAT:
      put(' ');
      appendNumber(500L + s);
      put(' ');
      break;
    case RFLP:
    case STANDARD:
      put(' ');
      appendNumber(s);
      put(' ');
      break;
    case DNA:
      separate();
      put(coll_.switches->outputDnaAsSnp ? digitOf(s) : letterOf(info.nucleotideRow, s));
      break;
    case SNP:
      separate();
      put(digitOf(s));
      break;
    default:
      break;
  }
}

template <class Source>
int TSiteLineBuilder::appendSites(Source& source) {
  TWrittenSites written(coll_.switches->SNPascertainment, layout_.ascertainedSites, coll_.switches->maxNumSNPs);
  long g = 0;  // index of the site over every chromosome
  for (int c = 0; c < numChroms_; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>& sites = *coll_.store.sitesOf(c);
    if (!source.beginChromosome(c, sites.count)) return 0;
    long position = 0;  // next position without text (every-site lines)
    for (int k = 0; k < sites.count; ++k, ++g) {
      const TPolymSiteInfo& info = sites[k];
      short s = 0;
      if (!source.state(c, k, info, s)) return 0;
      if (allSites_) {
        fillMonomorphic(c, position, info.position);
        if (position <= info.position) position = info.position + 1;
      }
      flushIfFull();
      if (written.next(g, info.dataType)) {
        appendPolymorphic(s, info);
      } else if (allSites_) {
        appendMonomorphic(c, info.position, DNA);
      }
    }
    if (allSites_) fillMonomorphic(c, position, layout_.numSites(c));
  }
  // A line without any site holds the monomorphic text of the first position, unless the
  // every-site form already wrote every position.
  if (totalSites_ == 0 && !(allSites_ && layout_.numSites(0) > 0)) appendMonomorphic(0, 0, layout_.getDataType(0, 0));
  return 1;
}

template int TSiteLineBuilder::appendSites<TLocusRowStates>(TLocusRowStates&);
template int TSiteLineBuilder::appendSites<TTempFileStates>(TTempFileStates&);

void TSiteLineBuilder::writePiece() {
  os_->write(line_.data(), static_cast<std::streamsize>(length_));
  length_ = 0;
}

int TSiteLineBuilder::endLine() {
  put('\n');
  writePiece();
  if (*os_) return 1;
  std::cerr << "Unable to write a data line to the project file" << std::endl;
  return 0;
}

void TSiteLineBuilder::finish() {
  if (anyLine_ && layout_.generator) *layout_.generator = letters_;
}
