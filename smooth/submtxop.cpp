/*
 * Resamples images held as arrays of nx*ny pixels addressed by pixel_index. The operations are
 * block means by an integer factor (with or without a blank value), bilinear expansion back to
 * full size, an affine resampling, and the eight turns and flips of an image. reduce, reduceb,
 * affine and replac set code to 1000 and leave their output as it was when the sizes, the factor
 * or the determinant leave nothing to compute; otherwise code ends as 0. expan1 and affin1 hold
 * the bilinear interpolation that expand and affine apply to the four neighbours they choose.
 */
#include "submtxop.hpp"

#include <algorithm>
#include <cmath>

#include "subsmth.hpp"

namespace tambor::smooth {

namespace {

bool blocks_fit(int nx, int ny, int nxr, int nyr, int k)
{
    // The products are taken in long long so that nxr * k cannot overflow int before the
    // comparison.
    return k >= 1 && nxr >= 0 && nyr >= 0 && static_cast<long long>(nxr) * k <= nx &&
           static_cast<long long>(nyr) * k <= ny;
}

}  // namespace

void reduce(std::span<const float> a, int nx, int ny, std::span<float> r, int nxr, int nyr, int k,
            int& code)
{
    if (!blocks_fit(nx, ny, nxr, nyr, k)) {
        code = 1000;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(nxr) * static_cast<std::size_t>(nyr);
    // r is cleared because each block's mean builds up by += over the block's k rows and k
    // columns.
    std::fill_n(r.begin(), n, 0.0f);
    // Each pixel is divided by k*k before it is added, so for k = 2 a block of 1, 2, 3 and 4 gives
    // 0.25 + 0.5 + 0.75 + 1 = 2.5.
    const auto kk = static_cast<float>(k * k);
    // Row by row and, within a row, column by column: each block's sum takes
    // its pixels in that order.  The loop over the blocks of a row runs
    // innermost so that it vectorises.
    for (int j = 1; j <= nyr * k; ++j) {
        // (j - 1) / k picks the reduced row; with k = 2, image rows 1 and 2 both go to row 0 of r.
        float* row = r.data() + static_cast<std::size_t>((j - 1) / k) * static_cast<std::size_t>(nxr);
        const float* src = a.data() + pixel_index(1, j, nx);
        for (int c = 0; c < k; ++c)
            for (int I = 0; I < nxr; ++I) row[I] += src[I * k + c] / kk;
    }
    code = 0;
}

void reduceb(std::span<const float> a, int nx, int ny, std::span<float> r, int nxr, int nyr, int k,
             float blank, int& code)
{
    if (!blocks_fit(nx, ny, nxr, nyr, k)) {
        code = 1000;
        return;
    }
    const auto kk = static_cast<float>(k * k);
    for (int J = 1; J <= nyr; ++J) {
        for (int I = 1; I <= nxr; ++I) {
            float s = 0.0f;
            int blanks = 0;
            for (int j = (J - 1) * k + 1; j <= J * k; ++j)
                for (int i = (I - 1) * k + 1; i <= I * k; ++i) {
                    const float v = a[pixel_index(i, j, nx)];
                    // One blank pixel makes the whole block blank, whatever the others hold, and
                    // the partial sum is then discarded.
                    if (v == blank) ++blanks;
                    else s += v / kk;
                }
            r[pixel_index(I, J, nxr)] = blanks > 0 ? blank : s;
        }
    }
    code = 0;
}

float expan1(float x, float y, float z00, float z10, float z01, float z11)
{
    // Only the fractional parts weigh the corners. For x = 2.25 and y = 3.5, fx = 0.25 and fy =
    // 0.5, so the result lies halfway between two row values, each a quarter of the way from z00
    // to z10 and from z01 to z11.
    const float fx = x - std::trunc(x);
    const float fy = y - std::trunc(y);
    const float lower = z00 + (z10 - z00) * fx;
    const float upper = z01 + (z11 - z01) * fx;
    return lower + (upper - lower) * fy;
}

void expand(std::span<const float> r, int nxr, int nyr, std::span<float> a, int nx, int ny, int k,
            int& code)
{
    code = 0;
    if (k < 1) return;
    // Pixels beyond nxr*k columns or nyr*k rows are never reached by the loops below, so they stay
    // 0.
    std::fill_n(a.begin(), static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0.0f);
    const float fk = static_cast<float>(k);
    for (int j = 1; j <= ny; ++j) {
        const int J = (j - 1) / k + 1;
        if (J > nyr) break;
        // Maps the centre of pixel j into reduced coordinates. With k = 4, j = 1 gives y = 0.625
        // and J0 = 0, so that row copies its block; j = 3 gives y = 1.125, J0 = 1 and fy = 0.125,
        // which lies between reduced rows 1 and 2.
        const float y = (static_cast<float>(j) - 0.5f) / fk + 0.5f;
        const auto J0 = static_cast<int>(y);
        // Interpolation needs a neighbour row J0 + 1. Along the outer half block of each edge J0
        // is 0 or nyr, so the pixel keeps its block's value.
        const bool rows_between = J0 >= 1 && J0 <= nyr - 1;
        for (int i = 1; i <= nx; ++i) {
            const int I = (i - 1) / k + 1;
            if (I > nxr) break;
            const float x = (static_cast<float>(i) - 0.5f) / fk + 0.5f;
            const auto I0 = static_cast<int>(x);
            float v = r[pixel_index(I, J, nxr)];
            if (rows_between && I0 >= 1 && I0 <= nxr - 1)
                v = expan1(x, y, r[pixel_index(I0, J0, nxr)], r[pixel_index(I0 + 1, J0, nxr)], r[pixel_index(I0, J0 + 1, nxr)],
                           r[pixel_index(I0 + 1, J0 + 1, nxr)]);
            a[pixel_index(i, j, nx)] = v;
        }
    }
}

float affin1(double x, double y, float z00, float z10, float z01, float z11)
{
    const double fx = x - std::trunc(x);
    const double fy = y - std::trunc(y);
    // Interpolates as expan1 does, but in double, with a single rounding to float at the end.
    const double lower = z00 + (static_cast<double>(z10) - z00) * fx;
    const double upper = z01 + (static_cast<double>(z11) - z01) * fx;
    return static_cast<float>(lower + (upper - lower) * fy);
}

void affine(std::span<float> a, std::span<float> work, int nx, int ny, const std::array<double, 6>& c,
            int& code)
{
    const double det = c[0] * c[3] - c[1] * c[2];
    // The negated test also rejects a NaN determinant.
    if (!(std::fabs(det) > 1e-8)) {
        code = 1000;
        return;
    }
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            // Inverts the map that sends (x, y) to (c4 + c0 x + c1 y, c5 + c2 x + c3 y), so each
            // output pixel (i, j) reads the source point that the map sends to it.
            const double x = ((i - c[4]) * c[3] - (j - c[5]) * c[1]) / det;
            const double y = ((j - c[5]) * c[0] - (i - c[4]) * c[2]) / det;
            float v = 0.0f;
            // Source points outside the pixel range 1..nx by 1..ny give 0.
            if (x >= 1 && x <= nx && y >= 1 && y <= ny) {
                const auto I = static_cast<int>(x), J = static_cast<int>(y);
                // On the last column and row the neighbours beyond carry no
                // weight and are not read.
                const int I1 = I < nx ? I + 1 : I, J1 = J < ny ? J + 1 : J;
                v = affin1(x, y, a[pixel_index(I, J, nx)], a[pixel_index(I1, J, nx)], a[pixel_index(I, J1, nx)], a[pixel_index(I1, J1, nx)]);
            }
            work[pixel_index(i, j, nx)] = v;
        }
    }
    // After the swap, a holds the resampled image and work holds the old one.
    std::swap_ranges(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(nx) * ny, work.begin());
    code = 0;
}

