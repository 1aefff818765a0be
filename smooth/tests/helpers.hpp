// Shared pieces of the smoothing tests: scripted answers on standard input
// and captured standard output (from the shared fixtures), test images, and
// pixel-by-pixel reference loops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image_fixtures.hpp"
#include "subsmth.hpp"

namespace smtest {

using fixtures::captured;

// What `work` prints while standard input is read from `answers`.
template <class F>
std::string with_answers(const std::string& answers, F&& work)
{
    fixtures::TempDir dir;
    fixtures::StdinFrom input(dir, answers);
    return captured(std::forward<F>(work));
}

// A test image of nx x ny values drawn from `values` (or uniform in [lo, hi)
// when `values` is empty), reproducible from the seed.
inline std::vector<float> image(int nx, int ny, unsigned seed, float lo = 0.0f, float hi = 100.0f,
                                const std::vector<float>& values = {})
{
    std::mt19937 gen(seed);
    std::vector<float> a(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (float& v : a) {
        if (values.empty()) v = lo + (hi - lo) * static_cast<float>(gen() % 1000000u) / 1.0e6f;
        else v = values[gen() % values.size()];
    }
    return a;
}

inline float& px(std::vector<float>& a, int nx, int i, int j)
{
    return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx)];
}

// Padded element (i, j), from 1, of the padded image of an nx-wide image.
inline float pad(const std::vector<float>& p, int nx, int i, int j)
{
    return p[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx + 8) + static_cast<std::size_t>(i - 1)];
}

// The padded image built element by element.
inline std::vector<float> padded(const std::vector<float>& a, int nx, int ny, float marv)
{
    std::vector<float> p(tambor::smooth::padded_size(nx, ny), marv);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            p[static_cast<std::size_t>(j + 3) * static_cast<std::size_t>(nx + 8) + static_cast<std::size_t>(i + 3)] =
                a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx)];
    return p;
}

// Two images equal bit for bit (so NaNs and signed zeros count).
inline ::testing::AssertionResult same_bits(const std::vector<float>& want, const std::vector<float>& got)
{
    if (want.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (std::size_t k = 0; k < want.size(); ++k)
        if (std::bit_cast<std::uint32_t>(want[k]) != std::bit_cast<std::uint32_t>(got[k]))
            return ::testing::AssertionFailure() << "element " << k << ": want " << want[k] << ", got " << got[k];
    return ::testing::AssertionSuccess();
}

// Undefined pixels in an image of at least one pixel: one inside, one on the
// last row, and a run along a row from the middle onwards.
inline void undefine(std::vector<float>& a, int nx, int ny)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    px(a, nx, (nx + 2) / 3, (ny + 1) / 2) = nan;
    px(a, nx, nx, ny) = nan;
    const int j = (2 * ny + 2) / 3;
    for (int i = (nx + 1) / 2; i <= nx && i < (nx + 1) / 2 + 7; ++i) px(a, nx, i, j) = nan;
}

// Weighted mean of a pattern about every pixel, pixel by pixel: a 32-bit
// running sum over the square of half width hw, zero weights left out, each
// product exact, then the division by the weight sum.
inline std::vector<float> weighted_means(const std::vector<float>& a, int nx, int ny, float marv,
                                         const tambor::smooth::Pattern& w, int hw, int wsum)
{
    const std::vector<float> p = padded(a, nx, ny, marv);
    std::vector<float> out(a.size());
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            float s = 0.0f;
            for (int dy = -hw; dy <= hw; ++dy)
                for (int dx = -hw; dx <= hw; ++dx)
                    if (tambor::smooth::wat(w, dx, dy) != 0)
                        s = std::fma(static_cast<float>(tambor::smooth::wat(w, dx, dy)), pad(p, nx, i + 4 + dx, j + 4 + dy), s);
            px(out, nx, i, j) = s / static_cast<float>(wsum);
        }
    return out;
}

// The window median about every pixel by sorting each window afresh.
inline std::vector<float> sorted_medians(const std::vector<float>& a, int nx, int ny, float marv, int iw, int jw)
{
    const std::vector<float> p = padded(a, nx, ny, marv);
    std::vector<float> out(a.size()), win;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            win.clear();
            for (int dy = -jw; dy <= jw; ++dy)
                for (int dx = -iw; dx <= iw; ++dx) win.push_back(pad(p, nx, i + 4 + dx, j + 4 + dy));
            std::sort(win.begin(), win.end());
            px(out, nx, i, j) = win[win.size() / 2];
        }
    return out;
}

}  // namespace smtest
