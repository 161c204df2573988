#include "engine/TLocusAsShortIntArray.h"

#include <algorithm>

TLocusAsShortIntArray::TLocusAsShortIntArray(int rowCount, int colCount) { allocate(rowCount, colCount); }

TLocusAsShortIntArray::TLocusAsShortIntArray(const TLocusAsShortIntArray& other) { *this = other; }

void TLocusAsShortIntArray::allocate(int rowCount, int colCount) {
  numRows = rowCount > 0 ? rowCount : 0;
  numCols = colCount > 0 ? colCount : 0;
  if (numRows == 0) return;
  rows = new short*[numRows]();
  if (numCols == 0) return;
  for (int r = 0; r < numRows; ++r) rows[r] = new short[numCols]();
}

TLocusAsShortIntArray& TLocusAsShortIntArray::operator=(const TLocusAsShortIntArray& other) {
  if (this == &other) return *this;
  deleteLocus();
  allocate(other.numRows, other.numCols);
  for (int r = 0; r < numRows && numCols > 0; ++r) std::copy(other.rows[r], other.rows[r] + numCols, rows[r]);
  return *this;
}

void TLocusAsShortIntArray::deleteLocus() {
  for (int r = 0; rows && r < numRows; ++r) delete[] rows[r];
  delete[] rows;
  rows = nullptr;
  numRows = 0;
  numCols = 0;
}
