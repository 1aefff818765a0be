// Image display helpers on the null graphics device, and the display-level
// question answered from a file.
#include <gtest/gtest.h>

#include <cpgplot.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "failure.hpp"
#include "images.hpp"
#include "plot/device.hpp"
#include "subpgplot.hpp"

using namespace tambor::ringsum;
using namespace ringsum_test;

namespace {

// The null device, open for one test.
class NullDevice : public testing::Test {
protected:
    void SetUp() override
    {
        spg_opn(id, -999, "/NULL");
        ASSERT_GT(id, 0);
    }
    void TearDown() override { tambor::plot::close_device(id); }
    int id = -999;
};

// What `work` prints while standard input is read from `answers`.
template <class F>
std::string with_answers(const std::string& answers, F&& work)
{
    fixtures::TempDir dir;
    fixtures::StdinFrom input(dir, answers);
    return captured(std::forward<F>(work));
}

}  // namespace

TEST_F(NullDevice, OpeningTwiceKeepsTheFirstDevice)
{
    const int first = id;
    spg_opn(id, -999, "/NULL");
    EXPECT_EQ(id, first);
}

TEST_F(NullDevice, UnknownPalettesBecomeGrey)
{
    for (int palette : {9, -3, 7, -2}) {
        int p = palette;
        spg_plt(p);
        EXPECT_EQ(p, 1) << palette;
    }
    for (int palette = -1; palette <= 6; ++palette) {
        int p = palette;
        spg_plt(p);
        EXPECT_EQ(p, palette);
    }
}

