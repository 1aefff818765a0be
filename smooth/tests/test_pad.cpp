// The padded image and the margin value.
#include <array>
#include <limits>

#include "helpers.hpp"
#include "smooth.hpp"
#include "substat.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

// Checks the padded image, the margin value and how undefined pixels spread near the edges. margin
// copies an nx x ny image into a buffer of padded_size with a four-pixel border of one value, so 1
// x 1 pads to 9 x 9. marval gathers a frame of pixels within ten of each edge into the work array
// and takes their clipped mean through strj1, reporting one of the mv_ codes. marmean is a plain
// mean of the finite pixels. The last tests run margin_value, crtgau and fltr2d in that order to
// check that NaN and infinite pixels spread only over the Gaussian window around them.
TEST(Margin, BorderHoldsTheMarginValueAndTheImageSitsAtOffsetFour)
{
    for (auto [nx, ny] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{12, 5}}) {
        const std::vector<float> a = smtest::image(nx, ny, 7);
        // The -1 fill would show any element of the buffer that margin leaves unwritten.
        std::vector<float> p(padded_size(nx, ny), -1.0f);
        margin(a, p, nx, ny, 42.5f);
        EXPECT_TRUE(smtest::same_bits(smtest::padded(a, nx, ny, 42.5f), p)) << nx << " x " << ny;
    }
}

TEST(Margin, OneByOneImageIsNineByNineWithThePixelInTheMiddle)
{
    // 1 + 2 * 4 = 9 on each side gives 81 elements, with the single pixel at (5, 5).
    std::vector<float> p(81);
    margin(std::vector<float>{7.0f}, p, 1, 1, 3.0f);
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 9; ++i) EXPECT_EQ(smtest::pad(p, 1, i, j), (i == 5 && j == 5) ? 7.0f : 3.0f);
}

// The clipped mean of a list of values, as marval must compute it.
float clipped_mean(const std::vector<float>& sample)
{
    // Calls strj1 with the 2.0f and 5 that marval is expected to use, so the mean must match
    // marval's bit for bit.
    float vmax = 0, vmin = 0, mean = 0, sigma = 0;
    int nrej = 0, ierr = 0;
    tambor::strj1(sample, static_cast<int>(sample.size()), 2.0f, 5, vmax, vmin, mean, sigma, nrej, ierr);
    EXPECT_EQ(ierr, 0);
    return mean;
}

TEST(Marval, ElevenByElevenSampleIsRowsOneToTenThenTwoToEleven)
{
    const int n = 11;
    std::vector<float> a = smtest::image(n, n, 3);
    std::vector<float> sample;
    // An 11 x 11 image has no middle rows: rows 1..10 form the top band and rows 2..11 the bottom
    // band, so rows 2..10 are gathered twice, 2 * 10 * 11 = 220 values.
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= n; ++i) sample.push_back(px(a, n, i, j));
    for (int j = 2; j <= 11; ++j)
        for (int i = 1; i <= n; ++i) sample.push_back(px(a, n, i, j));
    ASSERT_EQ(sample.size(), 220u);
    std::vector<float> work(padded_size(n, n));
    // 19 * 19 = 361, the padded size, which bounds how many values the work array can take.
    ASSERT_EQ(work.size(), 361u);
    float marv = 0;
    int code = -1;
    marval(a, n, n, marv, work, code);
    EXPECT_EQ(code, mv_done);
    EXPECT_EQ(marv, clipped_mean(sample));
}

TEST(Marval, MiddleRowsGiveTheirTenLeftAndTenRightColumns)
{
    const int nx = 30, ny = 40;
    std::vector<float> a = smtest::image(nx, ny, 11);
    std::vector<float> sample;
    // Rows 1..10 and 31..40 give 20 * 30 = 600 values, and the 20 middle rows give 10 + 10 each,
    // 400 more, for 1000 in all.
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const bool band = j <= 10 || j > ny - 10;
            if (band || i <= 10 || i > nx - 10) sample.push_back(px(a, nx, i, j));
        }
    }
    ASSERT_EQ(sample.size(), 1000u);
    std::vector<float> work(padded_size(nx, ny));
    float marv = 0;
    int code = -1;
    marval(a, nx, ny, marv, work, code);
    EXPECT_EQ(code, mv_done);
    EXPECT_EQ(marv, clipped_mean(sample));
    // The gathered values must sit at the front of work in this row-by-row order.
    EXPECT_TRUE(smtest::same_bits(sample, std::vector<float>(work.begin(), work.begin() + 1000)));
}

