// The commands that change one plotted curve, without their questions: the
// magnitude shift ("z") and the cuts of inner and outer points ("<", ">").
#include <gtest/gtest.h>

#include <vector>

#include "mufit.hpp"

namespace {

using namespace tambor::mufit;

// Curve 2 of the plot arrays: x 1 .. 5, y 20 .. 24; curve 1 apart.
struct Curves {
    Grid x, y;
    Slot s;
    Curves()
    {
        s.n = 5;
        for (int j = 1; j <= 5; ++j) {
            x(j, 2) = static_cast<float>(j);
            y(j, 2) = 19.0f + static_cast<float>(j);
            x(j, 1) = -1.0f;
            y(j, 1) = -1.0f;
        }
    }
};

TEST(ApplyShift, PointsCarryTheShiftShownAlsoAfterASecondShift)
{
    Curves c;
    c.s.shift = 0.5f;
    apply_shift(c.s, c.y, 2);
    EXPECT_EQ(c.s.shift_text, "  0.500");
    EXPECT_FLOAT_EQ(c.y(1, 2), 20.5f);
    EXPECT_FLOAT_EQ(c.y(5, 2), 24.5f);
    // A second shift on the same curve replaces the first, it does not add to it.
    c.s.shift = -0.25f;
    apply_shift(c.s, c.y, 2);
    EXPECT_EQ(c.s.shift_text, " -0.250");
    EXPECT_FLOAT_EQ(c.s.applied, -0.25f);
    EXPECT_FLOAT_EQ(c.y(1, 2), 19.75f);
    EXPECT_FLOAT_EQ(c.y(5, 2), 23.75f);
    // Other curves and the points beyond the curve's count stay.
    EXPECT_EQ(c.y(1, 1), -1.0f);
    EXPECT_EQ(c.y(6, 2), 0.0f);
}

TEST(CutCurve, InnerAndOuterLimits)
{
    const struct {
        float limit;
        bool inner;
        std::vector<float> kept;  // x of the points kept, in order
        int first;                // store point shown as point 1
    } cases[] = {
        {2.5f, true, {3, 4, 5}, 3},     {3.0f, true, {3, 4, 5}, 3},  {0.0f, true, {1, 2, 3, 4, 5}, 1},
        {9.0f, true, {}, 6},            {2.5f, false, {1, 2}, 1},    {3.0f, false, {1, 2, 3}, 1},
        {9.0f, false, {1, 2, 3, 4, 5}, 1}, {0.0f, false, {}, 1},
    };
    for (const auto& t : cases) {
        Curves c;
        cut_curve(c.s, c.x, c.y, 2, t.limit, t.inner);
        ASSERT_EQ(c.s.n, static_cast<int>(t.kept.size())) << t.limit << " " << t.inner;
        EXPECT_EQ(c.s.first, t.first) << t.limit << " " << t.inner;
        for (int j = 1; j <= c.s.n; ++j) {
            const float want = t.kept[static_cast<std::size_t>(j - 1)];
            EXPECT_EQ(c.x(j, 2), want) << t.limit << " " << t.inner;
            EXPECT_EQ(c.y(j, 2), 19.0f + want) << t.limit << " " << t.inner;
        }
        EXPECT_EQ(c.x(1, 1), -1.0f);  // the other curve untouched
    }
}

TEST(CutCurve, SecondInnerCutMovesTheFirstPointFurther)
{
    Curves c;
    cut_curve(c.s, c.x, c.y, 2, 2.0f, true);
    cut_curve(c.s, c.x, c.y, 2, 4.0f, true);
    EXPECT_EQ(c.s.n, 2);
    EXPECT_EQ(c.s.first, 4);
    EXPECT_EQ(c.x(1, 2), 4.0f);
}

}  // namespace
