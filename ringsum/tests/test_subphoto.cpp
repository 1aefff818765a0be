// Aperture integration on images whose answers are known: flat fields,
// planes and Gaussian stars; the clipping and background codes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "failure.hpp"
#include "images.hpp"
#include "subphoto.hpp"

using namespace tambor::ringsum;
using namespace ringsum_test;

namespace {

constexpr char constant_warning[] = " Warning: background is assumed to be constant\n";

// What one integration gives.
struct Result {
    float sum = -12345.0f;  // untouched marker
    float npix = -12345.0f;
    int status = -1;
    std::string out;
};

Result integrate(const Image& im, float xc, float yc, float r, int fit, float margin,
                 int nmax = 100000)
{
    std::vector<float> bx(std::max(nmax, 1)), by(std::max(nmax, 1)), bz(std::max(nmax, 1));
    Result res;
    res.out = captured([&] {
        cinteg(im.a, im.nx, im.ny, xc, yc, r, sample_edges, fit, margin, fit == 1 ? 1 : 0, res.sum,
               res.npix, bx, by, bz, nmax, res.status);
    });
    return res;
}

// The effective pixel count by brute force: every pixel of the image split
// into 5 by 5 sub-pixels, each inside the circle or not.
double subpixel_count(int nx, int ny, float xc, float yc, float r)
{
    double n = 0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            for (int m = -2; m <= 2; ++m)
                for (int k = -2; k <= 2; ++k) {
                    const float sx = float(k) * 0.2f + (float(i) - xc);
                    const float sy = float(m) * 0.2f + (float(j) - yc);
                    if (std::sqrt(sx * sx + sy * sy) <= r)
                        n += 0.04;
                }
    return n;
}

}  // namespace

TEST(Cinteg, HalfPixelRadiusTakesTwentyOneSubpixels)
{
    const Image ones = flat(21, 21, 1.0f);
    const Result res = integrate(ones, 11, 11, 0.5f, 0, 1.0f);
    EXPECT_EQ(res.status, ci_done);
    EXPECT_FLOAT_EQ(res.npix, 0.84f);
    EXPECT_FLOAT_EQ(res.sum, 0.84f);
    EXPECT_EQ(res.out, "");
}

TEST(Cinteg, ZeroRadiusTakesTheCentreSubpixel)
{
    Image im = flat(21, 21, 1.0f);
    im.at(11, 11) = 50.0f;
    const Result plain = integrate(im, 11, 11, 0.0f, 0, 1.0f);
    EXPECT_EQ(plain.status, ci_done);
    EXPECT_FLOAT_EQ(plain.npix, 0.04f);
    EXPECT_FLOAT_EQ(plain.sum, 2.0f);
    // With the fit on the annulus is empty: nothing to subtract.
    const Result fitted = integrate(im, 11, 11, 0.0f, 1, 2.0f);
    EXPECT_EQ(fitted.status, ci_constant_sky);
    EXPECT_FLOAT_EQ(fitted.npix, 0.04f);
    EXPECT_FLOAT_EQ(fitted.sum, 2.0f);
    EXPECT_EQ(fitted.out, constant_warning);
}

// The whole-pixel shortcut and the edge ring count exactly what a full
// sub-pixel sampling of every pixel counts.
class CintegRadius : public testing::TestWithParam<float> {};

