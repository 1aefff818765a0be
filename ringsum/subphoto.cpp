// Aperture integration with sub-pixel edges and a fitted background.
#include "subphoto.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

// Sub-pixel centres lie less than this from their pixel's centre (0.4 times
// the square root of 2, with room for rounding).
constexpr double sub_reach = 0.6;

// Centres on a whole column up to this far from the origin are taken as
// such: their column offsets, and the sums of them and of their squares,
// are whole numbers formed exactly.
constexpr float max_whole_centre = 1.0e5f;

// Half widths of a row beyond any image.
constexpr int max_half_width = 1 << 30;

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

// The tests of the integration compare distances, formed in 32-bit reals as
// sqrt(dx^2 + dy^2) and rounded at every step, with a radius.  Each such
// distance is a non-decreasing function of the squared distance q =
// dx^2 + dy^2 (itself a 32-bit real), so every test "distance <= radius"
// holds exactly for the q up to some largest value.  limit_of finds that
// value once per test, so that the loops compare q with it instead of
// taking a square root per pixel and sub-pixel; the outcome of every test is
// the same.  Returns -1 when no q passes the test.
template <class Distance>
float limit_of(Distance distance, float radius)
{
    auto passes = [&](std::uint32_t bits) { return distance(std::bit_cast<float>(bits)) <= radius; };
    constexpr std::uint32_t infinity_bits = 0x7f800000u;  // non-negative floats order as their bits
    if (!passes(0))
        return -1.0f;
    if (passes(infinity_bits))
        return std::numeric_limits<float>::infinity();
    std::uint32_t lo = 0, hi = infinity_bits;  // passes(lo), not passes(hi)
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        (passes(mid) ? lo : hi) = mid;
    }
    return std::bit_cast<float>(lo);
}

float distance_of(float q) { return std::sqrt(q); }
// rho1 = distance - 1 and rho2 = rho1 + 2, rounded as the tests form them.
float inner_of(float q) { return std::sqrt(q) - 1.0f; }
float outer_of(float q) { return (std::sqrt(q) - 1.0f) + 2.0f; }

// The columns first..last of lo..hi whose squared distance q(i) =
// (i - xc)^2 + dy2, formed in 32-bit reals as the tests form it, is at most
// `limit`: along a row q falls to its least value at the column nearest the
// centre and rises again, so they are one run.  The run's ends are estimated
// and then settled by the exact test.  first > last when there is none.
void run_within(float xc, float dy2, float limit, int lo, int hi, int& first, int& last)
{
    first = 1;
    last = 0;
    // q is never below dy2.
    if (lo > hi || !(dy2 <= limit))
        return;
    auto q = [&](int i) {
        const float dx = float(i) - xc;
        return dx * dx + dy2;
    };
    auto ok = [&](int i) { return q(i) <= limit; };
    const int mid = std::clamp(box_bound(std::floor(double(xc) + 0.5)), lo, hi);
    if (!ok(mid))
        return;
    const float room = limit - dy2;
    const double e = room > 0.0f ? double(std::sqrt(room)) : 0.0;
    int u = std::clamp(box_bound(std::floor(double(xc) + e)), mid, hi);
    while (u < hi && ok(u + 1))
        ++u;
    while (u > mid && !ok(u))
        --u;
    int l = std::clamp(box_bound(std::ceil(double(xc) - e)), lo, mid);
    while (l > lo && ok(l - 1))
        --l;
    while (l < mid && !ok(l))
        ++l;
    first = l;
    last = u;
}

// For a centre on a whole column, where a row's squared distances are the
// same on both sides of the centre: the largest offset t >= 0 whose squared
// distance fl(t^2 + dy2) is at most `limit`, -1 when none.  `hint`, the
// answer of a neighbouring row or -1, shortens the search.
int half_width(float dy2, float limit, int hint)
{
    if (!(dy2 <= limit))
        return -1;
    auto ok = [&](int t) {
        const float d = float(t);
        return d * d + dy2 <= limit;
    };
    int t = hint;
    if (t < 0) {
        const float room = limit - dy2;
        t = room < 1.0e18f ? std::min(int(std::sqrt(room)), max_half_width) : max_half_width;
    }
    while (t < max_half_width && ok(t + 1))
        ++t;
    while (t > 0 && !ok(t))
        --t;
    return t;
}

