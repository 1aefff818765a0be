// Aperture integration on images whose answers are known: flat fields,
// planes and Gaussian stars; the clipping and background codes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "failure.hpp"
#include "images.hpp"
#include "subfit.hpp"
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

namespace {

// The integration written out plainly, every test a square root and every
// sum taken pixel by pixel and sub-pixel by sub-pixel in order: what the
// quicker loops of cinteg must reproduce.
void plain_cinteg(const Image& im, float xc, float yc, float r, int fit, float margin, float& sum,
                  float& npix, int& status)
{
    const int nx = im.nx, ny = im.ny;
    auto box = [&](float reach, int code, int& i1, int& i2, int& j1, int& j2) {
        i1 = int(double(xc) - 2.0 - double(reach));
        i2 = int(double(xc) + 2.0 + double(reach));
        j1 = int(double(yc) - 2.0 - double(reach));
        j2 = int(double(yc) + 2.0 + double(reach));
        if (i1 <= 0) { i1 = 1; status = code; }
        if (i2 > nx) { i2 = nx; status = code + 1; }
        if (j1 <= 0) { j1 = 1; status = code + 2; }
        if (j2 > ny) { j2 = ny; status = code + 3; }
    };
    status = 0;
    int i1, i2, j1, j2;
    box(r, 11, i1, i2, j1, j2);
    Coefficients c{};
    int g = 1;
    if (fit == 1) {
        if (margin < 0.5f || margin > 5.0f) {
            status = 1000;
            return;
        }
        const float router = r * margin;
        int a1, a2, b1, b2;
        box(router, 21, a1, a2, b1, b2);
        std::vector<float> bx, by, bz;
        for (int j = b1; j <= b2; ++j)
            for (int i = a1; i <= a2; ++i) {
                const float dx = float(i) - xc, dy = float(j) - yc;
                const float rho = std::sqrt(dx * dx + dy * dy);
                if (rho <= router && rho > r) {
                    bx.push_back(dx);
                    by.push_back(dy);
                    bz.push_back(im.a[std::size_t(i - 1) + std::size_t(j - 1) * nx]);
                }
            }
        const int n = int(bz.size());
        if (n <= 20) {
            status = 3000;
            g = 0;
            float s = 0;
            for (float z : bz)
                s += z;
            c[0] = n > 0 ? s / float(n) : 0.0;
        } else {
            float rms;
            plane(bx, by, bz, n, 1, c, rms);
        }
    }
    double total = 0, count = 0, sky = 0;
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const float dx = float(i) - xc, dy = float(j) - yc;
            const float rho1 = std::sqrt(dx * dx + dy * dy) - 1.0f;
            const float rho2 = rho1 + 2.0f;
            const double v = im.a[std::size_t(i - 1) + std::size_t(j - 1) * nx];
            if (r >= rho2) {
                count += 1;
                total += v;
                if (fit == 1)
                    sky += plynm2(dx, dy, c, g);
            } else if (r >= rho1) {
                for (int m = -2; m <= 2; ++m)
                    for (int k = -2; k <= 2; ++k) {
                        const float sy = float(m) * 0.2f + dy, sx = float(k) * 0.2f + dx;
                        if (std::sqrt(sx * sx + sy * sy) <= r) {
                            count += 0.04;
                            total += 0.04 * v;
                            if (fit == 1)
                                sky += 0.04 * plynm2(sx, sy, c, g);
                        }
                    }
            }
        }
    npix = float(count);
    sum = fit == 1 ? float(total - sky) : float(total);
}

}  // namespace

