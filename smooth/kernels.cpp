#include "kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// On x86-64 with GCC the hot loops are built for three instruction sets and
// the best one the processor has is chosen when the program starts; the
// arithmetic is the same in all three (fused multiply-adds are asked for
// explicitly, nothing is reassociated).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(TAMBOR_NO_CLONES)
#define TAMBOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define TAMBOR_CLONES
#endif

namespace tambor::smooth::kern {

namespace {

// Pixels handled together by the weighted sums (their running sums stay in
// vector registers) and by the median network (its wires stay in the cache).
constexpr int lanes = 64;
constexpr int med_lanes = 256;
// 32-bit reals in a cache line of 64 bytes, the width of the widest vector
// registers the loops are built for.
constexpr std::size_t line_floats = 16;

// A count of lanes rounded up to whole vectors of those registers (whole
// cache lines of 32-bit reals).
constexpr std::size_t whole_vectors(std::size_t n) { return (n + line_floats - 1) / line_floats * line_floats; }
static_assert(whole_vectors(0) == 0 && whole_vectors(1) == line_floats && whole_vectors(line_floats) == line_floats &&
              whole_vectors(line_floats + 1) == 2 * line_floats);

TAMBOR_CLONES
void sums_chunk(float* sums, const float* q, const Term* terms, std::size_t nterms)
{
    float acc[lanes] = {};
    for (std::size_t k = 0; k < nterms; ++k) {
        const float* s = q + terms[k].off;
        const float w = terms[k].w;
        for (int l = 0; l < lanes; ++l) acc[l] = std::fma(w, s[l], acc[l]);
    }
    for (int l = 0; l < lanes; ++l) sums[l] = acc[l];
}

}  // namespace

void row_sums(float* sums, const float* q, int n, std::span<const Term> terms)
{
    int x = 0;
    for (; x + lanes <= n; x += lanes) sums_chunk(sums + x, q + x, terms.data(), terms.size());
    for (; x < n; ++x) {
        float acc = 0.0f;
        for (const Term& t : terms) acc = std::fma(t.w, q[x + t.off], acc);
        sums[x] = acc;
    }
}

int nans_in(std::span<const float> v, bool& negative_zero)
{
    int nans = 0;
    std::uint32_t negz = 0;
    for (float f : v) {
        const auto b = std::bit_cast<std::uint32_t>(f);
        nans += static_cast<int>((b & 0x7fffffffu) > 0x7f800000u);
        negz |= static_cast<std::uint32_t>(b == 0x80000000u);
    }
    if (negz != 0) negative_zero = true;
    return nans;
}

// ------------------------------------------------------------ median network

namespace {

using Cmp = std::pair<int, int>;

// Odd-even merge of two sorted lists of wires (any lengths); the comparators
// go to `out` (the smaller value to the first wire), the result lists the
// wires in sorted order.
std::vector<int> merge(const std::vector<int>& x, const std::vector<int>& y, std::vector<Cmp>& out)
{
    if (x.empty()) return y;
    if (y.empty()) return x;
    if (x.size() == 1 && y.size() == 1) {
        out.emplace_back(x[0], y[0]);
        return {x[0], y[0]};
    }
    auto part = [](const std::vector<int>& s, std::size_t from) {
        std::vector<int> r;
        for (std::size_t k = from; k < s.size(); k += 2) r.push_back(s[k]);
        return r;
    };
    const std::vector<int> v = merge(part(x, 0), part(y, 0), out);
    const std::vector<int> w = merge(part(x, 1), part(y, 1), out);
    std::vector<int> z{v[0]};
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (i + 1 < v.size()) {
            out.emplace_back(w[i], v[i + 1]);
            z.push_back(w[i]);
            z.push_back(v[i + 1]);
        } else {
            z.push_back(w[i]);
        }
    }
    for (std::size_t i = w.size() + 1; i < v.size(); ++i) z.push_back(v[i]);
    return z;
}

std::vector<int> sort_wires(const std::vector<int>& wires, std::vector<Cmp>& out)
{
    if (wires.size() <= 1) return wires;
    const auto h = static_cast<std::ptrdiff_t>(wires.size() / 2);
    const std::vector<int> a = sort_wires({wires.begin(), wires.begin() + h}, out);
    const std::vector<int> b = sort_wires({wires.begin() + h, wires.end()}, out);
    return merge(a, b, out);
}

// Builds the selection: sorted groups of columns are merged in a balanced
// tree; after every merge the values that are certainly below or above the
// ranks sought (by their place in the sorted group) are set aside, and the
// ranks among the rest are kept up to date.  The median networks seek one
// rank (m = top); the network of a window's lower half seeks ranks 0 to top.
struct Selection {
    int n, m;  // values still in play, rank (from 0) of the median among them
    std::vector<Cmp>* ops;
    int top = m;  // highest rank sought

