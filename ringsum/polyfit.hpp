// Kept as part of the library's collection, called by no program (only tests): every routine here.
// One-dimensional polynomial fits: weighted least squares of
// y = a1 + a2 x + ... + an x^(n-1) through the normal equations, solved by
// determinants, with a residual report and an order criterion.
#pragma once

#include <array>
#include <span>

namespace tambor::ringsum {

// Largest number of coefficients (polynomial degree 9).
constexpr int max_poly_terms = 10;

// The matrix of the normal equations, first index the row.
using DetMatrix = std::array<std::array<double, max_poly_terms>, max_poly_terms>;

// Weighting modes: statistical (w = 1/|y|, 1 where y = 0), none, instrumental
// (w = 1/sigma^2).
constexpr int weight_statistical = 1;
constexpr int weight_none = 0;
constexpr int weight_instrumental = -1;

// Fits nterms coefficients to the npts points (x, y) with standard
// deviations sigma (used by the instrumental mode only).  A singular system
// gives all coefficients 0 and a reduced chi-square of 0; with npts equal to
// nterms the fit is exact and the reduced chi-square is 0.  nterms outside 1
// to 10 and fewer points than coefficients are refused (Failure).
void lesq1(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
           int npts, int nterms, int mode, std::span<float> a, float& chisqr);
void dlesq1(std::span<const double> x, std::span<const double> y, std::span<const double> sigma,
            int npts, int nterms, int mode, std::span<double> a, double& chisqr);

// Determinant of the leading n by n block of m, by elimination with column
// exchanges; m is changed by the call.
double determ(DetMatrix& m, int n);

// The sum of c[i] x^i for i = 0..n (degree n).
double plynm1(double x, std::span<const double> c, int n);

// Unweighted fit of degree m: coefficients c (m + 1 of them), residuals
// r[i] = y[i] - P(x[i]), their rms and the order criterion
// npts log10(sum of r^2) + 2 (m + 1) (minus infinity for an exact fit).
void plfit1(std::span<const double> x, std::span<const double> y, int npts, int m,
            std::span<double> c, std::span<double> r, double& rms, double& criterion);

}  // namespace tambor::ringsum