TEST(Marval, SampleCutAtTheWorkArraysCapacity)
{
    const int nx = 153, ny = 11;
    std::vector<float> a = smtest::image(nx, ny, 5);
    std::vector<float> sample;
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= nx; ++i) sample.push_back(px(a, nx, i, j));
    for (int j = 2; j <= 11; ++j)
        for (int i = 1; i <= nx; ++i) sample.push_back(px(a, nx, i, j));
    // Two bands of 10 rows of 153 hold 3060 values, but the work array holds 161 * 19 = 3059, so
    // the last is dropped and marval reports mv_cut.
    sample.resize(3059);
    std::vector<float> work(padded_size(nx, ny));
    ASSERT_EQ(work.size(), 3059u);
    float marv = 0;
    int code = -1;
    marval(a, nx, ny, marv, work, code);
    EXPECT_EQ(code, mv_cut);
    EXPECT_EQ(marv, clipped_mean(sample));
}

TEST(Marval, ImagesTenPixelsOrLessOnAnAxisLeaveTheValueUnset)
{
    // Ten pixels on either axis, or a 1 x 1 image, is too small: nothing is gathered, marv keeps
    // 123 and work keeps its -7.
    for (auto [nx, ny] : {std::pair{10, 500}, std::pair{500, 10}, std::pair{1, 1}}) {
        std::vector<float> a(static_cast<std::size_t>(nx * ny), 1.0f);
        std::vector<float> work(4, -7.0f);
        float marv = 123.0f;
        int code = -1;
        marval(a, nx, ny, marv, work, code);
        EXPECT_EQ(code, mv_too_small);
        EXPECT_EQ(marv, 123.0f);
        EXPECT_EQ(work[0], -7.0f) << "nothing gathered";
    }
}

TEST(Marval, FailedStatisticsGiveCode1100)
{
    // Values of 0.1 everywhere: the variance comes out below zero through
    // rounding, sigma is undefined and the first clipping pass keeps nothing.
    const int n = 20;
    std::vector<float> a(n * n, 0.1f);
    std::vector<float> work(padded_size(n, n));
    float marv = 5.0f;
    int code = -1;
    marval(a, n, n, marv, work, code);
    float vmax, vmin, mean, sigma;
    int nrej, ierr;
    tambor::strj1(std::vector<float>(400, 0.1f), 400, 2.0f, 5, vmax, vmin, mean, sigma, nrej, ierr);
    // The check runs after marval because the failure depends on this machine's float rounding;
    // when strj1 does fail, marv must keep its 5.
    if (ierr < 1000) GTEST_SKIP() << "the statistics of this machine do not fail on 0.1";
    EXPECT_EQ(code, mv_no_stats);
    EXPECT_EQ(marv, 5.0f);
}

TEST(Marmean, PlainMeanOfAllPixelsAndZeroWithoutPixels)
{
    // (1 + 2 + 6) / 3 = 3; with no pixels the result is 0, not a division by zero.
    EXPECT_EQ(marmean(std::vector<float>{1.0f, 2.0f, 6.0f}, 3, 1), 3.0f);
    EXPECT_EQ(marmean(std::vector<float>{}, 0, 0), 0.0f);
}

