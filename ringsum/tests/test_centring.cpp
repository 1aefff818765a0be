// Centre of gravity of the centring box, and the circles of region files.
#include <gtest/gtest.h>

#include <string>

#include "failure.hpp"
#include "images.hpp"
#include "ringsum.hpp"

using namespace tambor::ringsum;
using namespace ringsum_test;

TEST(Cenofgr, SingleBrightPixel)
{
    Image im = flat(20, 20, 1.0f);
    im.at(8, 11) = 50.0f;
    float x = 0, y = 0;
    EXPECT_TRUE(cenofgr(im.a, 20, 20, 3, 13, 6, 16, x, y));
    // The edge level is 1: every pixel of the box counts, weighted by its value.
    float s = 0, sx = 0, sy = 0;
    for (int j = 6; j <= 16; ++j)
        for (int i = 3; i <= 13; ++i) {
            s += im.at(i, j);
            sx += float(i) * im.at(i, j);
            sy += float(j) * im.at(i, j);
        }
    EXPECT_FLOAT_EQ(x, sx / s);
    EXPECT_FLOAT_EQ(y, sy / s);
}

TEST(Cenofgr, PixelsBelowTheEdgeLevelDoNotCount)
{
    // A sky of 0 with an edge pixel of 5: only the pair of bright pixels and
    // that edge pixel reach the edge level.
    Image im = flat(20, 20, 0.0f);
    im.at(9, 10) = 40.0f;
    im.at(10, 10) = 40.0f;
    im.at(3, 6) = 5.0f;  // on the box edge
    float x = 0, y = 0;
    EXPECT_TRUE(cenofgr(im.a, 20, 20, 3, 13, 6, 16, x, y));
    EXPECT_FLOAT_EQ(x, (9 * 40.0f + 10 * 40.0f + 3 * 5.0f) / 85.0f);
    EXPECT_FLOAT_EQ(y, (10 * 80.0f + 6 * 5.0f) / 85.0f);
}

TEST(Cenofgr, GaussianStarIsFoundNearItsCentre)
{
    Image im = flat(40, 40, 10.0f);
    add_star(im, 20.3, 18.6, 500, 1.5);
    float x = 0, y = 0;
    EXPECT_TRUE(cenofgr(im.a, 40, 40, 15, 25, 13, 23, x, y));
    EXPECT_NEAR(x, 20.3f, 0.1f);
    EXPECT_NEAR(y, 18.6f, 0.1f);
}

TEST(Cenofgr, BoxBeyondTheEdgeIsClipped)
{
    // A star in the corner: the box reaches columns and rows below 1.
    Image im = flat(20, 20, 1.0f);
    add_star(im, 2.0, 3.0, 500, 1.0);
    float x = 0, y = 0;
    EXPECT_TRUE(cenofgr(im.a, 20, 20, -3, 7, -2, 8, x, y));
    EXPECT_NEAR(x, 2.0f, 0.2f);
    EXPECT_NEAR(y, 3.0f, 0.2f);
}

TEST(Cenofgr, ASingleBrightPixelOnTheBoxBorderIsItsCentre)
{
    // One bright pixel on the border of the box is the only one at the edge
    // level, so the centre is that pixel.  Its 32-bit sums give i * v / v,
    // which rounds a hair off column 887 for these values: outside the box
    // by a rounding step on the left border (1.16 gives 886.99994) or on
    // the right (1.32 gives 887.00006).
    struct Case {
        const char* what;
        float value;
        int i1, i2;
    } cases[] = {
        {"left border, rounded below", 1.16f, 887, 897},
        {"right border, rounded above", 1.32f, 877, 887},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        volatile float v = c.value, sx = 887.0f * v;
        ASSERT_NE(sx / v, 887.0f);  // the rounding that moves the centre
        Image im = flat(900, 20, 0.0f);
        im.at(887, 10) = c.value;
        float x = 0, y = 0;
        EXPECT_TRUE(cenofgr(im.a, 900, 20, c.i1, c.i2, 5, 15, x, y));
        EXPECT_EQ(x, 887.0f);
        EXPECT_EQ(y, 10.0f);
    }
}

