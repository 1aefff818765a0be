// Plot kinds: the points loaded, the default limits, the axis titles and
// the texts written beside the plot.
#include <gtest/gtest.h>

#include "kinds.hpp"

namespace {

using namespace tambor::mufit;

// Curve 1 holds the values v (x and y alike).
void fill(Grid& g, std::initializer_list<float> v, int k = 1)
{
    // Points are numbered from 1, so the values land in g(1, k), g(2, k), ... in their order;
    // nothing else in the grid is touched.
    int j = 1;
    for (float f : v) g(j++, k) = f;
}

// ytop and ybot are the values expected at the top and bottom edges of the plot, so their order
// differs by kind: the first row expects -0.1 at the top and 1.1 at the bottom, the second 180 at
// the top and 0 at the bottom.
struct LimitCase {
    int kx, ky, mode;
    std::initializer_list<float> x, y;
    float xlo, xhi, ytop, ybot;
};

TEST(Plimit, TableOfKinds)
{
    // Worked rows: x quantity 1 with x up to 37.2 gives 0 to 37.5; x quantity 4 with x 1 to 3
    // gives 0 to 3.5; in mode 1 with ky 2, y from -35 to 12 gives 10 at the top and -40 at the
    // bottom, while y from -3 to 4 gives 10 and -10.
    const LimitCase cases[] = {
        {1, 1, 0, {0.5f, 12.0f, 37.2f}, {0.1f, 0.2f, 0.3f}, 0.0f, 37.5f, -0.1f, 1.1f},
        {2, 2, 0, {-0.3f, 0.5f, 1.57f}, {10.0f, 170.0f, 100.0f}, -1.0f, 2.0f, 180.0f, 0.0f},
        {7, 0, 0, {17.3f, 20.0f, 24.2f}, {15.7f, 20.0f, 24.3f}, 16.5f, 24.5f, 15.0f, 25.0f},
        {5, 0, 0, {0.1f, 0.2f, 0.3f}, {0.4f, 5.0f, 12.2f}, -1.0f, 0.5f, -0.2f, 13.0f},
        {4, 0, 0, {1.0f, 2.0f, 3.0f}, {15.0f, 20.0f, 29.0f}, 0.0f, 3.5f, 15.0f, 30.0f},
        {4, 0, 0, {1.0f, 2.0f, 3.0f}, {-3.0f, 2.0f, 5.0f}, 0.0f, 3.5f, -1.0f, 6.0f},
        {1, 0, 1, {1.0f, 2.0f, 3.0f}, {-0.12f, 0.1f, 0.27f}, 0.0f, 3.5f, -0.10f, 0.30f},
        {1, 1, 1, {1.0f, 2.0f, 3.0f}, {-0.23f, 0.0f, 0.08f}, 0.0f, 3.5f, 0.2f, -0.2f},
        {1, 2, 1, {1.0f, 2.0f, 3.0f}, {-35.0f, 0.0f, 12.0f}, 0.0f, 3.5f, 10.0f, -40.0f},
        {1, 2, 1, {1.0f, 2.0f, 3.0f}, {-3.0f, 0.0f, 4.0f}, 0.0f, 3.5f, 10.0f, -10.0f},
        {1, 1, 1, {1.0f, 2.0f, 3.0f}, {-3.0f, 0.0f, 4.0f}, 0.0f, 3.5f, 1.0f, -1.0f},
        {1, 2, 1, {1.0f, 2.0f, 3.0f}, {-135.0f, 0.0f, 120.0f}, 0.0f, 3.5f, 90.0f, -90.0f},
        // Values far beyond any integer (a -9.99e37 "no value" read as data):
        // the limits take them as they are.
        {1, 0, 0, {1.0f, 2.0f, 1e38f}, {18.0f, 19.0f, -9.99e37f}, 0.0f, 1e38f, -1.0f, 20.0f},
        {7, 0, 0, {-9.99e37f, 20.0f, 24.2f}, {15.7f, 20.0f, 24.3f}, -9.99e37f, 24.5f, 15.0f, 25.0f},
    };
    // Each case gets fresh grids, so no values of an earlier case can widen its limits.
    for (const LimitCase& c : cases) {
        Grid x, y;
        fill(x, c.x);
        fill(y, c.y);
        // Curve 1 counts three points and the others none; plimit is told that one curve is
        // plotted.
        const int n[10] = {3};
        const Limits l = plimit(x, y, n, 1, c.kx, c.ky, c.mode);
        SCOPED_TRACE("kx " + std::to_string(c.kx) + " ky " + std::to_string(c.ky) + " mode " +
                     std::to_string(c.mode));
        EXPECT_FLOAT_EQ(l.xlo, c.xlo);
        EXPECT_FLOAT_EQ(l.xhi, c.xhi);
        // The y limits are checked to an absolute 1e-5 rather than to a few units of the last
        // place.
        EXPECT_NEAR(l.ytop, c.ytop, 1e-5);
        EXPECT_NEAR(l.ybot, c.ybot, 1e-5);
    }
}

TEST(Plimit, RunsOverEveryCurveUpToItsCount)
{
    Grid x, y;
    fill(x, {1.0f, 2.0f, 99.0f}, 1);
    fill(y, {18.0f, 19.0f, 40.0f}, 1);
    fill(x, {0.5f, 5.2f}, 2);
    fill(y, {16.5f, 22.5f}, 2);
    // Curve 1 counts only two of its three points, so its third point (x 99, y 40) must stay out
    // of the limits.
    const int n[10] = {2, 2};
    const Limits l = plimit(x, y, n, 2, 1, 0, 0);
    // 5.5 comes from curve 2's 5.2, and 16 and 23 bracket curve 2's 16.5 to 22.5 around curve 1's
    // 18 and 19.
    EXPECT_FLOAT_EQ(l.xhi, 5.5f);
    EXPECT_FLOAT_EQ(l.ytop, 16.0f);
    EXPECT_FLOAT_EQ(l.ybot, 23.0f);
}

TEST(Loadxy, TakesPointJOfProfileMAndCurveK)
{
    Store s;
    s.logr(4, 1) = 0.7f;
    s.logr(4, 2) = 9.0f;
    s.ell(4, 2) = 0.35f;
    s.pa(4, 2) = 123.0f;
    Grid x, y;
    // With x quantity 2 and y quantity 1, point 3 of curve 2 receives the log R stored at (4, 1),
    // not the 9 at (4, 2), and the ellipticity stored at (4, 2).
    loadxy(x, y, x_arrays(s), y_arrays(s), 2, 1, 3, 2, 4, 1);
    EXPECT_FLOAT_EQ(x(3, 2), 0.7f);
    EXPECT_FLOAT_EQ(y(3, 2), 0.35f);
    // Out-of-range quantities leave the arrays alone.
    loadxy(x, y, x_arrays(s), y_arrays(s), 8, 3, 3, 2, 4, 2);
    EXPECT_FLOAT_EQ(x(3, 2), 0.7f);
    EXPECT_FLOAT_EQ(y(3, 2), 0.35f);
    const int order[7] = {1, 2, 4, 5, 6, 7, 3};  // store columns of x quantities 1..7
    Store t;
    t.r(1, 1) = 1;
    t.logr(1, 1) = 2;
    t.mu(1, 1) = 3;
    t.r4(1, 1) = 4;
    t.rmean(1, 1) = 5;
    t.logrmean(1, 1) = 6;
    t.r4mean(1, 1) = 7;
    // Each x quantity q is loaded with y quantity 0 and the value read back names the store column
    // it came from: q 3 reads 4, the R^(1/4) column, and q 7 reads 3, the mu column.
    for (int q = 1; q <= 7; ++q) {
        loadxy(x, y, x_arrays(t), y_arrays(t), q, 0, 1, 1, 1, 1);
        EXPECT_FLOAT_EQ(x(1, 1), static_cast<float>(order[q - 1])) << q;
    }
}

TEST(Titlax, TitlesWithBands)
{
    const Titles d = titlax(1, 1, 0, "B", "V");
    // Each title is a 40-column field: here the 13 characters of the text and 27 blanks.
    EXPECT_EQ(d.y, " \\gD\\gm (B-V)" + std::string(27, ' '));
    EXPECT_EQ(d.y.size(), 40u);
    // A first argument of 0 gives the single-band title with the fourth argument's band; the blank
    // fifth band does not show.
    const Titles m = titlax(0, 2, 0, "R", " ");
    EXPECT_EQ(m.y, "  \\gm(R)" + std::string(32, ' '));
    EXPECT_EQ(m.x, "   Major Axis  log R (arcsec)   " + std::string(8, ' '));
    EXPECT_EQ(titlax(0, 8, 2, "R", "R").y, " Position Angle " + std::string(24, ' '));
    EXPECT_EQ(titlax(1, 7, 2, "R", "R").y, "   delta  P.A.  " + std::string(24, ' '));
    EXPECT_EQ(titlax(0, 7, 1, "R", "R").x, "    \\gm  (mag arcsec\\u-2\\d)     " + std::string(8, ' '));
}

TEST(Pltpar, StarLabelAloneOrFitLabels)
{
    const std::array<std::string, 4> fit = {"f1", "f2", "f3", "f4"};
    const std::array<std::string, 4> err = {"e1", "e2", "e3", "e4"};
    // A first argument of 1 gives the star label alone, placed at (15, 1.5).
    auto only_star = pltpar_texts(1, 2, fit, "star", err, "yes");
    ASSERT_EQ(only_star.size(), 1u);
    EXPECT_EQ(only_star[0].text, "star");
    EXPECT_FLOAT_EQ(only_star[0].a, 15.0f);
    EXPECT_FLOAT_EQ(only_star[0].b, 1.5f);
    // With a first argument of 0 and "no " as the last argument, the four fit labels come, the
    // fourth at b 4.5.
    auto four = pltpar_texts(0, 2, fit, "star", err, "no ");
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[3].text, "f4");
    EXPECT_FLOAT_EQ(four[3].b, 4.5f);
    // With "yes" and a second argument of 1, the fourth text is the error label e2, half height,
    // at (17, 3).
    auto with_errors = pltpar_texts(0, 1, fit, "star", err, "yes");
    ASSERT_EQ(with_errors.size(), 4u);
    EXPECT_EQ(with_errors[3].text, "e2");
    EXPECT_FLOAT_EQ(with_errors[3].height, 0.5f);
    EXPECT_FLOAT_EQ(with_errors[3].a, 17.0f);
    EXPECT_FLOAT_EQ(with_errors[3].b, 3.0f);
    // A second argument of 0 gives no texts at all.
    EXPECT_TRUE(pltpar_texts(0, 0, fit, "star", err, "yes").empty());
}

}  // namespace