// NaN, an undefined pixel, inside the frame.
constexpr float blank = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Undefined and infinite pixels are no samples of the sky: left out of the
// frame sample, whose clipped mean stays a number.
TEST(Marval, UndefinedAndInfinitePixelsAreLeftOutOfTheFrameSample)
{
    const int n = 64;
    const std::vector<float> a = smtest::image(n, n, 5);
    std::vector<float> work(padded_size(n, n));
    for (const std::array<float, 3> odd : {std::array{blank, blank, blank}, std::array{inf, -inf, inf},
                                           std::array{blank, inf, -inf}}) {
        std::vector<float> with_odd = a;
        // At the first gathered pixel and in the middle rows' strips.
        const std::pair<int, int> at[3] = {{1, 1}, {5, 30}, {60, 40}};
        // Zero-based indexing, (i - 1) + (j - 1) * n: (5, 30) lies in the left strip of the middle
        // rows and (60, 40) in the right strip, since 60 > 64 - 10.
        for (int k = 0; k < 3; ++k) with_odd[(at[k].first - 1) + (at[k].second - 1) * n] = odd[k];
        std::vector<float> sample;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                // Frame membership follows marval's rule of ten pixels from any edge, and only
                // finite values enter the expected sample.
                const bool frame = j <= 10 || j > n - 10 || i <= 10 || i > n - 10;
                const float v = px(with_odd, n, i, j);
                if (frame && std::isfinite(v)) sample.push_back(v);
            }
        float marv = 0;
        int code = -1;
        marval(with_odd, n, n, marv, work, code);
        EXPECT_EQ(code, mv_done);
        EXPECT_EQ(marv, clipped_mean(sample)) << odd[0] << " " << odd[1] << " " << odd[2];
        EXPECT_TRUE(std::isfinite(marv));
    }
}

TEST(Marmean, UndefinedAndInfinitePixelsAreLeftOut)
{
    // (1 + 6 + 5) / 3 = 4 with the NaN or both infinities dropped; with no finite pixel the mean
    // is 0.
    EXPECT_EQ(marmean(std::vector<float>{1.0f, blank, 6.0f, 5.0f}, 4, 1), 4.0f);
    EXPECT_EQ(marmean(std::vector<float>{1.0f, inf, 6.0f, -inf, 5.0f}, 5, 1), 4.0f);
    EXPECT_EQ(marmean(std::vector<float>{blank, inf}, 2, 1), 0.0f);
}

// Two infinities of opposite sign among the edge pixels spread over the
// Gaussian windows around them only, not along the edges through the margin.
TEST(Marval, InfinitiesAtTheEdgeSpreadNoFurtherThanTheirWindows)
{
    const int nx = 64, ny = 48;
    std::vector<float> a = smtest::image(nx, ny, 9);
    // Both points lie within three pixels of two edges, so their filter windows reach into the
    // four-pixel border.
    const std::pair<int, int> at[2] = {{3, 3}, {62, 46}};
    a[(at[0].first - 1) + (at[0].second - 1) * nx] = inf;
    a[(at[1].first - 1) + (at[1].second - 1) * nx] = -inf;
    std::vector<float> p(padded_size(nx, ny));
    const float marv = margin_value(a, nx, ny, p);
    ASSERT_TRUE(std::isfinite(marv));
    Pattern w{};
    int hw = 0, wsum = 0, status = 0;
    crtgau(1.0f, w, hw, wsum, status);
    // The filter gets the finite margin value; afterwards every pixel farther than hw from both
    // infinities, in x or in y, must still be finite.
    fltr2d(a, p, nx, ny, marv, w, hw, wsum);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            bool near = false;
            for (auto [ci, cj] : at) near = near || (std::abs(i - ci) <= hw && std::abs(j - cj) <= hw);
            if (!near) {
                EXPECT_TRUE(std::isfinite(px(a, nx, i, j))) << i << "," << j;
            }
        }
}

// One NaN pixel spreads as far in the frame as in the middle of the image:
// over the Gaussian window around it, not along the edges through the margin.
TEST(Marval, OneNaNPixelInTheFrameSpreadsNoFurtherThanInTheMiddle)
{
    const int n = 64;
    std::vector<int> blanks;
    // One pixel at the centre, one near a corner and one near the right edge; each NaN count after
    // filtering must equal the centre's, so the border adds no spread.
    for (auto [i, j] : {std::pair{32, 32}, std::pair{5, 5}, std::pair{60, 33}}) {
        std::vector<float> a = smtest::image(n, n, 9);
        a[(i - 1) + (j - 1) * n] = blank;
        std::vector<float> p(padded_size(n, n));
        const float marv = margin_value(a, n, n, p);
        Pattern w{};
        int hw = 0, wsum = 0, status = 0;
        crtgau(1.0f, w, hw, wsum, status);
        fltr2d(a, p, n, n, marv, w, hw, wsum);
        blanks.push_back(static_cast<int>(std::count_if(a.begin(), a.end(), [](float v) { return std::isnan(v); })));
    }
    EXPECT_EQ(blanks[1], blanks[0]);
    EXPECT_EQ(blanks[2], blanks[0]);
}

}  // namespace
