// Degenerate input: no points, all points at one radius.  Every routine ends,
// without a crash, with a result the caller can recognise.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit.hpp"
#include "helpers.hpp"
#include "interp.hpp"
#include "mufit1.hpp"
#include "mufit2.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::captured;
using mufit_test::lines_of;

TEST(NoPoints, EveryRoutineEnds)
{
    const std::vector<float> none;
    // The simultaneous fit: no step, the start parameters back, no error.
    BulgeDisk a{0.8f, 20.5f, 12.f, 20.f};
    const BulgeDisk a0 = a;
    std::vector<float> yfit;
    float fiterr = -1;
    const std::string out = captured([&] { fiterr = simlfit(none, none, a, none, yfit); });
    EXPECT_EQ(a, a0);
    EXPECT_EQ(fiterr, 0.0f);
    EXPECT_EQ(lines_of(out).at(2), "   too few points for a simultaneous fit: parameters unchanged");

    // The straight line and the subtraction.
    EXPECT_TRUE(std::isnan(les1(none, none).slope));
    std::vector<float> x, mu;
    subtra(x, mu, 1.f, 20.f, Component::bulge);
    EXPECT_TRUE(x.empty());

    // The ellipse fit: no ellipse.
    float xc = 0, yc = 0, major = -7, minor = -7, angle = -7, err = 0;
    int ierr = 0;
    captured([&] { fitell(none, none, xc, yc, 0, major, minor, angle, err, ierr); });
    EXPECT_NE(ierr, 0);
    EXPECT_EQ(major, -7.f);

    // The error contour: no contour.
    ContourRecords rec;
    ErrorEllipse ell{};
    float chi0 = 0;
    bool refit = true;
    EXPECT_EQ(captured([&] { EXPECT_EQ(dvchi(none, none, 5.f, 21.f, ell, chi0, 99, 0, rec), ContourResult::no_contour); }),
              " no error contour: too few points\n");
    EXPECT_EQ(captured([&] {
                  EXPECT_EQ(dvchi2(none, none, none, 5.f, 21.f, 10.f, 20.f, 0, ell, chi0, 99, 0, refit, rec),
                            ContourResult::no_contour);
              }),
              " no error contour: too few points\n");
    EXPECT_FALSE(rec.file);
}

TEST(OneRadius, TheFitsEndAndTheContourIsRefused)
{
    const std::vector<float> r(12, 5.0f);
    std::vector<float> mu;
    mufit_test::Noise noise(1);
    for (int i = 0; i < 12; ++i)
        mu.push_back(static_cast<float>(21.0 + 0.05 * noise.gauss()));

    // The simultaneous fit cannot separate the parameters, but it ends.
    BulgeDisk a{0.8f, 20.5f, 12.f, 20.f};
    std::vector<float> yfit(12);
    const std::vector<float> sig(12, 0.05f);
    const std::string out = captured([&] { simlfit(r, mu, a, sig, yfit); });
    EXPECT_EQ(lines_of(out).back().rfind("   fitting error =", 0), 0u);

    // The straight line says so; the de Vaucouleurs contour has no fit to work on.
    std::vector<float> u(12, std::sqrt(std::sqrt(5.0f)));
    LineFit line;
    EXPECT_EQ(captured([&] { line = les1(u, mu); }), tambor::fmt::list({std::string_view(" N="), 12}) + "\n");
    const float a4 = 2.5f * devc / line.slope;
    ContourRecords rec;
    ErrorEllipse ell{};
    float chi0 = 0;
    EXPECT_EQ(captured([&] {
                  EXPECT_EQ(dvchi(u, mu, a4 * a4 * a4 * a4, line.intercept + 2.5f * devc, ell, chi0, 99, 0, rec),
                            ContourResult::no_contour);
              }),
              " no error contour: no scatter about the best fit\n");
    EXPECT_FALSE(rec.file);
}

}  // namespace