void replac(std::span<const float> src, int nx, int ny, std::span<float> dst, int mx, int my,
            int orient, int& code)
{
    const bool same = mx == nx && my == ny, turned = mx == ny && my == nx;
    // Odd orientations keep the size and even ones transpose it, so an even orientation needs mx =
    // ny and my = nx.
    const bool fits = orient >= 1 && orient <= 8 && (orient % 2 == 1 ? same : turned);
    if (!fits) {
        code = 1000;
        return;
    }
    for (int y = 1; y <= my; ++y) {
        for (int x = 1; x <= mx; ++x) {
            // For each destination pixel (x, y) the switch picks its source, and orientation 1
            // copies. With nx = 3, ny = 2 and orientation 2, dst(1, 1) = src(3, 1) and dst(2, 3) =
            // src(1, 2).
            int i = x, j = y;
            switch (orient) {
            case 2: i = nx + 1 - y; j = x; break;
            case 3: i = nx + 1 - x; j = ny + 1 - y; break;
            case 4: i = y; j = ny + 1 - x; break;
            case 5: i = nx + 1 - x; j = y; break;
            case 6: i = y; j = x; break;
            case 7: i = x; j = ny + 1 - y; break;
            case 8: i = nx + 1 - y; j = ny + 1 - x; break;
            default: break;
            }
            dst[pixel_index(x, y, mx)] = src[pixel_index(i, j, nx)];
        }
    }
    code = 0;
}

}  // namespace tambor::smooth