TEST(Cinteg, AgreesWithThePlainIntegrationOnRandomApertures)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 5.0f);
    Image im = tilted(120, 100, 1000.0f, 0.07f, -0.04f);
    for (float& v : im.a)
        v += noise(rng);
    add_star(im, 60.3, 48.7, 3000, 1.8);
    add_star(im, 20.0, 80.0, 800, 1.2);
    int differ = 0;
    for (int k = 0; k < 400; ++k) {
        // Pixel centres mostly, as the measuring loops pass; some not.
        float xc = float(int(1 + 119 * u(rng))), yc = float(int(1 + 99 * u(rng)));
        if (k % 4 == 3) {
            xc += u(rng) - 0.5f;
            yc += u(rng) - 0.5f;
        }
        const float r = k % 10 == 0 ? 0.5f * float(int(6 * u(rng))) : float(int(50 * u(rng))) / 2.0f;
        const float margin = k % 7 == 0 ? 0.4f + 5 * u(rng) : 1.2f + 2 * u(rng);
        const int fit = k % 5 == 0 ? 0 : 1;
        float want_sum = 0, want_npix = 0;
        int want_status = 0;
        plain_cinteg(im, xc, yc, r, fit, margin, want_sum, want_npix, want_status);
        const Result got = integrate(im, xc, yc, r, fit, margin);
        ASSERT_EQ(got.status, want_status) << "aperture " << k;
        if (want_status == 1000)
            continue;
        EXPECT_FLOAT_EQ(got.npix, want_npix) << "aperture " << k;
        EXPECT_FLOAT_EQ(got.sum, want_sum) << "aperture " << k << " r " << r;
        differ += got.sum != want_sum || got.npix != want_npix;
    }
    // The same sums, taken in another order, round alike nearly always.
    EXPECT_LE(differ, 4);
}

