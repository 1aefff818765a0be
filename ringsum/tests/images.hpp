// Small images with known content for the tests: flat fields, planes and
// Gaussian stars; capture of what a call prints comes from the shared fixtures.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "image_fixtures.hpp"

namespace ringsum_test {

struct Image {
    int nx, ny;
    std::vector<float> a;
    float& at(int i, int j) { return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(nx)]; }
};

inline Image flat(int nx, int ny, float v) { return {nx, ny, std::vector<float>(std::size_t(nx) * ny, v)}; }

// z = c0 + cx i + cy j
inline Image tilted(int nx, int ny, float c0, float cx, float cy)
{
    Image im = flat(nx, ny, 0.0f);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            im.at(i, j) = c0 + cx * float(i) + cy * float(j);
    return im;
}

// Adds amp * exp(-r^2 / 2 sigma^2) about (x0, y0).
inline void add_star(Image& im, double x0, double y0, double amp, double sigma)
{
    for (int j = 1; j <= im.ny; ++j)
        for (int i = 1; i <= im.nx; ++i) {
            const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
            im.at(i, j) += float(amp * std::exp(-r2 / (2 * sigma * sigma)));
        }
}

// Total light of such a star.
inline double star_total(double amp, double sigma) { return 2 * std::numbers::pi * sigma * sigma * amp; }

using fixtures::captured;

}  // namespace ringsum_test
