// Aperture integration: the light inside a circle with edge pixels sampled on
// a 5 by 5 grid, and the background fitted over the annulus around it.
#pragma once

#include <span>

#include "subfit.hpp"

namespace tambor::ringsum {

// Integration status.
constexpr int ci_done = 0;
constexpr int ci_aperture_left = 11, ci_aperture_right = 12;
constexpr int ci_aperture_bottom = 13, ci_aperture_top = 14;
constexpr int ci_annulus_left = 21, ci_annulus_right = 22;
constexpr int ci_annulus_bottom = 23, ci_annulus_top = 24;
constexpr int ci_bad_margin = 1000;      // margin factor outside 0.5 to 5.0 with the fit on
constexpr int ci_constant_sky = 3000;    // 20 or fewer annulus pixels: constant background
constexpr int ci_buffer_full = 5000;     // more annulus pixels than the sample buffers hold

// Sampling mode: whole pixels inside plus the sub-pixel edge ring.
constexpr int sample_edges = 1;

// Integrates the circle of radius r (pixels) about (xc, yc) of the image a
// (nx by ny, pixel (i, j) centred at (i, j), a[(i-1) + (j-1)*nx]).
//
// With fit == 1 the pixels of the annulus r < rho <= margin*r are collected
// (nmax of them at most), a surface of degree `degree` is fitted to them
// (their mean when there are 20 or fewer) and its integral over the aperture
// is subtracted from `sum`.  `npix` is the effective pixel count.  After
// status 1000 or 5000 neither output is written.
//
// The sample buffers bx, by, bz receive the annulus pixels, row by row from
// the lowest and each row from the left: offsets from the centre and values.
// A plane (degree 1) is fitted from sums formed as the pixels are collected,
// so then the buffers keep only the first 21, enough for a mean; surfaces of
// other degrees are fitted from the buffers, which then keep them all.
//
// An empty annulus has no background to offer: the status is then 3000 and
// the sum is returned without a background subtracted.  When the fitted
// surface has no solution, the annulus mean is used instead (status 3000).
void cinteg(std::span<const float> a, int nx, int ny, float xc, float yc, float r, int mode, int fit,
            float margin, int degree, float& sum, float& npix, std::span<float> bx,
            std::span<float> by, std::span<float> bz, int nmax, int& status);

// The pieces of cinteg: the background fit over the annulus, then the sums
// over the aperture.

// The background subtracted over an aperture: nothing when the fit is off,
// else the surface of degree `degree` (0 a constant, 1 a plane) with
// coefficients c, in offsets from the aperture's centre.
struct Background {
    bool fitted = false;
    int degree = 0;
    Coefficients c{};
};

// The background fit of cinteg over the annulus r < rho <= margin*r about
// (xc, yc), with the sample buffers as cinteg has them.  Sets the annulus
// clipping codes and 3000 in `status`; returns false after status 1000 or
// 5000, when there is no background.
bool fit_background(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                    float margin, int degree, std::span<float> bx, std::span<float> by,
                    std::span<float> bz, int nmax, Background& bg, int& status);

// The running sums over an aperture: the light, the effective pixel count and
// the background surface integrated over the same pixels and sub-pixels.
struct ApertureSums {
    double total = 0.0, count = 0.0, sky = 0.0;
};

// The sums of cinteg over the circle of radius r about (xc, yc), clipped to
// the image.  A centre on a pixel's centre is walked in mirrored rows (but
// under a curved surface), any other row by row.
ApertureSums aperture_sums(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                           const Background& bg);

// The same sums always walked row by row, whatever the centre.
ApertureSums row_sums(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                      const Background& bg);

}  // namespace tambor::ringsum
