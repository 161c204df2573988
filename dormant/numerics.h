#pragma once

// Numerical functions with no caller in the program.

// Natural logarithm of the gamma function for x > 0 (Stirling's series, argument shifted to 7
// or more).
double LnGamma(double x);

// Regularised lower incomplete gamma function P(alpha, x): 0 for x = 0, -1 for x < 0 or
// alpha <= 0. Iterations are bounded; a non-converged value is the last estimate.
double IncompleteGamma(double x, double alpha);

// Sorts a[lo] to a[hi] in place, ascending (recursion depth bounded by log2 of the range).
void quicksort(int lo, int hi, double* a);
