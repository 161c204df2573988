#pragma once

#include <algorithm>

#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

// Allelic states of one deme at one chromosome: one row per sampled gene copy (sample order),
// one column per polymorphic site (site order). The states are `State` values.
template <class State>
class TLocusStates {
public:
  State** rows = nullptr;  // owned: numRows rows of numCols states; null rows when numCols is 0
  int numRows = 0;
  int numCols = 0;

  TLocusStates() = default;
  // Zeroed states (left as allocated, to be written, without `zeroed`). Negative dimensions count
  // as 0.
  TLocusStates(int rowCount, int colCount, bool zeroed = true) { allocate(rowCount, colCount, zeroed); }
  TLocusStates(const TLocusStates& other) { *this = other; }
  // Deep copy; self-assignment leaves the locus as it is.
  TLocusStates& operator=(const TLocusStates& other) {
    if (this == &other) return *this;
    deleteLocus();
    allocate(other.numRows, other.numCols, false);
    for (int r = 0; r < numRows && numCols > 0; ++r) std::copy(other.rows[r], other.rows[r] + numCols, rows[r]);
    return *this;
  }
  TLocusStates(TLocusStates&& other) noexcept : rows(other.rows), numRows(other.numRows), numCols(other.numCols) {
    other.rows = nullptr;
    other.numRows = other.numCols = 0;
  }
  TLocusStates& operator=(TLocusStates&& other) noexcept {
    if (this == &other) return *this;
    deleteLocus();
    rows = other.rows;
    numRows = other.numRows;
    numCols = other.numCols;
    other.rows = nullptr;
    other.numRows = other.numCols = 0;
    return *this;
  }
  ~TLocusStates() { deleteLocus(); }

  // Frees every row and the row array; 0 rows and 0 columns.
  void deleteLocus() {
    for (int r = 0; rows && r < numRows; ++r) delete[] rows[r];
    delete[] rows;
    rows = nullptr;
    numRows = 0;
    numCols = 0;
  }

private:
  void allocate(int rowCount, int colCount, bool zeroed) {
    numRows = rowCount > 0 ? rowCount : 0;
    numCols = colCount > 0 ? colCount : 0;
    if (numRows == 0) return;
    rows = new State*[numRows]();
    if (numCols == 0) return;
    try {
      for (int r = 0; r < numRows; ++r) rows[r] = zeroed ? new State[numCols]() : new State[numCols];
    } catch (...) {
      deleteLocus();
      throw;
    }
  }
};

// The stored loci of simulated data: 16-bit states.
using TLocusAsShortIntArray = TLocusStates<short>;
// The same with 8-bit states.
using TLocusAsCharArray = TLocusStates<char>;

// The states of one deme at one chromosome as a simulated data set keeps them: 8-bit when every
// state of the chromosome fits (its sites are DNA and SNP sites, states 0 to 3), else 16-bit. A
// large sample along a long chromosome then takes half the memory.
class TStoredLocus {
public:
  TLocusAsCharArray narrow;    // the states when !wide
  TLocusAsShortIntArray wide;  // the states when wide
  bool isWide = false;

  TStoredLocus() = default;
  // rowCount x colCount states, zeroed unless `zeroed` is false (then to be written before read).
  TStoredLocus(int rowCount, int colCount, bool wideStates, bool zeroed = true) : isWide(wideStates) {
    if (isWide) {
      wide = TLocusAsShortIntArray(rowCount, colCount, zeroed);
    } else {
      narrow = TLocusAsCharArray(rowCount, colCount, zeroed);
    }
  }
  int numRows() const { return isWide ? wide.numRows : narrow.numRows; }
  int numCols() const { return isWide ? wide.numCols : narrow.numCols; }
  short state(int row, int col) const { return isWide ? wide.rows[row][col] : narrow.rows[row][col]; }
  void setState(int row, int col, short s) {
    if (isWide) {
      wide.rows[row][col] = s;
    } else {
      narrow.rows[row][col] = static_cast<char>(s);
    }
  }
};

// Allele names of a locus.
class TLocus {
public:
  MY_TArrayAsVector<my_string> alleleNames{0, 10};  // one slot at first, growing by 10

  TLocus() = default;
  TLocus(const TLocus& other) = default;
  TLocus& operator=(const TLocus& other) = default;
};
