// Reduction, expansion, affine resampling and orientations.
#include "helpers.hpp"
#include "submtxop.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

// Checks the block and orientation operations against hand-computed results. reduce and reduceb
// average k-by-k blocks into a smaller image, and expand spreads them back by bilinear
// interpolation through expan1. affine resamples an image under six coefficients with the help of
// a work array. replac writes one of eight rotations or mirrors into a destination of equal or
// swapped shape. Each call reports through an int code, 0 on success and 1000 when shapes or the
// transform are refused, and a refused call is expected to leave its outputs untouched.
TEST(ReduceExpand, ConstantImageComesBackUnchanged)
{
    // With k a power of two, 100 / (k * k) is exact in float (25, 6.25, 1.5625), so each block sum
    // comes to exactly 100 and exact equality can be checked both ways.
    for (int k : {2, 4, 8}) {
        const int nx = 6 * k, ny = 3 * k;
        // r starts at -1 so that any block reduce leaves unwritten would show.
        std::vector<float> a(static_cast<std::size_t>(nx * ny), 100.0f), r(static_cast<std::size_t>(6 * 3), -1.0f);
        int code = -1;
        reduce(a, nx, ny, r, 6, 3, k, code);
        EXPECT_EQ(code, 0);
        for (float v : r) EXPECT_EQ(v, 100.0f) << k;
        std::vector<float> b(a.size(), -1.0f);
        expand(r, 6, 3, b, nx, ny, k, code);
        EXPECT_EQ(code, 0);
        for (float v : b) EXPECT_EQ(v, 100.0f) << k;
    }
}

TEST(Reduce, BlockSumsOfPixelsEachDividedByTheArea)
{
    // Block (1, 1) of k = 3 holds 1..9: the 32-bit sum of v/9 in row order.
    const int nx = 7, ny = 6, k = 3;
    std::vector<float> a(nx * ny);
    for (int k2 = 0; k2 < nx * ny; ++k2) a[static_cast<std::size_t>(k2)] = static_cast<float>(k2 + 1);
    std::vector<float> r(4);
    int code = -1;
    // A 7 x 6 image with k = 3 holds 2 x 2 whole blocks; column 7 lies in none of them, and r[3]
    // is block (2, 2), pixels 4..6 on rows 4..6.
    reduce(a, nx, ny, r, 2, 2, k, code);
    // Dividing each pixel by 9 before adding, in the same row order, reproduces reduce's float
    // rounding, so the comparison can be exact rather than near.
    float want = 0.0f;
    for (int j = 4; j <= 6; ++j)
        for (int i = 4; i <= 6; ++i) want += px(a, nx, i, j) / 9.0f;
    EXPECT_EQ(r[3], want);
    EXPECT_EQ(code, 0);
}

TEST(Reduce, BlocksBeyondTheImageAreRefused)
{
    std::vector<float> a(16, 1.0f), r(9, -1.0f);
    int code = 0;
    // Three blocks of 2 need 6 columns and rows but the image has 4, so the call returns 1000 and
    // r keeps its -1 fill.
    reduce(a, 4, 4, r, 3, 3, 2, code);
    EXPECT_EQ(code, 1000);
    EXPECT_EQ(r[0], -1.0f);
}

TEST(Reduceb, BlocksWithABlankPixelBecomeBlank)
{
    // -999 is the ninth pixel, row 3 column 1, so it falls in the lower-left block, r[2].
    std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, -999, 10, 11, 12, 13, 14, 15, 16};
    std::vector<float> r(4, 0.0f);
    int code = -1;
    reduceb(a, 4, 4, r, 2, 2, 2, -999.0f, code);
    EXPECT_EQ(code, 0);
    // Kept blocks are summed as v / 4 in row order, the same arithmetic as reduce.
    EXPECT_EQ(r[0], 1.0f / 4 + 2.0f / 4 + 5.0f / 4 + 6.0f / 4);
    EXPECT_EQ(r[2], -999.0f);
    EXPECT_EQ(r[3], 11.0f / 4 + 12.0f / 4 + 15.0f / 4 + 16.0f / 4);
}

