// Preparing a plot from the profile store, the legend text and the point
// listing.
#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "mufit.hpp"
#include "plot.hpp"

namespace {

using namespace tambor::mufit;

// Two profiles of three points: R 1 2 4 (curve 1) and 2 4 8 (curve 2).
tambor::mufit::Run two_profiles()
{
    tambor::mufit::Run r;
    r.nread = r.nprof = 2;
    for (int k = 1; k <= 2; ++k) {
        r.store.at(k).n = 3;
        for (int j = 1; j <= 3; ++j) {
            const float rr = static_cast<float>(k * (1 << (j - 1)));
            r.store.r(j, k) = rr;
            r.store.mu(j, k) = 17.5f + static_cast<float>(j + k);
            r.store.ell(j, k) = 0.1f * static_cast<float>(j);
            r.store.pa(j, k) = 30.0f * static_cast<float>(j);
            r.store.ew(j, k) = 10.0f * rr;
        }
    }
    return r;
}

TEST(Prepare, QuantitiesOfTheKindAndTheirLimits)
{
    tambor::mufit::Run r = two_profiles();
    r.plot.kind = 9;  // an x quantity above 8 is log R of the mean profile
    r.plot.star = 1;
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ(r.plot.kx, 5);
    EXPECT_EQ(r.plot.ky, 0);
    EXPECT_EQ(r.plot.star, 1);
    r.plot.kind = 31;  // a tens digit above 2 is the position angle, overlays kept
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ(r.plot.ky, 2);
    EXPECT_EQ(r.plot.star, 1);
    EXPECT_FLOAT_EQ(r.plot.x(3, 2), 8.0f);
    EXPECT_FLOAT_EQ(r.plot.y(3, 2), 90.0f);
    EXPECT_FLOAT_EQ(r.plot.lim.xhi, 8.5f);
    EXPECT_FLOAT_EQ(r.plot.lim.ytop, 180.0f);
    r.plot.kind = 11;  // ellipticity: the overlays go
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ(r.plot.star, 0);
    EXPECT_FLOAT_EQ(r.plot.deflim.ybot, 1.1f);
}

TEST(Prepare, EastWestPlotsByTheHeaderText)
{
    tambor::mufit::Run r = two_profiles();
    r.plot.kind = 8;
    r.reading.header = tambor::text::fit("ccd", header_width);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare(r));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  No E-W profile ! \n");
    r.reading.header = tambor::text::fit("E-W r(E-W)", header_width);
    ASSERT_TRUE(prepare(r));
    EXPECT_FLOAT_EQ(r.plot.x(2, 1), 20.0f);
    EXPECT_FLOAT_EQ(r.plot.y(2, 1), 20.5f);
    r.plot.kind = 28;
    r.reading.header = tambor::text::fit("E-W mu(E-W)", header_width);
    ASSERT_TRUE(prepare(r));
    EXPECT_EQ(r.plot.ky, 0);
    EXPECT_FLOAT_EQ(r.plot.x(2, 1), 2.0f);
    EXPECT_FLOAT_EQ(r.plot.y(2, 1), 20.0f);
}

TEST(Prepare, AReloadAfterAnInnerCutShowsThePointsKept)
{
    tambor::mufit::Run r = two_profiles();
    r.plot.kind = 1;
    r.store.at(2).first = 2;  // the first point of curve 2 was cut
    r.store.at(2).n = 2;
    ASSERT_TRUE(prepare(r));
    EXPECT_FLOAT_EQ(r.plot.x(1, 2), 4.0f);
    EXPECT_FLOAT_EQ(r.plot.x(2, 2), 8.0f);
}

TEST(Legend, TitleColumnsAndShiftText)
{
    Slot s;
    s.title = tambor::text::fit("NGC 4594 a title of more than thirty columns", title_width);
    EXPECT_EQ(legend_text(s), "NGC 4594 a title of more than  ");
    s.shift = 0.5f;
    s.shift_text = "  0.500";
    EXPECT_EQ(legend_text(s), "NGC 4594 a title of more than   0.500");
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
    const int n[10] = {0, 0, 0, 1, 2};
    const std::string out = fixtures::captured([&] { dtype(x, y, n, 5, 4); });
    EXPECT_EQ(out, "\n"
                   "          0     1.500    20.250       0.000     0.000  \n"
                   "          1" + std::string(22, ' ') + "    -0.500    21.000  \n");
}

}  // namespace
