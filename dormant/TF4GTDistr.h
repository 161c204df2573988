#pragma once

// An observed distribution of four-gamete-test failures over classes of distance between two
// polymorphic sites. Dormant: only the four-gamete path, which no option switches on, reads it.

#include <iosfwd>

#include "foundation/MY_TArrayAsVector.h"

class TF4GTDistr {
public:
  MY_TArrayAsVector<double> limits{1, 20};              // class limits, ascending
  MY_TArrayAsVector<int> numPairs{1, 20};               // site pairs per class
  MY_TArrayAsVector<double> failureProportions{1, 20};  // failing share of the pairs per class
  MY_TArrayAsVector<int> numFailures{1, 20};            // whole part of pairs x proportion
  int numClasses = 0;                                   // = number of limits
  long largestDistance = 0;                             // whole part of the largest limit

  // Line 1 is skipped; line 2 holds the class limits, line 3 the pairs per class, line 4 the
  // failure proportions (white-space separated). 1, or 0 after a message when a line is missing,
  // a value is not a finite number, or the three lines differ in length.
  [[nodiscard]] int readObsFGTDistr(std::istream& is);
};
