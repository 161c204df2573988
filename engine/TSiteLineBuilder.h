#pragma once

// The data lines of a project file, one per sampled gene copy, built by one builder whatever the
// states come from: a row of the loci stored in memory, or the temporary file of the gene copy.
// Both sources hand the builder the same 16-bit states site after site, so the two roads give
// the same lines; several builders (one per thread) make the lines of one data set together, in
// pieces written in order. Also the text of a state in a temporary file and its reader.

#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/TLocusAsShortIntArray.h"
#include "engine/recombRecords.h"
#include "foundation/GlobalRandom.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"
#include "foundation/TOrderedPieces.h"

class TDemeCollection;
struct TDataSetLayout;

// ---- Temporary per-individual files ----
// A file holds one gene copy's states, site after site, without line ends; the text of a state
// depends on its site's data type: MICROSAT " (500 + s) ", RFLP and STANDARD " s ", DNA the
// letter of the site's row (the digit with dnaAsDigits, -s), SNP the digit, preceded by a blank
// when the site before it on the chromosome is not an SNP site. DNA and SNP states without a
// one-character text (outside 0..3 for letters, 0..9 for digits) are written "?".

// Appends the text of state s of site g of a chromosome's site list to out. Returns false (and
// appends nothing) for a data type without text, which the reader skips alike.
bool appendTempFileState(std::string& out, short s, const MY_TArrayAsVector<TPolymSiteInfo>& sites, long g,
                         bool dnaAsDigits);

// Reads the states of one temporary file back, one token per site by the site's data type, with
// a fixed buffer (memory does not grow with the file).
class TTempFileStates {
public:
  explicit TTempFileStates(const std::string& path);
  bool isOpen() const { return open_; }
  // The file holds the chromosomes one after the other: nothing to do at a new one.
  bool beginChromosome(int, int) { return true; }
  // State of the next site, described by info (c and k name it in messages). False when the file
  // ends or holds no readable text there; message() then says so (the caller writes it: the reader
  // may run on any thread).
  bool state(int c, int k, const TPolymSiteInfo& info, short& s);
  // True when nothing but blanks is left in the file.
  bool atEnd();
  const std::string& path() const { return path_; }
  // Why state() failed; empty before.
  const std::string& message() const { return message_; }

private:
  std::ifstream in_;
  std::string path_;
  std::string message_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool open_ = false;

  // Next character, -1 at the end.
  int peek() { return pos_ < len_ ? static_cast<unsigned char>(buffer_[pos_]) : refill(); }
  int get() {
    const int ch = peek();
    if (ch >= 0) ++pos_;
    return ch;
  }
  int refill();  // reads the next piece; its first character, -1 at the end
  void skipBlanks() {
    for (int ch = peek(); ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; ch = peek()) ++pos_;
  }
  bool readInteger(long& value);
  bool fail(int c, int k, const char* what);
};

// States of one gene copy from the loci stored in memory: row `row` of locus c of deme `deme`
// (from 0), whose loci (one per chromosome) are `loci`.
class TLocusRowStates {
public:
  TLocusRowStates(const MY_TIArrayAsVector<TStoredLocus>& loci, int deme, int row)
      : loci_(loci), deme_(deme), row_(row) {}
  // Chromosome c begins, with numSites sites. False when the deme has no locus of that many
  // columns with this row; message() then says so.
  bool beginChromosome(int c, int numSites);
  bool state(int, int k, const TPolymSiteInfo&, short& s) const {
    s = wide_ ? wide_[k] : narrow_[k];
    return true;
  }
  const std::string& message() const { return message_; }

private:
  const MY_TIArrayAsVector<TStoredLocus>& loci_;
  std::string message_;
  int deme_;
  int row_;
  // Not owned: the row of the current chromosome's locus, at its width (the other null).
  const short* wide_ = nullptr;
  const char* narrow_ = nullptr;
};

