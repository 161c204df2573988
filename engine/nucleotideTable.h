#pragma once

// Nucleotide table of the DNA model: 8 rows of 4 letters. A DNA site draws one row; its state s
// (0..3) prints as letter 4 row + s. In every row states 0 and 1 are the two purines or the two
// pyrimidines, and so are states 2 and 3, so a change 0 <-> 1 or 2 <-> 3 is a transition and
// any other change a transversion.

inline constexpr int numNucleotideRows = 8;
inline constexpr char nucleotideTable[4 * numNucleotideRows + 1] = "AGCTAGTCGACTGATCCTAGCTGATCAGTCGA";

// Letter of state s (0..3) at a site of row r (0..7).
constexpr char nucleotideChar(int row, int state) { return nucleotideTable[4 * row + state]; }

// The state a transition leads to: 0 <-> 1, 2 <-> 3.
constexpr short transitionOf(short state) { return static_cast<short>(state ^ 1); }
