#pragma once

// Text helpers shared by the tests of every layer.

#include <sstream>
#include <string>
#include <vector>

// The numbers of a line of text, read one after the other until the first that is not a number.
inline std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x = 0;
  while (in >> x) v.push_back(x);
  return v;
}
