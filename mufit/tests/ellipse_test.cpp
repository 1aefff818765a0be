// lnsys, least, least2, fitell, fite: linear least squares and the ellipse fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "helpers.hpp"
#include "mufit1.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::captured;

// Converts the sampled directions from degrees to radians, and turns the mean absolute residual
// into a standard deviation in the Least test.
constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// lnsys

TEST(Lnsys, SolvesAWellConditionedSystem)
{
    // A fixed seed makes every run build the same systems; the sizes go up to 10, the most
    // unknowns that System10 and x hold.
    mufit_test::Noise noise(3);
    for (int n : {1, 2, 5, 10}) {
        // Zero-initialised: rows 0 .. n-1 hold the coefficients in columns 0 .. n-1 and the
        // right-hand side in column n, the layout lnsys reads.
        System10 m{};
        std::vector<double> truth(n);
        for (int i = 0; i < n; ++i)
            truth[i] = noise.uniform() * 10 - 5;
        for (int i = 0; i < n; ++i) {
            double rhs = 0;
            for (int j = 0; j < n; ++j) {
                // Lifting each diagonal entry by 1.5 keeps the pivots large, so lnsys reaches
                // truth to 1e-12.
                m[i][j] = noise.uniform() - 0.5 + (i == j ? 1.5 : 0.0);
                // Accumulating the row times truth while the row is filled makes truth the exact
                // solution of the system.
                rhs += m[i][j] * truth[j];
            }
            m[i][n] = rhs;
        }
        std::array<double, 10> x{};
        // Status 0 is success; x receives the first n unknowns.
        ASSERT_EQ(lnsys(m, x, n), 0);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], truth[i], 1e-12) << n;
    }
}

// With n = 1 the only pivot, 1e-20, lies far below the size that fails the two-variable case, yet
// lnsys divides by it: 3e-20 / 1e-20 gives 3 with status 0.
TEST(Lnsys, OneVariableIsDividedWithoutAPivotTest)
{
    System10 m{};
    m[0][0] = 1e-20;
    m[0][1] = 3e-20;
    std::array<double, 10> x{};
    EXPECT_EQ(lnsys(m, x, 1), 0);
    EXPECT_DOUBLE_EQ(x[0], 3.0);
}

TEST(Lnsys, OnlyPivotsBeforeTheLastAreTested)
{
    // The second pivot is 1e-13, below the threshold, but it is the last one.
    System10 m{};
    m[0] = {1, 1, 2};
    // Eliminating with the first row leaves about 1e-13 both in the second pivot and in its
    // right-hand side, so x[1] is near 1 but only to 1e-2, since rounding in the last digits
    // dominates.
    m[1] = {1, 1 + 1e-13, 2 + 1e-13};
    std::array<double, 10> x{};
    EXPECT_EQ(lnsys(m, x, 2), 0);
    EXPECT_NEAR(x[1], 1.0, 1e-2);
}

TEST(Lnsys, ATinyPivotGivesStatusMinusOneAndZeros)
{
    System10 m{};
    // Row 1 has 0 in the first column, so 1e-12 is the only pivot candidate; it is too small and
    // lnsys gives -1.
    m[0] = {1e-12, 1, 1};
    m[1] = {0, 1, 2};
    std::array<double, 10> x{};
    // Filling x with 9 shows which entries lnsys writes: on failure the first n become zero and
    // the rest stay as they were.
    x.fill(9.0);
    EXPECT_EQ(lnsys(m, x, 2), -1);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 9.0);  // beyond n: untouched
}

TEST(Lnsys, OfEqualPivotCandidatesTheUpperRowIsTaken)
{
    System10 m{};
    // Column 0 holds 1 and -1, equal in magnitude; the tie goes to the upper row, so row 0 keeps
    // its entries although lnsys works on m in place.
    m[0] = {1, 2, 3};
    m[1] = {-1, 5, 6};
    std::array<double, 10> x{};
    ASSERT_EQ(lnsys(m, x, 2), 0);
    // No exchange: row 1 stays first.
    EXPECT_EQ(m[0][1], 2.0);
    EXPECT_EQ(m[0][2], 3.0);
    // By Cramer's rule with determinant 1*5 - 2*(-1) = 7: x0 = (3*5 - 2*6)/7 = 3/7 and x1 = (1*6 -
    // (-1)*3)/7 = 9/7.
    EXPECT_NEAR(x[0], (3.0 * 5 - 2 * 6) / 7.0, 1e-15);
    EXPECT_NEAR(x[1], 9.0 / 7.0, 1e-15);
}