// The sums of the normal equations of a plane z = c1 + c2 x + c3 y through
// the annulus samples (x, y the offsets from the centre).
struct PlaneSums {
    double n, x, y, xx, xy, yy, z, zx, zy;
};

// Sum of t^2 for t = p .. q (integers, p <= q + 1).
long long squares(long long p, long long q)
{
    auto upto = [](long long t) { return t * (t + 1) * (2 * t + 1) / 6; };
    return upto(q) - upto(p - 1);
}

// Stores the samples of the pixels first..last of a row (offset dy) in the
// sample buffers, at most `keep` of them.
void store_run(const float* row, int first, int last, float xc, float dy, int keep, float* bx,
               float* by, float* bz)
{
    const int end = std::min(last, first + keep - 1);
    for (int k = first; k <= end; ++k) {
        bx[k - first] = float(k) - xc;
        by[k - first] = dy;
        bz[k - first] = row[k - 1];
    }
}

// Adds the pixels first..last of a row (offset dy) to the plane's sums.
// With a centre on a whole column the column offsets are whole numbers,
// whose sums are formed exactly.
void add_run(const float* row, int first, int last, float xc, float dy, bool whole_offsets,
             PlaneSums& ps)
{
    // Four lanes of partial sums, which the compiler keeps in vector
    // registers.
    double zl[4] = {}, zxl[4] = {}, x = 0.0, xx = 0.0;
    int k = first;
    if (whole_offsets) {
        // Whole-number offsets, counted up exactly.
        double dx = double(first - (long long)(xc));
        for (; k + 3 <= last; k += 4, dx += 4.0) {
            for (int l = 0; l < 4; ++l) {
                const double v = row[k - 1 + l];
                zl[l] += v;
                zxl[l] += v * (dx + double(l));
            }
        }
        for (; k <= last; ++k, dx += 1.0) {
            const double v = row[k - 1];
            zl[0] += v;
            zxl[0] += v * dx;
        }
    } else {
        for (; k <= last; ++k) {
            const double v = row[k - 1];
            zl[0] += v;
            zxl[0] += v * double(float(k) - xc);
        }
    }
    const double z0 = zl[0] + zl[1], z1 = zl[2] + zl[3];
    const double zx0 = zxl[0] + zxl[1], zx1 = zxl[2] + zxl[3];
    const double len = double(last - first + 1);
    const long long p = first - (long long)(xc), q = last - (long long)(xc);
    if (whole_offsets && std::max(std::llabs(p), std::llabs(q)) < 1000000) {
        x = double((p + q) * (q - p + 1) / 2);
        xx = double(squares(p, q));
    } else {
        for (k = first; k <= last; ++k) {
            const double dx = double(float(k) - xc);
            x += dx;
            xx += dx * dx;
        }
    }
    const double z = z0 + z1;
    const double ddy = double(dy);
    ps.n += len;
    ps.x += x;
    ps.y += len * ddy;
    ps.xx += xx;
    ps.xy += x * ddy;
    ps.yy += len * (ddy * ddy);
    ps.z += z;
    ps.zx += zx0 + zx1;
    ps.zy += z * ddy;
}

// The plane's coefficients from its sums, by the elimination of the surface
// fit; false when the equations have no solution.
bool solve_plane(const PlaneSums& ps, Coefficients& c)
{
    NormalMatrix m;
    m[0] = {ps.n, ps.x, ps.y, ps.z};
    m[1] = {ps.x, ps.xx, ps.xy, ps.zx};
    m[2] = {ps.y, ps.xy, ps.yy, ps.zy};
    const bool solved = gusjrd2(m, 3, 1e-4);
    for (int j = 0; j < 3; ++j)
        c[j] = m[j][3];
    return solved;
}

