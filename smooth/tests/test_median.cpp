// Running-window medians.
#include <limits>

#include "helpers.hpp"
#include "kernels.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

TEST(Media1, SortsAscendingAndCarriesTheTags)
{
    std::mt19937 gen(5);
    for (int n : {1, 2, 3, 9, 15, 81}) {
        std::vector<float> v(static_cast<std::size_t>(n));
        std::vector<int> t(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            v[static_cast<std::size_t>(k)] = static_cast<float>(gen() % 20);
            t[static_cast<std::size_t>(k)] = k + 1;
        }
        const std::vector<float> orig = v;
        media1(v, t, n);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
        for (int k = 0; k < n; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], orig[static_cast<std::size_t>(t[static_cast<std::size_t>(k)] - 1)]);
    }
}

TEST(Media2, SiftsDownToTheLargerChildAndReportsWhereItRests)
{
    std::vector<float> v{1, 5, 3, 4, 2};
    std::vector<int> t{1, 2, 3, 4, 5};
    int q = 1;
    media2(v, t, q, 5);
    EXPECT_EQ(v, (std::vector<float>{5, 4, 3, 1, 2}));
    EXPECT_EQ(t, (std::vector<int>{2, 4, 3, 1, 5}));
    EXPECT_EQ(q, 4);
}

// Every window shape, on data with many ties and with infinities, against
// the median of each window sorted afresh.
TEST(Mdflij, EveryWindowShapeAgreesWithSortedWindows)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw)
            for (auto [nx, ny] : {std::pair{1, 1}, std::pair{3, 17}, std::pair{67, 5}, std::pair{130, 9}}) {
                const unsigned seed = static_cast<unsigned>(iw * 100 + jw * 10 + nx);
                std::vector<float> a = smtest::image(nx, ny, seed, 0, 0, {0.0f, 1.0f, 2.0f, 2.5f, 3.0f, -4.0f, inf, -inf});
                const std::vector<float> want = smtest::sorted_medians(a, nx, ny, 2.0f, iw, jw);
                std::vector<float> p(padded_size(nx, ny));
                mdflij(a, p, nx, ny, 2.0f, iw, jw);
                EXPECT_TRUE(smtest::same_bits(want, a)) << iw << " x " << jw << " on " << nx << " x " << ny;
            }
}

TEST(Mdflij, ContinuousDataAgreeWithSortedWindows)
{
    // Rows of several vector chunks and a part chunk.
    for (int h : {1, 4}) {
        const int nx = 600, ny = 12;
        std::vector<float> a = smtest::image(nx, ny, 77, -1000.0f, 1000.0f);
        const std::vector<float> want = smtest::sorted_medians(a, nx, ny, 10.0f, h, h);
        std::vector<float> p(padded_size(nx, ny));
        median(a, p, nx, ny, 10.0f, h);
        EXPECT_TRUE(smtest::same_bits(want, a)) << h;
    }
}

// Windows away from a NaN keep their medians; with a negative zero the
// window is kept sorted value by value and the sign of a zero median follows
// the order of that procedure.
TEST(Mdflij, NaNsAndNegativeZerosKeepTheMediansOfOtherWindows)
{
    const int nx = 30, ny = 12;
    std::vector<float> a = smtest::image(nx, ny, 3, 0, 0, {1.0f, 2.0f, 3.0f, 0.0f});
    std::vector<float> b = a;
    px(b, nx, 1, 1) = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> p(padded_size(nx, ny));
    mdflij(b, p, nx, ny, 2.0f, 1, 1);
    const std::vector<float> want = smtest::sorted_medians(a, nx, ny, 2.0f, 1, 1);
    // Pixels whose window does not reach the NaN are ordinary medians.
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            if (i > 2 || j > 2) {
                EXPECT_EQ(px(b, nx, i, j), px(const_cast<std::vector<float>&>(want), nx, i, j)) << i << "," << j;
            }

    // -0 and +0 in one window: the running window keeps the order in which
    // they came, and the median's sign follows it.
    std::vector<float> z{-0.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f, -0.0f, 0.0f};
    std::vector<float> pz(padded_size(3, 3));
    mdflij(z, pz, 3, 3, 0.0f, 1, 1);
    for (float v : z) EXPECT_EQ(v, 0.0f);
}