TEST(Expand, EdgesKeepTheBlockCopyAndTheInsideInterpolates)
{
    // k = 2: output column 1 (x = 0.75) keeps reduced column 1, column 2
    // (x = 1.25) lies a quarter of the way to reduced column 2.
    const int nxr = 3, nyr = 3, k = 2;
    // Each reduced row is 0, 8, 16, so the expanded values change along x only.
    std::vector<float> r{0, 8, 16, 0, 8, 16, 0, 8, 16};
    std::vector<float> a(36, -1.0f);
    int code = -1;
    expand(r, nxr, nyr, a, 6, 6, k, code);
    EXPECT_EQ(px(a, 6, 1, 3), 0.0f);
    // Column 2 at x = 1.25 is a quarter of the way from 0 to 8, giving 2; column 3 at x = 1.75
    // gives 8 * 0.75 = 6.
    EXPECT_EQ(px(a, 6, 2, 3), 2.0f);
    EXPECT_EQ(px(a, 6, 3, 3), 6.0f);
    // Column 6 lies at x = 3.25, past the last reduced column, so it keeps that block's 16 instead
    // of extrapolating.
    EXPECT_EQ(px(a, 6, 6, 3), 16.0f);
    EXPECT_EQ(px(a, 6, 2, 1), 8.0f * 0.0f) << "row 1 (y = 0.75) keeps the block copy";
    EXPECT_EQ(px(a, 6, 3, 1), 8.0f);
}

TEST(Expand, ColumnsAndRowsBeyondTheBlocksAreZero)
{
    // A 100 x 50 image with k = 8: 12 x 6 blocks, the last 4 columns and 2 rows empty.
    std::vector<float> r(12 * 6, 3.0f), a(100 * 50, -1.0f);
    int code = -1;
    expand(r, 12, 6, a, 100, 50, 8, code);
    // Blocks of 8 cover columns 1..96 and rows 1..48; everything past them must be overwritten
    // with 0, not left at the -1 fill.
    for (int j = 1; j <= 50; ++j)
        for (int i = 1; i <= 100; ++i) EXPECT_EQ(px(a, 100, i, j), (i > 96 || j > 48) ? 0.0f : 3.0f) << i << "," << j;
}

TEST(Expan1, BilinearInThirtyTwoBits)
{
    // The fractions are 0.25 and 0.5: the first pair gives 0 + 4 * 0.25 = 1, the second 8 + 4 *
    // 0.25 = 9, and 1 + 8 * 0.5 = 5.
    EXPECT_EQ(expan1(3.25f, 7.5f, 0.0f, 4.0f, 8.0f, 12.0f), 5.0f);
    const float x = 1.3f, y = 2.7f;
    const float fx = x - 1.0f, fy = y - 2.0f;
    // Repeating the float steps one by one makes the check exact, so it fixes the order of
    // operations as well as the formula.
    const float lower = 1.0f + (2.0f - 1.0f) * fx, upper = 5.0f + (11.0f - 5.0f) * fx;
    EXPECT_EQ(expan1(x, y, 1.0f, 2.0f, 5.0f, 11.0f), lower + (upper - lower) * fy);
}