// The five sub-pixel rows of a row of pixels at offset dy: their offsets
// and squares, as the tests form them.
struct SubRows {
    float sy[5], sy2[5];
    double sum_sy;
};

SubRows sub_rows(float dy)
{
    SubRows s{};
    for (int m = 0; m < 5; ++m) {
        s.sy[m] = float(m - 2) * sub_step + dy;
        s.sy2[m] = s.sy[m] * s.sy[m];
        s.sum_sy += double(s.sy[m]);
    }
    return s;
}

// The sub-pixels of an edge pixel inside the circle: their number and the
// sums of their offsets (a few offsets each, which double precision sums
// exactly in any order), or of the surface over them.
struct SubpixelSums {
    int inside;
    double sx, sy, surface;
};

SubpixelSums subpixels(float dx, const SubRows& rows, float q_sub, bool all_in)
{
    float sx[5], sx2[5];
    for (int k = 0; k < 5; ++k) {
        sx[k] = float(k - 2) * sub_step + dx;
        sx2[k] = sx[k] * sx[k];
    }
    // Right of the centre's column the sub-pixel columns lie further out
    // one after the other: the sub-pixels inside a sub-pixel row are the
    // first n of it, and prefix[n] is the sum of their offsets.
    double prefix[6];
    prefix[0] = 0.0;
    for (int k = 0; k < 5; ++k)
        prefix[k + 1] = prefix[k] + double(sx[k]);
    if (all_in)
        return {25, 5.0 * prefix[5], 5.0 * rows.sum_sy, 0.0};
    SubpixelSums s{0, 0.0, 0.0, 0.0};
    if (sx[0] > 0.0f) {
        // Eight lanes, three of them never inside, so that the compiler can
        // test a sub-pixel row at once.
        constexpr float never = std::numeric_limits<float>::infinity();
        const float lanes[8] = {sx2[0], sx2[1], sx2[2], sx2[3], sx2[4], never, never, never};
        for (int m = 0; m < 5; ++m) {
            int in[8];
            for (int k = 0; k < 8; ++k)
                in[k] = lanes[k] + rows.sy2[m] <= q_sub ? 1 : 0;
            int n = 0;
            for (int k = 0; k < 8; ++k)
                n += in[k];
            s.inside += n;
            s.sx += prefix[n];
            s.sy += n * double(rows.sy[m]);
        }
        return s;
    }
    for (int m = 0; m < 5; ++m) {
        int n = 0;
        for (int k = 0; k < 5; ++k) {
            const bool in = sx2[k] + rows.sy2[m] <= q_sub;
            n += in ? 1 : 0;
            s.sx += in ? double(sx[k]) : 0.0;
        }
        s.inside += n;
        s.sy += n * double(rows.sy[m]);
    }
    return s;
}

// The same for a surface of degree 2 or more, summed over the sub-pixels.
SubpixelSums subpixels_on_surface(float dx, const SubRows& rows, float q_sub, const Coefficients& c,
                                  int g)
{
    SubpixelSums s{0, 0.0, 0.0, 0.0};
    for (int m = 0; m < 5; ++m) {
        for (int k = -2; k <= 2; ++k) {
            const float sx = float(k) * sub_step + dx;
            if (sx * sx + rows.sy2[m] <= q_sub) {
                ++s.inside;
                s.surface += plynm2(double(sx), double(rows.sy[m]), c, g);
            }
        }
    }
    return s;
}

// Whether a centre coordinate is a whole number not too far from the origin
// (see max_whole_centre).
bool whole(float v) { return v == std::trunc(v) && std::fabs(v) < max_whole_centre; }

// --------------------------------------------------------------- background