TEST(Mdflij, CornersOfAThreeByThreeMedianTakeTheMargin)
{
    const int n = 10;
    std::vector<float> a = smtest::image(n, n, 9, 50.0f, 60.0f), p(padded_size(n, n));
    mdflij(a, p, n, n, 7.0f, 1, 1);
    for (auto [i, j] : {std::pair{1, 1}, std::pair{n, 1}, std::pair{1, n}, std::pair{n, n}}) EXPECT_EQ(px(a, n, i, j), 7.0f);
}

TEST(Mdflij, RemovesPointsAndThinLinesButKeepsBroadBands)
{
    const int n = 20;
    std::vector<float> p(padded_size(n, n));
    std::vector<float> point(n * n, 1.0f);
    px(point, n, 10, 10) = 1000.0f;
    mdflij(point, p, n, n, 1.0f, 1, 1);
    EXPECT_EQ(std::count(point.begin(), point.end(), 1.0f), n * n);

    std::vector<float> line(n * n, 1.0f);
    for (int i = 1; i <= n; ++i) px(line, n, i, 10) = 1000.0f;
    mdflij(line, p, n, n, 1.0f, 2, 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), 1.0f), n * n);

    std::vector<float> band(n * n, 1.0f);
    for (int j = 9; j <= 11; ++j)
        for (int i = 1; i <= n; ++i) px(band, n, i, j) = 1000.0f;
    mdflij(band, p, n, n, 1.0f, 2, 1);
    for (int j = 9; j <= 11; ++j)
        for (int i = 3; i <= n - 2; ++i) EXPECT_EQ(px(band, n, i, j), 1000.0f) << i << "," << j;
}

TEST(Mdflij, ConstantImageEqualToTheMarginStays)
{
    std::vector<float> a(15 * 9, 5.5f), p(padded_size(15, 9));
    mdflij(a, p, 15, 9, 5.5f, 4, 4);
    for (float v : a) EXPECT_EQ(v, 5.5f);
}

TEST(Mdflij, MedianPositionIsTheMiddleOfTheWindow)
{
    // One pixel far from the edges; its 2 x 1 window holds 1..15.
    const int nx = 11, ny = 11;
    std::vector<float> a(nx * ny, 100.0f);
    int v = 1;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -1; dy <= 1; ++dy) px(a, nx, 6 + dx, 6 + dy) = static_cast<float>(16 - v++);
    std::vector<float> p(padded_size(nx, ny));
    mdflij(a, p, nx, ny, 100.0f, 2, 1);
    EXPECT_EQ(px(a, nx, 6, 6), 8.0f);
}

TEST(Mdflij, HalfWidthsOutsideOneToFourLeaveTheImage)
{
    std::vector<float> a{1, 9, 3, 4}, p(padded_size(2, 2));
    for (auto [iw, jw] : {std::pair{0, 1}, std::pair{1, 5}, std::pair{-1, 2}}) {
        mdflij(a, p, 2, 2, 0.0f, iw, jw);
        EXPECT_EQ(a, (std::vector<float>{1, 9, 3, 4}));
    }
}

// Inputs of zeros and ones to n wires (the zero-one principle): all of them
// for small n, else random draws, each with its own share of ones, so that the
// ranks sought fall everywhere.
int zero_one_draws(int n) { return n <= 16 ? (1 << n) : 20000; }

std::vector<int> zero_one_input(int n, int d, std::mt19937& gen)
{
    const unsigned share = gen() % 101;
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        v[static_cast<std::size_t>(k)] = n <= 16 ? (d >> k) & 1 : static_cast<int>(gen() % 100 < share);
    return v;
}