TEST_P(CintegRadius, EffectivePixelCountFollowsTheCircle)
{
    const float r = GetParam();
    const Image ones = flat(41, 41, 1.0f);
    const Result res = integrate(ones, 21, 21, r, 0, 1.0f);
    EXPECT_EQ(res.status, ci_done);
    EXPECT_NEAR(res.npix, subpixel_count(41, 41, 21, 21, r), 1e-4);
    EXPECT_FLOAT_EQ(res.sum, res.npix);
    // And the area of the circle, within what a 5 by 5 sampling can do.
    if (r >= 3) {
        EXPECT_NEAR(res.npix, std::numbers::pi * r * r, 0.01 * std::numbers::pi * r * r);
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, CintegRadius,
                         testing::Values(0.5f, 1.0f, 1.5f, 2.25f, 3.0f, 4.7f, 7.5f, 10.0f, 17.9f));

TEST(Cinteg, ClippedApertureBoxStillIntegrates)
{
    const Image ones = flat(41, 41, 1.0f);
    const Result middle = integrate(ones, 21, 21, 2.0f, 0, 1.0f);
    const Result edge = integrate(ones, 3, 21, 2.0f, 0, 1.0f);
    EXPECT_EQ(edge.status, ci_aperture_left);
    EXPECT_FLOAT_EQ(edge.npix, middle.npix);
    EXPECT_FLOAT_EQ(edge.sum, middle.sum);
}

TEST(Cinteg, ClippingCodesOfEachSide)
{
    const Image ones = flat(30, 30, 1.0f);
    struct Case {
        float xc, yc, r;
        int fit;
        float margin;
        int status;
    } cases[] = {
        {2, 15, 3, 0, 1, ci_aperture_left},   {28, 15, 3, 0, 1, ci_aperture_right},
        {15, 2, 3, 0, 1, ci_aperture_bottom}, {15, 28, 3, 0, 1, ci_aperture_top},
        {8, 15, 3, 1, 3, ci_annulus_left},    {22, 15, 3, 1, 3, ci_annulus_right},
        {15, 8, 3, 1, 3, ci_annulus_bottom},  {15, 22, 3, 1, 3, ci_annulus_top},
        // The last code set wins: left aperture, then top annulus.
        {2, 22, 3, 1, 3, ci_annulus_top},
    };
    for (const Case& c : cases) {
        const Result res = integrate(ones, c.xc, c.yc, c.r, c.fit, c.margin);
        EXPECT_EQ(res.status, c.status) << "centre " << c.xc << "," << c.yc;
    }
}

TEST(Cinteg, MarginOutsideItsRangeComputesNothing)
{
    const Image ones = flat(30, 30, 1.0f);
    for (float margin : {0.4f, 5.5f, 0.0f}) {
        const Result res = integrate(ones, 15, 15, 3.0f, 1, margin);
        EXPECT_EQ(res.status, ci_bad_margin) << margin;
        EXPECT_EQ(res.sum, -12345.0f);
        EXPECT_EQ(res.npix, -12345.0f);
    }
    // Without the fit the margin factor is not looked at.
    EXPECT_EQ(integrate(ones, 15, 15, 3.0f, 0, 0.4f).status, ci_done);
}

TEST(Cinteg, MarginBelowOneLeavesTheAnnulusEmpty)
{
    const Image sevens = flat(30, 30, 7.0f);
    const Result res = integrate(sevens, 15, 15, 3.0f, 1, 0.8f);
    EXPECT_EQ(res.status, ci_constant_sky);
    EXPECT_EQ(res.out, constant_warning);
    EXPECT_FLOAT_EQ(res.sum, 7.0f * res.npix);  // nothing subtracted
}

TEST(Cinteg, FewAnnulusPixelsGiveTheirMean)
{
    // r = 1, R = 2: the annulus holds 8 pixels, one of them bright.
    Image im = flat(30, 30, 10.0f);
    im.at(17, 15) = 90.0f;  // at distance 2
    const Result res = integrate(im, 15, 15, 1.0f, 1, 2.0f);
    EXPECT_EQ(res.status, ci_constant_sky);
    const float mean = (7 * 10.0f + 90.0f) / 8.0f;
    // The bright pixel is outside the aperture, whose pixels all hold 10.
    EXPECT_NEAR(res.sum, (10.0f - mean) * res.npix, 1e-4);
}

TEST(Cinteg, FlatFieldLeavesNothing)
{
    const Image sevens = flat(40, 40, 7.0f);
    const Result res = integrate(sevens, 20, 20, 5.0f, 1, 2.0f);
    EXPECT_EQ(res.status, ci_done);
    EXPECT_NEAR(res.sum, 0.0f, 1e-3);
    EXPECT_NEAR(res.npix, std::numbers::pi * 25, 0.25);
}

TEST(Cinteg, TiltedPlaneIsSubtractedExactly)
{
    const Image sky = tilted(60, 60, 100.0f, 0.3f, -0.2f);
    for (float r : {2.0f, 6.0f, 9.5f}) {
        const Result res = integrate(sky, 30, 31, r, 1, 2.0f);
        EXPECT_EQ(res.status, ci_done) << r;
        EXPECT_NEAR(res.sum, 0.0f, 1e-5 * 100 * res.npix) << r;
    }
}

TEST(Cinteg, GaussianStarOnATiltedSky)
{
    constexpr double amp = 1000, sigma = 2.0;
    Image im = tilted(101, 101, 100.0f, 0.5f, -0.3f);
    add_star(im, 50, 50, amp, sigma);
    const Result res = integrate(im, 50, 50, 12.0f, 1, 1.5f);
    EXPECT_EQ(res.status, ci_done);
    EXPECT_NEAR(res.sum, star_total(amp, sigma), 1e-4 * star_total(amp, sigma));
    // Without the fit the sky stays in: the plane's value at the centre per pixel.
    const Result gross = integrate(im, 50, 50, 12.0f, 0, 1.0f);
    const double sky = (100.0 + 0.5 * 50 - 0.3 * 50) * gross.npix;
    EXPECT_NEAR(gross.sum, star_total(amp, sigma) + sky, 1e-4 * (star_total(amp, sigma) + sky));
}

TEST(Cinteg, SampleBuffersThatOverflowStopTheIntegration)
{
    const Image ones = flat(40, 40, 1.0f);
    // r = 3, R = 9: about 226 annulus pixels.
    const Result res = integrate(ones, 20, 20, 3.0f, 1, 3.0f, 100);
    EXPECT_EQ(res.status, ci_buffer_full);
    EXPECT_EQ(res.sum, -12345.0f);
    EXPECT_EQ(res.npix, -12345.0f);
    EXPECT_EQ(integrate(ones, 20, 20, 3.0f, 1, 3.0f, 300).status, ci_done);
}

TEST(Cinteg, ClippedAnnulusWithFewPixelsIsAConstantSky)
{
    const Image ones = flat(30, 30, 1.0f);
    // Annulus box clipped at the left, 8 annulus pixels: 3000 replaces 21.
    EXPECT_EQ(integrate(ones, 4, 15, 1.0f, 1, 2.0f).status, ci_constant_sky);
    // The same box clipped with many annulus pixels: 21, an error for the caller.
    EXPECT_EQ(integrate(ones, 6, 15, 2.0f, 1, 2.5f).status, ci_annulus_left);
}

TEST(Cinteg, SingleRowImageFallsBackOnTheMean)
{
    // All annulus pixels on one row: a plane cannot be fitted.
    Image row = flat(80, 1, 0.0f);
    for (int i = 1; i <= 80; ++i)
        row.at(i, 1) = float(i % 7);
    const Result res = integrate(row, 40, 1, 5.0f, 1, 5.0f);
    EXPECT_EQ(res.status, ci_constant_sky);
    EXPECT_EQ(res.out, std::string(" --- No Solution ---\n") + constant_warning);
    double annulus = 0;
    int n = 0;
    for (int i = 1; i <= 80; ++i) {
        const int d = std::abs(i - 40);
        if (d > 5 && d <= 25) {
            annulus += i % 7;
            ++n;
        }
    }
    EXPECT_EQ(n, 40);
    const double mean = annulus / n;
    // The row lies inside the circle along its whole width of 11 pixels, the
    // edge pixels with the fraction of their sub-pixels inside.
    double gross = 0;
    for (int i = 30; i <= 50; ++i) {
        for (int m = -2; m <= 2; ++m)
            for (int k = -2; k <= 2; ++k) {
                const float sx = float(k) * 0.2f + float(i - 40), sy = float(m) * 0.2f;
                if (std::sqrt(sx * sx + sy * sy) <= 5.0f)
                    gross += 0.04 * (i % 7);
            }
    }
    EXPECT_NEAR(res.sum, gross - mean * res.npix, 1e-4);
}

TEST(Cinteg, UnknownSamplingModeIsRefused)
{
    const Image ones = flat(10, 10, 1.0f);
    float sum = 0, npix = 0;
    int status = 0;
    std::vector<float> b(10);
    EXPECT_THROW(cinteg(ones.a, 10, 10, 5, 5, 2, 2, 0, 1, 0, sum, npix, b, b, b, 10, status),
                 tambor::Failure);
}
