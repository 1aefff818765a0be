// Box-car filter of an image and Gaussian smoothing of a vector.
#include <cmath>

#include "subsmth.hpp"

namespace tambor::smooth {

void boxcar(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int h)
{
    // A half width outside 0..4 returns before the padded image is filled, so the image is left
    // unchanged.
    if (h < 0 || h > 4) return;
    margin(a, p, nx, ny, marv);
    const int n = 2 * h + 1;
    const auto area = static_cast<float>(n * n);
    std::array<float, 9> col{};  // column sums, place 1..n at 0..n-1
    // The sum for a pixel is built from the column sums of its window, each taken top to bottom
    // and added left to right.
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            float s = 0.0f;
            if (i == 1) {
                for (int dx = -h; dx <= h; ++dx) {
                    float c = 0.0f;
                    for (int dy = -h; dy <= h; ++dy) c += padded_at(p, nx, i + 4 + dx, j + 4 + dy);
                    col[static_cast<std::size_t>(h + dx)] = c;
                    s += c;
                }
            } else {
                // Moving one pixel right, the leftmost column sum is dropped and only the new
                // rightmost one is computed; for h = 0 nothing shifts.
                for (int k = 0; k + 1 < n; ++k) col[static_cast<std::size_t>(k)] = col[static_cast<std::size_t>(k + 1)];
                float& c = col[static_cast<std::size_t>(n - 1)];
                c = 0.0f;
                for (int dy = -h; dy <= h; ++dy) c += padded_at(p, nx, i + 4 + h, j + 4 + dy);
                // Adding all n column sums again, rather than adding and subtracting a column,
                // keeps the same rounding order at every pixel.
                for (int k = 0; k < n; ++k) s += col[static_cast<std::size_t>(k)];
            }
            a[pixel_index(i, j, nx)] = s / area;
        }
    }
}

void gaus1(std::span<float> v, std::span<float> work, int m, float sigma, std::span<float> w,
           float& wsum)
{
    if (w.size() < 101) return;
    const float s2 = sigma * sigma;
    // For sigma 0, c is infinite, so every weight off the centre is 5 exp(-inf) = 0.
    const float c = 1.0f / (s2 + s2);
    wsum = 0.0f;
    for (int k = -50; k <= 50; ++k) {
        // exp(0) = 1 at the centre for every sigma, also sigma 0 (c infinite),
        // which so gives the identity weights.
        const float arg = k == 0 ? 0.0f : -(c * static_cast<float>(k * k));
        const float weight = 5.0f * std::exp(arg);
        w[static_cast<std::size_t>(k + 50)] = weight;
        wsum += weight;
    }
    // The weights and wsum are written even when this check returns.
    if (m < 1 || v.size() < static_cast<std::size_t>(m) || work.size() < static_cast<std::size_t>(m) + 101) return;
    // work[e + 50] holds element e, e = -50..m+50.
    const auto um = static_cast<std::size_t>(m);
    // The work array is filled in three parts: work[0..50] repeats v[0], work[51..50+m] holds v,
    // and the last 50 places repeat v[m-1].
    for (std::size_t e = 0; e <= 50; ++e) work[e] = v[0];
    for (std::size_t e = 0; e < um; ++e) work[51 + e] = v[e];
    for (std::size_t e = 0; e < 50; ++e) work[51 + um + e] = v[um - 1];
    for (std::size_t i = 0; i < um; ++i) {
        float s = 0.0f;
        // Output place i reads work[i+1..i+101], which are elements i+1-50 .. i+1+50.
        for (std::size_t k = 0; k <= 100; ++k) s += w[k] * work[i + 1 + k];
        v[i] = s / wsum;
    }
}

}  // namespace tambor::smooth