TEST_F(NullDevice, EveryPaletteLoadsWithItsEndColours)
{
    struct Case {
        int palette;
        float low[3], high[3];
    } cases[] = {
        {-1, {0, 0, 1}, {1, 0, 0}}, {0, {1, 1, 1}, {0, 0, 0}},     {1, {0, 0, 0}, {1, 1, 1}},
        {2, {0, 0, 0.3f}, {1, 0, 0}}, {3, {0, 0, 0}, {1, 1, 1}},   {4, {0, 0, 0}, {1, 1, 1}},
        {5, {0, 0, 0}, {1, 0, 0}},    {6, {0.2f, 0, 1}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        int p = c.palette;
        testing::internal::CaptureStderr();
        spg_plt(p);
        // The graphics library refuses a table it cannot take, with a warning.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.palette;
        int lo = 0, hi = 0;
        cpgqcir(&lo, &hi);
        float rgb[3];
        cpgqcr(lo, &rgb[0], &rgb[1], &rgb[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.low[k], 0.01) << "palette " << c.palette << " low " << k;
        cpgqcr(hi, &rgb[0], &rgb[1], &rgb[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.high[k], 0.01) << "palette " << c.palette << " high " << k;
    }
    // Palette 6 steps at level 0.5 from red (0.6, 0, 0) to (0.6, 0.5, 0).
    int p = 6;
    spg_plt(p);
    int lo = 0, hi = 0;
    cpgqcir(&lo, &hi);
    float below[3], above[3];
    const int mid = lo + (hi - lo) / 2;
    cpgqcr(mid - 2, &below[0], &below[1], &below[2]);
    cpgqcr(mid + 2, &above[0], &above[1], &above[2]);
    EXPECT_NEAR(below[1], 0.0f, 0.02f);
    EXPECT_NEAR(above[1], 0.5f, 0.02f);
}

TEST_F(NullDevice, DisplayWindowCoversTheImageAtEqualScales)
{
    const Image im = flat(300, 200, 5.0f);
    int palette = 1;
    spg_dsp(im.a, 300, 200, "NGC 1068", 0.0f, 10.0f, palette, 0, 1, 1, 300, 200);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqwin(&x1, &x2, &y1, &y2);
    EXPECT_FLOAT_EQ(x1, -0.5f + 1.0f);
    EXPECT_FLOAT_EQ(x2, 300.5f);
    EXPECT_FLOAT_EQ(y1, 0.5f);
    EXPECT_FLOAT_EQ(y2, 200.5f);
    float vx1 = 0, vx2 = 0, vy1 = 0, vy2 = 0;
    cpgqvp(1, &vx1, &vx2, &vy1, &vy2);
    EXPECT_NEAR((vx2 - vx1) / 300.0f, (vy2 - vy1) / 200.0f, 1e-4);
    int ci = 0;
    cpgqci(&ci);
    EXPECT_EQ(ci, 5);  // left set for the caller's circles
}

TEST_F(NullDevice, SectionWindowStartsAtItsFirstPixel)
{
    const Image im = flat(300, 200, 5.0f);
    int palette = 2;
    spg_dsp(im.a, 300, 200, "section", 0.0f, 10.0f, palette, 1, 51, 21, 100, 80);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqwin(&x1, &x2, &y1, &y2);
    EXPECT_FLOAT_EQ(x1, 50.5f);
    EXPECT_FLOAT_EQ(x2, 150.5f);
    EXPECT_FLOAT_EQ(y1, 20.5f);
    EXPECT_FLOAT_EQ(y2, 100.5f);
}

// Levels that are not numbers (from a sky box of no usable statistics) show
// no wedge, and the next display, at levels that are, lies where a display
// with only those levels lies: the window keeps its coordinates.
TEST_F(NullDevice, LevelsThatAreNoNumbersLeaveTheNextDisplayWhole)
{
    const Image im = flat(256, 256, 100.0f);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    auto viewport = [&] {
        float vp[4] = {};
        cpgqvp(1, &vp[0], &vp[1], &vp[2], &vp[3]);
        return std::vector<float>(vp, vp + 4);
    };
    int palette = 1;
    spg_dsp(im.a, 256, 256, "levels", 90.0f, 130.0f, palette, 1, 1, 1, 256, 256);
    const std::vector<float> whole = viewport();
    const std::pair<float, float> shown[] = {{0.002f, nan}, {nan, nan}, {1.0f, inf}, {-inf, 5.0f}};
    for (const auto& [z1, z2] : shown) {
        SCOPED_TRACE(std::to_string(z1) + " " + std::to_string(z2));
        spg_dsp(im.a, 256, 256, "levels", z1, z2, palette, 1, 1, 1, 256, 256);
        spg_dsp(im.a, 256, 256, "levels", 90.0f, 130.0f, palette, 1, 1, 1, 256, 256);
        const std::vector<float> after = viewport();
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(after[k], whole[k], 1e-4) << k;
    }
}

TEST_F(NullDevice, ViewportLeavesFortiethsOfTheSmallerSide)
{
    cpgpap(10.0f, 1.25f);
    cpgpage();
    spg_svp();
    float sx1 = 0, sx2 = 0, sy1 = 0, sy2 = 0;
    cpgqvsz(1, &sx1, &sx2, &sy1, &sy2);
    const float s = std::min(sx2 - sx1, sy2 - sy1) / 40.0f;
    // The viewport in inches, from its fractions of the view surface (the
    // graphics library reports the vertical inches of a viewport set in
    // inches wrongly).
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqvp(0, &x1, &x2, &y1, &y2);
    x1 *= sx2 - sx1;
    x2 *= sx2 - sx1;
    y1 *= sy2 - sy1;
    y2 *= sy2 - sy1;
    EXPECT_NEAR(x1 - sx1, 5 * s, 1e-3);
    EXPECT_NEAR(sx2 - x2, 2 * s, 1e-3);
    EXPECT_NEAR(y1 - sy1, 8 * s, 1e-3);
    EXPECT_NEAR(sy2 - y2, 2 * s, 1e-3);
    // A view surface of 10 by 12.5 inches: margins of 1.25, 0.5, 2 and 0.5 inches.
    EXPECT_NEAR(s, 0.25f, 0.01f);
}

TEST_F(NullDevice, FilledShapesEndWithLineWidthAndColourReset)
{
    spg_box(0, 1, 0, 1);
    spg_box2(0.1f, 0.9f, 0.1f, 0.9f, 3, 4, 1, 2);
    int lw = 0, ci = 0, fs = 0;
    cpgqlw(&lw);
    cpgqci(&ci);
    cpgqfs(&fs);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(ci, 1);
    EXPECT_EQ(fs, 2);
    spg_cir2(0.5f, 0.5f, 0.2f, 4, 3, 2, 5);
    cpgqlw(&lw);
    cpgqci(&ci);
    cpgqfs(&fs);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(ci, 1);
    EXPECT_EQ(fs, 2);
}

TEST(Zrange, AsksUntilTheLevelsAreValid)
{
    struct Case {
        int mode;
        const char* answers;
        float lower, upper;
        int questions;
    } cases[] = {
        {1, "5 5\n1 5\n", 1, 5, 2},
        {1, "-3 2\n", -3, 2, 1},
        {1, "7,2\n2,7\n", 2, 7, 2},
        {2, "0 5\n-1 5\n3 2\n0.5 5\n", 0.5f, 5, 4},
    };
    for (const Case& c : cases) {
        float upper = 0, lower = 0;
        const std::string out = with_answers(c.answers, [&] { zrange(c.mode, upper, lower); });
        EXPECT_EQ(lower, c.lower) << c.answers;
        EXPECT_EQ(upper, c.upper) << c.answers;
        const std::string prompt = c.mode == 1 ? "z1 and z2 ===> " : "z1 and z2 ( z1 > 0.0 ) ===> ";
        std::string want;
        for (int k = 0; k < c.questions; ++k)
            want += prompt;
        EXPECT_EQ(out, want) << c.answers;
    }
}

TEST(Zrange, EndOfInputEndsTheQuestion)
{
    float upper = 0, lower = 0;
    EXPECT_THROW(with_answers("5 5\n", [&] { zrange(1, upper, lower); }), tambor::Failure);
}

// The cursor of the interactive mode: a device without one ends the run
// instead of measuring at an undefined position.
TEST_F(NullDevice, CursorKeyWithoutACursorFails)
{
    float x = 5.0f, y = 6.0f;
    EXPECT_THROW(cursor_key(x, y), tambor::Failure);
}

// The circles of an aperture and its annulus leave the drawing state as
// they found it.
TEST_F(NullDevice, ApertureCirclesKeepTheDrawingState)
{
    cpgsci(5);
    cpgsfs(2);
    draw_aperture(0.5f, 0.5f, 0.1f, 1.5f);
    erase_window();
    int ci = 0, fs = 0;
    cpgqci(&ci);
    cpgqfs(&fs);
    EXPECT_EQ(ci, 5);
    EXPECT_EQ(fs, 2);
}
