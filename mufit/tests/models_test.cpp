// galaxy, les1, subtra: the light-profile models and straight-line fits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "edit.hpp"
#include "helpers.hpp"
#include "mufit2.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::captured;

// Model magnitudes are 32-bit: a few units of the last place of ~20 mag.
constexpr double mag_tol = 2e-5;

TEST(Constants, LineCoefficientsOfTheModels)
{
    // Exact float equality: the product must round to 8.326782f itself, not just come near it.
    EXPECT_EQ(2.5f * devc, 8.326782f);
    // The de Vaucouleurs slope A = 2.5 devc / Re^(1/4) for Re = 1, and h = expc / s for s = 1.
    EXPECT_EQ(2.5f * devc / std::sqrt(std::sqrt(1.0f)), 8.326782f);
    // Dividing by 1 is exact, so expc must be the float 1.0857f itself.
    EXPECT_EQ(expc / 1.0f, 1.0857f);
}

TEST(Galaxy, AtTheEffectiveRadiusWithAFaintDiskGivesMuE)
{
    const BulgeDisk a{0.7f, 21.25f, 10.0f, 60.0f};
    // The fields are log Re, mu_e, h and mu0: at R = 10^0.7 = Re the bulge gives mu_e, and a disk
    // of 60 mag adds too little light to move it within the tolerance.
    EXPECT_NEAR(galaxy(std::pow(10.0f, 0.7f), a), 21.25, mag_tol);
}

TEST(Galaxy, AgreesWithTheBulgeAndDiskAddedInIntensity)
{
    const BulgeDisk a{0.8f, 20.5f, 12.0f, 20.0f};
    const std::vector<double> p{0.8, 20.5, 12.0, 20.0};
    // The helper adds the two components in intensity in double; the radii run from well inside Re
    // to far outside it, where the disk dominates.
    for (double r : {0.01, 0.5, 1.0, 3.7, 10.0, 42.0, 150.0})
        EXPECT_NEAR(galaxy(static_cast<float>(r), a), mufit_test::bulge_disk_mag(r, p), mag_tol) << "R = " << r;
}

TEST(Galaxy, DegenerateParameters)
{
    // A negative radius has no fourth root.
    EXPECT_TRUE(std::isnan(galaxy(-1.0f, BulgeDisk{0.5f, 20.f, 10.f, 21.f})));
    // A zero scale length leaves no disk light outside the centre.
    EXPECT_NEAR(galaxy(5.0f, BulgeDisk{0.5f, 20.f, 0.f, 15.f}), mufit_test::bulge_mag(5.0, 0.5, 20.0), mag_tol);
}

// ---------------------------------------------------------------------------

TEST(Les1, TwoPointsGiveTheLineThroughThemWithoutScatter)
{
    const std::vector<float> x{1.0f, 3.0f}, y{2.0f, 6.0f};
    const LineFit f = les1(x, y);
    // Two points leave no residual, and sigma is expected to be exactly 0.
    EXPECT_FLOAT_EQ(f.slope, 2.0f);
    EXPECT_NEAR(f.intercept, 0.0f, 1e-6);
    EXPECT_EQ(f.sigma, 0.0f);
}

TEST(Les1, PointsOnALineGiveTheLineAndZeroErrors)
{
    std::vector<float> x, y;
    // The abscissae step by 0.5, so every x is exact in float and the points lie on the line up to
    // the rounding of y.
    for (int i = 0; i < 20; ++i) {
        x.push_back(0.5f * i);
        y.push_back(-1.25f * (0.5f * i) + 17.5f);
    }
    const LineFit f = les1(x, y);
    EXPECT_NEAR(f.slope, -1.25, 1e-6);
    EXPECT_NEAR(f.intercept, 17.5, 1e-5);
    EXPECT_NEAR(f.sigma, 0.0, 1e-5);
    EXPECT_NEAR(f.sigma_slope, 0.0, 1e-6);
    EXPECT_NEAR(f.sigma_intercept, 0.0, 1e-5);
}

