// One-dimensional polynomial fits by determinants.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "failure.hpp"
#include "polyfit.hpp"

using namespace tambor::ringsum;

namespace {

// Tolerance for answers that double-precision arithmetic should reach to within rounding, as in
// the exactly determined fits below.
constexpr double tight = 1e-12;

// The double-precision result of fit_both: the coefficients, constant term first, and the
// chi-square that dlesq1 returns.
struct Fit1 {
    std::vector<double> a;
    double chisqr;
};

// The same fit in both precisions; the 32-bit one must agree to float
// precision.
Fit1 fit_both(const std::vector<double>& x, const std::vector<double>& y,
              const std::vector<double>& sigma, int nterms, int mode)
{
    // chisqr starts at -1, so a fit that never writes it cannot pass a check against 0 or more.
    Fit1 d{std::vector<double>(nterms), -1};
    dlesq1(x, y, sigma, int(x.size()), nterms, mode, d.a, d.chisqr);
    // The same points rounded to 32 bits, so lesq1 fits what dlesq1 fits, apart from that
    // rounding.
    std::vector<float> xf(x.begin(), x.end()), yf(y.begin(), y.end()), sf(sigma.begin(), sigma.end());
    std::vector<float> af(nterms);
    float chif = -1;
    lesq1(xf, yf, sf, int(x.size()), nterms, mode, af, chif);
    for (int k = 0; k < nterms; ++k)
        EXPECT_NEAR(af[k], d.a[k], 1e-5 * (1 + std::fabs(d.a[k]))) << "coefficient " << k + 1;
    EXPECT_NEAR(chif, d.chisqr, 1e-5 * (1 + std::fabs(d.chisqr)));
    return d;
}

}  // namespace

TEST(Polyfit, StraightLineThroughThreePoints)
{
    // y = 1 + 2x exactly, so two terms leave no residual.
    const Fit1 f = fit_both({0, 1, 2}, {1, 3, 5}, {1, 1, 1}, 2, weight_none);
    EXPECT_NEAR(f.a[0], 1.0, tight);
    EXPECT_NEAR(f.a[1], 2.0, tight);
    EXPECT_NEAR(f.chisqr, 0.0, tight);
}

TEST(Polyfit, ReducedChiSquareOfScatteredPoints)
{
    // Points that no straight line holds.
    const std::vector<double> x = {0, 1, 2, 3}, y = {1, 1, 5, 5};
    const Fit1 f = fit_both(x, y, {1, 1, 1, 1}, 2, weight_none);
    // Least squares: slope 1.6, intercept 0.6; squared residuals sum to 3.2.
    EXPECT_NEAR(f.a[0], 0.6, 1e-12);
    EXPECT_NEAR(f.a[1], 1.6, 1e-12);
    // With mean x 1.5 and mean y 3, Sxy = 8 and Sxx = 5 give slope 1.6. Residuals 0.4, -1.2, 1.2
    // and -0.4 square to 3.2, which is divided by 4 points less 2 terms.
    EXPECT_NEAR(f.chisqr, 3.2 / 2, 1e-12);
}

TEST(Polyfit, WeightsOfEachMode)
{
    struct Case {
        const char* what;
        std::vector<double> y, sigma;
        int mode;
        // The expected means are those of weights 1/|y| for the statistical mode, a zero y
        // weighing 1: (4 * 0.25 + 0) / 1.25 = 0.8. Instrumental weights are 1/sigma^2: (1 * 1 + 3
        // * 4) / 5.
        double mean;  // the weighted mean a fit of one term gives
    } cases[] = {
        {"statistical, y = 4 and 0", {4, 0}, {1, 1}, weight_statistical, 1.0 / 1.25},
        {"statistical, y = -4 and 0", {-4, 0}, {1, 1}, weight_statistical, -1.0 / 1.25},
        {"statistical, y = 4 and -4", {4, -4}, {1, 1}, weight_statistical, 0.0},
        {"none", {4, 0}, {1, 1}, weight_none, 2.0},
        {"instrumental", {1, 3}, {1, 0.5}, weight_instrumental, 13.0 / 5.0},
    };
    for (const Case& c : cases) {
        // A fit of one term over two points is their weighted mean.
        const Fit1 f = fit_both({0, 1}, c.y, c.sigma, 1, c.mode);
        EXPECT_NEAR(f.a[0], c.mean, 1e-12) << c.what;
    }
}

TEST(Polyfit, SingularSystemGivesZeros)
{
    // Every x is 2, so the normal equations are singular.
    const Fit1 f = fit_both({2, 2, 2, 2}, {1, 2, 3, 4}, {1, 1, 1, 1}, 2, weight_none);
    EXPECT_EQ(f.a[0], 0.0);
    EXPECT_EQ(f.a[1], 0.0);
    EXPECT_EQ(f.chisqr, 0.0);
}

