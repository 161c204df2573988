/*
 * Reads an observed four-gamete failure table. readNumbers turns one whole line into finite
 * numbers, and readObsFGTDistr takes a title line and three such lines, checks that their lengths
 * are equal, and only then replaces the object's arrays.
 */
#include "dormant/TF4GTDistr.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The numbers of one line; false when the line is missing or holds something else.
bool readNumbers(std::istream& is, std::vector<double>& values) {
  std::string line;
  if (!std::getline(is, line)) return false;
  std::istringstream in(line);
  values.clear();
  double x = 0;
  while (in >> x) {
    if (!std::isfinite(x)) return false;
    values.push_back(x);
  }
  in.clear();
  std::string rest;
  // Leftover text after the numbers fails the line. An empty line succeeds with no values.
  return !(in >> rest);
}

}  // namespace

int TF4GTDistr::readObsFGTDistr(std::istream& is) {
  std::string first;
  std::vector<double> l, pairs, proportions;
  if (!std::getline(is, first) || !readNumbers(is, l) || !readNumbers(is, pairs) || !readNumbers(is, proportions) ||
      pairs.size() != l.size() || proportions.size() != l.size()) {
    std::cerr << "TF4GTDistr::readObsFGTDistr: expected a title line, then one line each of class limits, pairs "
                 "per class and failure proportions, of equal lengths"
              << std::endl;
    return 0;
  }
  // Cleared only after every read succeeded, so a failed read keeps the previous table.
  limits.Flush();
  numPairs.Flush();
  failureProportions.Flush();
  numFailures.Flush();
  largestDistance = 0;
  for (std::size_t k = 0; k < l.size(); ++k) {
    limits.Add(l[k]);
    numPairs.Add(static_cast<int>(pairs[k]));
    failureProportions.Add(proportions[k]);
    // Example: 7 pairs at proportion 0.3 gives 2.1, truncated to 2 failures.
    numFailures.Add(static_cast<int>(pairs[k] * proportions[k]));
    if (static_cast<long>(l[k]) > largestDistance) largestDistance = static_cast<long>(l[k]);
  }
  numClasses = static_cast<int>(l.size());
  return 1;
}