// The pixels of the annulus r < rho <= router about (xc, yc) within the box
// `an`, row by row from the lowest, each row from the left: a row crosses the
// annulus in at most two runs of pixels.  Each run goes into the sample
// buffers (at most `keep` samples in all) and, for a plane, into its sums.
// Returns the number of pixels, or -1 when they are more than `capacity`.
int collect_annulus(std::span<const float> a, int nx, float xc, float yc, float r, float router,
                    const Box& an, bool for_plane, int keep, int capacity, std::span<float> bx,
                    std::span<float> by, std::span<float> bz, PlaneSums& ps)
{
    // rho <= R and rho > r, as limits on the squared distance.
    const float q_outer = limit_of(distance_of, router);
    const float q_inner = limit_of(distance_of, r);
    const bool whole_offsets = whole(xc);
    int n = 0;
    int t_outer = -1, t_inner = -1;
    for (int j = an.j1; j <= an.j2; ++j) {
        const float dy = float(j) - yc;
        const float dy2 = dy * dy;
        const float* row = a.data() + std::size_t(j - 1) * std::size_t(nx);
        int lo = 0, hi = 0, in_lo = 0, in_hi = 0;
        if (whole_offsets) {
            const int ic = int(xc);
            t_outer = half_width(dy2, q_outer, t_outer);
            t_inner = half_width(dy2, q_inner, t_inner);
            lo = int(std::max<long long>(an.i1, (long long)(ic) - t_outer));
            hi = int(std::min<long long>(an.i2, (long long)(ic) + t_outer));
            in_lo = int(std::max<long long>(lo - 1LL, (long long)(ic) - t_inner));
            in_hi = int(std::min<long long>(hi + 1LL, (long long)(ic) + t_inner));
        } else {
            run_within(xc, dy2, q_outer, an.i1, an.i2, lo, hi);
            run_within(xc, dy2, q_inner, lo, hi, in_lo, in_hi);
        }
        const int runs[2][2] = {{lo, in_lo <= in_hi ? in_lo - 1 : hi},
                                {in_lo <= in_hi ? in_hi + 1 : hi + 1, hi}};
        for (const auto& run : runs) {
            const int len = run[1] - run[0] + 1;
            if (len <= 0)
                continue;
            if (len > capacity - n)
                return -1;
            if (n < keep)
                store_run(row, run[0], run[1], xc, dy, keep - n, bx.data() + n, by.data() + n,
                          bz.data() + n);
            if (for_plane)
                add_run(row, run[0], run[1], xc, dy, whole_offsets, ps);
            n += len;
        }
    }
    return n;
}

// The surface through the n collected samples: their mean when they are too
// few, a plane from its sums, other degrees from the buffers; the mean again
// when the equations have no solution.
void solve_background(const PlaneSums& ps, std::span<const float> bx, std::span<const float> by,
                      std::span<const float> bz, int n, Background& bg, int& status)
{
    if (n < min_fit_samples) {
        constant_background(bg.c, bz, n, bg.degree, status);
    } else if (bg.degree == 1) {
        if (!solve_plane(ps, bg.c)) {
            // No plane through these pixels: their mean, from the sums.
            constant_background(bg.c, bz, 0, bg.degree, status);
            bg.c[0] = ps.z / ps.n;
        }
    } else {
        float rms = 0.0f;
        if (!plane(bx, by, bz, n, bg.degree, bg.c, rms))
            constant_background(bg.c, bz, n, bg.degree, status);
    }
}

// ----------------------------------------------------------------- aperture

// One aperture: the image, the circle, the box of pixels that can hold it
// and the limits of its tests on the squared distance.
struct Aperture {
    std::span<const float> a;
    int nx;
    float xc, yc, r;
    Box box;
    // Whole pixels (r >= rho2), edge pixels (r >= rho1) and sub-pixels
    // (distance <= r).
    float q_whole, q_edge, q_sub;
    bool whole_column, whole_row;  // the centre lies on a whole column, row
    int ic;                        // that column (0 when not)
};

// The aperture about (xc, yc); the clipping of its box sets its code in
// `status`.
Aperture aperture_of(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                     int& status)
{
    const bool whole_column = whole(xc);
    return {a,
            nx,
            xc,
            yc,
            r,
            clipped_box(xc, yc, r, nx, ny, ci_aperture_left, status),
            limit_of(outer_of, r),
            limit_of(inner_of, r),
            limit_of(distance_of, r),
            whole_column,
            whole(yc),
            whole_column ? int(xc) : 0};
}