// Which polymorphic sites the data lines of a project file hold, and its comment block lists: every
// site of a type other than DNA; a DNA site when it meets SNP ascertainment (with ascertainment on)
// and fewer than `cap` DNA sites were written before it (-s N, N > 0; 0: no cap).
class TWrittenSites {
public:
  // ascertained: the sites meeting SNP ascertainment (indices over the data set), null for none.
  TWrittenSites() = default;
  TWrittenSites(bool ascertainment, const MY_TArrayAsVector<int>* ascertained, int cap)
      : ascertainment_(ascertainment), ascertained_(ascertained), cap_(cap) {}
  // Whether site g (index over the data set) of type dataType is written; call it for every site
  // in order.
  bool next(long g, int dataType);

private:
  bool ascertainment_ = false;
  const MY_TArrayAsVector<int>* ascertained_ = nullptr;  // not owned
  int cap_ = 0;
  int nextAscertained_ = 0;  // cursor in the ascertained list
  long dnaWritten_ = 0;
};

// What the threads that write the data lines of a data set share, read only once cut: the
// chromosomes and their sites, which sites the lines hold, the letters' generator, and the cut of
// every line into segments (stretches of sites, cut before a site or between chromosomes) with the
// state each segment starts from (sites before it, the generator's draws before it, the position
// reached on its chromosome), the same for every line. A line holds the label of
// the gene copy, then its states at the sites of every chromosome (polymorphic sites only, or
// every position with printAllSites), under the sites TWrittenSites keeps (the others of -S lines
// as monomorphic text); a line without any site holds the text of position 0 of chromosome 0.
// Where the header declares LocusSeparator=WHITESPACE (every type but DNA and SNP, mixed
// chromosomes included) every marker follows a blank; DNA letters run together, and so do the
// digits of an SNP file after one blank. The letter of a DNA position without a polymorphic site
// is drawn once per position, in position order, from the layout's generator, and shared by every
// gene copy: each line replays the same draws from the generator's state at construction, and
// finish() moves the generator past them.
class TSiteLinePlan {
public:
  // allSites: every position of every chromosome, else the polymorphic sites only.
  TSiteLinePlan(const TDemeCollection& coll, const TDataSetLayout& layout, bool allSites);
  // 1, or 0 after a message when the data set cannot be written (no site lists, no generator).
  [[nodiscard]] int ready() const;
  // Chromosomes of the data set; lines are written only when there is one.
  int numChromosomes() const { return numChroms_; }

  // Cuts every line into segments of about pieceSize characters each, before a site or between
  // chromosomes (the positions without a site between two sites, or after the last one of a
  // chromosome, stay in one segment); pieceSize 0: one segment. With several segments, one line is
  // formatted without output to find where each starts. 1, or 0 after a message.
  [[nodiscard]] int cut(std::size_t pieceSize);
  int numSegments() const { return static_cast<int>(segments_.size()); }
  // The generator continues after the draws of a line: `afterLine`, a builder's generator at the
  // end of a line (called once, after the last line).
  void finish(const GlobalRandom& afterLine) const;

private:
  friend class TSiteLineBuilder;
  // From site k0 of chromosome c0 to before site k1 of chromosome c1 (k1 0: to the end of
  // chromosome c1 - 1): the state its lines start from.
  struct Segment {
    int c0 = 0;
    int k0 = 0;
    int c1 = 0;
    int k1 = 0;
    long g = 0;         // index over the data set of its first site
    long position = 0;  // the next position of chromosome c0 without text (every-site lines)
    char firstLetter = 0;
    TWrittenSites written;
    GlobalRandom letters;
  };

  const TDemeCollection& coll_;
  const TDataSetLayout& layout_;
  bool allSites_;
  bool blanks_;   // LocusSeparator=WHITESPACE: a blank before every marker
  bool snpLine_;  // an SNP file: one blank after the label, then the digits run together
  int numChroms_ = 0;
  long totalSites_ = 0;      // polymorphic sites of all chromosomes
  bool sitesListed_ = true;  // every chromosome has its site list
  GlobalRandom start_;       // the generator's state before the first letter
  std::vector<Segment> segments_;

