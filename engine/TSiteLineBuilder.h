#pragma once

// The data lines of a project file, one per sampled gene copy, built by one builder whatever the
// states come from: a row of the loci stored in memory, or the temporary file of the gene copy.
// Both sources hand the builder the same 16-bit states site after site, so the two roads give
// the same lines. Also the text of a state in a temporary file and its reader.

#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/TLocusAsShortIntArray.h"
#include "engine/recombRecords.h"
#include "foundation/GlobalRandom.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"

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
  // Chromosome c begins, with numSites sites. False, after a message on std::cerr, when the deme
  // has no locus of that many columns with this row.
  bool beginChromosome(int c, int numSites);
  bool state(int, int k, const TPolymSiteInfo&, short& s) const {
    s = wide_ ? wide_[k] : narrow_[k];
    return true;
  }

private:
  const MY_TIArrayAsVector<TStoredLocus>& loci_;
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
  TWrittenSites(bool ascertainment, const MY_TArrayAsVector<int>* ascertained, int cap)
      : ascertainment_(ascertainment), ascertained_(ascertained), cap_(cap) {}
  // Whether site g (index over the data set) of type dataType is written; call it for every site
  // in order.
  bool next(long g, int dataType);

private:
  bool ascertainment_;
  const MY_TArrayAsVector<int>* ascertained_;  // not owned
  int cap_;
  int nextAscertained_ = 0;  // cursor in the ascertained list
  long dnaWritten_ = 0;
};

// Builds the data lines of a data set: the label of the gene copy, then its states at the sites
// of every chromosome (polymorphic sites only, or every position with printAllSites), under the
// sites TWrittenSites keeps (the others of -S lines as monomorphic text); a line without any site holds the text of position 0 of
// chromosome 0. Where the header declares LocusSeparator=WHITESPACE (every type but DNA and SNP,
// mixed chromosomes included) every marker follows a blank; DNA letters run together, and so do
// the digits of an SNP file after one blank. The letter of a DNA position without a polymorphic site is drawn once per
// position, in position order, from the layout's generator, and shared by every gene copy: each
// line replays the same draws from the generator's state at construction, and finish() moves the
// generator past them.
class TSiteLineBuilder {
public:
  // allSites: every position of every chromosome, else the polymorphic sites only.
  TSiteLineBuilder(const TDemeCollection& coll, const TDataSetLayout& layout, bool allSites);
  // 1, or 0 after a message when the data set cannot be written (no site lists, no generator).
  [[nodiscard]] int ready() const;
  // Chromosomes of the data set; lines are written only when there is one.
  int numChromosomes() const { return numChroms_; }

  // Starts the line of gene copy `copy` (from 0) of deme `deme` (from 0), written to os: its
  // label. The text goes to os in pieces of about 64 kB, so a long line takes no more memory.
  void beginLine(std::ostream& os, int deme, int copy, int genotypic);
  // Appends the sites of the line, taking every site's state from source in order (also those
  // not printed, so that a file source stays in step). 1, or 0 when the source failed.
  template <class Source>
  [[nodiscard]] int appendSites(Source& source);
  // Writes the rest of the line and its end of line. 1, or 0 after a message when the stream
  // failed.
  [[nodiscard]] int endLine();
  // The generator continues after the draws of the lines (once, after the last line).
  void finish();

private:
  const TDemeCollection& coll_;
  const TDataSetLayout& layout_;
  bool allSites_;
  bool blanks_;   // LocusSeparator=WHITESPACE: a blank before every marker
  bool snpLine_;  // an SNP file: one blank after the label, then the digits run together
  int numChroms_ = 0;
  long totalSites_ = 0;      // polymorphic sites of all chromosomes
  bool sitesListed_ = true;  // every chromosome has its site list
  GlobalRandom start_;       // the generator's state before the first letter
  GlobalRandom letters_;     // replays the draws along the current line
  bool anyLine_ = false;
  std::ostream* os_ = nullptr;  // not owned: the stream of the current line
  std::vector<char> line_;   // the part of the line not yet written: length_ characters
  std::size_t length_ = 0;
  char firstLetter_ = 0;     // letter of position 0 of chromosome 0 on this line, once drawn

  // Texts of the positions from .. to-1 of chromosome c, all without a polymorphic site.
  void fillMonomorphic(int c, long from, long to);
  void appendMonomorphic(int c, long position, int dataType);
  void appendPolymorphic(short s, const TPolymSiteInfo& info);
  char monomorphicLetter(int c, long position);
  void appendNumber(long value);
  void put(char ch) { line_[length_++] = ch; }
  void separate() {
    if (blanks_) put(' ');
  }
  void put(const char* text) {
    while (*text) line_[length_++] = *text++;
  }
  // Writes the buffered text out once it reaches the piece size. Called before every site and
  // every monomorphic position, so that the text added in between (a label, one site, one
  // position, the end of the line: a few dozen characters) always fits the slack.
  void flushIfFull() {
    if (length_ >= pieceSize) writePiece();
  }
  void writePiece();
  static constexpr std::size_t pieceSize = 1 << 16;
  static constexpr std::size_t slack = 256;
};