TEST(Polyfit, AsManyPointsAsCoefficientsIsAnExactFit)
{
    // 1 - 3x + 2x^2 passes through (0,1), (1,0) and (2,3). Three points for three terms leave
    // nothing to scatter.
    const Fit1 f = fit_both({0, 1, 2}, {1, 0, 3}, {1, 1, 1}, 3, weight_none);
    EXPECT_NEAR(f.a[0], 1.0, 1e-12);
    EXPECT_NEAR(f.a[1], -3.0, 1e-12);
    EXPECT_NEAR(f.a[2], 2.0, 1e-12);
    EXPECT_EQ(f.chisqr, 0.0);
}

TEST(Polyfit, RefusesWhatItCannotFit)
{
    std::vector<double> x(12, 1.0), y(12, 1.0), a(12);
    double chi = 0;
    // Eleven terms, zero terms, and more terms than points are each refused with a Failure.
    EXPECT_THROW(dlesq1(x, y, y, 12, 11, weight_none, a, chi), tambor::Failure);
    EXPECT_THROW(dlesq1(x, y, y, 12, 0, weight_none, a, chi), tambor::Failure);
    EXPECT_THROW(dlesq1(x, y, y, 2, 3, weight_none, a, chi), tambor::Failure);
}

TEST(Determ, KnownDeterminants)
{
    DetMatrix m{};
    m[0] = {2, -1, 0};
    m[1] = {-1, 2, -1};
    m[2] = {0, -1, 2};
    // The tridiagonal matrix of 2 and -1 has determinant 4.
    EXPECT_NEAR(determ(m, 3), 4.0, tight);
    // Only the leading block counts.
    DetMatrix b{};
    b[0] = {3, 1, 7};
    b[1] = {2, 4, 8};
    b[2] = {9, 9, 9};
    // The leading 2 by 2 block gives 3 * 4 - 1 * 2 = 10.
    EXPECT_NEAR(determ(b, 2), 10.0, tight);
    DetMatrix z{};
    z[0] = {0, 0};
    z[1] = {1, 2};
    // A zero first row gives 0 without an exception.
    EXPECT_EQ(determ(z, 2), 0.0);
}

TEST(Determ, ZeroPivotExchangesColumnsAndSign)
{
    DetMatrix m{};
    m[0] = {0, 2};
    m[1] = {3, 4};
    // 0 * 4 - 2 * 3 = -6, which survives the column exchange through the change of sign.
    EXPECT_NEAR(determ(m, 2), -6.0, tight);
    // Columns 1 and 2 exchanged in both rows.
    EXPECT_EQ(m[0][0], 2.0);
    EXPECT_EQ(m[1][0], 4.0);
}

TEST(Plynm1, PowersOfX)
{
    const std::vector<double> c = {1.5, -2, 0.5, 3};
    for (double x : {0.0, 1.0, -2.0, 0.3}) {
        // Degree 0 keeps only the constant at every x.
        EXPECT_DOUBLE_EQ(plynm1(x, c, 0), 1.5) << x;
        EXPECT_NEAR(plynm1(x, c, 3), 1.5 - 2 * x + 0.5 * x * x + 3 * x * x * x, tight) << x;
    }
}

TEST(Plfit1, ExactPolynomialLeavesNoResidual)
{
    const std::vector<double> x = {0, 1, 2, 3, 4};
    std::vector<double> y;
    for (double v : x)
        y.push_back(1 + 2 * v);
    std::vector<double> c(2), r(5, -1);
    double rms = -1, crit = 0;
    plfit1(x, y, 5, 1, c, r, rms, crit);
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[1], 2.0);
    for (double v : r)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rms, 0.0);
    // A residual sum of 0 goes into the logarithm of the criterion, giving minus infinity.
    EXPECT_EQ(crit, -std::numeric_limits<double>::infinity());
}

TEST(Plfit1, ResidualsRmsAndCriterion)
{
    const std::vector<double> x = {0, 1, 2, 3}, y = {1, 1, 5, 5};
    std::vector<double> c(2), r(4);
    double rms = 0, crit = 0;
    plfit1(x, y, 4, 1, c, r, rms, crit);
    const double want[] = {0.4, -1.2, 1.2, -0.4};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], want[i], 1e-12);
    // This rms divides by the 4 points, not by 4 less 2 as lesq1's chi-square does.
    EXPECT_NEAR(rms, std::sqrt(3.2 / 4), 1e-12);
    // The number of points times the log of the squared-residual sum of 3.2, plus 4 for this fit
    // of degree 1.
    EXPECT_NEAR(crit, 4 * std::log10(3.2) + 4, 1e-12);
}
