/*
 * Fits a polynomial to a likelihood profile and finds its maximum. TPolyMat::build makes the
 * matrix of powers of each point or of its log10. estimateLhoodProfile solves the least-squares
 * system with a Jacobi SVD and keeps the coefficients in a TPolyFunc, which evaluates by Horner's
 * rule and scans a grid for its largest value. Evaluation must use the same log10 flag as the fit,
 * since the coefficients are in t.
 */
#include "dormant/TLhoodProfile.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

TPolyFunc::TPolyFunc(std::vector<double> coefs, bool onLog10Scale)
    : coefficients(std::move(coefs)), log10Scale(onLog10Scale) {}

double TPolyFunc::operator[](double x) const {
  if (coefficients.empty() || (log10Scale && !(x > 0))) return std::numeric_limits<double>::quiet_NaN();
  const double t = log10Scale ? std::log10(x) : x;
  double sum = 0.0;
  // Horner's rule from the highest coefficient: for coefficients 1, 2, 3 at t = 2, the steps are
  // 3, then 3·2 + 2 = 8, then 8·2 + 1 = 17.
  for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) sum = sum * t + *c;
  return sum;
}

int TPolyFunc::locateMax(double lower, double upper, int numPoints, double& xAtMax, double& maxValue) const {
  if (numPoints < 2 || !(lower < upper) || (log10Scale && !(lower > 0))) return 0;
  const double tLower = log10Scale ? std::log10(lower) : lower;
  const double tUpper = log10Scale ? std::log10(upper) : upper;
  const double step = (tUpper - tLower) / (numPoints - 1);
  bool found = false;
  double bestX = 0.0;
  double bestValue = 0.0;
  for (int k = 0; k < numPoints; ++k) {
    // The last grid point is set to tUpper exactly, so accumulated steps cannot miss the bound.
    const double t = (k == numPoints - 1) ? tUpper : tLower + k * step;
    const double x = log10Scale ? std::pow(10.0, t) : t;
    const double y = (*this)[x];
    // Non-finite values are skipped. The strict comparison keeps the first of equal maxima.
    if (std::isfinite(y) && (!found || y > bestValue)) {
      found = true;
      bestX = x;
      bestValue = y;
    }
  }
  if (!found) return 0;
  xAtMax = bestX;
  maxValue = bestValue;
  return 1;
}

int TPolyMat::build(const std::vector<double>& points, int degree, bool onLog10Scale) {
  matrix.resize(0, 0);
  log10Scale = onLog10Scale;
  if (degree < 0 || points.empty()) {
    std::cerr << "TPolyMat::build(): no point or a negative degree (" << degree << ")" << std::endl;
    return 0;
  }
  for (double p : points) {
    if (!std::isfinite(p) || (onLog10Scale && !(p > 0))) {
      std::cerr << "TPolyMat::build(): point " << p << " cannot be used"
                << (onLog10Scale ? " on the log10 scale" : "") << std::endl;
      return 0;
    }
  }
  const int rows = static_cast<int>(points.size());
  // Example: points 10 and 100, degree 1, on the log10 scale give the rows (1, 1) and (1, 2).
  matrix.resize(rows, degree + 1);
  for (int i = 0; i < rows; ++i) {
    const double t = onLog10Scale ? std::log10(points[i]) : points[i];
    double power = 1.0;
    for (int j = 0; j <= degree; ++j) {
      matrix(i, j) = power;
      power *= t;
    }
  }
  return 1;
}

TLhoodProfile::TLhoodProfile(std::vector<double> values, std::vector<double> likelihoods)
    : points(std::move(values)), lhoods(std::move(likelihoods)) {}

int TLhoodProfile::estimateLhoodProfile(int degree, bool onLog10Scale, TPolyFunc& fit) const {
  if (points.size() != lhoods.size()) {
    std::cerr << "TLhoodProfile::estimateLhoodProfile(): " << points.size() << " points but " << lhoods.size()
              << " likelihoods" << std::endl;
    return 0;
  }
  // A negative degree passes this check; TPolyMat::build refuses it.
  if (degree >= 0 && static_cast<long long>(points.size()) < degree + 1LL) {
    std::cerr << "TLhoodProfile::estimateLhoodProfile(): " << points.size() << " points cannot fix a polynomial of degree "
              << degree << std::endl;
    return 0;
  }
  for (double l : lhoods) {
    if (!std::isfinite(l)) {
      std::cerr << "TLhoodProfile::estimateLhoodProfile(): likelihood " << l << " cannot be fitted" << std::endl;
      return 0;
    }
  }
  TPolyMat design;
  if (!design.build(points, degree, onLog10Scale)) return 0;
  const Eigen::Map<const Eigen::VectorXd> y(lhoods.data(), static_cast<Eigen::Index>(lhoods.size()));
  // The thin SVD gives the least-squares coefficients. With exactly degree + 1 distinct points,
  // the polynomial passes through every point.
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(design.matrix, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd c = svd.solve(y);
  fit = TPolyFunc(std::vector<double>(c.data(), c.data() + c.size()), onLog10Scale);
  return 1;
}
