// Aperture integration with sub-pixel edges and a fitted background.
#include "subphoto.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "console.hpp"
#include "failure.hpp"
#include "subfit.hpp"

namespace tambor::ringsum {

namespace {

// Edge pixels are sampled on a 5 by 5 grid of sub-pixels of this size,
// each weighing 1/25 of the pixel.
constexpr float sub_step = 0.2f;
constexpr double sub_weight = 0.04;

// Fewer annulus pixels than this are not fitted: their mean is taken.
constexpr int min_fit_samples = 21;

// INT() of a box bound, computed in double and truncated toward zero; values
// far outside any image are held where the clipping still sees them outside.
int box_bound(double v)
{
    if (!(v > -1.0e9))
        return -1000000000;
    if (!(v < 1.0e9))
        return 1000000000;
    return int(v);
}

struct Box {
    int i1, i2, j1, j2;
};

// The box about (xc, yc) reaching `reach` plus two pixels, clipped to the
// image; each clipped side sets its code in `status` (left, right, bottom,
// top, in that order).
Box clipped_box(float xc, float yc, float reach, int nx, int ny, int first_code, int& status)
{
    Box b{box_bound(double(xc) - 2.0 - double(reach)), box_bound(double(xc) + 2.0 + double(reach)),
          box_bound(double(yc) - 2.0 - double(reach)), box_bound(double(yc) + 2.0 + double(reach))};
    if (b.i1 <= 0) {
        b.i1 = 1;
        status = first_code;
    }
    if (b.i2 > nx) {
        b.i2 = nx;
        status = first_code + 1;
    }
    if (b.j1 <= 0) {
        b.j1 = 1;
        status = first_code + 2;
    }
    if (b.j2 > ny) {
        b.j2 = ny;
        status = first_code + 3;
    }
    return b;
}

void constant_background(Coefficients& c, std::span<const float> bz, int n, int& degree,
                         int& status)
{
    con::say({"Warning: background is assumed to be constant"});
    status = ci_constant_sky;
    degree = 0;
    float total = 0.0f;
    for (int k = 0; k < n; ++k)
        total += bz[k];
    // An empty annulus gives no background at all.
    c[0] = n > 0 ? double(total / float(n)) : 0.0;
}

}  // namespace

void cinteg(std::span<const float> a, int nx, int ny, float xc, float yc, float r, int mode, int fit,
            float margin, int degree, float& sum, float& npix, std::span<float> bx,
            std::span<float> by, std::span<float> bz, int nmax, int& status)
{
    if (mode != sample_edges)
        fail("aperture sampling mode " + std::to_string(mode) + " is not known");
    status = ci_done;
    const Box ap = clipped_box(xc, yc, r, nx, ny, ci_aperture_left, status);
    const bool fitted = fit == 1;
    int g = degree;
    Coefficients c{};

    if (fitted) {
        if (!(margin >= 0.5f && margin <= 5.0f)) {
            status = ci_bad_margin;
            return;
        }
        const float router = r * margin;
        const Box an = clipped_box(xc, yc, router, nx, ny, ci_annulus_left, status);
        const int capacity =
            std::min<int>(nmax, int(std::min({bx.size(), by.size(), bz.size()})));
        int n = 0;
        for (int j = an.j1; j <= an.j2; ++j) {
            const float dy = float(j) - yc;
            const float* row = a.data() + std::size_t(j - 1) * std::size_t(nx);
            for (int i = an.i1; i <= an.i2; ++i) {
                const float dx = float(i) - xc;
                const float rho = std::sqrt(dx * dx + dy * dy);
                if (rho <= router && rho > r) {
                    if (n >= capacity) {
                        status = ci_buffer_full;
                        return;
                    }
                    bx[n] = dx;
                    by[n] = dy;
                    bz[n] = row[i - 1];
                    ++n;
                }
            }
        }
        if (n < min_fit_samples) {
            constant_background(c, bz, n, g, status);
        } else {
            float rms = 0.0f;
            if (!plane(bx, by, bz, n, g, c, rms))
                constant_background(c, bz, n, g, status);
        }
    }

    double total = 0.0, count = 0.0, sky = 0.0;
    for (int j = ap.j1; j <= ap.j2; ++j) {
        const float dy = float(j) - yc;
        const float* row = a.data() + std::size_t(j - 1) * std::size_t(nx);
        for (int i = ap.i1; i <= ap.i2; ++i) {
            const float dx = float(i) - xc;
            const float rho1 = std::sqrt(dx * dx + dy * dy) - 1.0f;
            const float rho2 = rho1 + 2.0f;
            const double v = double(row[i - 1]);
            if (r >= rho2) {
                count += 1.0;
                total += v;
                if (fitted)
                    sky += plynm2(double(dx), double(dy), c, g);
            } else if (r >= rho1) {
                for (int m = -2; m <= 2; ++m) {
                    const float sy = float(m) * sub_step + dy;
                    for (int k = -2; k <= 2; ++k) {
                        const float sx = float(k) * sub_step + dx;
                        if (std::sqrt(sx * sx + sy * sy) <= r) {
                            count += sub_weight;
                            total += sub_weight * v;
                            if (fitted)
                                sky += sub_weight * plynm2(double(sx), double(sy), c, g);
                        }
                    }
                }
            }
        }
    }
    npix = float(count);
    sum = fitted ? float(total - sky) : float(total);
}

}  // namespace tambor::ringsum
