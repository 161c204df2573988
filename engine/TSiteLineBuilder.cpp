/*
 * Writes the project file's data lines, one gene copy per line, from states held in memory, read
 * back from a temporary file, or all zero. TSiteLinePlan counts the sites of each chromosome and
 * cuts the lines into segments of about pieceSize characters. For every cut it runs one zero-state
 * line to record what the builder holds there: site index, position, ascertainment cursor, first
 * letter and generator state. A builder can therefore start any segment alone. TSiteLineBuilder
 * writes segments into piece buffers, filling monomorphic positions with drawn letters or zeros.
 * The plan must be ready and cut before building, and finish stores the generator state reached
 * back into the layout.
 */
#include "engine/TSiteLineBuilder.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>
#include <string>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/nucleotideTable.h"
#include "engine/veldraFile.h"

namespace {

// One-character texts of DNA and SNP states.
char digitOf(short s) { return s >= 0 && s <= 9 ? static_cast<char>('0' + s) : '?'; }
// Out-of-range rows or states give '?' rather than indexing the nucleotide table.
char letterOf(int row, short s) {
  return row >= 0 && row < numNucleotideRows && s >= 0 && s <= 3 ? nucleotideChar(row, s) : '?';
}

// State of every letter at a DNA site of each row (-1: not a letter of the row), one lookup per
// state read back.
struct LetterStates {
  signed char state[numNucleotideRows][256];
  // Built at compile time: every character starts at -1, then each of the row's four letters is
  // mapped to its state.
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
  // 24 characters hold any long, sign included; result.ptr marks the end of the digits.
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
      // Microsatellite states are written with an offset of 500, so state -3 appears as " 497 ";
      // the reader subtracts the offset again.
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
      // SNP digits run together, with one blank only where an SNP follows a site of another type;
      // the reader skips blanks, so this spacing is cosmetic.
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
  // Returns -1 on a file that failed to open, a stream in a failed state, or a read that gave no
  // bytes. Otherwise it returns the first byte of the newly filled buffer.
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
    // At most 9 digits are accepted, so value stays below 10^9; "1234567890" fails.
    if (++digits > 9) return false;
    value = value * 10 + (ch - '0');
  }
  if (negative) value = -value;
  // A lone "-" with no digits after it counts as no number.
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
      // Undoes the writer's offset: "497" becomes -3.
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
      // '?' reads as -1 and a digit as its value, for SNPs and for DNA written as digits. Any
      // other character is looked up as a letter only for DNA.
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
      // Types that write no text consume nothing and read as state 0.
      s = 0;  // a site without text
      return true;
  }
}

bool TTempFileStates::atEnd() {
  skipBlanks();
  // True only when nothing but blanks is left in the file.
  return peek() < 0;
}

// ---- States stored in memory ----

bool TLocusRowStates::beginChromosome(int c, int numSites) {
  const TStoredLocus* locus = c < loci_.count ? loci_[c] : nullptr;
  // Fails when the chromosome has no stored locus, the gene copy's row is past the locus, or the
  // locus's column count differs from the site count.
  if (!locus || row_ >= locus->numRows() || locus->numCols() != numSites) {
    message_ = "Deme " + std::to_string(deme_ + 1) + " holds no " + std::to_string(numSites) +
               " states of gene copy " + std::to_string(row_ + 1) + " at chromosome " + std::to_string(c + 1);
    return false;
  }
  // Exactly one row pointer is set, by the locus's width; with zero sites both stay null.
  wide_ = numSites > 0 && locus->isWide ? locus->wide.rows[row_] : nullptr;
  narrow_ = numSites > 0 && !locus->isWide ? locus->narrow.rows[row_] : nullptr;
  return true;
}

// ---- Sites written ----

bool TWrittenSites::next(long g, int dataType) {
  // Only DNA sites are subject to ascertainment and the SNP cap; every other site is written.
  if (dataType != DNA) return true;
  if (ascertainment_) {
    static const MY_TArrayAsVector<int> none;
    const MY_TArrayAsVector<int>& list = ascertained_ ? *ascertained_ : none;
    while (nextAscertained_ < list.count && list[nextAscertained_] < g) ++nextAscertained_;
    if (nextAscertained_ >= list.count || list[nextAscertained_] != g) return false;
    ++nextAscertained_;
  }
  // A cap of 0 means no limit. Only accepted sites count toward the cap.
  if (cap_ > 0 && dnaWritten_ >= cap_) return false;
  ++dnaWritten_;
  return true;
}