// The wires of `net` run on `col`, its net.cols columns of net.rows values one
// after the other: each column sorted with the column network, wire by rank,
// then the network's operations.
std::vector<int> run_zero_one(const tambor::smooth::kern::MedianNet& net, const std::vector<int>& col)
{
    const int L = net.rows;
    std::vector<int> wire(static_cast<std::size_t>(net.wires), -1);
    for (int c = 0; c < net.cols; ++c) {
        std::vector<int> r(col.begin() + c * L, col.begin() + (c + 1) * L);
        for (auto [x, y] : net.colsort)
            if (r[static_cast<std::size_t>(x)] > r[static_cast<std::size_t>(y)]) std::swap(r[static_cast<std::size_t>(x)], r[static_cast<std::size_t>(y)]);
        for (int k = 0; k < L; ++k) wire[static_cast<std::size_t>(c * L + k)] = r[static_cast<std::size_t>(net.rank_row[static_cast<std::size_t>(k)])];
    }
    for (const auto& op : net.ops) {
        int& a = wire[static_cast<std::size_t>(op.a)];
        int& b = wire[static_cast<std::size_t>(op.b)];
        if (op.kind == 3) {
            b = a;
            continue;
        }
        const int lo = std::min(a, b), hi = std::max(a, b);
        if (op.kind != 2) a = lo;
        if (op.kind != 1) b = hi;
    }
    return wire;
}

// The selection network finds the medians of every pixel of a tile on all
// inputs of zeros and ones, by brute force for the small shapes and by random
// draws for the large ones.
void expect_zero_one_medians(const tambor::smooth::kern::MedianNet& net, int iw, int jw, std::mt19937& gen)
{
    const int R = 2 * jw + 1, C = 2 * iw + 1, T = C + 1, L = R + net.tile_rows - 1, n = L * T;
    ASSERT_EQ(net.rows, L);
    ASSERT_EQ(net.cols, T);
    for (int d = 0; d < zero_one_draws(n); ++d) {
        const std::vector<int> col = zero_one_input(n, d, gen);
        const std::vector<int> wire = run_zero_one(net, col);
        for (int y = 0; y < net.tile_rows; ++y)
            for (int side = 0; side < 2; ++side) {
                int ones = 0;
                for (int c = side; c < side + C; ++c)
                    for (int r = y; r < y + R; ++r) ones += col[static_cast<std::size_t>(c * L + r)];
                const int want = ones > R * C / 2 ? 1 : 0;
                ASSERT_EQ(wire[static_cast<std::size_t>(net.target[static_cast<std::size_t>(2 * y + side)])], want)
                    << iw << " x " << jw << " draw " << d << " row " << y << " side " << side;
            }
    }
}

TEST(MedianNet, SelectsTheMediansOfZeroOneTiles)
{
    std::mt19937 gen(1);
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw) expect_zero_one_medians(tambor::smooth::kern::median_net(iw, jw), iw, jw, gen);
}

TEST(MedianNet, SelectsTheMediansOfZeroOneTwoByTwoTiles)
{
    std::mt19937 gen(2);
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw) {
            const tambor::smooth::kern::MedianNet net = tambor::smooth::kern::median_net2(iw, jw);
            ASSERT_EQ(net.tile_rows, 2);
            expect_zero_one_medians(net, iw, jw, gen);
        }
}

// The network of a window's lower half sorts ranks 0 to (n-1)/2 of every
// window of zeros and ones: the wire of rank r holds a one exactly when
// fewer than r+1 zeros are in the window.
TEST(MedianNet, SortsTheLowerHalfOfZeroOneWindows)
{
    std::mt19937 gen(3);
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw) {
            const tambor::smooth::kern::MedianNet net = tambor::smooth::kern::lower_half_net(iw, jw);
            const int R = 2 * jw + 1, C = 2 * iw + 1, n = R * C;
            ASSERT_EQ(net.rows, R);
            ASSERT_EQ(net.cols, C);
            ASSERT_EQ(static_cast<int>(net.ranks.size()), (n - 1) / 2 + 1);
            for (int d = 0; d < zero_one_draws(n); ++d) {
                const std::vector<int> v = zero_one_input(n, d, gen);
                const std::vector<int> wire = run_zero_one(net, v);
                const int zeros = n - static_cast<int>(std::count(v.begin(), v.end(), 1));
                for (std::size_t r = 0; r < net.ranks.size(); ++r)
                    ASSERT_EQ(wire[static_cast<std::size_t>(net.ranks[r])], static_cast<int>(r) >= zeros ? 1 : 0)
                        << iw << " x " << jw << " draw " << d << " rank " << r;
            }
        }
}

