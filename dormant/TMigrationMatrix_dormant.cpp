// The functions of the migration matrix that the program does not call: the generating and
// reading constructors, the readers, the comparisons and the whole-matrix settings. Kept for
// completeness, tested on their own.

#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/TMigrationMatrix.h"

// A failed read (reported) leaves an empty matrix, which create_demes refuses.
TMigrationMatrix::TMigrationMatrix(char const* name) { (void)read_from_file(name); }

// For the torus, n is the side length and the matrix has n·n demes. Each link sets one rate; an
// entry that is never linked keeps the value allocate_matrix gave it. The default case links every
// off-diagonal pair.
TMigrationMatrix::TMigrationMatrix(int const& n, Matrix_Type const& type, double const& value) {
  size = type == TORUS_STEPPING_STONE ? n * n : n;
  if (n < 1 || !allocate_matrix()) return;
  // Sets (i, j) to value unless it is a diagonal entry, which is not a rate.
  auto link = [this, &value](int i, int j) {
    if (i != j) rows[i][j] = value;
  };
  switch (type) {
    case RING_STEPPING_STONE:
    case LINEAR_STEPPING_STONE:
      // The linear chain links i and i + 1 both ways, and the ring adds the pair that closes it.
      // With n = 2, that closing pair is the one already set.
      for (int i = 0; i + 1 < n; ++i) {
        link(i, i + 1);
        link(i + 1, i);
      }
      if (type == RING_STEPPING_STONE) {
        link(n - 1, 0);
        link(0, n - 1);
      }
      break;
    case TORUS_STEPPING_STONE:
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
          // Deme (r, c) has index r·n + c, and its four neighbours wrap modulo n. Example with n 3
          // and deme (0, 0) = 0: left is 2, right is 1, up is (2, 0) = 6 and down is 3. With n 1
          // every link is diagonal and is skipped.
          int here = r * n + c;
          link(here, r * n + (c + n - 1) % n);
          link(here, r * n + (c + 1) % n);
          link(here, ((r + n - 1) % n) * n + c);
          link(here, ((r + 1) % n) * n + c);
        }
      }
      break;
    default:
      for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) link(i, j);
      }
      break;
  }
}

// Unequal when either matrix is unallocated or the sizes differ; entries are compared as exact
// doubles.
int TMigrationMatrix::operator==(const TMigrationMatrix& other) const {
  if (!rows || !other.rows || size != other.size) return 0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (rows[i][j] != other.rows[i][j]) return 0;
    }
  }
  return 1;
}

int TMigrationMatrix::set_elems(double const& v) {
  if (!rows) return 0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) rows[i][j] = v;
  }
  return 1;
}

// The argument is ignored; every entry becomes 0.
void TMigrationMatrix::reset_matrix(double const&) { set_elems(0.0); }

// Sums every entry, diagonal included, and scales the entries so they total 1. For example,
// entries summing to 4 are each quartered. When the sum is not positive it returns 0 without
// scaling, with totalMigrationProb left at the sum.
int TMigrationMatrix::compute_total_migration_prob() {
  totalMigrationProb = 0.0;
  for (int i = 0; rows && i < size; ++i) {
    for (int j = 0; j < size; ++j) totalMigrationProb += rows[i][j];
  }
  if (size < 1 || totalMigrationProb <= 0.0) return 0;
  double scale = 1.0 / totalMigrationProb;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) rows[i][j] *= scale;
  }
  return 1;
}

std::istream& operator>>(std::istream& is, TMigrationMatrix& m) {
  if (!is) {
    std::cerr << "operator>>(ifstream& is, TMigrationMatrix& S): bad stream " << std::endl;
    return is;
  }
  int n = 0;
  if (!(is >> n)) {
    std::cerr << "operator>>(istream& is, TMigrationMatrix& S): " << "bad stream" << std::endl;
    return is;
  }
  if (n < 0) {
    std::cerr << "operator>>(istream& is, TMigrationMatrix& S): negative size " << n << std::endl;
    is.setstate(std::ios::failbit);
    return is;
  }
  // The old matrix is freed before the entries are read. A stream that fails partway leaves a
  // partly filled matrix with the stream in a failed state.
  m.de_allocate_matrix();
  m.size = n;
  if (!m.allocate_matrix()) {
    is.setstate(std::ios::failbit);
    return is;
  }
  // Reading stops at the first failed extraction.
  for (int i = 0; i < n && is; ++i) {
    for (int j = 0; j < n && is; ++j) is >> m.rows[i][j];
  }
  if (!is) std::cerr << "operator>>(istream& is, TMigrationMatrix& M): bad stream" << std::endl;
  return is;
}

int TMigrationMatrix::read_from_file() {
  std::ifstream in(fileName);
  if (!in) {
    std::cerr << "TMigrationMatrix::read_from_file(): bad stream" << std::endl;
    return 0;
  }
  in >> *this;
  return in ? 1 : 0;
}

int TMigrationMatrix::read_from_file(char const* name) {
  // A null name is stored as an empty file name.
  fileName = name ? name : "";
  return read_from_file();
}