// ---- The plan of the lines ----

TSiteLinePlan::TSiteLinePlan(const TDemeCollection& coll, const TDataSetLayout& layout, bool allSites)
    : coll_(coll),
      layout_(layout),
      allSites_(allSites),
      blanks_(locusSeparatorIsBlank(layout.projectFileDataType())),
      snpLine_(layout.projectFileDataType() == SNP),
      numChroms_(coll.demography.numIndependentChroms > 0 ? coll.demography.numIndependentChroms : 0) {
  // The generator state at the start of the lines, taken from the layout; finish writes the state
  // reached back.
  if (layout.generator) start_ = *layout.generator;
  // Stops at the first chromosome with no site list; totalSites_ then sums only the chromosomes
  // before it.
  for (int c = 0; sitesListed_ && c < numChroms_; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.sitesOf(c);
    sitesListed_ = sites != nullptr;
    if (sites) totalSites_ += sites->count;
  }
}

int TSiteLinePlan::ready() const {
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

std::size_t TSiteLinePlan::fillEstimate(long positions) const {
  // Every-site text: 3 characters per monomorphic position with blank separators, otherwise 1. For
  // example, 100 positions with blanks give 300. The estimate is 0 when not every site is written.
  return allSites_ && positions > 0 ? static_cast<std::size_t>(positions) * (blanks_ ? 3 : 1) : 0;
}

std::size_t TSiteLinePlan::siteEstimate(int dataType) const {
  switch (dataType) {
    case MICROSAT:
      return 6;
    case RFLP:
    case STANDARD:
      return 4;
    default:
      return blanks_ ? 2 : 1;
  }
}

void TSiteLinePlan::cutBefore(int c, int k) {
  // Closes the current segment before site k of chromosome c and opens the next one there; segment
  // ends are exclusive.
  segments_.back().c1 = c;
  segments_.back().k1 = k;
  Segment next;
  next.c0 = c;
  next.k0 = k;
  segments_.push_back(next);
}

int TSiteLinePlan::cut(std::size_t pieceSize) {
  segments_.clear();
  Segment first;
  // The first segment starts with a fresh ascertainment cursor and the plan's starting generator.
  first.written = TWrittenSites(coll_.switches->SNPascertainment, layout_.ascertainedSites, coll_.switches->maxNumSNPs);
  first.letters = start_;
  segments_.push_back(first);
  std::size_t length = 0;  // of the segment in the making
  // A pieceSize of 0 skips the loop and leaves one segment that covers everything.
  for (int c = 0; pieceSize > 0 && c < numChroms_; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>& sites = *coll_.store.sitesOf(c);
    long position = 0;  // as the lines' every-site text runs
    for (int k = 0; k < sites.count; ++k) {
      const std::size_t estimate = fillEstimate(sites[k].position - position) + siteEstimate(sites[k].dataType);
      // Cuts only a non-empty segment, so a single site whose text exceeds pieceSize still gets a
      // segment of its own.
      if (length > 0 && length + estimate > pieceSize) {
        cutBefore(c, k);
        length = 0;
      }
      length += estimate;
      // Sites sharing a position do not move the position back.
      if (position <= sites[k].position) position = sites[k].position + 1;
    }
    const std::size_t tail = fillEstimate(layout_.numSites(c) - position);
    // A chromosome without sites can be cut before it when its monomorphic tail alone would
    // overflow the segment.
    if (sites.count == 0 && length > 0 && length + tail > pieceSize) {
      cutBefore(c, 0);
      length = 0;
    }
    length += tail;
  }
  // (numChroms_, 0) marks the end past the last chromosome, which appendSegment's loop reads as
  // the stop.
  segments_.back().c1 = numChroms_;
  segments_.back().k1 = 0;
  if (segments_.size() == 1) return 1;
  // Where each segment starts: one line, with the states of every site 0, its text dropped.
  TSiteLineBuilder line(*this);
  TOrderedPieces::Piece scratch;
  TZeroStates zeros;
  // Without a pieces sink, makeRoom keeps rewriting the scratch buffer from its start, so the zero
  // line's text is dropped.
  line.startPiece(nullptr, 0, scratch);
  line.beginLine(0, 0, 0);
  line.startSegment(0);
  for (std::size_t j = 0; j < segments_.size(); ++j) {
    if (j > 0) {
      Segment& segment = segments_[j];
      // The builder's state after segments 0 to j-1 is exactly where segment j begins; segment 0
      // keeps the starting state.
      segment.g = line.g_;
      segment.position = line.position_;
      segment.firstLetter = line.firstLetter_;
      segment.written = line.written_;
      segment.letters = line.letters_;
    }
    if (!line.appendSegment(zeros, static_cast<int>(j))) return 0;
  }
  return 1;
}

void TSiteLinePlan::finish(const GlobalRandom& afterLine) const {
  if (layout_.generator) *layout_.generator = afterLine;
}

// ---- Lines ----

TSiteLineBuilder::TSiteLineBuilder(const TSiteLinePlan& plan)
    : plan_(plan), layout_(plan.layout_), dnaAsDigits_(plan.coll_.switches->outputDnaAsSnp), letters_(plan.start_) {}

void TSiteLineBuilder::startPiece(TOrderedPieces* pieces, long index, TOrderedPieces::Piece& piece) {
  pieces_ = pieces;
  index_ = index;
  piece_ = &piece;
  piece.length = 0;
  length_ = 0;
  limit_ = 0;
  makeRoom(0);
}

void TSiteLineBuilder::makeRoom(std::size_t extra) {
  TOrderedPieces::Piece& piece = *piece_;
  piece.length = length_;
  // The room covers one flush step plus slack plus the request. limit_ is the smaller of that room
  // less slack and extra, and one flush step past the current length.
  const std::size_t room = TOrderedPieces::flushStep + slack + extra;
  if (pieces_) {
    pieces_->makeRoom(index_, piece, room);
  } else {
    // With no sink, the length restarts at 0 and earlier text is overwritten.
    piece.length = 0;
    if (piece.text.size() < room) piece.text.resize(room);
  }
  text_ = piece.text.data();
  length_ = piece.length;
  limit_ = std::min(piece.text.size() - slack - extra, length_ + TOrderedPieces::flushStep);
}

void TSiteLineBuilder::appendText(const std::string& text) {
  flushIfFull();
  // A text longer than the room left first gets room of its own size.
  if (length_ + text.size() + slack > piece_->text.size()) makeRoom(text.size());
  for (char ch : text) put(ch);
}

void TSiteLineBuilder::appendNumber(long value) {
  const auto result = std::to_chars(text_ + length_, text_ + length_ + 24, value);
  length_ = static_cast<std::size_t>(result.ptr - text_);
}

void TSiteLineBuilder::beginLine(int deme, int copy, int genotypic) {
  flushIfFull();
  // In genotypic data the two copies of an individual share a label on the first line. Example:
  // deme 0, copy 2 gives "1_2\t1\t" and copy 3 gives "\t\t". Without genotypic data, copy 3 gives
  // "1_4\t1\t".
  if (!genotypic || copy % 2 == 0) {
    appendNumber(deme + 1);
    put('_');
    appendNumber((genotypic ? copy / 2 : copy) + 1);
    put("\t1\t");
  } else {
    put("\t\t");
  }
  // The digits of an SNP file run together after one blank.
  if (plan_.snpLine_) put(' ');
  // Reset for each line, so the first position's letter is drawn anew on every line unless a
  // segment restores it.
  firstLetter_ = 0;
}

void TSiteLineBuilder::startSegment(int j) {
  const TSiteLinePlan::Segment& segment = plan_.segments_[static_cast<std::size_t>(j)];
  letters_ = segment.letters;
  written_ = segment.written;
  g_ = segment.g;
  position_ = segment.position;
  // Segment 0 keeps the empty first letter that beginLine set.
  if (j > 0) firstLetter_ = segment.firstLetter;
}

char TSiteLineBuilder::monomorphicLetter(int c, long position) {
  const bool origin = c == 0 && position == 0;
  // Each call otherwise takes one draw, so the letter sequence depends on the number of calls
  // made. That is why the generator state is recorded at each cut. Position (0,0) asked twice in
  // one line reuses its letter with no further draw.
  if (origin && firstLetter_) return firstLetter_;
  // Draw: the row of the position's letter, integer part of 8U; the letter is the row's first.
  int row = static_cast<int>(letters_.NormalizedFlatDistributionValue() * numNucleotideRows);
  // Guards a draw of exactly 1.0, which would give a row one past the last.
  if (row >= numNucleotideRows) row = numNucleotideRows - 1;
  const char letter = nucleotideChar(row, 0);
  if (origin) firstLetter_ = letter;
  return letter;
}

void TSiteLineBuilder::appendMonomorphic(int c, long position, int dataType) {
  switch (dataType) {
    case MICROSAT:
      // State 0 with the microsatellite offset of 500.
      put(" 500");
      break;
    case RFLP:
    case SNP:
      separate();
      put('0');
      break;
    case DNA:
      separate();
      put(dnaAsDigits_ ? '0' : monomorphicLetter(c, position));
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
    // Positions are filled in runs of one data type as the layout reports them, each run clipped
    // to `to`.
    const int type = layout_.getDataType(c, from, runEnd);
    if (runEnd > to) runEnd = to;
    if (type == DNA && !dnaAsDigits_) {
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
      put(dnaAsDigits_ ? digitOf(s) : letterOf(info.nucleotideRow, s));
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
int TSiteLineBuilder::appendSegment(Source& source, int j) {
  const TSiteLinePlan::Segment& segment = plan_.segments_[static_cast<std::size_t>(j)];
  const bool allSites = plan_.allSites_;
  // The end chromosome c1 is entered only when k1 > 0, so a segment ending at (c, 0) stops before
  // chromosome c.
  for (int c = segment.c0; c < segment.c1 || (c == segment.c1 && segment.k1 > 0); ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>& sites = *plan_.coll_.store.sitesOf(c);
    if (!source.beginChromosome(c, sites.count)) return 0;
    const int from = c == segment.c0 ? segment.k0 : 0;
    const int to = c == segment.c1 ? segment.k1 : sites.count;
    // position_ restarts only when the segment starts at a chromosome's first site; a segment
    // starting mid-chromosome keeps the position restored from the plan.
    if (from == 0) position_ = 0;
    for (int k = from; k < to; ++k, ++g_) {
      const TPolymSiteInfo& info = sites[k];
      short s = 0;
      // The state is read for every site, written or not, so the source stays in step with the
      // site index.
      if (!source.state(c, k, info, s)) return 0;
      if (allSites) {
        fillMonomorphic(c, position_, info.position);
        if (position_ <= info.position) position_ = info.position + 1;
      }
      flushIfFull();
      // next is called for every site to advance the ascertainment cursor and the cap. A refused
      // site still holds its position as monomorphic DNA in the every-site form, and writes
      // nothing otherwise.
      if (written_.next(g_, info.dataType)) {
        appendPolymorphic(s, info);
      } else if (allSites) {
        appendMonomorphic(c, info.position, DNA);
      }
    }
    // The positions after the last site, once the chromosome ends in this segment.
    if (allSites && to == sites.count) fillMonomorphic(c, position_, layout_.numSites(c));
  }
  return 1;
}

// The three sources: stored loci, temporary files and zero states for the plan's cut.
template int TSiteLineBuilder::appendSegment<TLocusRowStates>(TLocusRowStates&, int);
template int TSiteLineBuilder::appendSegment<TTempFileStates>(TTempFileStates&, int);
template int TSiteLineBuilder::appendSegment<TZeroStates>(TZeroStates&, int);

void TSiteLineBuilder::endLine() {
  flushIfFull();
  // A line without any site holds the monomorphic text of the first position, unless the
  // every-site form already wrote every position.
  if (plan_.totalSites_ == 0 && !(plan_.allSites_ && layout_.numSites(0) > 0)) {
    appendMonomorphic(0, 0, layout_.getDataType(0, 0));
  }
  put('\n');
}
