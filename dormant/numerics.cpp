/*
 * Numeric helpers: the logarithm of the gamma function, the incomplete gamma ratio built on it,
 * and an in-place ascending quicksort of a double array.
 */
#include "dormant/numerics.h"

#include <cmath>
#include <utility>

// An argument below 7 is raised by whole steps and the log of the product is subtracted. For x = 5
// the product is 5 × 6 = 30 and z = 7, so the result is ln 720 − ln 30 = ln 24, the log-gamma of
// 5.
double LnGamma(double x) {
  double correction = 0.0;
  if (x < 7.0) {
    double f = 1.0;
    double z = x;
    while (z < 7.0) {
      f *= z;
      z += 1.0;
    }
    x = z;
    correction = -std::log(f);
  }
  double w = 1.0 / (x * x);
  return correction + (x - 0.5) * std::log(x) - x + 0.918938533204673 +
         (((-0.000595238095238 * w + 0.000793650793651) * w - 0.002777777777778) * w + 0.083333333333333) / x;
}

// factor is x^alpha e^−x divided by the gamma of alpha. x = 0 gives 0, and a negative x or an
// alpha of 0 or less returns −1.
double IncompleteGamma(double x, double alpha) {
  const double accuracy = 1e-8;
  const double overflow = 1e30;
  const int maxIterations = 100000;
  if (x == 0.0) return 0.0;
  if (x < 0.0 || alpha <= 0.0) return -1.0;
  double factor = std::exp(alpha * std::log(x) - x - LnGamma(alpha));
  // The series is used for small x or x below alpha; otherwise the continued-fraction value is
  // subtracted from 1.
  if (x <= 1.0 || x < alpha) {
    // Series expansion.
    double sum = 1.0, term = 1.0, r = alpha;
    for (int i = 0; i < maxIterations && term > accuracy; ++i) {
      r += 1.0;
      term *= x / r;
      sum += term;
    }
    return sum * factor / alpha;
  }
  // Continued fraction.
  double a = 1.0 - alpha, b = a + x + 1.0, term = 0.0;
  double pn[6] = {1.0, x, x + 1.0, x * b, 0.0, 0.0};
  double g = pn[2] / pn[3];
  for (int i = 0; i < maxIterations; ++i) {
    a += 1.0;
    b += 2.0;
    term += 1.0;
    double an = a * term;
    pn[4] = b * pn[2] - an * pn[0];
    pn[5] = b * pn[3] - an * pn[1];
    if (pn[5] != 0.0) {
      double r = pn[4] / pn[5];
      // Stops when successive convergents differ by at most 1e-8, both absolutely and relative to
      // the new one.
      if (std::fabs(g - r) <= accuracy && std::fabs(g - r) <= accuracy * r) return 1.0 - factor * g;
      g = r;
    }
    // The last two numerator–denominator pairs move down, ready for the next step.
    for (int j = 0; j < 4; ++j) pn[j] = pn[j + 2];
    if (std::fabs(pn[4]) >= overflow) {
      // Dividing all four terms by the same amount keeps their ratios, so the convergents stay the
      // same while their values cannot overflow.
      for (int j = 0; j < 4; ++j) pn[j] /= overflow;
    }
  }
  // After maxIterations the latest convergent is used.
  return 1.0 - factor * g;
}

namespace {
// Puts the pivot a[hi] in its final place and returns that index.
int partition(int lo, int hi, double* a) {
  // For {3,1,2} with pivot 2: 3 and 1 are swapped to give {1,3,2}, then the pivot is swapped into
  // place at index 1 to give {1,2,3}.
  double pivot = a[hi];
  int i = lo;
  int j = hi - 1;
  for (;;) {
    while (i < hi && a[i] < pivot) ++i;
    while (j > lo && a[j] > pivot) --j;
    if (i >= j) break;
    std::swap(a[i], a[j]);
    ++i;
    --j;
  }
  std::swap(a[i], a[hi]);
  return i;
}
}  // namespace

// Sorts a[lo..hi], both ends included, in ascending order; a range with lo >= hi is left
// untouched.
void quicksort(int lo, int hi, double* a) {
  // Recurse into the smaller side, loop over the larger: the stack stays shallow on sorted input.
  while (lo < hi) {
    int p = partition(lo, hi, a);
    if (p - lo < hi - p) {
      quicksort(lo, p - 1, a);
      lo = p + 1;
    } else {
      quicksort(p + 1, hi, a);
      hi = p - 1;
    }
  }
}