  // Characters of a line, roughly, for `positions` every-site positions without a site (0 for
  // lines of polymorphic sites), and for a site of type dataType.
  std::size_t fillEstimate(long positions) const;
  std::size_t siteEstimate(int dataType) const;
  // Ends the last segment before site k of chromosome c and starts another there.
  void cutBefore(int c, int k);
};

// Makes the text of data lines, a segment at a time, into the pieces of a TOrderedPieces (one
// builder per thread, all on one plan). The text of a piece goes out in steps as it grows when
// the piece is next in line, so a long line takes no more memory than a step; otherwise the piece
// holds its text until written.
class TSiteLineBuilder {
public:
  explicit TSiteLineBuilder(const TSiteLinePlan& plan);

  // The text from here on goes to piece `index` of `pieces`, whose buffer is `piece`; null pieces:
  // the text is dropped.
  void startPiece(TOrderedPieces* pieces, long index, TOrderedPieces::Piece& piece);
  // Fixed text (a sample's header or footer).
  void appendText(const std::string& text);
  // Starts the line of gene copy `copy` (from 0) of deme `deme` (from 0): its label.
  void beginLine(int deme, int copy, int genotypic);
  // The state segment j of a line starts from (after beginLine for segment 0).
  void startSegment(int j);
  // Appends the sites of segment j, taking every site's state from source in order (also those
  // not printed, so that a file source stays in step). 1, or 0 when the source failed (its
  // message() says why).
  template <class Source>
  [[nodiscard]] int appendSegment(Source& source, int j);
  // The end of the line: the text of the first position when the line holds no site, and the end
  // of line.
  void endLine();
  // The piece holds the text appended since startPiece.
  void endPiece() { piece_->length = length_; }
  // The generator of the letters where the text stands.
  const GlobalRandom& letters() const { return letters_; }

private:
  friend class TSiteLinePlan;
  const TSiteLinePlan& plan_;
  const TDataSetLayout& layout_;
  bool dnaAsDigits_;
  GlobalRandom letters_;  // replays the draws along the current line
  TWrittenSites written_;
  long g_ = 0;            // index over the data set of the next site
  long position_ = 0;     // next position of the current chromosome without text (every-site lines)
  char firstLetter_ = 0;  // letter of position 0 of chromosome 0 on this line, once drawn
  TOrderedPieces* pieces_ = nullptr;  // not owned: where the text goes; null: dropped
  long index_ = 0;
  TOrderedPieces::Piece* piece_ = nullptr;  // not owned: the buffer of piece index_
  char* text_ = nullptr;   // piece_'s buffer
  std::size_t length_ = 0;
  std::size_t limit_ = 0;  // length at which the text goes out or the buffer grows

  // Texts of the positions from .. to-1 of chromosome c, all without a polymorphic site.
  void fillMonomorphic(int c, long from, long to);
  void appendMonomorphic(int c, long position, int dataType);
  void appendPolymorphic(short s, const TPolymSiteInfo& info);
  char monomorphicLetter(int c, long position);
  void appendNumber(long value);
  void put(char ch) { text_[length_++] = ch; }
  void separate() {
    if (plan_.blanks_) put(' ');
  }
  void put(const char* text) {
    while (*text) text_[length_++] = *text++;
  }
  // Called before every site and every monomorphic position, so that the text added in between
  // (a label, one site, one position, the end of the line: a few dozen characters) always fits the
  // slack.
  void flushIfFull() {
    if (length_ >= limit_) makeRoom(0);
  }
  // Room for `extra` characters besides the slack: the text so far goes out, or is dropped, or the
  // buffer grows.
  void makeRoom(std::size_t extra);
  static constexpr std::size_t slack = 256;
};

// States of every site 0: what the plan replays a line from, to find where its segments start.
struct TZeroStates {
  bool beginChromosome(int, int) { return true; }
  bool state(int, int, const TPolymSiteInfo&, short& s) {
    s = 0;
    return true;
  }
  std::string message() const { return std::string(); }
};