const float* row_of(const Aperture& ap, long long j)
{
    return ap.a.data() + std::size_t(j - 1) * std::size_t(ap.nx);
}

// Adds an edge pixel of value v whose sub-pixels inside the circle are `in`;
// sx_sign -1 takes the sub-pixels of the mirror image right of the centre for
// a pixel left of it.
inline void add_edge(ApertureSums& s, const Background& bg, float v, const SubpixelSums& in,
              double sx_sign)
{
    s.count += sub_weight * in.inside;
    s.total += sub_weight * in.inside * double(v);
    if (bg.fitted) {
        const double on_surface =
            bg.degree == 0   ? in.inside * bg.c[0]
            : bg.degree == 1 ? in.inside * bg.c[0] + bg.c[1] * (sx_sign * in.sx) + bg.c[2] * in.sy
                             : in.surface;
        s.sky += sub_weight * on_surface;
    }
}

// Any edge pixel i of a row: every sub-pixel centre lies within 0.57 of the
// pixel's, so a pixel that far inside or outside the circle needs no
// sub-pixel tests.
void add_edge_pixel(ApertureSums& s, const Aperture& ap, const Background& bg, const float* row,
                    int i, float dy2, const SubRows& rows)
{
    const float dx = float(i) - ap.xc;
    const double edge = std::sqrt(double(dx * dx + dy2)) - double(ap.r);
    if (edge > sub_reach)
        return;
    const SubpixelSums in = bg.fitted && bg.degree > 1
                                ? subpixels_on_surface(dx, rows, ap.q_sub, bg.c, bg.degree)
                                : subpixels(dx, rows, ap.q_sub, edge < -sub_reach);
    if (in.inside > 0)
        add_edge(s, bg, row[i - 1], in, 1.0);
}

// The edge pixels at offsets t and -t from a centre on a whole column: their
// sub-pixels mirror each other, and are counted once.
void add_edge_pair(ApertureSums& s, const Aperture& ap, const Background& bg, const float* row,
                   int t, float dy2, const SubRows& rows)
{
    const int ic = ap.ic;
    if (bg.fitted && bg.degree > 1) {
        // A curved surface differs on the two sides.
        for (int i : {ic - t, ic + t}) {
            if (i >= ap.box.i1 && i <= ap.box.i2)
                add_edge_pixel(s, ap, bg, row, i, dy2, rows);
            if (t == 0)
                break;
        }
        return;
    }
    const float dx = float(t);
    const double edge = std::sqrt(double(dx * dx + dy2)) - double(ap.r);
    if (edge > sub_reach)
        return;
    const SubpixelSums in = subpixels(dx, rows, ap.q_sub, edge < -sub_reach);
    if (in.inside == 0)
        return;
    if (ic - t >= ap.box.i1 && ic - t <= ap.box.i2 && t > 0)
        add_edge(s, bg, row[ic - t - 1], in, -1.0);
    if (ic + t >= ap.box.i1 && ic + t <= ap.box.i2)
        add_edge(s, bg, row[ic + t - 1], in, 1.0);
}

// The whole pixels w1..w2 of a row at offset dy.
inline void add_whole_run(ApertureSums& s, const Aperture& ap, const Background& bg, const float* row,
                   int w1, int w2, float dy)
{
    if (w1 > w2)
        return;
    // Four lanes of partial sums, kept in vector registers.
    double lane[4] = {};
    int k = w1;
    for (; k + 3 <= w2; k += 4)
        for (int l = 0; l < 4; ++l)
            lane[l] += double(row[k - 1 + l]);
    for (; k <= w2; ++k)
        lane[0] += double(row[k - 1]);
    const int run = w2 - w1 + 1;
    s.count += double(run);
    s.total += (lane[0] + lane[1]) + (lane[2] + lane[3]);
    if (!bg.fitted)
        return;
    const Coefficients& c = bg.c;
    if (bg.degree == 0) {
        s.sky += run * c[0];
    } else if (bg.degree == 1) {
        double sdx = 0.0;
        if (ap.whole_column)
            sdx = double((w1 + w2 - 2 * (long long)(ap.ic)) * run / 2);
        else
            for (k = w1; k <= w2; ++k)
                sdx += double(float(k) - ap.xc);
        s.sky += run * c[0] + c[1] * sdx + c[2] * (run * double(dy));
    } else {
        for (k = w1; k <= w2; ++k)
            s.sky += plynm2(double(float(k) - ap.xc), double(dy), c, bg.degree);
    }
}

