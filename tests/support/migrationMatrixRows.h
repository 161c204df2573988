/*
 * Converts migration matrices to and from nested row vectors, so matrix tests can build inputs and
 * compare results as plain values.
 */
#pragma once

// Migration matrices from and to nested vectors of rows, for the matrix tests.

#include <gtest/gtest.h>

#include <vector>

#include "engine/TMigrationMatrix.h"

inline TMigrationMatrix fromRows(const std::vector<std::vector<double>>& values) {
  TMigrationMatrix m;
  m.size = static_cast<int>(values.size());
  EXPECT_EQ(m.allocate_matrix(), 1);
  for (int i = 0; i < m.size; ++i) {
    for (int j = 0; j < m.size; ++j) m.rows[i][j] = values[i][j];
  }
  return m;
}

// A matrix of size 0 gives an empty vector.
inline std::vector<std::vector<double>> entries(const TMigrationMatrix& m) {
  std::vector<std::vector<double>> out(m.size, std::vector<double>(m.size));
  for (int i = 0; i < m.size; ++i) {
    for (int j = 0; j < m.size; ++j) out[i][j] = m.rows[i][j];
  }
  return out;
}
