#pragma once

#include "maximisation/TCallableRef.h"

// One-dimensional minimisation by parabolic interpolation with golden-section steps (Brent's
// method), the inner step of the likelihood maximisation.

// Most iterations of one search; each iteration evaluates the function once.
inline constexpr int kBrentMaxIterations = 100;

// The function searched: a non-owning reference to a callable double(double).
using TBrentObjective = TCallableRef<double(double)>;

struct TBrentResult {
  double x = 0;                        // best point met: the minimum's abscissa
  double fx = 0;                       // f(x); NaN when nothing was evaluated
  int evaluations = 0;                 // calls of f: 1 at the start, then 1 per iteration
  int iterations = 0;                  // iterations that evaluated a new point
  bool iterationLimitReached = false;  // kBrentMaxIterations passed without meeting the tolerance
  bool emptyInterval = false;          // a >= b (or a bound is NaN): nothing evaluated, x = x0
};

// Minimum of f on [a, b] from the start x0, to the relative tolerance tol plus the absolute
// tolerance absTol: the search stops when both ends of the bracket lie within
// 2 (tol |x| + absTol + 2.220446049250313e-19) of the best point x.
// f is evaluated once at x0, then once per iteration, only at points of [a, b].
// A start outside [a, b] is moved to the nearer bound (a NaN start to the middle). An empty
// interval (a >= b) is the caller's to refuse: the result is then x0 with no evaluation and
// emptyInterval set. After kBrentMaxIterations iterations the search ends at its best point with
// iterationLimitReached set; the caller decides whether to warn. Prints nothing. Exceptions of f
// pass through. A point replaces the best one only when its value is <= the best value, so a NaN
// value never does (a NaN at the start is kept).
[[nodiscard]] TBrentResult brentSearch(TBrentObjective f, double a, double b, double x0, double tol,
                                       double absTol = 0.0);
