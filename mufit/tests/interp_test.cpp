// interp: Newton interpolation through a window of the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interp.hpp"

namespace {

using tambor::mufit::interp;

// The polynomial through the given points of (x, y), by Lagrange's formula in
// long double: an independent evaluation of the expected window.
double lagrange(const std::vector<float>& x, const std::vector<float>& y, int first, int count, double x0)
{
    long double s = 0;
    for (int i = first; i < first + count; ++i) {
        long double l = y[i];
        for (int j = first; j < first + count; ++j)
            if (j != i)
                l *= (x0 - x[j]) / (static_cast<long double>(x[i]) - x[j]);
        s += l;
    }
    return static_cast<double>(s);
}

TEST(Interp, ReproducesACubic)
{
    const std::vector<float> x{1, 2, 3, 4, 5};
    const std::vector<float> y{1, 8, 27, 64, 125};
    EXPECT_EQ(interp(x, y, 4, 2.5f), 15.625f);
    for (float x0 : {0.5f, 1.25f, 3.3f, 4.75f, 6.0f})
        EXPECT_NEAR(interp(x, y, 4, x0), static_cast<double>(x0) * x0 * x0, 1e-4 * std::fabs(x0 * x0 * x0) + 1e-6)
            << x0;
}

struct WindowCase {
    float x0;
    int first;  // 0-based first point of the expected window of 4
};

class InterpWindow : public testing::TestWithParam<WindowCase> {};

// An uneven curve that no cubic fits, so that each window gives its own value.
const std::vector<float> wx{1.0f, 1.5f, 2.5f, 3.0f, 4.5f, 5.0f, 6.5f, 8.0f};
std::vector<float> wy()
{
    std::vector<float> y;
    for (float v : wx)
        y.push_back(std::exp(v) / (1.0f + v * v));
    return y;
}

TEST_P(InterpWindow, TwoPointsOnEachSideShiftedToStayInside)
{
    const auto y = wy();
    const WindowCase c = GetParam();
    EXPECT_NEAR(interp(wx, y, 4, c.x0), lagrange(wx, y, c.first, 4, c.x0), 2e-5 * std::fabs(y.back()));
    // and not the neighbouring windows
    for (int other : {c.first - 1, c.first + 1})
        if (other >= 0 && other + 4 <= 8) {
            EXPECT_GT(std::fabs(interp(wx, y, 4, c.x0) - lagrange(wx, y, other, 4, c.x0)), 1e-4);
        }
}

INSTANTIATE_TEST_SUITE_P(Windows, InterpWindow,
                         testing::Values(WindowCase{0.5f, 0},    // below the first: the first four
                                         WindowCase{1.2f, 0},    // between the first two
                                         WindowCase{2.7f, 1},    // middle: points 2..5
                                         WindowCase{4.7f, 3},    // middle: points 4..7
                                         WindowCase{7.0f, 4},    // between the last two: the last four
                                         WindowCase{9.0f, 4}));  // above the last: extrapolation

TEST(Interp, AnEqualAbscissaGivesItsOrdinate)
{
    const auto y = wy();
    for (std::size_t i = 0; i < wx.size(); ++i)
        EXPECT_EQ(interp(wx, y, 4, wx[i]), y[i]);
}

TEST(Interp, ShortCurvesAreUsedWhole)
{
    // Three points with m = 4: the quadratic through all three.
    const std::vector<float> x{0, 1, 3}, y{1, 2, 10};  // y = x^2 + 1
    EXPECT_FLOAT_EQ(interp(x, y, 4, 2.0f), 5.0f);
    EXPECT_FLOAT_EQ(interp(x, y, 4, -1.0f), 2.0f);
    // Two points: the line through them.
    EXPECT_FLOAT_EQ(interp(std::vector<float>{1, 2}, std::vector<float>{3, 5}, 4, 4.0f), 9.0f);
    // One point: its value everywhere.
    EXPECT_EQ(interp(std::vector<float>{2}, std::vector<float>{7}, 4, 5.0f), 7.0f);
    // No point at all: no value.
    EXPECT_TRUE(std::isnan(interp({}, {}, 4, 1.0f)));
}

TEST(Interp, OtherOrders)
{
    const auto y = wy();
    // m = 2: the chord between the neighbours.
    EXPECT_NEAR(interp(wx, y, 2, 2.7f), lagrange(wx, y, 2, 2, 2.7), 1e-5);
    // m = 6 around 4.7: three below, three above.
    EXPECT_NEAR(interp(wx, y, 6, 4.7f), lagrange(wx, y, 2, 6, 4.7), 1e-4);
    EXPECT_THROW(interp(wx, y, 0, 1.0f), std::invalid_argument);
    EXPECT_THROW(interp(wx, y, 11, 1.0f), std::invalid_argument);
}

}  // namespace