// Merging the shared columns of two neighbouring pixels once keeps the work
// of the selection well below that of a network per pixel.
TEST(MedianNet, SharesTheMergeOfTheCommonColumns)
{
    const tambor::smooth::kern::MedianNet net = tambor::smooth::kern::median_net(4, 4);
    EXPECT_LT(tambor::smooth::kern::minmax_per_pixel(net), 450.0);
}

// Over 2 x 2 tiles the sort of the shared column parts and the merge of the
// shared block serve four pixels: well under the work of two-pixel tiles.
TEST(MedianNet, SharesTheBlockOfTwoByTwoTiles)
{
    const tambor::smooth::kern::MedianNet net = tambor::smooth::kern::median_net2(4, 4);
    EXPECT_LT(tambor::smooth::kern::minmax_per_pixel(net), 250.0);
}

TEST(Mdfl00, CountsItsWayToTheMedian)
{
    // A 3 x 3 window about padded (5, 5) of a 1 x 1 image holding 1..9 in a
    // shuffled order, then one with repeated median values.
    std::vector<float> p(81, 0.0f);
    const float shuffled[9] = {7, 2, 9, 4, 5, 1, 8, 3, 6};
    int k = 0;
    for (int j = 4; j <= 6; ++j)
        for (int i = 4; i <= 6; ++i) p[static_cast<std::size_t>((j - 1) * 9 + i - 1)] = shuffled[k++];
    float med = -1;
    mdfl00(p, 1, 1, 5, 5, 1, med);
    EXPECT_EQ(med, 5.0f);
    const float repeated[9] = {3, 3, 1, 3, 9, 3, 0, 8, 7};
    k = 0;
    for (int j = 4; j <= 6; ++j)
        for (int i = 4; i <= 6; ++i) p[static_cast<std::size_t>((j - 1) * 9 + i - 1)] = repeated[k++];
    mdfl00(p, 1, 1, 5, 5, 1, med);
    EXPECT_EQ(med, 3.0f);
}

TEST(Mdfil2, HalfWidthAboveFourChangesNothing)
{
    std::vector<float> a = smtest::image(12, 12, 2), b = a, p(padded_size(12, 12));
    int code = 0;
    mdfil2(a, p, 12, 12, 0.0f, 3, 2.0f, 1.0f, 5, code);
    EXPECT_EQ(code, 10000);
    EXPECT_EQ(a, b);
}

TEST(Mdfil2, ReplacesOnlyOutliersOfTheImageStatistics)
{
    const int n = 15;
    std::vector<float> a(n * n), p(padded_size(n, n));
    for (int k = 0; k < n * n; ++k) a[static_cast<std::size_t>(k)] = 10.0f + static_cast<float>(k % 3);
    px(a, n, 8, 8) = 500.0f;
    const std::vector<float> before = a;
    int code = -1;
    mdfil2(a, p, n, n, 11.0f, 3, 3.0f, 5.0f, 1, code);
    EXPECT_EQ(code, 0);
    std::vector<float> win;
    for (int j = 7; j <= 9; ++j)
        for (int i = 7; i <= 9; ++i) win.push_back(px(const_cast<std::vector<float>&>(before), n, i, j));
    std::sort(win.begin(), win.end());
    EXPECT_EQ(px(a, n, 8, 8), win[4]);
    int changed = 0;
    for (std::size_t k = 0; k < a.size(); ++k) changed += a[k] != before[k];
    EXPECT_EQ(changed, 1);
}

