// Frames, ticks and numbers on reversed axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cpgplot.h>

#include "plot/axis.hpp"
#include "render.hpp"

namespace tambor::plot {
namespace {

using namespace testing_support;

struct StepCase {
    float range;
    float step;
    int nsub;
};

// The steps the graphics library's box routine takes for these spans.
class AutoStep : public testing::TestWithParam<StepCase> {};

TEST_P(AutoStep, RoundNumberNotBelowAFifthOfTheSpan)
{
    const StepCase c = GetParam();
    const TickStep s = auto_step(c.range);
    EXPECT_FLOAT_EQ(s.step, c.step) << "span " << c.range;
    EXPECT_EQ(s.nsub, c.nsub) << "span " << c.range;
    EXPECT_FLOAT_EQ(auto_step(-c.range).step, c.step) << "a reversed span takes the same step";
}

INSTANTIATE_TEST_SUITE_P(Spans, AutoStep,
                         testing::Values(StepCase{10, 5, 5}, StepCase{7, 2, 2}, StepCase{3, 1, 5},
                                         StepCase{1, 0.5f, 5}, StepCase{14, 5, 5},
                                         StepCase{4.5f, 1, 5}, StepCase{5, 2, 2},
                                         StepCase{25, 10, 5}, StepCase{2.5f, 1, 5},
                                         StepCase{50, 20, 2}, StepCase{0.5f, 0.1f, 5},
                                         StepCase{1.5f, 0.5f, 5}, StepCase{40, 10, 5},
                                         StepCase{1996, 500, 5}));

TEST(AutoStep, NoSpanNoStep)
{
    EXPECT_EQ(auto_step(0).step, 0);
    EXPECT_EQ(auto_step(std::nanf("")).step, 0);
}

TEST(TickValues, MultiplesOfTheStepWithinTheSpanEitherWay)
{
    const std::vector<double> want = {20, 25};
    EXPECT_EQ(tick_values(27, 17, 5), want);
    EXPECT_EQ(tick_values(17, 27, 5), want);
    EXPECT_EQ(tick_values(17, 27, 1).size(), 11u) << "both ends are ticks";
    EXPECT_EQ(tick_values(-1, 1.85, 1), (std::vector<double>{-1, 0, 1}));
    EXPECT_TRUE(tick_values(17, 27, 0).empty());
    EXPECT_TRUE(tick_values(0, 1e9, 1e-3).empty()) << "too many ticks are refused";
}

TEST(TickLabel, DecimalsAsTheStepNeeds)
{
    struct C {
        double v, step;
        const char* want;
    };
    for (const C& c : {C{17.5, 0.5, "17.5"}, C{17, 0.5, "17"}, C{20, 5, "20"}, C{-0.0, 1, "0"},
                       C{0.1 * 3, 0.1, "0.3"}, C{-1, 0.5, "-1"}, C{-0.5, 0.5, "-0.5"},
                       C{1e-17, 0.2, "0"}, C{17.25, 0.05, "17.25"}, C{500, 500, "500"}})
        EXPECT_EQ(tick_label(c.v, c.step), c.want) << c.v << " step " << c.step;
}

// Renders two plots and returns their pixels, or skips without ghostscript.
class ReversedAxis : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        if (!have_ghostscript()) GTEST_SKIP() << "ghostscript is not installed";
    }
    Grey draw(const std::string& name, float y1, float y2, const char* xopt, const char* yopt)
    {
        const fs::path ps = dir.path() / (name + ".ps");
        render(ps, [&] {
            cpgenv(0, 40, y1, y2, -2, -2);
            cpgvstd();
            box(xopt, 0.0f, -1, yopt, 0.0f, -1);
        });
        return rasterise(ps);
    }
};

// A window from 27 at the bottom to 17 at the top must carry its ticks where
// the library puts them on the ordinary axis from -27 to -17.
TEST_F(ReversedAxis, TicksStandWhereTheLibraryPutsThemOnTheMirroredValues)
{
    const Grey mine = draw("reversed", 27, 17, "BCST", "BCST");
    const Grey lib = draw("negated", -27, -17, "BCST", "BCST");
    ASSERT_GT(mine.width, 0);
    ASSERT_EQ(mine.pixels.size(), lib.pixels.size());
    EXPECT_EQ(mine.pixels, lib.pixels);
}

// With numbers: the library writes -25 and -20 where the reversed axis must
// read 25 and 20, right-aligned at the same place, so the pictures may differ
// only by the minus signs: a narrow strip left of the numbers.
TEST_F(ReversedAxis, NumbersReadTheReversedValues)
{
    const Grey mine = draw("reversed", 27, 17, "BCNST", "BCNSTV");
    const Grey lib = draw("negated", -27, -17, "BCNST", "BCNSTV");
    ASSERT_GT(mine.width, 0);
    ASSERT_EQ(mine.pixels.size(), lib.pixels.size());
    int xmin = mine.width, xmax = -1, rows_with_diff = 0;
    for (int y = 0; y < mine.height; ++y) {
        bool row = false;
        for (int x = 0; x < mine.width; ++x) {
            if (std::abs(int(mine.at(x, y)) - int(lib.at(x, y))) > 64) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                row = true;
            }
        }
        rows_with_diff += row;
    }
    ASSERT_GE(xmax, 0) << "the minus signs are missing from the reversed axis";
    // The frame's left edge: the first dark column in the middle row.
    int frame = 0;
    while (frame < mine.width && mine.at(frame, mine.height / 2) > 128) ++frame;
    EXPECT_LT(xmax, frame - 8) << "differences reach the digits";
    EXPECT_LT(xmax - xmin, 12) << "differences wider than a minus sign";
    EXPECT_LT(rows_with_diff, 12) << "differences taller than a minus sign";
}

// The x axis can be reversed too (a user's limits from large to small).
TEST_F(ReversedAxis, ReversedXAxisMatchesTheMirroredValuesToo)
{
    const fs::path a = dir.path() / "xrev.ps", b = dir.path() / "xneg.ps";
    render(a, [] {
        cpgenv(40, 0, 17, 27, -2, -2);
        cpgvstd();
        box("BCST", 0.0f, -1, "BCST", 0.0f, -1);
    });
    render(b, [] {
        cpgenv(-40, 0, 17, 27, -2, -2);
        cpgvstd();
        box("BCST", 0.0f, -1, "BCST", 0.0f, -1);
    });
    const Grey mine = rasterise(a), lib = rasterise(b);
    ASSERT_GT(mine.width, 0);
    EXPECT_EQ(mine.pixels, lib.pixels);
}

}  // namespace
}  // namespace tambor::plot
