// Running-window median filters.
//
// The window's values are kept sorted while the window slides along a row:
// at the first pixel of a row they are sorted with a heap sort, at every
// further pixel the column that left the window is dropped and the values of
// the new column are inserted in order.  Where the padded image holds no
// negative zero its values other than NaN are totally ordered and every
// correct selection gives the same median; `mdflij` and `median` then find it
// with a comparator network over the sorted columns of the window, many
// pixels at a time, which gives identical results much faster.
//
// A NaN marks an undefined pixel.  A window that holds one gets the median of
// its numbers, the NaNs left out: the middle one of an odd count, the mean of
// the two middle ones of an even count, NaN when it holds none.  The networks
// read a NaN as +inf, which leaves the median of every window without NaN as
// it is; the windows with NaN are found by counting the NaNs of each window
// and get their medians from a network that sorts the window's lower half.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernels.hpp"
#include "substat.hpp"
#include "subsmth.hpp"

namespace tambor::smooth {

void media2(std::span<float> v, std::span<int> tags, int& q, int last)
{
    const float hv = v[static_cast<std::size_t>(q - 1)];
    const int ht = tags[static_cast<std::size_t>(q - 1)];
    for (;;) {
        int c = 2 * q;
        if (c > last) break;
        if (c < last && v[static_cast<std::size_t>(c - 1)] < v[static_cast<std::size_t>(c)]) ++c;
        if (!(hv < v[static_cast<std::size_t>(c - 1)])) break;
        v[static_cast<std::size_t>(q - 1)] = v[static_cast<std::size_t>(c - 1)];
        tags[static_cast<std::size_t>(q - 1)] = tags[static_cast<std::size_t>(c - 1)];
        q = c;
    }
    v[static_cast<std::size_t>(q - 1)] = hv;
    tags[static_cast<std::size_t>(q - 1)] = ht;
}

void media1(std::span<float> v, std::span<int> tags, int n)
{
    for (int l = n / 2; l >= 2; --l) {
        int q = l;
        media2(v, tags, q, n);
    }
    for (int r = n; r >= 2; --r) {
        int q = 1;
        media2(v, tags, q, r);
        std::swap(v[0], v[static_cast<std::size_t>(r - 1)]);
        std::swap(tags[0], tags[static_cast<std::size_t>(r - 1)]);
    }
}

namespace {

// The sorted window of the running median: values ascending, each with the
// tag of its place in the window (column by column, from 1).
struct SortedWindow {
    std::array<float, 81> v{};
    std::array<int, 81> tag{};
    int count = 0;
};

// Padded element (i, j); with nan_as_inf a NaN reads as +inf.
float window_value(std::span<const float> p, int nx, int i, int j, bool nan_as_inf)
{
    const float v = padded_at(p, nx, i, j);
    return nan_as_inf && std::isnan(v) ? std::numeric_limits<float>::infinity() : v;
}

// Builds the window about image pixel (i, j) from scratch.
void build(SortedWindow& w, std::span<const float> p, int nx, int i, int j, int iw, int jw, bool nan_as_inf = false)
{
    int k = 0;
    for (int dx = -iw; dx <= iw; ++dx) {
        for (int dy = -jw; dy <= jw; ++dy) {
            w.v[static_cast<std::size_t>(k)] = window_value(p, nx, i + 4 + dx, j + 4 + dy, nan_as_inf);
            w.tag[static_cast<std::size_t>(k)] = k + 1;
            ++k;
        }
    }
    w.count = k;
    media1(w.v, w.tag, k);
}

// Moves the window one pixel to the right, onto image pixel (i, j).
void slide(SortedWindow& w, std::span<const float> p, int nx, int i, int j, int iw, int jw, bool nan_as_inf = false)
{
    const int n = (2 * iw + 1) * (2 * jw + 1);
    const int height = 2 * jw + 1;
    int kept = 0;
    for (int k = 0; k < w.count; ++k) {
        const int t = w.tag[static_cast<std::size_t>(k)] - height;
        if (t <= 0) continue;
        w.v[static_cast<std::size_t>(kept)] = w.v[static_cast<std::size_t>(k)];
        w.tag[static_cast<std::size_t>(kept)] = t;
        ++kept;
    }
    w.count = kept;
    for (int dy = -jw; dy <= jw; ++dy) {
        const float val = window_value(p, nx, i + 4 + iw, j + 4 + dy, nan_as_inf);
        const int t = n - jw + dy;
        int at = w.count;
        if (w.count > 0 && val < w.v[static_cast<std::size_t>(w.count - 1)]) {
            at = 0;
            while (!(w.v[static_cast<std::size_t>(at)] > val)) ++at;
            for (int k = w.count; k > at; --k) {
                w.v[static_cast<std::size_t>(k)] = w.v[static_cast<std::size_t>(k - 1)];
                w.tag[static_cast<std::size_t>(k)] = w.tag[static_cast<std::size_t>(k - 1)];
            }
        }
        w.v[static_cast<std::size_t>(at)] = val;
        w.tag[static_cast<std::size_t>(at)] = t;
        ++w.count;
    }
}

bool half_widths_fit(int iw, int jw) { return iw >= 1 && iw <= 4 && jw >= 1 && jw <= 4; }

// The running median, value by value (used for images with negative zeros,
// where the sign of a zero median follows the order the running window keeps
// and the network would not reproduce it), NaNs as +inf.
void running_median(std::span<float> a, std::span<const float> p, int nx, int ny, int iw, int jw)
{
    const int mid = (2 * iw + 1) * (2 * jw + 1) / 2 + 1;
    SortedWindow w;
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            if (i == 1) build(w, p, nx, i, j, iw, jw, true);
            else slide(w, p, nx, i, j, iw, jw, true);
            a[pixel_index(i, j, nx)] =
                w.v[static_cast<std::size_t>(mid - 1)];
        }
    }
}

