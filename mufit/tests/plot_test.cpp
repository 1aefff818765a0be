// Preparing a plot from the profile store, the legend text and the point
// listing.
#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "mufit.hpp"
#include "plot.hpp"

namespace {

using namespace tambor::mufit;

// Two profiles of three points: R 1 2 4 (curve 1) and 2 4 8 (curve 2).
Store two_profiles()
{
    Store s;
    for (int k = 1; k <= 2; ++k) {
        s.at(k).n = 3;
        for (int j = 1; j <= 3; ++j) {
            // R is k times 2^(j-1): curve 1 has 1, 2, 4 and curve 2 has 2, 4, 8.
            const float rr = static_cast<float>(k * (1 << (j - 1)));
            s.r(j, k) = rr;
            // mu is 17.5 + j + k, so curve 1 runs 19.5 to 21.5 and curve 2 20.5 to 22.5;
            // ellipticity is 0.1 j, position angle 30 j and the E-W value 10 R.
            s.mu(j, k) = 17.5f + static_cast<float>(j + k);
            s.ell(j, k) = 0.1f * static_cast<float>(j);
            s.pa(j, k) = 30.0f * static_cast<float>(j);
            s.ew(j, k) = 10.0f * rr;
        }
    }
    return s;
}

// A default difference table; prepare's fifth argument, 0 in these tests, leaves difference mode
// off, and the sixth is the number of curves plotted.
const Difference no_difference;
// A header without "E-W", so E-W plots are refused with it.
const std::string ccd_header = tambor::text::fit("ccd", header_width);

TEST(Prepare, QuantitiesOfTheKindAndTheirLimits)
{
    Store s = two_profiles();
    PlotState p;
    p.kind = 9;  // an x quantity above 8 is log R of the mean profile
    p.star = 1;
    ASSERT_TRUE(prepare(p, s, no_difference, ccd_header, 0, 2));
    // Kind 9 maps to x quantity 5 with y quantity 0, and the overlays stay on.
    EXPECT_EQ(p.kx, 5);
    EXPECT_EQ(p.ky, 0);
    EXPECT_EQ(p.star, 1);
    p.kind = 31;  // a tens digit above 2 is the position angle, overlays kept
    ASSERT_TRUE(prepare(p, s, no_difference, ccd_header, 0, 2));
    EXPECT_EQ(p.ky, 2);
    EXPECT_EQ(p.star, 1);
    // x quantity 1 is R: point 3 of curve 2 gets R 8 and the position angle 30 * 3 = 90; the
    // limits give 8.5 on the right and 180 at the top.
    EXPECT_FLOAT_EQ(p.x(3, 2), 8.0f);
    EXPECT_FLOAT_EQ(p.y(3, 2), 90.0f);
    EXPECT_FLOAT_EQ(p.lim.xhi, 8.5f);
    EXPECT_FLOAT_EQ(p.lim.ytop, 180.0f);
    p.kind = 11;  // ellipticity: the overlays go
    ASSERT_TRUE(prepare(p, s, no_difference, ccd_header, 0, 2));
    // The ellipticity default bottom limit of 1.1 matches plimit's table for y quantity 1.
    EXPECT_EQ(p.star, 0);
    EXPECT_FLOAT_EQ(p.deflim.ybot, 1.1f);
}

TEST(Prepare, EastWestPlotsByTheHeaderText)
{
    Store s = two_profiles();
    PlotState p;
    p.kind = 8;
    // prepare prints its refusal to stdout, captured here to check the message.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare(p, s, no_difference, ccd_header, 0, 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  No E-W profile ! \n");
    // With "r(E-W)" in the header, kind 8 plots the E-W value against mu: point 2 of curve 1 gets
    // 10 * 2 = 20 and mu 20.5.
    ASSERT_TRUE(prepare(p, s, no_difference, tambor::text::fit("E-W r(E-W)", header_width), 0, 2));
    EXPECT_FLOAT_EQ(p.x(2, 1), 20.0f);
    EXPECT_FLOAT_EQ(p.y(2, 1), 20.5f);
    p.kind = 28;
    // With "mu(E-W)" the roles turn: x is R (2) and y the E-W value (20), with y quantity 0.
    ASSERT_TRUE(prepare(p, s, no_difference, tambor::text::fit("E-W mu(E-W)", header_width), 0, 2));
    EXPECT_EQ(p.ky, 0);
    EXPECT_FLOAT_EQ(p.x(2, 1), 2.0f);
    EXPECT_FLOAT_EQ(p.y(2, 1), 20.0f);
}

TEST(Prepare, AReloadAfterAnInnerCutShowsThePointsKept)
{
    Store s = two_profiles();
    PlotState p;
    p.kind = 1;
    // Loading starts at the slot's first point, so curve 2 shows its points 2 and 3, R 4 and 8, as
    // points 1 and 2.
    s.at(2).first = 2;  // the first point of curve 2 was cut
    s.at(2).n = 2;
    ASSERT_TRUE(prepare(p, s, no_difference, ccd_header, 0, 2));
    EXPECT_FLOAT_EQ(p.x(1, 2), 4.0f);
    EXPECT_FLOAT_EQ(p.x(2, 2), 8.0f);
}

TEST(Prepare, ShiftTextsClearedAndOnlyPlottedCurvesLoaded)
{
    Store s = two_profiles();
    s.at(1).shift_text = "  0.500";
    s.at(1).applied = 0.5f;
    PlotState p;
    p.kind = 1;
    ASSERT_TRUE(prepare(p, s, no_difference, ccd_header, 0, 1));
    // prepare resets each plotted slot's shift text to blanks and its applied shift to 0.
    EXPECT_EQ(s.at(1).shift_text, tambor::text::blank(shift_width));
    EXPECT_EQ(s.at(1).applied, 0.0f);
    // Curve 2 is not plotted: neither loaded nor in the limits (R up to 4).
    EXPECT_EQ(p.x(1, 2), 0.0f);
    // 4.5 follows from curve 1's largest R, 4, alone.
    EXPECT_FLOAT_EQ(p.lim.xhi, 4.5f);
}

TEST(Prepare, DifferenceModeLoadsTheDifferenceCurvesAndRefusesEastWest)
{
    Store s = two_profiles();
    Difference d;
    d.nref = 3;
    // Of the reference points at R 1, 2 and 4, those at 2 and 4 fall within 1.5 to 4, so slot 1
    // keeps two points, with y from dmu rows 2 and 3.
    s.at(2).rmin = 1.5f;  // victim range: reference points at R 2 and 4
    s.at(2).rmax = 4.0f;
    for (int i = 1; i <= 3; ++i) d.dmu(i, 1) = 0.1f * static_cast<float>(i);
    PlotState p;
    p.kind = 1;
    ASSERT_TRUE(prepare(p, s, d, ccd_header, 1, 1));
    EXPECT_EQ(s.at(1).n, 2);
    EXPECT_FLOAT_EQ(p.x(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(p.y(1, 1), 0.2f);
    EXPECT_FLOAT_EQ(p.y(2, 1), 0.3f);
    p.kind = 8;
    testing::internal::CaptureStdout();
    // In difference mode an E-W plot is refused even with an E-W header, and the earlier plot's kx
    // of 1 is kept.
    EXPECT_FALSE(prepare(p, s, d, tambor::text::fit("E-W r(E-W)", header_width), 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  No E-W plot in difference mode ! \n");
    EXPECT_EQ(p.kx, 1);  // the plot stays
}

TEST(Legend, TitleColumnsAndShiftText)
{
    Slot s;
    s.title = tambor::text::fit("NGC 4594 a title of more than thirty columns", title_width);
    // The legend shows the title's first 30 columns; the shift text, when there is a shift,
    // follows them directly.
    EXPECT_EQ(legend_text(s), "NGC 4594 a title of more than  ");
    s.shift = 0.5f;
    s.shift_text = "  0.500";
    EXPECT_EQ(legend_text(s), "NGC 4594 a title of more than   0.500");
    // The label follows the tens digit of the kind: 9 (tens 0), 19 (tens 1), 20 (tens 2).
    EXPECT_EQ(top_label(9), "Luminosity Profile");
    EXPECT_EQ(top_label(19), "Ellipticity Profile");
    EXPECT_EQ(top_label(20), "Position-angle Profile");
}

TEST(Dtype, GroupsOfThreeRowsFromZeroBlankBeyondACurve)
{
    Grid x, y;
    x(1, 4) = 1.5f;
    y(1, 4) = 20.25f;
    x(2, 5) = -0.5f;
    y(2, 5) = 21.0f;
    // Curve 4 counts one point and curve 5 two, and dtype lists curves 4 and 5 side by side.
    const int n[10] = {0, 0, 0, 1, 2};
    const std::string out = fixtures::captured([&] { dtype(x, y, n, 5, 4); });
    // The output opens with a newline before the first group; rows number from 0; row 1 has no
    // point of curve 4, so its 22 columns are blank.
    EXPECT_EQ(out, "\n"
                   "          0     1.500    20.250       0.000     0.000  \n"
                   "          1" + std::string(22, ' ') + "    -0.500    21.000  \n");
}

}  // namespace
