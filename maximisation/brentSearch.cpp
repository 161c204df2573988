#include "maximisation/brentSearch.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kZeps = 2.220446049250313e-19;  // absolute part of the tolerance, for a minimum at 0
constexpr double kCGold = 0.381966;              // golden-section fraction

// |magnitude| with the sign of s (0 counts as positive).
double withSignOf(double magnitude, double s) { return s >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

}  // namespace

TBrentResult brentSearch(TBrentObjective f, double a, double b, double x0, double tol, double absTol) {
  TBrentResult result;
  if (!(a < b)) {
    result.x = x0;
    result.fx = std::numeric_limits<double>::quiet_NaN();
    result.emptyInterval = true;
    return result;
  }
  if (std::isnan(x0)) {
    x0 = 0.5 * (a + b);
  } else if (x0 < a) {
    x0 = a;
  } else if (x0 > b) {
    x0 = b;
  }

  // x: best point so far; w: second best; v: the previous w; u: the newest point.
  double x = x0, w = x0, v = x0;
  double fx = f(x0);
  double fw = fx, fv = fx;
  int evaluations = 1;
  double d = 0.0;  // step just taken
  double e = 0.0;  // step before it
  for (int iter = 0; iter < kBrentMaxIterations; ++iter) {
    const double xm = 0.5 * (a + b);
    const double tol1 = tol * std::fabs(x) + absTol + kZeps;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
      result.x = x;
      result.fx = fx;
      result.evaluations = evaluations;
      result.iterations = iter;
      return result;
    }
    bool parabolic = false;
    if (std::fabs(e) > tol1) {
      // Parabola through x, w and v: its vertex lies at x + p / q.
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // Taken only when it moves less than half the step before last and stays inside (a, b).
      if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x))) {
        parabolic = true;
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = withSignOf(tol1, xm - x);
      }
    }
    if (!parabolic) {
      // Golden section into the larger of the two segments.
      e = (x >= xm) ? a - x : b - x;
      d = kCGold * e;
    }
    const double u = (std::fabs(d) >= tol1) ? x + d : x + withSignOf(tol1, d);
    const double fu = f(u);
    ++evaluations;
    if (fu <= fx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  result.x = x;
  result.fx = fx;
  result.evaluations = evaluations;
  result.iterations = kBrentMaxIterations;
  result.iterationLimitReached = true;
  return result;
}