// The window medians by the comparator networks, NaNs as +inf.
void network_median(std::span<float> a, std::span<const float> pad, int nx, int ny, int iw, int jw)
{
    // Rows in pairs where that saves work, the last row of an odd count alone.
    const kern::MedianNet net = kern::median_net(iw, jw), net2 = kern::median_net2(iw, jw);
    const bool pairs = kern::minmax_per_pixel(net2) < kern::minmax_per_pixel(net);
    FloatArray work;
    int j = 1;
    for (; pairs && j + 1 <= ny; j += 2)
        kern::median_row(net2, pad.data(), nx, j, iw, jw,
                         a.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx), work);
    for (; j <= ny; ++j)
        kern::median_row(net, pad.data(), nx, j, iw, jw,
                         a.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx), work);
}

// The median of the numbers of every window that holds a NaN, written over
// what the filter gave it.  row_nans[y] counts the NaNs of padded row y (from
// 0).  The NaNs of the window rows of image row j are counted per padded
// column as the rows come and go, and summed along the row per window.
void number_medians(std::span<float> a, std::span<const float> p, int nx, int ny, int iw, int jw,
                    std::span<const int> row_nans)
{
    const int n = (2 * iw + 1) * (2 * jw + 1);
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    const kern::MedianNet net = kern::lower_half_net(iw, jw);
    kern::NumberLanes lanes;
    std::vector<int> column(pw, 0), numbers(static_cast<std::size_t>(nx));
    long total = 0;  // NaNs in the window rows
    auto add_row = [&](int y, int sign) {
        const int k = row_nans[static_cast<std::size_t>(y)];
        if (k == 0) return;
        total += sign * k;
        const float* row = p.data() + static_cast<std::size_t>(y) * pw;
        for (std::size_t x = 0; x < pw; ++x) column[x] += sign * static_cast<int>(std::isnan(row[x]));
    };
    for (int y = 4 - jw; y < 4 + jw; ++y) add_row(y, 1);
    for (int j = 1; j <= ny; ++j) {
        add_row(j + 3 + jw, 1);
        if (total > 0) {
            // NaNs in the window of pixel i, with padded columns i+3-iw .. i+3+iw.
            int k = 0;
            for (int x = 4 - iw; x < 4 + iw; ++x) k += column[static_cast<std::size_t>(x)];
            int start = 0;
            for (int i = 1; i <= nx + 1; ++i) {
                if (i <= nx) k += column[static_cast<std::size_t>(i + 3 + iw)];
                const bool held = i <= nx && k > 0;
                if (held) {
                    if (start == 0) start = i;
                    numbers[static_cast<std::size_t>(i - 1)] = n - k;
                } else if (start != 0) {
                    kern::number_medians(net, p.data(), nx, j, iw, jw, start, i - start,
                                         numbers.data() + (start - 1), a.data() + pixel_index(start, j, nx), lanes);
                    start = 0;
                }
                if (i <= nx) k -= column[static_cast<std::size_t>(i + 3 - iw)];
            }
        }
        add_row(j + 3 - jw, -1);
    }
    kern::number_medians_flush(net, lanes);
}

}  // namespace

