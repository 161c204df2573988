#include "engine/TMigrationMatrix.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>

TMigrationMatrix::TMigrationMatrix(const TMigrationMatrix& other) { *this = other; }

// A failed read (reported) leaves an empty matrix, which create_demes refuses.
TMigrationMatrix::TMigrationMatrix(char const* name) { (void)read_from_file(name); }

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

TMigrationMatrix::~TMigrationMatrix() { de_allocate_matrix(); }

int TMigrationMatrix::allocate_matrix() {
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
    block = new double[static_cast<size_t>(size) * size]();
  } catch (const std::bad_alloc&) {
    delete[] rows;
    rows = nullptr;
    size = 0;
    std::cerr << "TMigrationMatrix::allocate_matrix(): memory error !" << std::endl;
    return 0;
  }
  for (int i = 0; i < size; ++i) rows[i] = block + static_cast<size_t>(i) * size;
  return 1;
}

int TMigrationMatrix::de_allocate_matrix() {
  if (rows) {
    delete[] rows[0];
    delete[] rows;
  }
  rows = nullptr;
  size = 0;
  return 1;
}

TMigrationMatrix& TMigrationMatrix::operator=(const TMigrationMatrix& other) {
  if (this == &other) return *this;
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

void TMigrationMatrix::reset_matrix(double const&) { set_elems(0.0); }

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
  m.de_allocate_matrix();
  m.size = n;
  if (!m.allocate_matrix()) {
    is.setstate(std::ios::failbit);
    return is;
  }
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
  fileName = name ? name : "";
  return read_from_file();
}
