// The padded image and the margin value.
#include <algorithm>
#include <cmath>

#include "substat.hpp"
#include "subsmth.hpp"

namespace tambor::smooth {

// Copies the nx by ny image `a`, stored row by row, into `p` framed by four pixels of marv on
// every side, so `p` holds (nx + 8) x (ny + 8) values. With nx = 13 a padded row is 21 wide, and
// pixel (1, 1) lands at index 4 * 21 + 4 = 88.
void margin(std::span<const float> a, std::span<float> p, int nx, int ny, float marv)
{
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    const std::size_t unx = static_cast<std::size_t>(nx);
    float* row = p.data();
    // The four margin rows above the image.
    std::fill(row, row + 4 * pw, marv);
    row += 4 * pw;
    for (int j = 0; j < ny; ++j, row += pw) {
        std::fill(row, row + 4, marv);
        std::copy_n(a.data() + static_cast<std::size_t>(j) * unx, unx, row + 4);
        std::fill(row + 4 + unx, row + pw, marv);
    }
    // After the loop, `row` points past the last image row, so these are the four margin rows
    // below it.
    std::fill(row, row + 4 * pw, marv);
}

// Takes the margin value from a frame ten pixels deep along the image edges. The finite samples go
// into `work`, and the mean that strj1 returns becomes marv. When code is set to mv_too_small or
// mv_no_stats, marv is left as it was.
void marval(std::span<const float> a, int nx, int ny, float& marv, std::span<float> work,
            int& code)
{
    if (nx <= 10 || ny <= 10) {
        code = mv_too_small;
        return;
    }
    code = mv_done;
    const std::size_t capacity = work.size();
    std::size_t n = 0;
    // Appends pixel (i, j); false once the work array is full.  An undefined
    // (NaN) or infinite pixel is no sample of the sky: it would make the mean
    // NaN or infinite, and that would spread along every edge.
    auto take = [&](int i, int j) {
        const float v = a[pixel_index(i, j, nx)];
        if (!std::isfinite(v)) return true;
        // A full work array stops the gathering with mv_cut, but the statistics still run on the n
        // values already taken.
        if (n >= capacity) {
            code = mv_cut;
            return false;
        }
        work[n++] = v;
        return true;
    };
    // Each frame pixel is visited once: rows 1 to 10 in full, then the ten left and ten right
    // columns of the middle rows, then rows ny - 9 to ny. A 30 x 30 image gives 300 + 10 * 20 +
    // 300 = 800 samples.
    auto gather = [&] {
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= nx; ++i)
                if (!take(i, j)) return;
        for (int j = 11; j <= ny - 10; ++j) {
            for (int i = 1; i <= 10; ++i)
                if (!take(i, j)) return;
            for (int i = nx - 9; i <= nx; ++i)
                if (!take(i, j)) return;
        }
        for (int j = ny - 9; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i)
                if (!take(i, j)) return;
    };
    gather();

    float vmax = 0, vmin = 0, mean = 0, sigma = 0;
    int nrej = 0, ierr = 0;
    strj1(work, static_cast<int>(n), 2.0f, 5, vmax, vmin, mean, sigma, nrej, ierr);
    if (ierr >= 1000) {
        code = mv_no_stats;
        return;
    }
    marv = mean;
}

// Mean of the finite pixels, summed in double. Negative sizes count as zero, and with no finite
// pixel the result is 0.
float marmean(std::span<const float> a, int nx, int ny)
{
    const std::size_t n = static_cast<std::size_t>(std::max(nx, 0)) * static_cast<std::size_t>(std::max(ny, 0));
    double s = 0;
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(a[k])) continue;
        s += a[k];
        ++m;
    }
    if (m == 0) return 0.0f;
    return static_cast<float>(s / static_cast<double>(m));
}

}  // namespace tambor::smooth