// ---------------------------------------------------------------------------
// least, least2

// Rows (1, t, t^2, y) of a parabola, with optional noise.
std::vector<double> parabola_rows(int n, double noise_sigma, std::vector<double>* ys = nullptr)
{
    // Seed 5 on every call, so two calls with the same n and sigma give the same rows; n must be
    // at least 2, since t divides by n - 1.
    mufit_test::Noise noise(5);
    std::vector<double> rows;
    for (int k = 0; k < n; ++k) {
        // t runs evenly from -2 to 2; with n = 9 the step is 0.5.
        const double t = -2.0 + 4.0 * k / (n - 1);
        const double y = 1.0 + 2.0 * t + 3.0 * t * t + noise_sigma * noise.gauss();
        // Each row is four doubles, so least and least2 receive 4 as the stride, with the observed
        // value last.
        rows.insert(rows.end(), {1.0, t, t * t, y});
        if (ys)
            ys->push_back(y);
    }
    return rows;
}

TEST(Least, ExactPointsGiveTheCoefficientsAndNoError)
{
    const auto rows = parabola_rows(9, 0.0);
    std::array<double, 3> c{};
    double err = -1;
    // With exact points the normal equations give back 1, 2 and 3, and err, built from the
    // residuals, is zero.
    EXPECT_EQ(least(rows, 4, c, err), 0);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 2.0, 1e-12);
    EXPECT_NEAR(c[2], 3.0, 1e-12);
    EXPECT_NEAR(err, 0.0, 1e-12);
}

TEST(Least, ResidualsOfNoisyPointsAreOrthogonalToTheBasis)
{
    const int n = 600;  // more rows than the program's arrays held
    const auto rows = parabola_rows(n, 0.2);
    std::array<double, 3> c{};
    double err = 0;
    ASSERT_EQ(least(rows, 4, c, err), 0);
    double mad = 0;
    std::array<double, 3> dot{};
    // At the least-squares solution the residual vector is orthogonal to every basis column, so
    // each of the three dot products vanishes to rounding.
    for (int k = 0; k < n; ++k) {
        const double* r = &rows[4 * k];
        const double res = r[3] - (c[0] * r[0] + c[1] * r[1] + c[2] * r[2]);
        for (int i = 0; i < 3; ++i)
            dot[i] += res * r[i];
        mad += std::fabs(res);
    }
    for (double d : dot)
        EXPECT_NEAR(d, 0.0, 1e-9);
    // err equals the mean absolute residual times sqrt(pi/2), which for Gaussian residuals
    // estimates their standard deviation; the mean divides by n, not by n less the three
    // coefficients.
    EXPECT_NEAR(err, mad / n * std::sqrt(pi / 2), 1e-6 * err);
    EXPECT_NEAR(err, 0.2, 0.03);  // the noise's standard deviation
}

TEST(Least, ASingularSystemGivesStatusMinusOneAndZeroCoefficients)
{
    // Two identical basis columns.
    std::vector<double> rows;
    // Columns 0 and 1 are both k, so the normal matrix has two equal rows and lnsys fails at a
    // pivot.
    for (int k = 0; k < 5; ++k)
        rows.insert(rows.end(), {double(k), double(k), 1.0, 2.0 * k});
    // The sevens show that the failure overwrites c with zeros.
    std::array<double, 3> c{7, 7, 7};
    double err = 0;
    EXPECT_EQ(least(rows, 4, c, err), -1);
    EXPECT_EQ(c, (std::array<double, 3>{0, 0, 0}));
}

TEST(Least2, MatchesLeastInSinglePrecision)
{
    std::vector<double> ys;
    const auto rows = parabola_rows(40, 0.1, &ys);
    // The same rows as float; least2 takes float rows and gives float results, so agreement is
    // asked only to 1e-4.
    std::vector<float> rows4(rows.begin(), rows.end());
    std::array<double, 3> c{};
    double err = 0;
    least(rows, 4, c, err);
    std::array<float, 3> c4{};
    float err4 = 0;
    least2(rows4, 4, c4, err4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c4[i], c[i], 1e-4);
    EXPECT_NEAR(err4, err, 1e-4);
}

// ---------------------------------------------------------------------------
// fitell, fite

struct Ellipse {
    double major, minor, direction;  // direction of the major axis, degrees from x towards y
    double xc, yc;
};