// A centre on a pixel's centre under a flat or plane background: the rows at
// offsets d and -d mirror each other too, so each edge pixel's sub-pixels are
// counted once for the four pixels at (+-t, +-d).
ApertureSums mirrored_sums(const Aperture& ap, const Background& bg)
{
    ApertureSums s;
    const int ic = ap.ic;
    const long long jc = (long long)(ap.yc);
    int t_edge = -1, t_whole = -1;
    for (int d = 0;; ++d) {
        const long long below = jc - d, above = jc + d;
        if (below < ap.box.j1 && above > ap.box.j2)
            break;
        const float dy = float(d), dy2 = dy * dy;
        t_edge = half_width(dy2, ap.q_edge, t_edge);
        if (t_edge < 0)
            break;
        t_whole = half_width(dy2, ap.q_whole, t_whole);
        // The rows at this distance, and their side.
        struct Side {
            const float* row;
            double sign;
        } sides[2];
        int n_sides = 0;
        if (d > 0 && below >= ap.box.j1 && below <= ap.box.j2)
            sides[n_sides++] = {row_of(ap, below), -1.0};
        if (above >= ap.box.j1 && above <= ap.box.j2)
            sides[n_sides++] = {row_of(ap, above), 1.0};
        const SubRows rows = sub_rows(dy);
        for (int t = t_whole + 1; t <= t_edge; ++t) {
            const float dx = float(t);
            const double edge = std::sqrt(double(dx * dx + dy2)) - double(ap.r);
            if (edge > sub_reach)
                continue;
            SubpixelSums in = subpixels(dx, rows, ap.q_sub, edge < -sub_reach);
            if (in.inside == 0)
                continue;
            const double sy = in.sy;
            for (int k = 0; k < n_sides; ++k) {
                in.sy = sides[k].sign * sy;
                if (t > 0 && ic - t >= ap.box.i1 && ic - t <= ap.box.i2)
                    add_edge(s, bg, sides[k].row[ic - t - 1], in, -1.0);
                if (ic + t >= ap.box.i1 && ic + t <= ap.box.i2)
                    add_edge(s, bg, sides[k].row[ic + t - 1], in, 1.0);
            }
        }
        for (int k = 0; k < n_sides; ++k)
            add_whole_run(s, ap, bg, sides[k].row, int(std::max<long long>(ap.box.i1, ic - t_whole)),
                          int(std::min<long long>(ap.box.i2, ic + t_whole)),
                          float(sides[k].sign) * dy);
    }
    return s;
}

