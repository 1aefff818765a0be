// Box-car filter and one-dimensional Gaussian.
#include "helpers.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

// A half width of zero must leave the image bit for bit as it was.
TEST(Boxcar, HalfWidthZeroKeepsEveryPixel)
{
    std::vector<float> a = smtest::image(9, 4, 2), b = a, p(padded_size(9, 4));
    boxcar(a, p, 9, 4, 0.0f, 0);
    EXPECT_EQ(a, b);
}

// With half width 1, the 9 is spread over its 3 x 3 window as 9 / 9 = 1. Every window without it
// sums the zeros and the zero margin.
TEST(Boxcar, NineSpreadsToOnesAroundIt)
{
    const int n = 9;
    std::vector<float> a(n * n, 0.0f), p(padded_size(n, n));
    px(a, n, 5, 5) = 9.0f;
    boxcar(a, p, n, n, 0.0f, 1);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) EXPECT_EQ(px(a, n, i, j), (std::abs(i - 5) <= 1 && std::abs(j - 5) <= 1) ? 1.0f : 0.0f);
}

// Each running column sum is checked against a direct window sum over the padded image with margin
// 3. Rounding the values to small integers keeps every sum exact, so the results must match
// exactly.
TEST(Boxcar, RunningColumnSumsAgreeWithWindowSumsAndTheMarginFillsTheEdges)
{
    const int nx = 13, ny = 7;
    for (int h = 1; h <= 4; ++h) {
        std::vector<float> a = smtest::image(nx, ny, static_cast<unsigned>(h), 0.0f, 8.0f);
        for (float& v : a) v = std::round(v);  // small integers: every sum exact
        const std::vector<float> pp = smtest::padded(a, nx, ny, 3.0f);
        std::vector<float> p(padded_size(nx, ny));
        std::vector<float> b = a;
        boxcar(b, p, nx, ny, 3.0f, h);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                float s = 0;
                for (int dy = -h; dy <= h; ++dy)
                    for (int dx = -h; dx <= h; ++dx) s += smtest::pad(pp, nx, i + 4 + dx, j + 4 + dy);
                EXPECT_EQ(px(b, nx, i, j), s / static_cast<float>((2 * h + 1) * (2 * h + 1))) << h;
            }
    }
}

TEST(Gaus1, ConstantVectorStaysConstantAlsoAtItsEnds)
{
    // The work array holds the vector plus 101 values, and `w` holds 101 weights centred on w[50].
    std::vector<float> v(30, 7.0f), work(131), w(101);
    float wsum = 0;
    gaus1(v, work, 30, 4.0f, w, wsum);
    // A constant vector must stay constant even at its ends, where the window runs past the data.
    for (float x : v) EXPECT_NEAR(x, 7.0f, 7.0f * 1e-5f);
}

TEST(Gaus1, SmallSigmaLeavesTheVectorAlmostUnchanged)
{
    std::vector<float> v{1, 5, 2, 8, 3}, orig = v, work(106), w(101);
    float wsum = 0;
    gaus1(v, work, 5, 0.3f, w, wsum);
    // At sigma 0.3 the central weight is exactly 5 and every other weight is below 0.02.
    EXPECT_EQ(w[50], 5.0f);
    for (int k = 0; k < 101; ++k)
        if (k != 50) {
            EXPECT_LT(w[static_cast<std::size_t>(k)], 0.02f);
        }
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(v[k], orig[k], 0.05f);
}

TEST(Gaus1, OneElementAndSigmaZero)
{
    std::vector<float> v{3.5f}, work(102), w(101);
    float wsum = 0;
    gaus1(v, work, 1, 2.0f, w, wsum);
    EXPECT_NEAR(v[0], 3.5f, 1e-5f);

    // Sigma 0 must give a weight sum of 5 and leave the values unchanged.
    std::vector<float> u{1, 2, 3}, uw(104);
    gaus1(u, uw, 3, 0.0f, w, wsum);
    EXPECT_EQ(wsum, 5.0f);
    EXPECT_EQ(u, (std::vector<float>{1, 2, 3}));
}

// At sigma 1e4 all 101 weights are nearly equal, so the result approaches a 101-point mean with
// indices clamped to the first and last element.
TEST(Gaus1, VeryWideSigmaApproachesARunningMeanWithRepeatedEnds)
{
    const int m = 200;
    std::vector<float> v(m), work(m + 101), w(101);
    for (int i = 0; i < m; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i % 17);
    const std::vector<float> orig = v;
    float wsum = 0;
    gaus1(v, work, m, 1e4f, w, wsum);
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int k = -50; k <= 50; ++k) s += orig[static_cast<std::size_t>(std::clamp(i + k, 0, m - 1))];
        EXPECT_NEAR(v[static_cast<std::size_t>(i)], s / 101, 1e-3) << i;
    }
}

}  // namespace