// Closed-form least squares in long double, with the usual standard errors.
TEST(Les1, AgreesWithTheClosedFormOnNoisyPoints)
{
    for (int n : {3, 25, 700}) {
        // Each size seeds its own noise from 17 + n, so the runs repeat; the noise has a standard
        // deviation of 0.3 about y = 3.5 x + 20.
        mufit_test::Noise noise(17 + n);
        std::vector<float> x, y;
        for (int i = 0; i < n; ++i) {
            x.push_back(static_cast<float>(1.0 + 0.37 * i));
            y.push_back(static_cast<float>(3.5 * x.back() + 20.0 + 0.3 * noise.gauss()));
        }
        // The reference fit is computed in long double from the float points the fit receives, so
        // the two differ only by the fit's own rounding.
        long double xm = 0, ym = 0;
        for (int i = 0; i < n; ++i) {
            xm += x[i];
            ym += y[i];
        }
        xm /= n;
        ym /= n;
        long double sxx = 0, sxy = 0;
        for (int i = 0; i < n; ++i) {
            sxx += (x[i] - xm) * (x[i] - xm);
            sxy += (x[i] - xm) * (y[i] - ym);
        }
        const long double b = sxy / sxx, a = ym - b * xm;
        long double rss = 0;
        for (int i = 0; i < n; ++i)
            rss += (y[i] - a - b * x[i]) * (y[i] - a - b * x[i]);
        // For n = 3 the divisor is 1; max keeps it at least 1 for smaller n.
        const long double var = rss / std::max(n - 2, 1);

        const LineFit f = les1(x, y);
        // Slope and intercept are checked relative to their size, the scatter and the standard
        // errors to an absolute tolerance.
        EXPECT_NEAR(f.slope, static_cast<double>(b), 1e-5 * std::fabs(static_cast<double>(b))) << n;
        EXPECT_NEAR(f.intercept, static_cast<double>(a), 1e-5 * std::fabs(static_cast<double>(a))) << n;
        EXPECT_NEAR(f.sigma, std::sqrt(static_cast<double>(var)), 1e-5) << n;
        EXPECT_NEAR(f.sigma_slope, std::sqrt(static_cast<double>(var / sxx)), 1e-6) << n;
        // The intercept's standard error is sqrt((1/n + xm^2/sxx) var).
        EXPECT_NEAR(f.sigma_intercept, std::sqrt(static_cast<double>((1.0L / n + xm * xm / sxx) * var)), 1e-5) << n;
    }
}

TEST(Les1, EqualAbscissaePrintTheCountAndGiveNoFiniteLine)
{
    for (int n : {1, 3}) {
        // All abscissae equal make sxx 0: for n = 1 and n = 3 alike les1 prints " N=" and the
        // count on a line and returns no finite slope, intercept or slope error.
        const std::vector<float> x(n, 2.0f);
        std::vector<float> y;
        for (int i = 0; i < n; ++i)
            y.push_back(1.0f + i);
        LineFit f;
        // captured returns what the call printed.
        const std::string out = captured([&] { f = les1(x, y); });
        EXPECT_EQ(out, tambor::fmt::list({std::string_view(" N="), n}) + "\n");
        EXPECT_FALSE(std::isfinite(f.slope));
        EXPECT_FALSE(std::isfinite(f.intercept));
        EXPECT_FALSE(std::isfinite(f.sigma_slope));
    }
}

TEST(Les1, NoPointsGiveNaNsSilently)
{
    LineFit f;
    // Empty input prints nothing, unlike the equal-abscissae case.
    const std::string out = captured([&] { f = les1({}, {}); });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(std::isnan(f.slope));
    EXPECT_TRUE(std::isnan(f.intercept));
    EXPECT_TRUE(std::isnan(f.sigma));
}

// ---------------------------------------------------------------------------

float mag_of(double intensity) { return static_cast<float>(-2.5 * std::log10(intensity)); }

TEST(Subtra, AZeroBulgeLineChangesNothing)
{
    // Even points a subtraction would drop (magnitude 99: next to no light).
    std::vector<float> x{1.f, 2.f, 3.f}, mu{20.f, 99.f, std::numeric_limits<float>::quiet_NaN()};
    // For the bulge, a slope and intercept both 0 remove nothing: all three points stay, even the
    // 99-mag point and the NaN; compare the disk with 0, 0 below, which removes an intensity of 1.
    subtra(x, mu, 0.0f, 0.0f, Component::bulge);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[1], 2.f);
    EXPECT_EQ(mu[1], 99.f);
    EXPECT_TRUE(std::isnan(mu[2]));
}

