// Clipped statistics.  Every pass reads each value once: the sums and sums of
// squares go into 64-bit reals, and the mean and sigma of a pass are stored as
// 32-bit reals, which the next pass then compares against.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.hpp"
#include "substat.hpp"

namespace tambor {

namespace {

// Start values of the extremes of a clipping pass.
constexpr float start_max = -1.0E20f;
constexpr float start_min = 1.0E20f;

// Sample standard deviation from the sum s and sum of squares q of m values,
// as computed: a variance below zero through rounding gives NaN.
double deviation(double s, double q, double m) { return std::sqrt((q - s * s / m) / (m - 1.0)); }

// The clipping test: kept when |v - mean| <= fk*sigma, compared in 64-bit.
// With sigma or v undefined the comparison fails and the value is rejected.
bool kept(float v, float mean, double limit)
{
    return std::fabs(static_cast<double>(v) - static_cast<double>(mean)) <= limit;
}

// The values a routine is asked to read must be there: a shorter array is a
// fault of the calling program, reported rather than read past.
void check_count(std::size_t size, long long count, const char* routine)
{
    if (count > 0 && static_cast<long long>(size) < count)
        fail(std::string(routine) + ": " + std::to_string(count) + " values asked of an array of " +
             std::to_string(size));
}

}  // namespace

void statrj(std::span<const float> a, int nx, int ny, int i1, int i2, int j1, int j2, float fk,
            int ncycle, float& vmax, float& vmin, float& mean, float& sigma, int& nrej, int& ierr)
{
    vmax = vmin = mean = sigma = 0.0f;
    if (i1 <= 0) { ierr = st_left; return; }
    if (i2 > nx) { ierr = st_right; return; }
    if (j1 <= 0) { ierr = st_bottom; return; }
    if (j2 > ny) { ierr = st_top; return; }
    if (i1 > i2) { ierr = st_reversed_x; return; }
    if (j1 > j2) { ierr = st_reversed_y; return; }
    if (std::int64_t(i2 - i1 + 1) * std::int64_t(j2 - j1 + 1) <= 1) { ierr = st_too_few; return; }
    check_count(a.size(), static_cast<long long>(nx) * ny, "statrj");

    const std::size_t width = static_cast<std::size_t>(i2 - i1 + 1);
    const auto row = [&](int j) {
        return a.subspan(static_cast<std::size_t>(i1 - 1) + static_cast<std::size_t>(j - 1) *
                                                                static_cast<std::size_t>(nx),
                         width);
    };

    // Pass 0: every number of the window, row sums added to the window's
    // sums.  Undefined pixels (NaN: blank or masked) and infinities are no
    // measurement of the sky: they are left out, and w counts the numbers.
    double s = 0.0, q = 0.0;
    std::int64_t w = 0;
    for (int j = j1; j <= j2; ++j) {
        double rs = 0.0, rq = 0.0;
        for (const float v : row(j)) {
            if (!std::isfinite(v))
                continue;
            const double d = v;
            rs += d;
            rq += d * d;
            ++w;
        }
        s += rs;
        q += rq;
    }
    // Fewer than two numbers: as for a window of fewer than two pixels.
    if (w <= 1) { ierr = st_too_few; return; }
    ierr = st_done;
    mean = static_cast<float>(s / static_cast<double>(w));
    sigma = static_cast<float>(deviation(s, q, static_cast<double>(w)));

    for (int p = 1; p <= ncycle; ++p) {
        vmax = start_max;
        vmin = start_min;
        s = q = 0.0;
        nrej = 0;
        const double limit = static_cast<double>(fk) * static_cast<double>(sigma);
        for (int j = j1; j <= j2; ++j) {
            double rs = 0.0, rq = 0.0;
            for (const float v : row(j)) {
                if (!std::isfinite(v))
                    continue;
                if (!kept(v, mean, limit)) {
                    ++nrej;
                    continue;
                }
                const double d = v;
                rs += d;
                rq += d * d;
                if (v >= vmax) vmax = v;
                if (v <= vmin) vmin = v;
            }
            s += rs;
            q += rq;
        }
        const std::int64_t m = w - nrej;
        if (m <= 1) {
            ierr = st_too_few_kept;
            return;
        }
        mean = static_cast<float>(s / static_cast<double>(m));
        sigma = static_cast<float>(deviation(s, q, static_cast<double>(m)));
    }
    ierr = st_done;
}

void strj1(std::span<const float> a, int n, float fk, int ncycle, float& vmax, float& vmin,
           float& mean, float& sigma, int& nrej, int& ierr)
{
    vmax = vmin = mean = sigma = 0.0f;
    nrej = 0;
    if (n < 2) {
        // The mean and the sample deviation need two values at least.
        ierr = st_too_few;
        return;
    }
    check_count(a.size(), n, "strj1");
    const auto list = a.first(static_cast<std::size_t>(n));

    double s = 0.0, q = 0.0;
    for (const float v : list) {
        const double d = v;
        s += d;
        q += d * d;
    }
    mean = static_cast<float>(s / n);
    sigma = static_cast<float>(deviation(s, q, n));

    for (int p = 1; p <= ncycle; ++p) {
        vmax = start_max;
        vmin = start_min;
        s = q = 0.0;
        int r = 0;
        const double limit = static_cast<double>(fk) * static_cast<double>(sigma);
        for (const float v : list) {
            if (!kept(v, mean, limit)) {
                ++r;
                continue;
            }
            const double d = v;
            s += d;
            q += d * d;
            if (v >= vmax) vmax = v;
            if (v <= vmin) vmin = v;
        }
        const int m = n - r;
        if (m <= 1) {
            ierr = st_too_few_kept;
            return;
        }
        mean = static_cast<float>(s / m);
        sigma = static_cast<float>(std::sqrt(std::fabs((q - s * s / m) / (m - 1.0))));
        nrej += r;
    }
    ierr = st_done;
}

void stcs1(std::span<const float> a, int n, float& vmax, float& vmin, float& mean, float& sigma)
{
    if (n < 2) {
        // Too few values for a mean and a sample deviation: all results 0.
        vmax = vmin = mean = sigma = 0.0f;
        return;
    }
    check_count(a.size(), n, "stcs1");
    vmax = start_max;
    vmin = start_min;
    double s = 0.0, q = 0.0;
    for (const float v : a.first(static_cast<std::size_t>(n))) {
        if (v < vmin) vmin = v;
        if (v > vmax) vmax = v;
        const double d = v;
        s += d;
        q += d * d;
    }
    mean = static_cast<float>(s / n);
    sigma = static_cast<float>(deviation(s, q, n));
}

}  // namespace tambor
