/*
 * Evaluates a tabulated curve at one abscissa with a Newton interpolating polynomial through a
 * window of at most ten consecutive points, chosen around the abscissa and kept inside the curve.
 */
#include "interp.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace tambor::mufit {

float interp(std::span<const float> x, std::span<const float> y, int m, float x0)
{
    if (m < 1 || m > 10)
        throw std::invalid_argument("interp: the number of points must be 1 to 10");
    if (x.size() != y.size())
        throw std::invalid_argument("interp: x and y differ in length");
    const int n = static_cast<int>(x.size());
    if (n == 0)
        return std::numeric_limits<float>::quiet_NaN();

    // Window start (1-based): m/2 points below the first abscissa above x0.
    int i1 = n - m + 1;
    for (int i = 1; i <= n; ++i) {
        if (x[i - 1] > x0) {
            i1 = i - m / 2;
            if (i1 < 1)
                i1 = 1;
            break;
        }
        if (x[i - 1] == x0)
            return y[i - 1];
    }
    int mp = m;
    if (i1 + m - 1 > n)
        i1 = n - m + 1;
    // With fewer points than m, the whole curve is used, giving a polynomial of degree n - 1.
    if (i1 < 1) {
        i1 = 1;
        mp = n;
    }
    const float* xw = x.data() + (i1 - 1);
    const float* yw = y.data() + (i1 - 1);
    if (mp == 1)
        return yw[0];

    // Scale by the first interval so that the window's abscissae are about 0, 1, 2, ...
    const float h = xw[1] - xw[0];
    const double t = (static_cast<double>(x0) - xw[0]) / h;
    std::array<double, 10> u{};
    for (int i = 0; i < mp; ++i)
        u[i] = (static_cast<double>(xw[i]) - xw[0]) / h;

    // Newton coefficients of the polynomial through the window.
    std::array<double, 10> c{};
    c[0] = yw[0];
    for (int k = 1; k < mp; ++k) {
        // p builds the product of (u[k] - u[l]). Subtracting each c[l] over its partial product
        // leaves c[k] as the k-th divided difference, for example (y1 - y0) / (u1 - u0) for k = 1.
        double p = 1.0;
        double s = 0.0;
        for (int l = k - 1; l >= 0; --l) {
            p *= u[k] - u[l];
            s -= c[l] / p;
        }
        c[k] = yw[k] / p + s;
    }

    double sum = c[0];
    double prod = 1.0;
    for (int k = 1; k < mp; ++k) {
        prod *= t - u[k - 1];
        sum += c[k] * prod;
    }
    return static_cast<float>(sum);
}

}  // namespace tambor::mufit