TEST(Subtra, RemovingTheBulgeLeavesTheDisk)
{
    const double logre = 0.6, mue = 21.0, h = 15.0, mu0 = 20.3;
    // a and b are the slope and intercept of the bulge's mu against R^(1/4): mu = mu_e + dev_mag
    // ((R/Re)^(1/4) - 1) = b + a R^(1/4).
    const float a = static_cast<float>(mufit_test::dev_mag / std::pow(std::pow(10.0, logre), 0.25));
    const float b = static_cast<float>(mue - mufit_test::dev_mag);
    std::vector<float> x, mu;
    for (int i = 1; i <= 30; ++i) {
        x.push_back(2.0f * i);
        // Each point is the bulge and the disk added in intensity and turned back into a
        // magnitude.
        mu.push_back(static_cast<float>(mufit_test::add_mags(mufit_test::bulge_mag(2.0 * i, logre, mue),
                                                             mufit_test::disk_mag(2.0 * i, h, mu0))));
    }
    const std::vector<float> x0 = x;
    subtra(x, mu, a, b, Component::bulge);
    ASSERT_EQ(x.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(x[i], x0[i]);  // still R
        // Taking off the bulge must leave the disk to within 2e-3 mag, with the abscissae
        // unchanged.
        EXPECT_NEAR(mu[i], mufit_test::disk_mag(x[i], h, mu0), 2e-3) << "R = " << x[i];
    }
}

TEST(Subtra, RemovingTheDiskFromPointsInULeavesTheBulge)
{
    const double logre = 0.6, mue = 21.0, h = 15.0, mu0 = 20.3;
    // The disk as a line mu = mu0 + s R with s = exp_mag / h.
    const float s = static_cast<float>(mufit_test::exp_mag / h);
    std::vector<float> u, mu;
    for (int i = 1; i <= 20; ++i) {
        const double r = 0.5 * i;
        u.push_back(static_cast<float>(std::pow(r, 0.25)));
        mu.push_back(static_cast<float>(mufit_test::add_mags(mufit_test::bulge_mag(r, logre, mue),
                                                             mufit_test::disk_mag(r, h, mu0))));
    }
    const std::vector<float> u0 = u;
    subtra(u, mu, s, static_cast<float>(mu0), Component::disk);
    ASSERT_EQ(u.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(u[i], u0[i]);  // still u
        // The points carry u = R^(1/4), yet the disk comes off by R: the residual at u = (0.5 (i +
        // 1))^(1/4) matches the bulge at R = 0.5 (i + 1).
        EXPECT_NEAR(mu[i], mufit_test::bulge_mag(0.5 * (i + 1), logre, mue), 2e-3);
    }
}

TEST(Subtra, AComponentThatOutshinesEveryPointLeavesNone)
{
    std::vector<float> x{1.f, 4.f, 9.f}, mu{22.f, 23.f, 24.f};
    // A constant 15 mag is brighter than every point of 22 to 24 mag, so every residual intensity
    // is negative and both vectors are emptied.
    subtra(x, mu, 0.0f, 15.0f, Component::bulge);  // a line at 15 mag everywhere
    EXPECT_TRUE(x.empty());
    EXPECT_TRUE(mu.empty());
}

TEST(Subtra, KeepsOnlyPositiveResidualsInTheirOrder)
{
    // A disk line 0, 0 in mode 2 removes the intensity 1 (magnitude 0).
    std::vector<float> x{1.f, 2.f, 3.f, 4.f, 5.f};
    // Worked: removing intensity 1, mu -1 leaves 10^0.4 - 1 > 0 and mu -2 leaves 10^0.8 - 1 > 0;
    // mu 0 leaves 0 and mu 1 leaves 10^-0.4 - 1 < 0, both dropped, as is the NaN; the kept points
    // stay in order, x 1 then 3.
    std::vector<float> mu{-1.f, 0.f, -2.f, 1.f, std::numeric_limits<float>::quiet_NaN()};
    subtra(x, mu, 0.0f, 0.0f, Component::disk);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0], 1.f);
    EXPECT_EQ(x[1], 3.f);
    EXPECT_NEAR(mu[0], mag_of(std::pow(10.0, 0.4) - 1.0), 1e-5);
    EXPECT_NEAR(mu[1], mag_of(std::pow(10.0, 0.8) - 1.0), 1e-5);
}

}  // namespace
