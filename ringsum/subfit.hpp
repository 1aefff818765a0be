// Background surface fit: a two-dimensional polynomial of total degree 0 to 5
// fitted by least squares to sample points, solved by Gauss-Jordan elimination.
//
// Term order of the coefficients c1..c21 (c[0]..c[20] here): 1; x, y; x^2, xy,
// y^2; x^3, x^2y, xy^2, y^3; ... within a degree the power of x falls and the
// power of y rises.  Sums and the normal matrix are 64-bit.
#pragma once

#include <array>
#include <span>

namespace tambor::ringsum {

// Highest surface degree and the largest number of terms.
constexpr int max_degree = 5;
constexpr int max_terms = 21;

// The normal matrix: rows and columns 1..nterm in use, column nterm + 1 the
// right-hand side (first index the row; element (j, m) is a[j-1][m-1]).
constexpr int normal_size = 30;
using NormalMatrix = std::array<std::array<double, normal_size>, normal_size>;

using Coefficients = std::array<double, max_terms>;

// Number of terms of a surface of degree g: 1, 3, 6, 10, 15, 21.
constexpr int nterm_of(int g) { return ((g + 3) * g + 2) / 2; }

// Least-squares surface of degree g (0..5) through the n points
// (x[k], y[k], z[k]); c receives the nterm coefficients, rms the root mean
// square residual.  Returns false when the normal equations have no solution
// ("--- No Solution ---" has then been written and c holds what the
// elimination left).
bool plane(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n,
           int g, Coefficients& c, float& rms);

// The polynomial of degree g with coefficients c at (x, y).  Each degree's
// terms are added, left to right, to the value of the degrees below it.
// Defined here so that the aperture integration, which evaluates it for every
// pixel and sub-pixel, has it inline.
inline double plynm2(double x, double y, const Coefficients& c, int g)
{
    double v = c[0];
    if (g < 1)
        return v;
    v = v + c[1] * x + c[2] * y;
    if (g < 2)
        return v;
    const double x2 = x * x, y2 = y * y;
    v = v + c[3] * x2 + c[4] * x * y + c[5] * y2;
    if (g < 3)
        return v;
    const double x3 = x2 * x, y3 = y2 * y;
    v = v + c[6] * x3 + c[7] * x2 * y + c[8] * x * y2 + c[9] * y3;
    if (g < 4)
        return v;
    const double x4 = x3 * x, y4 = y3 * y;
    v = v + c[10] * x4 + c[11] * x3 * y + c[12] * x2 * y2 + c[13] * x * y3 + c[14] * y4;
    if (g < 5)
        return v;
    const double x5 = x4 * x, y5 = y4 * y;
    v = v + c[15] * x5 + c[16] * x4 * y + c[17] * x3 * y2 + c[18] * x2 * y3 + c[19] * x * y4
        + c[20] * y5;
    return v;
}

// Solves the n equations in rows and columns 1..n of a, right-hand side in
// column n + 1, which receives the solution.  A pivot whose magnitude is below
// `limit` writes "--- No Solution ---" and returns false at once.
bool gusjrd2(NormalMatrix& a, int n, double limit);

}  // namespace tambor::ringsum