TEST(Mdfil2, FlatImageReplacesEveryPixelThatDiffersFromItsMean)
{
    // Clipped deviation 0 after the outlier is rejected: the outlier deviates
    // without bound, every other pixel not at all.
    const int n = 12;
    std::vector<float> a(n * n, 4.0f), p(padded_size(n, n));
    px(a, n, 6, 6) = 40.0f;
    int code = -1;
    mdfil2(a, p, n, n, 4.0f, 2, 2.0f, 3.0f, 1, code);
    EXPECT_EQ(code, 0);
    for (float v : a) EXPECT_EQ(v, 4.0f);
}

TEST(Mdflth, ReplacesOnlyWhereThePixelDeviatesFromItsWindow)
{
    const int n = 15;
    std::vector<float> a(n * n), p(padded_size(n, n));
    for (int k = 0; k < n * n; ++k) a[static_cast<std::size_t>(k)] = 10.0f + static_cast<float>((k * 7) % 5);
    px(a, n, 8, 8) = 1000.0f;
    const std::vector<float> before = a;
    mdflth(a, p, n, n, 12.0f, 1, 1, 2.5f);
    // The bright pixel deviates from its window median by far more than 2.5
    // standard deviations of its window; the ordinary pixels do not.
    std::vector<float> win;
    for (int j = 7; j <= 9; ++j)
        for (int i = 7; i <= 9; ++i) win.push_back(px(const_cast<std::vector<float>&>(before), n, i, j));
    std::sort(win.begin(), win.end());
    EXPECT_EQ(px(a, n, 8, 8), win[4]);
    for (int j = 3; j <= n - 2; ++j)
        for (int i = 3; i <= n - 2; ++i)
            if (std::abs(i - 8) > 1 || std::abs(j - 8) > 1) {
                EXPECT_EQ(px(a, n, i, j), px(const_cast<std::vector<float>&>(before), n, i, j));
            }
}

}  // namespace

namespace {

// The window median of every pixel by nth_element over the window's padded
// values (rank n/2 from 0 of the n values).
std::vector<float> nth_medians(const std::vector<float>& a, int nx, int ny, float marv, int iw, int jw)
{
    const std::vector<float> p = smtest::padded(a, nx, ny, marv);
    std::vector<float> out(a.size()), win;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            win.clear();
            for (int dy = -jw; dy <= jw; ++dy)
                for (int dx = -iw; dx <= iw; ++dx) win.push_back(smtest::pad(p, nx, i + 4 + dx, j + 4 + dy));
            const auto mid = win.begin() + static_cast<std::ptrdiff_t>(win.size() / 2);
            std::nth_element(win.begin(), mid, win.end());
            px(out, nx, i, j) = *mid;
        }
    return out;
}

}  // namespace

// Random images of every window shape and of widths around the filter's
// chunks of pixels, with continuous values, with few distinct values (many
// ties) and with runs of equal values, against nth_element: bit for bit.
TEST(Mdflij, RandomImagesAgreeWithNthElement)
{
    std::mt19937 gen(20261214);
    const std::vector<float> ties{-3.0f, 0.0f, 1.0f, 1.0f, 2.0f, 7.5f, 7.5f, 100.0f};
    for (int trial = 0; trial < 96; ++trial) {
        const int iw = 1 + trial % 4, jw = 1 + (trial / 4) % 4;
        const int nx = std::vector<int>{1, 2, 3, 9, 63, 256, 300, 511, 512, 513, 515, 1030}[gen() % 12];
        const int ny = 1 + static_cast<int>(gen() % 14);
        const unsigned seed = static_cast<unsigned>(gen());
        std::vector<float> a;
        switch (trial % 3) {
        case 0: a = smtest::image(nx, ny, seed, -500.0f, 500.0f); break;
        case 1: a = smtest::image(nx, ny, seed, 0, 0, ties); break;
        default:
            a = smtest::image(nx, ny, seed, 0, 0, {4.0f, 5.0f});
            for (std::size_t k = 0; k < a.size(); ++k) a[k] = k % 7 < 4 ? 5.0f : a[k];
            break;
        }
        const float marv = trial % 2 == 0 ? 1.0f : 5.0f;
        const std::vector<float> want = nth_medians(a, nx, ny, marv, iw, jw);
        std::vector<float> p(padded_size(nx, ny));
        mdflij(a, p, nx, ny, marv, iw, jw);
        EXPECT_TRUE(smtest::same_bits(want, a)) << iw << " x " << jw << " on " << nx << " x " << ny << ", trial " << trial;
    }
}