// Any centre, row by row from the lowest: the edge pixels left of the whole
// ones, the whole ones, the edge pixels right of them.  A centre on a whole
// column takes its edge pixels in mirrored pairs.
ApertureSums sums_by_rows(const Aperture& ap, const Background& bg)
{
    ApertureSums s;
    const int ic = ap.ic;
    int t_edge = -1, t_whole = -1;
    for (int j = ap.box.j1; j <= ap.box.j2; ++j) {
        const float dy = float(j) - ap.yc;
        const float dy2 = dy * dy;
        const float* row = row_of(ap, j);
        if (ap.whole_column) {
            t_edge = half_width(dy2, ap.q_edge, t_edge);
            if (t_edge < 0)
                continue;
            t_whole = half_width(dy2, ap.q_whole, t_whole);
            const SubRows rows = sub_rows(dy);
            for (int t = t_whole + 1; t <= t_edge; ++t)
                add_edge_pair(s, ap, bg, row, t, dy2, rows);
            add_whole_run(s, ap, bg, row, std::max<long long>(ap.box.i1, ic - t_whole),
                          std::min<long long>(ap.box.i2, ic + t_whole), dy);
        } else {
            int e1 = 0, e2 = 0, w1 = 0, w2 = 0;
            run_within(ap.xc, dy2, ap.q_edge, ap.box.i1, ap.box.i2, e1, e2);
            if (e1 > e2)
                continue;
            run_within(ap.xc, dy2, ap.q_whole, e1, e2, w1, w2);
            const SubRows rows = sub_rows(dy);
            const bool any_whole = w1 <= w2;
            for (int i = e1; i <= (any_whole ? w1 - 1 : e2); ++i)
                add_edge_pixel(s, ap, bg, row, i, dy2, rows);
            add_whole_run(s, ap, bg, row, w1, w2, dy);
            for (int i = any_whole ? w2 + 1 : e2 + 1; i <= e2; ++i)
                add_edge_pixel(s, ap, bg, row, i, dy2, rows);
        }
    }
    return s;
}

ApertureSums sums_of(const Aperture& ap, const Background& bg)
{
    if (ap.whole_column && ap.whole_row && !(bg.fitted && bg.degree > 1))
        return mirrored_sums(ap, bg);
    return sums_by_rows(ap, bg);
}

}  // namespace

bool fit_background(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                    float margin, int degree, std::span<float> bx, std::span<float> by,
                    std::span<float> bz, int nmax, Background& bg, int& status)
{
    bg = Background{true, degree, {}};
    if (!(margin >= 0.5f && margin <= 5.0f)) {
        status = ci_bad_margin;
        return false;
    }
    const float router = r * margin;
    const Box an = clipped_box(xc, yc, router, nx, ny, ci_annulus_left, status);
    const int capacity = std::min<int>(nmax, int(std::min({bx.size(), by.size(), bz.size()})));
    // A plane is fitted from the sums formed as the pixels are collected: the
    // buffers need keep only as many samples as a constant background is
    // taken from.  Surfaces of other degrees are fitted from the buffers.
    const int keep = degree == 1 ? std::min(capacity, min_fit_samples) : capacity;
    PlaneSums ps{};
    const int n =
        collect_annulus(a, nx, xc, yc, r, router, an, degree == 1, keep, capacity, bx, by, bz, ps);
    if (n < 0) {
        status = ci_buffer_full;
        return false;
    }
    solve_background(ps, bx, by, bz, n, bg, status);
    return true;
}

ApertureSums aperture_sums(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                           const Background& bg)
{
    int clipping = 0;
    return sums_of(aperture_of(a, nx, ny, xc, yc, r, clipping), bg);
}

ApertureSums row_sums(std::span<const float> a, int nx, int ny, float xc, float yc, float r,
                      const Background& bg)
{
    int clipping = 0;
    return sums_by_rows(aperture_of(a, nx, ny, xc, yc, r, clipping), bg);
}

void cinteg(std::span<const float> a, int nx, int ny, float xc, float yc, float r, int mode, int fit,
            float margin, int degree, float& sum, float& npix, std::span<float> bx,
            std::span<float> by, std::span<float> bz, int nmax, int& status)
{
    if (mode != sample_edges)
        fail("aperture sampling mode " + std::to_string(mode) + " is not known");
    status = ci_done;
    // The aperture's clipping codes come first; the annulus's replace them.
    const Aperture ap = aperture_of(a, nx, ny, xc, yc, r, status);
    Background bg;
    if (fit == 1 && !fit_background(a, nx, ny, xc, yc, r, margin, degree, bx, by, bz, nmax, bg,
                                    status))
        return;
    const ApertureSums s = sums_of(ap, bg);
    npix = float(s.count);
    sum = bg.fitted ? float(s.total - s.sky) : float(s.total);
}

}  // namespace tambor::ringsum