// Points at parameter t, scaled to major and minor along the axes, rotated by direction and
// shifted to the centre, then stored as float.
void sample(const Ellipse& e, int n, std::vector<float>& x, std::vector<float>& y)
{
    const double c = std::cos(e.direction * pi / 180), s = std::sin(e.direction * pi / 180);
    x.clear();
    y.clear();
    for (int k = 0; k < n; ++k) {
        // The offset 0.3 keeps every sample off t = 0, pi/2, pi and 3 pi/2 for any n, since k +
        // 0.3 is never a multiple of n/4, and spreads the samples evenly over one turn.
        const double t = 2 * pi * (k + 0.3) / n;
        const double p = e.major * std::cos(t), q = e.minor * std::sin(t);
        x.push_back(static_cast<float>(e.xc + p * c - q * s));
        y.push_back(static_cast<float>(e.yc + p * s + q * c));
    }
}

struct EllipseCase {
    Ellipse e;
    // The centre handed to fitell in xc and yc: with ifix 1 it comes back unchanged, with ifix 0
    // it is only the starting point.
    float start_x, start_y;
    int ifix;
    double angle;  // 90 minus the direction, 0 to 180
};

class FitellCase : public testing::TestWithParam<EllipseCase> {};

TEST_P(FitellCase, RecoversCentreAxesAndAngle)
{
    const EllipseCase c = GetParam();
    std::vector<float> x, y;
    sample(c.e, 92, x, y);
    // Sentinels: err -1 and ierr 99 show that fitell writes both.
    float xc = c.start_x, yc = c.start_y, major = 0, minor = 0, angle = 0, err = -1;
    int ierr = 99;
    fitell(x, y, xc, yc, c.ifix, major, minor, angle, err, ierr);
    EXPECT_EQ(ierr, 0);
    if (c.ifix == 0) {
        EXPECT_NEAR(xc, c.e.xc, 1e-5);
        EXPECT_NEAR(yc, c.e.yc, 1e-5);
    } else {
        EXPECT_EQ(xc, c.start_x);
        EXPECT_EQ(yc, c.start_y);
    }
    EXPECT_NEAR(major, c.e.major, 2e-5 * c.e.major);
    // The minor axis gets a tolerance relative to the major, so a thin ellipse has the same
    // absolute tolerance on both axes.
    EXPECT_NEAR(minor, c.e.minor, 2e-5 * c.e.major);
    EXPECT_NEAR(angle, c.angle, 1e-3);
    EXPECT_NEAR(err, 0.0, 1e-5);
}

// Cases vary the start (the true centre, a distant 5, 5, a fixed centre), the direction, where 100
// is reported as 90 - 100 + 180 = 170 and -20 as 110, and the size, down to axes of 0.03 and
// 0.004.
INSTANTIATE_TEST_SUITE_P(
    Ellipses, FitellCase,
    testing::Values(EllipseCase{{2.0, 0.5, 30, 0.1, -0.2}, 0.f, 0.f, 0, 60},
                    EllipseCase{{2.0, 0.5, 30, 0.1, -0.2}, 5.f, 5.f, 0, 60},
                    EllipseCase{{2.0, 0.5, 30, 0.1, -0.2}, 0.1f, -0.2f, 1, 60},
                    EllipseCase{{2.0, 0.5, 100, 0.0, 0.0}, 0.f, 0.f, 0, 170},
                    EllipseCase{{2.0, 0.5, -20, 0.0, 0.0}, 0.f, 0.f, 0, 110},
                    EllipseCase{{0.03, 0.004, 75, 0.01, 0.02}, 0.f, 0.f, 0, 15},
                    // Axis-parallel ellipses and a circle: the major axis along
                    // x is angle 90, along y angle 0; a circle reports 90.
                    // Along x the fitted c is rounding noise of either sign.
                    EllipseCase{{3.0, 1.0, 0, 0.0, 0.0}, 0.f, 0.f, 1, 90},
                    EllipseCase{{3.0, 1.0, 180, 0.0, 0.0}, 0.f, 0.f, 1, 90},
                    EllipseCase{{3.0, 1.0, 90, 0.0, 0.0}, 0.f, 0.f, 1, 0},
                    EllipseCase{{3.0, 1.0, 0, 0.5, 0.5}, 0.f, 0.f, 0, 90}));

