/*
 * Holds two helpers for interval search: the vertex of a parabola through three points, and the
 * move of a search interval once an optimum is found in it. When the input allows no result, both
 * leave a fallback: the middle abscissa, or the bounds unchanged.
 */
#include "dormant/searchBoundaries.h"

#include <algorithm>
#include <cmath>

TQuadraticMin minBracketedQuadratic(const triplet& t) {
  TQuadraticMin result;
  result.x = t.xb;
  if (t.xa == t.xb || t.xb == t.xc || t.xa == t.xc) return result;
  // Newton form: p(x) = fa + d1 (x - xa) + c (x - xa)(x - xb), with c half the second derivative.
  const double d1 = (t.fb - t.fa) / (t.xb - t.xa);
  const double d2 = (t.fc - t.fb) / (t.xc - t.xb);
  const double c = (d2 - d1) / (t.xc - t.xa);
  // A parabola has a minimum only when c > 0. Example: the points (0,1), (1,0), (2,1) give d1 =
  // -1, d2 = 1, c = 1, so vertex = 0.5 + 0.5 = 1.
  if (!std::isfinite(c) || !(c > 0)) return result;
  const double vertex = 0.5 * (t.xa + t.xb) - d1 / (2.0 * c);
  if (!std::isfinite(vertex)) return result;
  result.x = vertex;
  result.ok = true;
  return result;
}

int getNewSearchBoundaries(double optimum, double& searchMin, double& searchMax, double floor, double ceiling) {
  const double lo = searchMin;
  const double hi = searchMax;
  if (!(lo < hi) || !std::isfinite(optimum) || optimum < lo || optimum > hi) return 0;
  const double width = hi - lo;
  const double position = (optimum - lo) / width;
  if (position <= kSearchLowFraction) {
    // The outer std::min keeps the bound from moving inwards when floor lies above lo. Example: on
    // [0,10] an optimum of 0.5 sits at position 0.05, so searchMin becomes max(-6.18, floor).
    searchMin = std::min(lo, std::max(lo - kSearchGoldenRatio * width, floor));
  } else if (position >= kSearchHighFraction) {
    searchMax = std::max(hi, std::min(hi + kSearchGoldenRatio * width, ceiling));
  } else {
    searchMin = std::max(lo, optimum - kSearchShrinkFraction * width);
    searchMax = std::min(hi, optimum + kSearchShrinkFraction * width);
  }
  return 1;
}
