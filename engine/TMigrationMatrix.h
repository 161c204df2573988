#pragma once

#include <iosfwd>
#include <string>

// Layouts of the generating constructor (dormant).
enum Matrix_Type { RING_STEPPING_STONE = 0, LINEAR_STEPPING_STONE = 1, TORUS_STEPPING_STONE = 2, ISLAND = 3 };

// Square matrix of migration rates: entry (i, j) is the rate at which a lineage of deme i moves
// to deme j, looking back in time. The diagonal is not a rate: every sum and walk over a row
// skips it.
class TMigrationMatrix {
public:
  double** rows = nullptr;          // owned: size rows of size entries (null when not allocated)
  int size = 0;                     // demes (rows and columns)
  double totalMigrationProb = 0.0;  // sum of all entries, set by compute_total_migration_prob
  std::string fileName;             // file the matrix was read from

  TMigrationMatrix() = default;
  TMigrationMatrix(const TMigrationMatrix& other);
  ~TMigrationMatrix();
  // Deep copy; a failed allocation leaves this matrix empty with a message.
  TMigrationMatrix& operator=(const TMigrationMatrix& other);

  // Frees any old rows and allocates size x size zeros. Returns 1, or 0 (matrix empty) with a
  // message when memory is short or size is negative.
  [[nodiscard]] int allocate_matrix();
  // Frees the rows; size 0. Returns 1.
  int de_allocate_matrix();

  // Sum of row i without its diagonal entry: the emigration rate of deme i.
  double rowSumOffDiagonal(int i) const;
  // Destination of a migrant leaving deme `source` for a draw d in [0, row sum): the first
  // column other than the source at which the running sum of the row exceeds d; -1 when none.
  int destinationForDraw(int source, double d) const;
  // True when some diagonal entry is not 0.
  bool hasNonZeroDiagonal() const;

  // Row by row, entries fixed with width 10 and precision 7, each followed by " ".
  int display_matrix(std::ostream& os) const;

  // ---- No caller in the program (dormant/TMigrationMatrix_dormant.cpp): the live matrices are
  // read from the settings file's text and their rates used as they are ----
  // Reads the named file (see read_from_file).
  explicit TMigrationMatrix(char const* name);
  // n x n rates (n^2 demes for the torus) with value on the entries of the layout, 0 elsewhere.
  TMigrationMatrix(int const& n, Matrix_Type const& type, double const& value);
  // 1 when both are allocated, of the same size and equal entry by entry.
  int operator==(const TMigrationMatrix& other) const;
  // Every entry, diagonal included, becomes v; 0 when not allocated.
  int set_elems(double const& v);
  // Every entry becomes 0.
  void reset_matrix(double const& v = 0.0);
  // totalMigrationProb = sum of all entries; when it is positive the entries are divided by it
  // and the result is 1, else 0 with the entries unchanged.
  int compute_total_migration_prob();
  // Reads fileName: 1 on success, 0 with a message when the file cannot be opened or holds no
  // complete matrix.
  [[nodiscard]] int read_from_file();
  [[nodiscard]] int read_from_file(char const* name);
};

std::ostream& operator<<(std::ostream& os, const TMigrationMatrix& m);
// Reads the size, then size x size entries row by row. A failed read leaves the stream failed. No
// caller in the program (dormant/TMigrationMatrix_dormant.cpp).
std::istream& operator>>(std::istream& is, TMigrationMatrix& m);