TEST(Fitell, ExactlyAxisParallelEllipsesAndACircle)
{
    // Integer points of x^2/100 + y^2/25 = 1: the fitted c is exactly 0.
    std::vector<float> x{10, -10, 0, 0, 6, -6, 6, -6, 8, -8, 8, -8};
    std::vector<float> y{0, 0, 5, -5, 4, 4, -4, -4, 3, 3, -3, -3};
    float xc = 0, yc = 0, major = 0, minor = 0, angle = -1, err = 0;
    int ierr = 9;
    // ifix 1 holds the centre at 0, 0.
    fitell(x, y, xc, yc, 1, major, minor, angle, err, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(major, 10.0, 1e-5);
    EXPECT_NEAR(minor, 5.0, 1e-5);
    EXPECT_EQ(angle, 90.0f);  // major axis along x
    // Swapping the coordinates mirrors the ellipse about y = x and puts the major axis along y.
    fitell(y, x, xc, yc, 1, major, minor, angle, err, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(angle, 0.0f, 1e-6);  // major axis along y

    // A circle: equal axes and an angle that is a number.
    std::vector<float> cx, cy;
    sample({1.5, 1.5, 0, 0.0, 0.0}, 92, cx, cy);
    fitell(cx, cy, xc, yc, 1, major, minor, angle, err, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(major, 1.5, 1e-5);
    EXPECT_NEAR(minor, 1.5, 1e-5);
    // A circle has no direction of its own, so any finite angle within 0 to 180 passes.
    EXPECT_TRUE(angle >= 0.0f && angle <= 180.0f);
}

TEST(Fitell, AHyperbolaIsNoEllipseAndLeavesTheAxes)
{
    std::vector<float> x, y;
    // Both branches of x^2 - 4y^2 = 1: each k gives a point at x = cosh t and its mirror at -cosh
    // t.
    for (int k = -20; k <= 20; ++k) {
        const double t = 0.1 * k;
        x.push_back(static_cast<float>(std::cosh(t)));
        y.push_back(static_cast<float>(0.5 * std::sinh(t)));
        x.push_back(static_cast<float>(-std::cosh(t)));
        y.push_back(static_cast<float>(0.5 * std::sinh(t)));
    }
    float xc = 0, yc = 0, major = -7, minor = -7, angle = -7, err = -7;
    int ierr = 0;
    fitell(x, y, xc, yc, 1, major, minor, angle, err, ierr);
    EXPECT_LT(ierr, 0);
    // A conic that is no ellipse leaves the axes and the angle at their -7 sentinels, while err is
    // still written.
    EXPECT_EQ(major, -7.f);
    EXPECT_EQ(minor, -7.f);
    EXPECT_EQ(angle, -7.f);
    EXPECT_NE(err, -7.f);  // err is written
}

TEST(Fitell, ACentreThatCannotBeFoundIsSaidAndEndsInNoEllipse)
{
    // All points on one spot: the normal system is singular.
    const std::vector<float> x(10, 1.0f), y(10, 2.0f);
    float xc = 0, yc = 0, major = -7, minor = -7, angle = -7, err = 0;
    int ierr = 0;
    // captured returns what fitell prints to standard output.
    const std::string out = captured([&] { fitell(x, y, xc, yc, 0, major, minor, angle, err, ierr); });
    // A free-format line: the runtime's blank, then the text, which begins with one.
    EXPECT_EQ(out, "  Center could not be calculated !\n");
    // -2 marks the centre that failed; xc and yc keep their values and the axes stay at -7.
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(xc, 0.f);
    EXPECT_EQ(yc, 0.f);
    EXPECT_EQ(major, -7.f);
}

TEST(Fite, CentredEllipseAndAFailureThatWritesNothing)
{
    std::vector<float> x, y;
    sample({2.0, 0.5, 30, 0, 0}, 92, x, y);
    float major = 0, minor = 0, angle = 0, err = -1;
    int ierr = 9;
    // fite takes no centre; the sample here is centred at the origin.
    fite(x, y, major, minor, angle, err, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(major, 2.0, 1e-4);
    EXPECT_NEAR(minor, 0.5, 1e-4);
    EXPECT_NEAR(angle, 60.0, 1e-3);
    EXPECT_NEAR(err, 0.0, 1e-5);

    const std::vector<float> hx{1, -1, 0, 0, 0.4f, -0.4f}, hy{0, 0, 1, -1, 0.4f, -0.4f};  // a centred hyperbola
    major = minor = angle = err = -7;
    // Unlike fitell, a failed fite leaves err at its sentinel as well as the axes.
    fite(hx, hy, major, minor, angle, err, ierr);
    EXPECT_LT(ierr, 0);
    EXPECT_EQ(major, -7.f);
    EXPECT_EQ(err, -7.f);
}

}  // namespace