TEST(Cinteg, SampleBuffersHoldTheAnnulusRowByRow)
{
    const Image im = tilted(20, 20, 0.0f, 1.0f, 100.0f);  // value i + 100 j
    std::vector<float> bx(50, -99), by(50, -99), bz(50, -99);
    float sum = 0, npix = 0;
    int status = 0;
    captured([&] {
        cinteg(im.a, 20, 20, 10, 10, 1.0f, sample_edges, 1, 2.0f, 1, sum, npix, bx, by, bz, 50,
               status);
    });
    EXPECT_EQ(status, ci_constant_sky);
    // 1 < rho <= 2: from the lowest row up, each row from the left.
    const float want[8][2] = {{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(bx[k], want[k][0]) << k;
        EXPECT_EQ(by[k], want[k][1]) << k;
        EXPECT_EQ(bz[k], 10 + want[k][0] + 100 * (10 + want[k][1])) << k;
    }
    EXPECT_EQ(bx[8], -99.0f);
}

TEST(Cinteg, CurvedSkyIsSubtractedWithAQuadraticSurface)
{
    // z = 50 + 0.5 x - 0.3 y + 0.01 x^2 + 0.02 x y - 0.015 y^2 about (40, 35)
    Image im = flat(80, 70, 0.0f);
    for (int j = 1; j <= 70; ++j)
        for (int i = 1; i <= 80; ++i) {
            const double x = i - 40, y = j - 35;
            im.at(i, j) = float(50 + 0.5 * x - 0.3 * y + 0.01 * x * x + 0.02 * x * y - 0.015 * y * y);
        }
    for (float xc : {40.0f, 40.3f}) {
        std::vector<float> bx(100000), by(100000), bz(100000);
        float sum = 0, npix = 0;
        int status = 0;
        cinteg(im.a, 80, 70, xc, 35.0f, 8.0f, sample_edges, 1, 2.5f, 2, sum, npix, bx, by, bz,
               100000, status);
        EXPECT_EQ(status, ci_done) << xc;
        EXPECT_NEAR(sum, 0.0f, 1e-3f * npix) << xc;
        // A plane leaves the curvature in.
        float plane_sum = 0;
        cinteg(im.a, 80, 70, xc, 35.0f, 8.0f, sample_edges, 1, 2.5f, 1, plane_sum, npix, bx, by, bz,
               100000, status);
        EXPECT_GT(std::fabs(plane_sum), 1.0f) << xc;
    }
}

// ------------------------------------------------ the pieces of the integration

namespace {

// The sums over an aperture written out plainly: every pixel of the image
// whole, split into sub-pixels or left out by its own square roots, the
// background evaluated at each.
ApertureSums plain_sums(const Image& im, float xc, float yc, float r, const Background& bg)
{
    ApertureSums s;
    for (int j = 1; j <= im.ny; ++j)
        for (int i = 1; i <= im.nx; ++i) {
            const float dx = float(i) - xc, dy = float(j) - yc;
            const float rho1 = std::sqrt(dx * dx + dy * dy) - 1.0f;
            const double v = im.a[std::size_t(i - 1) + std::size_t(j - 1) * im.nx];
            if (r >= rho1 + 2.0f) {
                s.count += 1;
                s.total += v;
                s.sky += bg.fitted ? plynm2(dx, dy, bg.c, bg.degree) : 0.0;
            } else if (r >= rho1) {
                for (int m = -2; m <= 2; ++m)
                    for (int k = -2; k <= 2; ++k) {
                        const float sy = float(m) * 0.2f + dy, sx = float(k) * 0.2f + dx;
                        if (std::sqrt(sx * sx + sy * sy) <= r) {
                            s.count += 0.04;
                            s.total += 0.04 * v;
                            s.sky += bg.fitted ? 0.04 * plynm2(sx, sy, bg.c, bg.degree) : 0.0;
                        }
                    }
            }
        }
    return s;
}

Background surface(int degree, std::initializer_list<double> c)
{
    Background bg{true, degree, {}};
    std::copy(c.begin(), c.end(), bg.c.begin());
    return bg;
}

}  // namespace

// Both walkers, the mirrored rows of a centre on a pixel's centre and the
// row-by-row one, give the plain sums: inside the image and clipped at its
// borders, under no background, a constant, a plane and a curved surface.
TEST(ApertureSums, WalkersAgreeWithThePlainSums)
{
    Image im = tilted(61, 51, 200.0f, 0.3f, -0.2f);
    add_star(im, 30.0, 25.0, 500, 1.7);
    const Background backgrounds[] = {Background{}, surface(0, {7.0}), surface(1, {5.0, 0.1, -0.2}),
                                      surface(2, {5.0, 0.1, -0.2, 0.01, 0.02, -0.015})};
    struct Case {
        float xc, yc, r;
    } cases[] = {
        {30, 25, 0.0f},   {30, 25, 0.5f},   {30, 25, 7.3f},  {30, 25, 12.0f},  // pixel centre
        {3, 25, 6.0f},    {30, 49, 9.5f},   {1, 1, 20.0f},   {30, 25, 80.0f},  // clipped
        {30, 25.4f, 6.2f}, {30.5f, 25, 6.2f}, {17.3f, 33.8f, 10.1f},           // off a centre
    };
    for (const Case& c : cases) {
        for (const Background& bg : backgrounds) {
            const ApertureSums want = plain_sums(im, c.xc, c.yc, c.r, bg);
            const std::string where = "centre " + std::to_string(c.xc) + "," + std::to_string(c.yc)
                                      + " r " + std::to_string(c.r) + " degree "
                                      + std::to_string(bg.fitted ? bg.degree : -1);
            for (const ApertureSums& got : {aperture_sums(im.a, im.nx, im.ny, c.xc, c.yc, c.r, bg),
                                            row_sums(im.a, im.nx, im.ny, c.xc, c.yc, c.r, bg)}) {
                EXPECT_NEAR(got.count, want.count, 1e-9 * (1 + want.count)) << where;
                EXPECT_NEAR(got.total, want.total, 1e-9 * (1 + std::fabs(want.total))) << where;
                EXPECT_NEAR(got.sky, want.sky, 1e-9 * (1 + std::fabs(want.sky))) << where;
            }
        }
    }
}

// A plane over an aperture centred on a pixel's centre adds only its value
// at the centre: its slopes cancel between the mirrored pixels.
TEST(ApertureSums, PlaneSlopesCancelAboutAPixelCentre)
{
    const Image ones = flat(41, 41, 1.0f);
    const ApertureSums s = aperture_sums(ones.a, 41, 41, 21, 21, 9.3f, surface(1, {5.0, 0.3, -0.7}));
    EXPECT_DOUBLE_EQ(s.sky, 5.0 * s.count);
    EXPECT_DOUBLE_EQ(s.total, s.count);
}

// The background fit finds the surface of the annulus, in offsets from the
// centre, with or without a centre on a pixel's centre.
TEST(FitBackground, FindsThePlaneOfTheAnnulus)
{
    const Image sky = tilted(60, 60, 100.0f, 0.25f, -0.5f);  // exact in 32-bit reals
    for (float xc : {30.0f, 30.4f}) {
        std::vector<float> bx(100000), by(100000), bz(100000);
        Background bg;
        int status = ci_done;
        ASSERT_TRUE(fit_background(sky.a, 60, 60, xc, 31.0f, 6.0f, 2.0f, 1, bx, by, bz, 100000, bg,
                                   status));
        EXPECT_EQ(status, ci_done);
        EXPECT_TRUE(bg.fitted);
        EXPECT_EQ(bg.degree, 1);
        EXPECT_NEAR(bg.c[0], 100.0 + 0.25 * xc - 0.5 * 31.0, 1e-9) << xc;
        EXPECT_NEAR(bg.c[1], 0.25, 1e-9) << xc;
        EXPECT_NEAR(bg.c[2], -0.5, 1e-9) << xc;
    }
}

TEST(FitBackground, FindsACurvedSurfaceFromTheBuffers)
{
    Image im = flat(80, 70, 0.0f);
    for (int j = 1; j <= 70; ++j)
        for (int i = 1; i <= 80; ++i) {
            const double x = i - 40, y = j - 35;
            im.at(i, j) = float(50 + 0.5 * x - 0.25 * y + 0.125 * x * x + 0.0625 * x * y - 0.25 * y * y);
        }
    std::vector<float> bx(100000), by(100000), bz(100000);
    Background bg;
    int status = ci_done;
    ASSERT_TRUE(fit_background(im.a, 80, 70, 40.0f, 35.0f, 8.0f, 2.5f, 2, bx, by, bz, 100000, bg, status));
    EXPECT_EQ(status, ci_done);
    EXPECT_EQ(bg.degree, 2);
    const double want[6] = {50, 0.5, -0.25, 0.125, 0.0625, -0.25};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(bg.c[k], want[k], 1e-6) << k;
}

// What the fit gives when it cannot fit: the annulus mean (with its warning
// and status 3000), or no background at all (false, status 1000 or 5000).
TEST(FitBackground, FallsBackOrGivesUp)
{
    Image im = flat(30, 30, 10.0f);
    im.at(17, 15) = 90.0f;  // one of the 8 pixels of the annulus 1 < rho <= 2
    struct Case {
        float r, margin;
        int nmax;
        bool fitted;
        int status, degree;
        double c0;
    } cases[] = {
        {1.0f, 2.0f, 100000, true, ci_constant_sky, 0, (7 * 10.0 + 90.0) / 8},
        {3.0f, 0.8f, 100000, true, ci_constant_sky, 0, 0.0},  // empty annulus
        {3.0f, 5.5f, 100000, false, ci_bad_margin, 1, 0.0},
        {3.0f, 3.0f, 100, false, ci_buffer_full, 1, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<float> bx(c.nmax), by(c.nmax), bz(c.nmax);
        Background bg;
        int status = ci_done;
        bool fitted = false;
        captured([&] { fitted = fit_background(im.a, 30, 30, 15, 15, c.r, c.margin, 1, bx, by, bz,
                                               c.nmax, bg, status); });
        EXPECT_EQ(fitted, c.fitted) << c.r << " " << c.margin;
        EXPECT_EQ(status, c.status) << c.r << " " << c.margin;
        if (fitted) {
            EXPECT_EQ(bg.degree, c.degree);
            EXPECT_NEAR(bg.c[0], c.c0, 1e-5);
        }
    }
}
