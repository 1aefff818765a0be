// One-dimensional polynomial fits by determinants (Cramer's rule).
#include "polyfit.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "failure.hpp"

namespace tambor::ringsum {

namespace {

void check_sizes(int npts, int nterms)
{
    if (nterms < 1 || nterms > max_poly_terms)
        fail("polynomial fit: " + std::to_string(nterms) + " coefficients asked, 1 to "
             + std::to_string(max_poly_terms) + " possible");
    if (npts < nterms)
        fail("polynomial fit: " + std::to_string(npts) + " points cannot give "
             + std::to_string(nterms) + " coefficients");
}

// The weight of a point in the given mode, formed in the precision R of the
// points.
template <class R>
R weight(R y, R sigma, int mode)
{
    if (mode > 0) {
        if (y < R(0))
            return R(1) / -y;
        if (y > R(0))
            return R(1) / y;
        return R(1);
    }
    if (mode < 0)
        return R(1) / (sigma * sigma);
    return R(1);
}

// The fit, points and results in precision R, sums and matrix in 64 bits.
// Products of two R values (w y, w y^2, 2 a, a a) are formed in R, as
// single-precision arithmetic forms them.
template <class R>
void least_squares(std::span<const R> x, std::span<const R> y, std::span<const R> sigma, int npts,
                   int nterms, int mode, std::span<R> a, R& chisqr)
{
    check_sizes(npts, nterms);
    const int nmax = 2 * nterms - 1;
    std::array<double, 2 * max_poly_terms - 1> sumx{};
    std::array<double, max_poly_terms> sumy{};
    double chisq = 0.0;
    for (int i = 0; i < npts; ++i) {
        const R w = weight<R>(y[i], mode < 0 ? sigma[i] : R(1), mode);
        double xterm = double(w);
        for (int n = 0; n < nmax; ++n) {
            sumx[n] += xterm;
            xterm *= double(x[i]);
        }
        double yterm = double(R(w * y[i]));
        for (int n = 0; n < nterms; ++n) {
            sumy[n] += yterm;
            yterm *= double(x[i]);
        }
        chisq += double(R(w * R(y[i] * y[i])));
    }

    DetMatrix array{};
    auto fill = [&] {
        for (int j = 0; j < nterms; ++j)
            for (int k = 0; k < nterms; ++k)
                array[j][k] = sumx[j + k];
    };
    fill();
    const R delta = R(determ(array, nterms));
    if (delta == R(0)) {
        chisqr = R(0);
        for (int j = 0; j < nterms; ++j)
            a[j] = R(0);
        return;
    }
    for (int l = 0; l < nterms; ++l) {
        fill();
        for (int j = 0; j < nterms; ++j)
            array[j][l] = sumy[j];
        a[l] = R(determ(array, nterms) / double(delta));
    }
    for (int j = 0; j < nterms; ++j) {
        chisq = chisq - double(R(R(2) * a[j])) * sumy[j];
        for (int k = 0; k < nterms; ++k)
            chisq = chisq + double(R(a[j] * a[k])) * sumx[j + k];
    }
    // No degrees of freedom left: the fit is exact and says nothing of the scatter.
    const int free = npts - nterms;
    chisqr = free > 0 ? R(chisq / double(R(free))) : R(0);
}

}  // namespace

void lesq1(std::span<const float> x, std::span<const float> y, std::span<const float> sigma,
           int npts, int nterms, int mode, std::span<float> a, float& chisqr)
{
    least_squares<float>(x, y, sigma, npts, nterms, mode, a, chisqr);
}

void dlesq1(std::span<const double> x, std::span<const double> y, std::span<const double> sigma,
            int npts, int nterms, int mode, std::span<double> a, double& chisqr)
{
    least_squares<double>(x, y, sigma, npts, nterms, mode, a, chisqr);
}

double determ(DetMatrix& m, int n)
{
    double d = 1.0;
    for (int k = 0; k < n; ++k) {
        if (m[k][k] == 0.0) {
            int j = k;
            while (j < n && m[k][j] == 0.0)
                ++j;
            if (j == n)
                return 0.0;
            for (int i = k; i < n; ++i)
                std::swap(m[i][j], m[i][k]);
            d = -d;
        }
        d *= m[k][k];
        for (int i = k + 1; i < n; ++i)
            for (int c = k + 1; c < n; ++c)
                m[i][c] = m[i][c] - m[i][k] * m[k][c] / m[k][k];
    }
    return d;
}

double plynm1(double x, std::span<const double> c, int n)
{
    // x^i as an integer power, by repeated squaring; x^0 is 1, also for x = 0.
    auto powi = [](double b, int e) {
        double p = 1.0;
        for (; e > 0; e >>= 1) {
            if (e & 1)
                p *= b;
            b *= b;
        }
        return p;
    };
    double value = 0.0;
    for (int i = 0; i <= n; ++i)
        value += c[i] * powi(x, i);
    return value;
}

void plfit1(std::span<const double> x, std::span<const double> y, int npts, int m,
            std::span<double> c, std::span<double> r, double& rms, double& criterion)
{
    double chisqr = 0.0;
    dlesq1(x, y, y, npts, m + 1, weight_none, c, chisqr);
    double s = 0.0;
    for (int i = 0; i < npts; ++i) {
        r[i] = y[i] - plynm1(x[i], c, m);
        s += r[i] * r[i];
    }
    rms = std::sqrt(s / npts);
    criterion = npts * std::log10(s) + 2.0 * (m + 1);
}

}  // namespace tambor::ringsum