// Rows go in pairs, the last of an odd count alone: every window shape on
// images of one to five rows, narrow and wide.
TEST(Mdflij, FewRowsAgreeWithNthElement)
{
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw)
            for (int ny = 1; ny <= 5; ++ny)
                for (int nx : {1, 2, 7, 515}) {
                    std::vector<float> a = smtest::image(nx, ny, static_cast<unsigned>(iw * 1000 + jw * 100 + ny * 10 + nx),
                                                         -50.0f, 50.0f);
                    const std::vector<float> want = nth_medians(a, nx, ny, 3.0f, iw, jw);
                    std::vector<float> p(padded_size(nx, ny));
                    mdflij(a, p, nx, ny, 3.0f, iw, jw);
                    EXPECT_TRUE(smtest::same_bits(want, a)) << iw << " x " << jw << " on " << nx << " x " << ny;
                }
}

// The last chunk of pixels of a row is filtered on as many lanes as it needs:
// rows of one chunk, two and three, of widths that end the last one in every
// place about the chunks' limits, against nth_element, every window shape in
// turn.
TEST(Mdflij, EveryWidthOfTheLastChunkAgreesWithNthElement)
{
    std::vector<int> widths;
    for (int nx = 1; nx <= 40; ++nx) widths.push_back(nx);
    for (int nx = 500; nx <= 700; ++nx) widths.push_back(nx);
    for (int nx = 1015; nx <= 1045; ++nx) widths.push_back(nx);
    for (int nx : widths) {
        const int iw = 1 + nx % 4, jw = 1 + (nx / 4) % 4, ny = 3;
        std::vector<float> a = smtest::image(nx, ny, static_cast<unsigned>(nx), -50.0f, 50.0f);
        const std::vector<float> want = nth_medians(a, nx, ny, 2.0f, iw, jw);
        std::vector<float> p(padded_size(nx, ny));
        mdflij(a, p, nx, ny, 2.0f, iw, jw);
        EXPECT_TRUE(smtest::same_bits(want, a)) << iw << " x " << jw << " on " << nx << " x " << ny;
    }
}

// With negative zeros (and positive ones) the filter takes the running
// sorted window: every median still equals nth_element's as a value (a zero
// of either sign); with a NaN, the pixels of rows whose windows never hold
// it, and those before it in its rows, agree with it bit for bit.
TEST(Mdflij, FallbackAgreesWithNthElement)
{
    for (int iw = 1; iw <= 4; ++iw)
        for (int jw = 1; jw <= 4; ++jw) {
            const int nx = 40, ny = 11;
            std::vector<float> z = smtest::image(nx, ny, static_cast<unsigned>(iw * 10 + jw), 0, 0,
                                                 {-0.0f, 0.0f, -1.0f, 1.0f});
            const std::vector<float> want = nth_medians(z, nx, ny, 0.0f, iw, jw);
            std::vector<float> p(padded_size(nx, ny));
            mdflij(z, p, nx, ny, 0.0f, iw, jw);
            for (std::size_t k = 0; k < z.size(); ++k) ASSERT_EQ(z[k], want[k]) << k;

            std::vector<float> a = smtest::image(nx, ny, static_cast<unsigned>(iw + jw * 7), -9.0f, 9.0f);
            const std::vector<float> clean = nth_medians(a, nx, ny, 2.0f, iw, jw);
            px(a, nx, 20, 6) = std::numeric_limits<float>::quiet_NaN();
            mdflij(a, p, nx, ny, 2.0f, iw, jw);
            for (int j = 1; j <= ny; ++j) {
                for (int i = 1; i <= nx; ++i) {
                    if (std::abs(j - 6) <= jw && i >= 20 - iw) continue;
                    ASSERT_TRUE(smtest::same_bits({px(const_cast<std::vector<float>&>(clean), nx, i, j)},
                                                  {px(a, nx, i, j)}))
                        << i << "," << j;
                }
            }
        }
}