    std::vector<int> drop(std::vector<int> g)
    {
        const int t = static_cast<int>(g.size());
        int low = 0, high = 0;
        for (int p = 0; p < t; ++p) {
            if (p + (n - t) < m) ++low;  // at most p + (n - t) values lie below it
            if (p > top) ++high;         // at least p values lie below it
        }
        n -= low + high;
        m -= low;
        top -= low;
        return {g.begin() + low, g.end() - high};
    }

    std::vector<int> tree(const std::vector<std::vector<int>>& cols, int lo, int hi)
    {
        if (hi - lo == 1) return cols[static_cast<std::size_t>(lo)];
        const int mid = (lo + hi) / 2;
        std::vector<int> a = tree(cols, lo, mid);
        std::vector<int> b = tree(cols, mid, hi);
        return drop(merge(a, b, *ops));
    }
};

// The comparators (kind 0) and copies (kind 3) of `ops` that the wires
// `targets` depend on, in order, of a comparator only the half that is used.
std::vector<MedianNet::Op> needed(const std::vector<MedianNet::Op>& ops, int nwires,
                                  std::span<const int> targets)
{
    std::vector<char> need(static_cast<std::size_t>(nwires), 0);
    for (int t : targets) need[static_cast<std::size_t>(t)] = 1;
    std::vector<MedianNet::Op> kept;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        const auto [a, b, kind] = *it;
        const bool na = need[static_cast<std::size_t>(a)] != 0, nb = need[static_cast<std::size_t>(b)] != 0;
        if (kind == 3) {
            if (!nb) continue;
            kept.push_back(*it);
            need[static_cast<std::size_t>(a)] = 1;
            continue;
        }
        if (!na && !nb) continue;
        kept.push_back({a, b, na && nb ? 0 : (na ? 1 : 2)});
        need[static_cast<std::size_t>(a)] = 1;
        need[static_cast<std::size_t>(b)] = 1;
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// Keeps of `ops` what the wires `targets` need and lists the wires the
// network reads before writing them.
void finish(MedianNet& net, const std::vector<MedianNet::Op>& ops, std::span<const int> targets)
{
    net.ops = needed(ops, net.wires, targets);

    std::vector<char> written(static_cast<std::size_t>(net.wires), 0), read(written);
    auto use = [&](int w) {
        if (!written[static_cast<std::size_t>(w)] && !read[static_cast<std::size_t>(w)]) {
            read[static_cast<std::size_t>(w)] = 1;
            net.inputs.push_back(w);
        }
    };
    for (const MedianNet::Op& op : net.ops) {
        use(op.a);
        if (op.kind != 3) use(op.b);
        if (op.kind == 0 || op.kind == 1) written[static_cast<std::size_t>(op.a)] = 1;
        if (op.kind != 1) written[static_cast<std::size_t>(op.b)] = 1;
    }
    for (int t : targets) use(t);
}

}  // namespace

// The network works on tiles of two neighbouring pixels, whose windows share
// all columns but the first of the left pixel's and the last of the right
// pixel's.  The shared columns are merged once (keeping only the ranks that
// can still become the median); a copy of that merge then takes the right
// pixel's own column while the merge itself takes the left pixel's.
// Single columns are never thinned: with three or more columns each of them
// lies wholly within the ranks that can hold the median.
MedianNet median_net(int iw, int jw)
{
    MedianNet net;
    const int R = 2 * jw + 1, C = 2 * iw + 1, T = C + 1;
    net.rows = R;
    net.cols = T;
    net.wires = 2 * T * R;
    std::vector<int> rows(static_cast<std::size_t>(R));
    for (int r = 0; r < R; ++r) rows[static_cast<std::size_t>(r)] = r;
    net.rank_row = sort_wires(rows, net.colsort);

    std::vector<Cmp> cmps;
    std::vector<MedianNet::Op> ops;
    auto flush = [&] {
        for (const auto& [a, b] : cmps) ops.push_back({a, b, 0});
        cmps.clear();
    };
    std::vector<std::vector<int>> cols;
    for (int c = 0; c < T; ++c) {
        std::vector<int> w;
        for (int k = 0; k < R; ++k) w.push_back(c * R + k);
        cols.push_back(w);
    }
    Selection sel{R * C, (R * C) / 2, &cmps};
    const std::vector<int> shared = sel.tree(cols, 1, C);
    flush();
    std::vector<int> copy;
    for (int w : shared) {
        ops.push_back({w, w + T * R, 3});
        copy.push_back(w + T * R);
    }
    const Selection after = sel;

    const std::vector<int> left = sel.drop(merge(cols[0], shared, cmps));
    net.target[0] = left[static_cast<std::size_t>(sel.m)];
    flush();

    sel = after;
    const std::vector<int> right = sel.drop(merge(cols[static_cast<std::size_t>(C)], copy, cmps));
    net.target[1] = right[static_cast<std::size_t>(sel.m)];
    flush();

    finish(net, ops, std::span<const int>(net.target.data(), 2));
    return net;
}

namespace {

// The four windows of a 2 x 2 tile share a block of 2iw columns by 2jw rows;
// to it each window adds its own row (the top or the bottom one) of the
// shared columns, its own column (the left or the right one) of the shared
// rows, and the corner element they meet at.  The block is merged once; then,
// with `rows_first`, the block with each row (shared by the two pixels of a
// tile row), and that with each column; otherwise the block with each column
// (shared by a tile column), and that with each row, whose sort the tile row
// shares.
MedianNet two_row_net(int iw, int jw, bool rows_first)
{
    MedianNet net;
    const int R = 2 * jw + 1, C = 2 * iw + 1, T = C + 1, L = R + 1;
    net.rows = L;
    net.cols = T;
    net.tile_rows = 2;
    int next = T * L;  // first wire free for copies
    // Rows 1..R-1 of each column are sorted; row 0 and row R stay as they are.
    std::vector<int> mid(static_cast<std::size_t>(R - 1));
    for (int r = 1; r < R; ++r) mid[static_cast<std::size_t>(r - 1)] = r;
    net.rank_row = {0};
    for (int r : sort_wires(mid, net.colsort)) net.rank_row.push_back(r);
    net.rank_row.push_back(R);

    std::vector<Cmp> cmps;
    std::vector<MedianNet::Op> ops;
    auto flush = [&] {
        for (const auto& [a, b] : cmps) ops.push_back({a, b, 0});
        cmps.clear();
    };
    auto copy = [&](const std::vector<int>& g) {
        flush();
        std::vector<int> c;
        for (int w : g) {
            ops.push_back({w, next, 3});
            c.push_back(next++);
        }
        return c;
    };
    auto wire = [&](int c, int k) { return c * L + k; };
    // The shared rows of the left (0) or right (1) column.
    auto column = [&](int side) {
        std::vector<int> g;
        for (int k = 1; k < R; ++k) g.push_back(wire(side * C, k));
        return g;
    };
    Selection sel{R * C, (R * C) / 2, &cmps};
    // The top (0) or bottom (1) row of the shared columns, sorted with the
    // ranks that cannot hold the median set aside.
    auto row = [&](int y) {
        std::vector<std::vector<int>> g;
        for (int c = 1; c < C; ++c) g.push_back({wire(c, y * R)});
        return sel.tree(g, 0, C - 1);
    };
    std::vector<std::vector<int>> block;
    for (int c = 1; c < C; ++c) {
        std::vector<int> g;
        for (int k = 1; k < R; ++k) g.push_back(wire(c, k));
        block.push_back(g);
    }

    std::array<std::vector<int>, 2> base;
    base[0] = sel.tree(block, 0, C - 1);
    base[1] = copy(base[0]);
    const Selection after_block = sel;
    std::array<std::vector<int>, 2> half, half_copy;
    Selection after_half = sel;
    for (int a = 0; a < 2; ++a) {
        sel = after_block;
        const std::vector<int> g = rows_first ? row(a) : column(a);
        half[static_cast<std::size_t>(a)] = sel.drop(merge(base[static_cast<std::size_t>(a)], g, cmps));
        after_half = sel;
    }
    for (int a = 0; a < 2; ++a) half_copy[static_cast<std::size_t>(a)] = copy(half[static_cast<std::size_t>(a)]);
    for (int b = 0; b < 2; ++b) {
        sel = after_half;
        const std::vector<int> other = rows_first ? column(b) : row(b);
        const std::vector<int> other_copy = copy(other);
        const Selection after_other = sel;
        for (int a = 0; a < 2; ++a) {
            sel = after_other;
            const std::vector<int>& h = (b == 0 ? half : half_copy)[static_cast<std::size_t>(a)];
            const int y = rows_first ? a : b, side = rows_first ? b : a;
            const std::vector<int> g = sel.drop(merge(h, a == 0 ? other : other_copy, cmps));
            const std::vector<int> all = sel.drop(merge(g, {wire(side * C, y * R)}, cmps));
            net.target[static_cast<std::size_t>(2 * y + side)] = all[static_cast<std::size_t>(sel.m)];
        }
        flush();
    }
    net.wires = next;
    finish(net, ops, net.target);
    return net;
}

}  // namespace

MedianNet median_net2(int iw, int jw)
{
    MedianNet rows = two_row_net(iw, jw, true), cols = two_row_net(iw, jw, false);
    return minmax_per_pixel(cols) < minmax_per_pixel(rows) ? cols : rows;
}

// The columns of the window are sorted and merged in a balanced tree; after
// every merge the places beyond the window's middle rank are set aside.
MedianNet lower_half_net(int iw, int jw)
{
    MedianNet net;
    const int R = 2 * jw + 1, C = 2 * iw + 1, n = R * C;
    net.rows = R;
    net.cols = C;
    net.wires = n;
    std::vector<int> rows(static_cast<std::size_t>(R));
    for (int r = 0; r < R; ++r) rows[static_cast<std::size_t>(r)] = r;
    net.rank_row = sort_wires(rows, net.colsort);

    std::vector<std::vector<int>> cols;
    for (int c = 0; c < C; ++c) {
        std::vector<int> w;
        for (int k = 0; k < R; ++k) w.push_back(c * R + k);
        cols.push_back(w);
    }
    std::vector<Cmp> cmps;
    Selection sel{n, 0, &cmps, (n - 1) / 2};
    net.ranks = sel.tree(cols, 0, C);
    std::vector<MedianNet::Op> ops;
    for (const auto& [a, b] : cmps) ops.push_back({a, b, 0});
    finish(net, ops, net.ranks);
    return net;
}

double minmax_per_pixel(const MedianNet& net)
{
    int tile = 0;
    for (const MedianNet::Op& op : net.ops) tile += op.kind == 0 ? 2 : (op.kind == 3 ? 0 : 1);
    // A tile of 2 x tile_rows pixels; each pixel brings one new column, whose
    // sort a two-row tile's pixels share.
    return tile / (2.0 * net.tile_rows) + 2.0 * static_cast<double>(net.colsort.size()) / net.tile_rows;
}

namespace {

TAMBOR_CLONES
void sort_columns(float* cols, std::size_t stride, int ncols, const Cmp* cmp, std::size_t ncmp)
{
    for (std::size_t k = 0; k < ncmp; ++k) {
        float* __restrict a = cols + static_cast<std::size_t>(cmp[k].first) * stride;
        float* __restrict b = cols + static_cast<std::size_t>(cmp[k].second) * stride;
        for (int c = 0; c < ncols; ++c) {
            const float x = a[c], y = b[c];
            a[c] = y < x ? y : x;
            b[c] = y < x ? x : y;
        }
    }
}

// The value as the networks order it: a NaN as +inf.
inline float ordered(float v) { return v != v ? std::numeric_limits<float>::infinity() : v; }

// even[x] = src[2x] and odd[x] = src[2x+1], for the n elements of src, NaNs
// as +inf.
TAMBOR_CLONES
void split_even_odd(float* __restrict even, float* __restrict odd, const float* __restrict src, std::size_t n)
{
    for (std::size_t x = 0; x < n / 2; ++x) {
        even[x] = ordered(src[2 * x]);
        odd[x] = ordered(src[2 * x + 1]);
    }
    if (n % 2 != 0) even[n / 2] = ordered(src[n - 1]);
}

// dst[x] = src[x] for the n elements of src, NaNs as +inf.
TAMBOR_CLONES
void copy_ordered(float* __restrict dst, const float* __restrict src, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x) dst[x] = ordered(src[x]);
}

// The inverse: dst[2x] = even[x] and dst[2x+1] = odd[x], n elements of dst.
TAMBOR_CLONES
void join_even_odd(float* __restrict dst, const float* __restrict even, const float* __restrict odd, std::size_t n)
{
    for (std::size_t x = 0; x < n / 2; ++x) {
        dst[2 * x] = even[x];
        dst[2 * x + 1] = odd[x];
    }
    if (n % 2 != 0) dst[n - 1] = even[n / 2];
}

// The network's operations on lanes 0..nl-1 of every wire; `Lanes` is the
// lane count, a constant for whole chunks.
template <class Lanes>
[[gnu::always_inline]] inline void run_ops_on(float* wires, const MedianNet::Op* ops, std::size_t nops, Lanes nl)
{
    for (std::size_t k = 0; k < nops; ++k) {
        float* __restrict a = wires + static_cast<std::size_t>(ops[k].a) * med_lanes;
        float* __restrict b = wires + static_cast<std::size_t>(ops[k].b) * med_lanes;
        switch (ops[k].kind) {
        case 0:
            for (int l = 0; l < nl; ++l) {
                const float x = a[l], y = b[l];
                a[l] = y < x ? y : x;
                b[l] = y < x ? x : y;
            }
            break;
        case 1:
            for (int l = 0; l < nl; ++l) a[l] = b[l] < a[l] ? b[l] : a[l];
            break;
        case 2:
            for (int l = 0; l < nl; ++l) b[l] = b[l] < a[l] ? a[l] : b[l];
            break;
        default:
            std::memcpy(b, a, static_cast<std::size_t>(nl) * sizeof(float));
            break;
        }
    }
}

TAMBOR_CLONES
void run_ops(float* wires, const MedianNet::Op* ops, std::size_t nops)
{
    run_ops_on(wires, ops, nops, std::integral_constant<int, med_lanes>{});
}

// The same on the first nl lanes, for the last chunk of a row.
TAMBOR_CLONES
void run_ops(float* wires, const MedianNet::Op* ops, std::size_t nops, int nl)
{
    run_ops_on(wires, ops, nops, nl);
}

}  // namespace

