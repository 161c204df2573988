#pragma once

#include <limits>

// Helpers of the search intervals of the likelihood maximisation. No caller in the program: the
// live maximisation sets each search interval to the prior range (TBrentMinimization::runCycles)
// and searches it with maximisation/brentSearch.h.

// Three points (x, f(x)) of a function. For a bracketed minimum: xa < xb < xc with f(xb) at or
// below f(xa) and f(xc).
struct triplet {
  double xa = 0, xb = 0, xc = 0;
  double fa = 0, fb = 0, fc = 0;
};

struct TQuadraticMin {
  double x = 0;     // vertex of the parabola, or the middle point xb when ok is false
  bool ok = false;  // false: no parabola with a minimum passes through the points
};

// Abscissa of the vertex of the parabola through the three points. Refused (middle point xb,
// ok false) when two abscissae coincide, when the points are collinear or the parabola opens
// downwards (its vertex is then no minimum), or when a value is not finite.
[[nodiscard]] TQuadraticMin minBracketedQuadratic(const triplet& t);

inline constexpr double kSearchGoldenRatio = 0.6180339887498547;
inline constexpr double kSearchLowFraction = 0.1;
inline constexpr double kSearchHighFraction = 0.9;
inline constexpr double kSearchShrinkFraction = 0.25;

// Moves the search interval [searchMin, searchMax] of width w after a search found its optimum in
// it, at relative position p = (optimum - searchMin) / w:
//   p <= 0.1: the optimum presses on the lower bound: searchMin moves down by 0.618... w;
//   p >= 0.9: the optimum presses on the upper bound: searchMax moves up by 0.618... w;
//   otherwise the interval shrinks around the optimum to [optimum - 0.25 w, optimum + 0.25 w],
//   cut to the old interval.
// An extended bound stops at floor (lower side) or ceiling (upper side), never moving inwards
// (floor 0 keeps a positive parameter positive; ceiling the prior maximum of a bounded one).
// Returns 1; 0 with the bounds unchanged when searchMin >= searchMax, or the optimum is not
// finite or lies outside the interval.
[[nodiscard]] int getNewSearchBoundaries(double optimum, double& searchMin, double& searchMax,
                                         double floor = -std::numeric_limits<double>::infinity(),
                                         double ceiling = std::numeric_limits<double>::infinity());
