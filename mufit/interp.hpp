// Newton interpolation in a tabulated curve.
#pragma once

#include <span>

namespace tambor::mufit {

// The value at x0 of the polynomial through m consecutive points (m = degree
// plus 1, 1 to 10) of the curve (x, y), whose abscissae increase.  The window
// takes the m/2 points below x0 and the rest above it, shifted to stay inside
// the curve; a curve of fewer than m points is used whole.  An abscissa equal
// to x0 met before the first larger one gives its ordinate directly.
// An empty curve gives a NaN.
float interp(std::span<const float> x, std::span<const float> y, int m, float x0);

}  // namespace tambor::mufit