void median_row(const MedianNet& net, const float* p, int nx, int j, int iw, int jw, float* out,
                FloatArray& work)
{
    const int R = net.rows;
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    // Each row of the window is kept as its even elements, then its odd ones,
    // so that the columns of the tiles' first pixels (every other column) lie
    // side by side; each half has room for a chunk's lanes past its end.
    // Each half starts on a cache line (the spacing is a whole number of the
    // widest vector registers), so that the column sort runs on aligned
    // vectors at every image width.
    const std::size_t half = (pw + 1) / 2;
    const std::size_t hs = whole_vectors(half + med_lanes);
    const std::size_t stride = 2 * hs;
    const std::size_t ncol = static_cast<std::size_t>(R) * stride;
    const std::size_t nwire = static_cast<std::size_t>(net.wires) * med_lanes;
    // The work starts on a cache line, so that the vector loops' speed does
    // not depend on where the heap put it; it is cleared once, as the last
    // chunk of a row reads lanes past the columns that are copied in.
    if (work.size < ncol + nwire) {
        work = float_array(ncol + nwire, 64);
        std::fill_n(work.data.get(), work.size, 0.0f);
    }
    float* cols = work.data.get();
    float* wires = cols + ncol;

    // The window's rows of the padded image, each column then sorted.
    for (int r = 0; r < R; ++r) {
        const float* src = p + static_cast<std::size_t>(j + 3 - jw + r) * pw;
        float* even = cols + static_cast<std::size_t>(r) * stride;
        split_even_odd(even, even + hs, src, pw);
    }
    sort_columns(cols, stride, static_cast<int>(half), net.colsort.data(), net.colsort.size());
    sort_columns(cols + hs, stride, static_cast<int>(pw / 2), net.colsort.data(), net.colsort.size());

    // A chunk is med_lanes tiles of two pixels; the last one of a row runs
    // the network on as many lanes as its tiles need, in whole cache lines,
    // so that a row's cost follows its width.
    constexpr int chunk = 2 * med_lanes;
    for (int x0 = 0; x0 < nx; x0 += chunk) {
        const int cnt = std::min(chunk, nx - x0);
        const int nl = std::min(med_lanes, static_cast<int>(whole_vectors(static_cast<std::size_t>((cnt + 1) / 2))));
        for (int w : net.inputs) {
            const int ci = w / R, k = w % R;
            const std::size_t o = static_cast<std::size_t>(x0 + 4 - iw + ci);
            const float* src = cols + static_cast<std::size_t>(net.rank_row[static_cast<std::size_t>(k)]) * stride +
                               (o % 2 == 0 ? o / 2 : hs + o / 2);
            std::memcpy(wires + static_cast<std::size_t>(w) * med_lanes, src, static_cast<std::size_t>(nl) * sizeof(float));
        }
        if (nl == med_lanes) run_ops(wires, net.ops.data(), net.ops.size());
        else run_ops(wires, net.ops.data(), net.ops.size(), nl);
        for (int y = 0; y < net.tile_rows; ++y) {
            const float* left = wires + static_cast<std::size_t>(net.target[static_cast<std::size_t>(2 * y)]) * med_lanes;
            const float* right =
                wires + static_cast<std::size_t>(net.target[static_cast<std::size_t>(2 * y + 1)]) * med_lanes;
            join_even_odd(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) + x0, left, right,
                          static_cast<std::size_t>(cnt));
        }
    }
}