void mdflij(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int iw, int jw)
{
    if (!half_widths_fit(iw, jw)) return;
    margin(a, p, nx, ny, marv);
    const std::span<const float> pad = p.first(padded_size(nx, ny));
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    std::vector<int> row_nans(static_cast<std::size_t>(ny) + 8);
    bool negative_zero = false, nans = false;
    for (std::size_t y = 0; y < row_nans.size(); ++y) {
        row_nans[y] = kern::nans_in(pad.subspan(y * pw, pw), negative_zero);
        nans = nans || row_nans[y] > 0;
    }
    if (negative_zero) running_median(a, pad, nx, ny, iw, jw);
    else network_median(a, pad, nx, ny, iw, jw);
    if (nans) number_medians(a, pad, nx, ny, iw, jw, row_nans);
}

void median(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int h)
{
    mdflij(a, p, nx, ny, marv, h, h);
}
void mdflth(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int iw, int jw,
            float thresh)
{
    if (!half_widths_fit(iw, jw)) return;
    margin(a, p, nx, ny, marv);
    const int n = (2 * iw + 1) * (2 * jw + 1);
    const int mid = n / 2 + 1;
    SortedWindow w;
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            if (i == 1) build(w, p, nx, i, j, iw, jw);
            else slide(w, p, nx, i, j, iw, jw);
            float vmax = 0, vmin = 0, mean = 0, sd = 0;
            stcs1(w.v, n, vmax, vmin, mean, sd);
            const float med = w.v[static_cast<std::size_t>(mid - 1)];
            float& pixel = a[pixel_index(i, j, nx)];
            if (std::fabs(pixel - med) >= thresh * sd) pixel = med;
        }
    }
}

void mdfil2(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int ncycle,
            float fk, float thresh, int h, int& code)
{
    code = 0;
    if (h < 0 || h > 4) {
        code = 10000;
        return;
    }
    float vmax = 0, vmin = 0, mean = 0, sd = 0;
    int nrej = 0, ierr = 0;
    statrj(a, nx, ny, 1, nx, 1, ny, fk, ncycle, vmax, vmin, mean, sd, nrej, ierr);
    if (ierr != 0) {
        code = ierr;
        return;
    }
    margin(a, p, nx, ny, marv);
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const float v = padded_at(p, nx, i + 4, j + 4);
            // With a clipped deviation of 0 the image is flat after clipping:
            // every pixel that differs from its mean at all deviates without bound.
            float dev = 0.0f;
            if (sd != 0.0f) dev = std::fabs(v - mean) / sd;
            else if (v != mean) dev = std::numeric_limits<float>::infinity();
            if (dev >= thresh) {
                float med = v;
                mdfl00(p, nx, ny, i + 4, j + 4, h, med);
                a[pixel_index(i, j, nx)] = med;
            }
        }
    }
}

void mdfl00(std::span<const float> p, int nx, int ny, int i, int j, int h, float& med)
{
    if (h < 0 || i - h < 1 || j - h < 1 || i + h > nx + 8 || j + h > ny + 8) return;
    const int n = (2 * h + 1) * (2 * h + 1);
    const int mid = (n - 1) / 2 + 1;
    std::array<float, 81> v{};
    int k = 0;
    for (int jj = j - h; jj <= j + h; ++jj)
        for (int ii = i - h; ii <= i + h; ++ii) v[static_cast<std::size_t>(k++)] = padded_at(p, nx, ii, jj);
    for (int c = 0; c < n; ++c) {
        const float x = v[static_cast<std::size_t>(c)];
        int ge = 0, le = 0;
        for (int d = 0; d < n; ++d) {
            if (v[static_cast<std::size_t>(d)] >= x) ++ge;
            if (v[static_cast<std::size_t>(d)] <= x) ++le;
        }
        if (ge >= mid && le >= mid) {
            med = x;
            return;
        }
    }
    med = padded_at(p, nx, i, j);
}

}  // namespace tambor::smooth
