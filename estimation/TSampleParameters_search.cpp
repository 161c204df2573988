/*
 * Compares two models and copies values between them, matching parameters by position:
 * relativeDifference uses the first numSimple entries of each, and resetParamValues uses all
 * entries once counts and names agree.
 */
#include "estimation/TSampleParameters.h"

#include <cmath>
#include <iostream>
#include <limits>

double TSampleParameters::relativeDifference(const TSampleParameters& other) const {
  if (other.numSimple != numSimple) return std::numeric_limits<double>::quiet_NaN();
  if (numSimple == 0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < numSimple; ++k) {
    const double v = parameters[k].value;
    // For example, v = 2 and s = 4 give mean 3 and a term of 2/3; with one simple parameter the
    // result is about 0.667.
    const double s = other.parameters[k].value;
    // The mean's magnitude: a negative parameter (a growth rate) must not give a negative difference.
    const double mean = std::fabs((v + s) / 2.0);
    if (mean != 0.0) sum += std::fabs(v - s) / mean;
  }
  return sum / numSimple;
}

int TSampleParameters::resetParamValues(const TSampleParameters& other) {
  bool same = other.parameters.count == parameters.count && other.numSimple == numSimple;
  // Names are compared before anything is copied, so a mismatch leaves every value as it was.
  for (int i = 0; same && i < parameters.count; ++i) same = parameters[i].name == other.parameters[i].name;
  if (!same) {
    std::cerr << "TSampleParameters::resetParamValues(): the models do not hold the same parameters" << std::endl;
    return 0;
  }
  for (int i = 0; i < parameters.count; ++i) parameters[i].value = other.parameters[i].value;
  return 1;
}
