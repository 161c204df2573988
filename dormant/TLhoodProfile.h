#pragma once

#include <vector>

#include <Eigen/Dense>

// No caller in the program: no option asks for a profile fit.

// Polynomial fit of a likelihood profile: the likelihoods met along one parameter, fitted by least
// squares to a polynomial of the parameter's value or of its log10, whose maximum is then located
// on a grid.

// A polynomial c0 + c1 t + c2 t^2 + ..., with t the value or its log10.
class TPolyFunc {
public:
  std::vector<double> coefficients;  // c0 first
  bool log10Scale = false;           // t = log10(x)

  TPolyFunc() = default;
  TPolyFunc(std::vector<double> coefs, bool onLog10Scale);

  int degree() const { return static_cast<int>(coefficients.size()) - 1; }
  // The polynomial at x (Horner's rule). NaN for x <= 0 on the log10 scale, and for no
  // coefficients.
  double operator[](double x) const;
  // Largest value among numPoints grid points from lower to upper inclusive, evenly spaced in t
  // (so geometrically in x on the log10 scale); the first grid point wins ties. Fills xAtMax and
  // maxValue and returns 1; returns 0, leaving them unchanged, when numPoints < 2, lower >= upper,
  // lower <= 0 on the log10 scale, or no grid value is finite.
  [[nodiscard]] int locateMax(double lower, double upper, int numPoints, double& xAtMax, double& maxValue) const;
};

// The design matrix of a polynomial fit: one row per point, the powers t^0 .. t^degree of the
// point's t (the point or its log10).
class TPolyMat {
public:
  Eigen::MatrixXd matrix;  // points x (degree + 1)
  bool log10Scale = false;

  // Builds the matrix. Returns 1; 0 after a message on the error stream (matrix left empty) when
  // degree < 0, there is no point, a point is not finite, or a point is <= 0 on the log10 scale.
  [[nodiscard]] int build(const std::vector<double>& points, int degree, bool onLog10Scale);
};

// A likelihood profile: parameter values and the likelihoods found there.
class TLhoodProfile {
public:
  std::vector<double> points;
  std::vector<double> lhoods;

  TLhoodProfile() = default;
  TLhoodProfile(std::vector<double> values, std::vector<double> likelihoods);

  // Least-squares polynomial of the given degree through the profile (Jacobi SVD), in the values
  // or their log10. Returns 1 with fit set; 0 after a message on the error stream (fit unchanged)
  // when points and likelihoods differ in number, there are fewer points than coefficients, a
  // likelihood is not finite, or the design matrix is refused (TPolyMat::build).
  [[nodiscard]] int estimateLhoodProfile(int degree, bool onLog10Scale, TPolyFunc& fit) const;
};