void number_medians(const MedianNet& net, const float* p, int nx, int j, int iw, int jw, int i0, int len,
                    const int* numbers, float* out, NumberLanes& work)
{
    const int R = net.rows, C = net.cols;
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    if (work.wires.size == 0) {
        work.wires = float_array(static_cast<std::size_t>(net.wires) * med_lanes, 64);
        std::fill_n(work.wires.data.get(), work.wires.size, 0.0f);
        work.dest.assign(med_lanes, nullptr);
        work.numbers.assign(med_lanes, 0);
        work.used = 0;
    }
    // The window rows under the run, NaNs as +inf, each column sorted.
    const std::size_t width = static_cast<std::size_t>(len + C - 1);
    work.band.resize(static_cast<std::size_t>(R) * width);
    for (int r = 0; r < R; ++r)
        copy_ordered(work.band.data() + static_cast<std::size_t>(r) * width,
                     p + static_cast<std::size_t>(j + 3 - jw + r) * pw + static_cast<std::size_t>(i0 + 3 - iw), width);
    sort_columns(work.band.data(), width, static_cast<int>(width), net.colsort.data(), net.colsort.size());

    float* wires = work.wires.data.get();
    for (int done = 0; done < len;) {
        const int cnt = std::min(len - done, med_lanes - work.used);
        for (int w : net.inputs) {
            const int c = w / R, k = w % R;
            const float* src = work.band.data() + static_cast<std::size_t>(net.rank_row[static_cast<std::size_t>(k)]) * width +
                               static_cast<std::size_t>(done + c);
            std::memcpy(wires + static_cast<std::size_t>(w) * med_lanes + work.used, src,
                        static_cast<std::size_t>(cnt) * sizeof(float));
        }
        for (int l = 0; l < cnt; ++l) {
            work.dest[static_cast<std::size_t>(work.used + l)] = out + done + l;
            work.numbers[static_cast<std::size_t>(work.used + l)] = numbers[done + l];
        }
        work.used += cnt;
        done += cnt;
        if (work.used == med_lanes) number_medians_flush(net, work);
    }
}

void number_medians_flush(const MedianNet& net, NumberLanes& work)
{
    if (work.used == 0) return;
    float* wires = work.wires.data.get();
    run_ops(wires, net.ops.data(), net.ops.size());
    for (int l = 0; l < work.used; ++l) {
        const int m = work.numbers[static_cast<std::size_t>(l)];
        float v = std::numeric_limits<float>::quiet_NaN();
        if (m > 0) {
            const float lo = wires[static_cast<std::size_t>(net.ranks[static_cast<std::size_t>((m - 1) / 2)]) * med_lanes +
                                   static_cast<std::size_t>(l)];
            const float hi = wires[static_cast<std::size_t>(net.ranks[static_cast<std::size_t>(m / 2)]) * med_lanes +
                                   static_cast<std::size_t>(l)];
            // The mean of the two middle numbers in 64 bits, rounded once: the
            // sum of two 32-bit reals cannot overflow there.
            v = m % 2 != 0 ? lo : static_cast<float>((static_cast<double>(lo) + static_cast<double>(hi)) * 0.5);
        }
        *work.dest[static_cast<std::size_t>(l)] = v;
    }
    work.used = 0;
}

}  // namespace tambor::smooth::kern