TEST(Affine, IdentityAndHalfPixelShift)
{
    const int nx = 6, ny = 4;
    std::vector<float> a = smtest::image(nx, ny, 21), orig = a, work(a.size());
    int code = -1;
    affine(a, work, nx, ny, {1, 0, 0, 1, 0, 0}, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(a, orig);
    EXPECT_EQ(work, orig);

    // A shift of 0.5 in x makes each pixel the mean of itself and its left neighbour; column 1 has
    // no left source and becomes 0, while work still equals the unshifted input.
    affine(a, work, nx, ny, {1, 0, 0, 1, 0.5, 0}, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(work, orig);
    for (int j = 1; j <= ny; ++j) {
        EXPECT_EQ(px(a, nx, 1, j), 0.0f);
        for (int i = 2; i <= nx; ++i)
            EXPECT_FLOAT_EQ(px(a, nx, i, j), 0.5f * (px(orig, nx, i - 1, j) + px(orig, nx, i, j)));
    }
}

TEST(Affine, SingularTransformationChangesNothing)
{
    std::vector<float> a{1, 2, 3, 4}, work{9, 9, 9, 9};
    int code = 0;
    // All four linear coefficients are zero, so the transform has no inverse and the call stops
    // with 1000 before writing either array.
    affine(a, work, 2, 2, {0, 0, 0, 0, 1, 1}, code);
    EXPECT_EQ(code, 1000);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(work, (std::vector<float>{9, 9, 9, 9}));
}

TEST(Affine, LastColumnAndRowReadNothingBeyond)
{
    // A scale by 1 about a shift of -0 maps exactly onto the last column and
    // row; with infinities beyond the image they would show as NaNs.
    const int nx = 3, ny = 3;
    std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, 9}, work(9);
    int code = -1;
    affine(a, work, nx, ny, {1, 0, 0, 1, 0, 0}, code);
    EXPECT_EQ(px(a, nx, 3, 3), 9.0f);
    EXPECT_EQ(px(a, nx, 3, 1), 3.0f);
}

TEST(Replac, RotationsAndMirrorsByTheirTable)
{
    // Source 3 x 2:  row 1: 1 2 3, row 2: 4 5 6.
    const std::vector<float> s{1, 2, 3, 4, 5, 6};
    struct Case {
        int code, mx, my;
        std::vector<float> want;
    };
    // Odd orientations keep the 3 x 2 shape and even ones turn it into 2 x 3; for example, 2 reads
    // source column 3 downward (3, 6) as its first row, then columns 2 and 1.
    for (const Case& c : {Case{1, 3, 2, {1, 2, 3, 4, 5, 6}}, Case{2, 2, 3, {3, 6, 2, 5, 1, 4}},
                          Case{3, 3, 2, {6, 5, 4, 3, 2, 1}}, Case{4, 2, 3, {4, 1, 5, 2, 6, 3}},
                          Case{5, 3, 2, {3, 2, 1, 6, 5, 4}}, Case{6, 2, 3, {1, 4, 2, 5, 3, 6}},
                          Case{7, 3, 2, {4, 5, 6, 1, 2, 3}}, Case{8, 2, 3, {6, 3, 5, 2, 4, 1}}}) {
        std::vector<float> d(6, 0.0f);
        int code = -1;
        replac(s, 3, 2, d, c.mx, c.my, c.code, code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(d, c.want) << "orientation " << c.code;
    }
}

TEST(Replac, InversePairsRestoreTheImage)
{
    const std::vector<float> s = smtest::image(5, 3, 6);
    auto apply = [](const std::vector<float>& src, int nx, int ny, int code) {
        // Even orientations swap the axes, so the destination is ny x nx and the next call must
        // pass the swapped sizes.
        const bool turn = code % 2 == 0;
        std::vector<float> d(src.size());
        int rc = -1;
        replac(src, nx, ny, d, turn ? ny : nx, turn ? nx : ny, code, rc);
        EXPECT_EQ(rc, 0);
        return d;
    };
    // 2 and 4 undo each other, the second applied to the 3 x 5 result; 3, 5 and 7 keep the shape
    // and the transposes 6 and 8 swap it, and each of these is its own inverse.
    EXPECT_EQ(apply(apply(s, 5, 3, 2), 3, 5, 4), s);
    for (int code : {3, 5, 7}) EXPECT_EQ(apply(apply(s, 5, 3, code), 5, 3, code), s) << code;
    for (int code : {6, 8}) EXPECT_EQ(apply(apply(s, 5, 3, code), 3, 5, code), s) << code;
}

TEST(Replac, DestinationOfTheWrongShapeIsRefused)
{
    const std::vector<float> s{1, 2, 3, 4, 5, 6};
    std::vector<float> d(6, 0.0f);
    // Orientation 2 needs a 2 x 3 destination, not 3 x 2, and 0 and 9 lie outside 1..8; each is
    // refused with 1000 and d stays all zeros.
    for (int orient : {2, 0, 9}) {
        int code = 0;
        replac(s, 3, 2, d, 3, 2, orient, code);
        EXPECT_EQ(code, 1000) << orient;
        EXPECT_EQ(d, std::vector<float>(6, 0.0f));
    }
}

}  // namespace