TEST(Cenofgr, UndefinedCentreLeavesThePosition)
{
    struct Case {
        const char* what;
        float value;
        int i1, i2, j1, j2;
    } cases[] = {
        {"weights summing to 0", 0.0f, 3, 13, 6, 16},
        {"box off the image", 1.0f, 30, 40, 6, 16},
        {"box reversed", 1.0f, 13, 3, 6, 16},
    };
    for (const Case& c : cases) {
        const Image im = flat(20, 20, c.value);
        float x = 7.5f, y = 11.25f;
        EXPECT_FALSE(cenofgr(im.a, 20, 20, c.i1, c.i2, c.j1, c.j2, x, y)) << c.what;
        EXPECT_EQ(x, 7.5f) << c.what;
        EXPECT_EQ(y, 11.25f) << c.what;
    }
}

TEST(Cenofgr, SumsThatOverflowGiveNoCentre)
{
    // Two pixels whose sum is a 32-bit real but whose column and row sums
    // are not: the centre would be infinite.
    Image im = flat(20, 20, 0.0f);
    im.at(12, 10) = 3.0e37f;
    im.at(13, 10) = 3.0e37f;  // on the box edge: the edge level
    float x = 7.0f, y = 7.0f;
    EXPECT_FALSE(cenofgr(im.a, 20, 20, 3, 13, 6, 16, x, y));
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 7.0f);
}

TEST(Cenofgr, WeightsOfBothSignsGivingACentreOutsideTheBoxAreRefused)
{
    // Sky at -10, one pixel of +9.99 at the right edge: the sum is near 0
    // and negative, the ratio lands far outside the box.
    Image im = flat(20, 20, -10.0f);
    im.at(13, 11) = -9.0f;  // the edge level
    im.at(8, 11) = 9.5f;
    im.at(9, 11) = -0.4f;
    float x = 7.0f, y = 7.0f;
    EXPECT_FALSE(cenofgr(im.a, 20, 20, 3, 13, 6, 16, x, y));
    EXPECT_EQ(x, 7.0f);
}

TEST(CircleOf, ReadsTheThreeNumbers)
{
    struct Case {
        const char* line;
        float x, y, r;
    } cases[] = {
        {"circle(100,120,5)", 100, 120, 5},
        {"circle(100.5, 120.25, 5.4) # text={M 51}", 100.5f, 120.25f, 5.4f},
        {"circle( 7 8 9 )", 7, 8, 9},
        {"circle(1e2,2.5E1,3)", 100, 25, 3},
    };
    for (const Case& c : cases) {
        float x = 0, y = 0, r = 0;
        circle_of(c.line, 1, "ds9.reg", x, y, r);
        EXPECT_FLOAT_EQ(x, c.x) << c.line;
        EXPECT_FLOAT_EQ(y, c.y) << c.line;
        EXPECT_FLOAT_EQ(r, c.r) << c.line;
    }
}

TEST(CircleOf, RefusesLinesWithoutThreeNumbers)
{
    for (const char* line : {"circle(100,120)", "circle(100,120,abc)", "circle 100 120 5",
                             "circle(100,120,5", "circle)100,120,5(", "circle(100,120/5)",
                             "circle(100,,5)", "circle()"}) {
        float x = 1, y = 2, r = 3;
        try {
            circle_of(line, 7, "my.reg", x, y, r);
            ADD_FAILURE() << "accepted " << line;
        } catch (const tambor::Failure& e) {
            EXPECT_EQ(std::string(e.what()), "region file my.reg line 7 \"" + std::string(line)
                                                 + "\" does not hold the three numbers x, y, R");
        }
        EXPECT_EQ(x, 1);
        EXPECT_EQ(r, 3);
    }
}
