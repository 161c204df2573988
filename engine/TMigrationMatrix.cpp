/*
 * Keeps a square matrix of doubles as one zeroed block with an array of row pointers into it, so
 * rows[0] owns the block. allocate_matrix and de_allocate_matrix work as a pair, and copying
 * reuses allocate_matrix through operator=. The row queries skip the diagonal: rowSumOffDiagonal
 * gives the emigration rate, and destinationForDraw turns a draw into a column.
 */
#include "engine/TMigrationMatrix.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>

// The default member initializers leave rows null, so operator= frees nothing here.
TMigrationMatrix::TMigrationMatrix(const TMigrationMatrix& other) { *this = other; }

TMigrationMatrix::~TMigrationMatrix() { de_allocate_matrix(); }

int TMigrationMatrix::allocate_matrix() {
  // de_allocate_matrix sets size to 0, so the requested size is kept here and restored below.
  int keepSize = size;
  de_allocate_matrix();
  if (keepSize < 0) {
    std::cerr << "TMigrationMatrix::allocate_matrix(): negative size " << keepSize << std::endl;
    return 0;
  }
  size = keepSize;
  if (size == 0) return 1;
  double* block = nullptr;
  try {
    rows = new double*[size];
    // The () zero-fills the block. If this throws, rows is freed alone because the block was never
    // made.
    block = new double[static_cast<size_t>(size) * size]();
  } catch (const std::bad_alloc&) {
    delete[] rows;
    rows = nullptr;
    size = 0;
    std::cerr << "TMigrationMatrix::allocate_matrix(): memory error !" << std::endl;
    return 0;
  }
  // With size 3, rows[1] points at block + 3 and rows[2] at block + 6.
  for (int i = 0; i < size; ++i) rows[i] = block + static_cast<size_t>(i) * size;
  return 1;
}

int TMigrationMatrix::de_allocate_matrix() {
  if (rows) {
    // rows[0] is the start of the single block, so one delete frees every row.
    delete[] rows[0];
    delete[] rows;
  }
  rows = nullptr;
  size = 0;
  return 1;
}

TMigrationMatrix& TMigrationMatrix::operator=(const TMigrationMatrix& other) {
  if (this == &other) return *this;
  // A source without rows copies as an empty matrix.
  size = other.rows ? other.size : 0;
  if (!allocate_matrix()) {
    std::cerr << "TMigrationMatrix::operator=(): memory error !" << std::endl;
    return *this;
  }
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) rows[i][j] = other.rows[i][j];
  }
  totalMigrationProb = other.totalMigrationProb;
  fileName = other.fileName;
  return *this;
}

double TMigrationMatrix::rowSumOffDiagonal(int i) const {
  double sum = 0.0;
  const double* row = rows[i];
  for (int j = 0; j < size; ++j) {
    if (j != i) sum += row[j];
  }
  return sum;
}

int TMigrationMatrix::destinationForDraw(int source, double d) const {
  double sum = 0.0;
  const double* row = rows[source];
  for (int j = 0; j < size; ++j) {
    if (j == source) continue;
    sum += row[j];
    // The strict > means a zero entry is never chosen. With row {0, 0.2, 0.3}, source 0 and d =
    // 0.25, the sums are 0.2 and then 0.5, so the result is column 2.
    if (sum > d) return j;
  }
  return -1;
}

bool TMigrationMatrix::hasNonZeroDiagonal() const {
  for (int i = 0; rows && i < size; ++i) {
    if (rows[i][i] != 0.0) return true;
  }
  return false;
}

int TMigrationMatrix::display_matrix(std::ostream& os) const {
  if (!rows) {
    os << "Matrix contains no data" << "\n";
    return 1;
  }
  std::ios_base::fmtflags flags = os.flags();
  std::streamsize precision = os.precision();
  os << std::fixed << std::setprecision(7);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) os << std::setw(10) << rows[i][j] << " ";
    os << "\n";
  }
  os.flags(flags);
  os.precision(precision);
  return 1;
}

std::ostream& operator<<(std::ostream& os, const TMigrationMatrix& m) {
  m.display_matrix(os);
  os << "\n";
  return os;
}