// The window of pixel (2, 2) of a 3 x 3 image is the image: with NaNs it gets
// the median of its numbers, the middle one or the mean of the two middle
// ones, and NaN when it holds none.  The mean of two large values does not
// overflow, nor does that of two of the smallest subnormals vanish.
TEST(Mdflij, WindowsWithNaNGetTheMedianOfTheirNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        std::vector<float> window;
        float want;
    };
    const std::vector<Case> cases{
        {{1, 2, nan, 4, 5, 6, 7, 8, 9}, 5.5f},
        {{9, nan, 1, nan, 7, nan, 3, nan, 5}, 5.0f},
        {{nan, nan, nan, nan, -3, nan, nan, nan, nan}, -3.0f},
        {{nan, nan, nan, nan, nan, nan, nan, nan, nan}, nan},
        {{-3, -2, -1, big, 0.5f * big, 0.75f * big, big, big, nan}, 0.625f * big},
        {{tiny, -2, -1, -3, 6, 7, 8, tiny, nan}, tiny},
        {{2, -2, nan, 2, 2, 7, 2, 8, 2}, 2.0f},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<float> a = cases[c].window, p(padded_size(3, 3));
        mdflij(a, p, 3, 3, 0.0f, 1, 1);
        if (std::isnan(cases[c].want)) EXPECT_TRUE(std::isnan(px(a, 3, 2, 2))) << c;
        else EXPECT_EQ(px(a, 3, 2, 2), cases[c].want) << c;
    }
}

// An image with negative zeros and NaNs: the windows without NaN keep the
// running window's medians bit for bit, those with NaN get the medians of
// their numbers (a zero of either sign).
TEST(Mdflij, NegativeZerosBesideNaNs)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int nx = 37, ny = 12;
    for (auto [iw, jw] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{4, 4}}) {
        const std::vector<float> zeros = smtest::image(nx, ny, static_cast<unsigned>(iw * 10 + jw), 0, 0,
                                                       {-0.0f, 0.0f, -1.0f, 1.0f, 2.0f});
        std::vector<float> a = zeros, p(padded_size(nx, ny));
        mdflij(a, p, nx, ny, 0.5f, iw, jw);
        std::vector<float> b = zeros;
        for (int i = 10; i <= 14; ++i) px(b, nx, i, 6) = nan;
        mdflij(b, p, nx, ny, 0.5f, iw, jw);
        const std::vector<float> q = smtest::padded(zeros, nx, ny, 0.5f);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                if (std::abs(j - 6) > jw || i < 10 - iw || i > 14 + iw) {
                    ASSERT_TRUE(smtest::same_bits({px(a, nx, i, j)}, {px(b, nx, i, j)})) << i << "," << j;
                    continue;
                }
                std::vector<float> numbers;
                for (int dy = -jw; dy <= jw; ++dy)
                    for (int dx = -iw; dx <= iw; ++dx)
                        if (j + dy != 6 || i + dx < 10 || i + dx > 14) numbers.push_back(smtest::pad(q, nx, i + 4 + dx, j + 4 + dy));
                std::sort(numbers.begin(), numbers.end());
                const std::size_t m = numbers.size();
                const float want = static_cast<float>((static_cast<double>(numbers[(m - 1) / 2]) + numbers[m / 2]) / 2);
                ASSERT_EQ(px(b, nx, i, j), want) << i << "," << j;
            }
    }
}
