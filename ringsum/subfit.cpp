// Background surface fit: normal equations, Gauss-Jordan elimination and the
// evaluation of the fitted polynomial.
#include "subfit.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "console.hpp"
#include "failure.hpp"

namespace tambor::ringsum {

namespace {

void check_degree(int g)
{
    if (g < 0 || g > max_degree)
        fail("surface degree " + std::to_string(g) + " is outside 0 to 5");
}

// The term vector of a surface of degree g at (x, y), in the term order.
void terms(double x, double y, int g, std::array<double, max_terms>& t)
{
    t[0] = 1.0;
    if (g < 1)
        return;
    t[1] = x;
    t[2] = y;
    if (g < 2)
        return;
    t[3] = x * x;
    t[4] = x * y;
    t[5] = y * y;
    if (g < 3)
        return;
    t[6] = x * t[3];
    t[7] = x * t[4];
    t[8] = t[4] * y;
    t[9] = y * t[5];
    if (g < 4)
        return;
    t[10] = t[3] * t[3];
    t[11] = t[6] * y;
    t[12] = t[3] * t[5];
    t[13] = x * t[9];
    t[14] = t[5] * t[5];
    if (g < 5)
        return;
    t[15] = t[3] * t[6];
    t[16] = t[10] * y;
    t[17] = t[6] * t[5];
    t[18] = t[3] * t[9];
    t[19] = x * t[14];
    t[20] = t[5] * t[9];
}

}  // namespace

bool plane(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n,
           int g, Coefficients& c, float& rms)
{
    check_degree(g);
    const int nt = nterm_of(g);
    // Only the rows and columns in use are cleared and read.
    NormalMatrix a;
    for (int j = 0; j < nt; ++j)
        for (int m = 0; m <= nt; ++m)
            a[j][m] = 0.0;
    if (g == 1) {
        // The plane of the background fit: the same sums as below, each
        // product t(j) t(m) of the term vector (1, x, y) formed alike.
        double s11 = 0, s12 = 0, s13 = 0, s22 = 0, s23 = 0, s33 = 0, r1 = 0, r2 = 0, r3 = 0;
        for (int k = 0; k < n; ++k) {
            const double xk = double(x[k]), yk = double(y[k]), zk = double(z[k]);
            s11 += 1.0;
            s12 += xk;
            s13 += yk;
            s22 += xk * xk;
            s23 += xk * yk;
            s33 += yk * yk;
            r1 += zk;
            r2 += zk * xk;
            r3 += zk * yk;
        }
        a[0] = {s11, s12, s13, r1};
        a[1] = {s12, s22, s23, r2};
        a[2] = {s13, s23, s33, r3};
    }
    std::array<double, max_terms> t{};
    for (int k = 0; k < n && g != 1; ++k) {
        terms(double(x[k]), double(y[k]), g, t);
        const double zk = double(z[k]);
        for (int j = 0; j < nt; ++j) {
            for (int m = 0; m < nt; ++m)
                a[j][m] += t[j] * t[m];
            a[j][nt] += zk * t[j];
        }
    }
    const bool solved = gusjrd2(a, nt, 1e-4);
    for (int j = 0; j < nt; ++j)
        c[j] = a[j][nt];

    // Four partial sums of the squared residuals, for speed.
    double part[4] = {};
    for (int k = 0; k < n; ++k) {
        const double r = double(z[k]) - plynm2(double(x[k]), double(y[k]), c, g);
        part[k % 4] += r * r;
    }
    const double sum = (part[0] + part[1]) + (part[2] + part[3]);
    const float mean_square = float(sum / n);
    rms = std::sqrt(mean_square);
    return solved;
}

bool gusjrd2(NormalMatrix& a, int n, double limit)
{
    const int m = n + 1;
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        double big = std::fabs(a[k][k]);
        for (int i = k + 1; i < n; ++i) {
            if (std::fabs(a[i][k]) > big) {
                big = std::fabs(a[i][k]);
                pivot = i;
            }
        }
        if (!(big >= limit)) {
            con::say({"--- No Solution ---"});
            return false;
        }
        if (pivot != k)
            for (int col = 0; col < m; ++col)
                std::swap(a[k][col], a[pivot][col]);
        const double p = a[k][k];
        for (int col = k; col < m; ++col)
            a[k][col] /= p;
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            const double f = a[i][k];
            for (int col = k; col < m; ++col)
                a[i][col] -= f * a[k][col];
        }
    }
    return true;
}

}  // namespace tambor::ringsum
