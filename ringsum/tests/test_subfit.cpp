// Background surface fit: term order, exact recovery of known surfaces, the
// singular case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "images.hpp"
#include "subfit.hpp"

using namespace tambor::ringsum;
using ringsum_test::captured;

namespace {

// Tolerance for fits whose data are exactly a polynomial.
constexpr double exact = 1e-9;

// Powers of x and y of each term, in the term order.
struct Term {
    int px, py;
};
// Terms come in order of total degree, and within a degree the power of x falls from the highest
// to 0. The 21 entries cover degree 5.
const Term term_powers[max_terms] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0},
                                     {2, 1}, {1, 2}, {0, 3}, {4, 0}, {3, 1}, {2, 2}, {1, 3},
                                     {0, 4}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}};

}  // namespace

TEST(SubFit, TermCounts)
{
    // A degree g has (g + 1)(g + 2) / 2 terms.
    const int expected[] = {1, 3, 6, 10, 15, 21};
    for (int g = 0; g <= max_degree; ++g)
        EXPECT_EQ(nterm_of(g), expected[g]) << "degree " << g;
}

TEST(SubFit, EachTermEvaluatesItsMonomial)
{
    // x = 2 and y = 3, so each monomial 2^a 3^b has its own value, and a term with the wrong
    // powers shows.
    const double x = 2.0, y = 3.0;
    for (int k = 0; k < max_terms; ++k) {
        Coefficients c{};
        c[k] = 1.0;
        const double want = std::pow(x, term_powers[k].px) * std::pow(y, term_powers[k].py);
        const int degree = term_powers[k].px + term_powers[k].py;
        EXPECT_DOUBLE_EQ(plynm2(x, y, c, degree), want) << "term " << k + 1;
        // A polynomial of lower degree leaves the term out.
        if (degree > 0) {
            EXPECT_DOUBLE_EQ(plynm2(x, y, c, degree - 1), 0.0) << "term " << k + 1;
        }
    }
}

TEST(SubFit, PlaneAtOriginAndUnitX)
{
    Coefficients c{};
    c[0] = 1.5;
    c[1] = 2.0;
    c[2] = -4.0;
    EXPECT_DOUBLE_EQ(plynm2(0.0, 0.0, c, 1), 1.5);
    // At (1,0) the y term drops out: 1.5 + 2 = 3.5.
    EXPECT_DOUBLE_EQ(plynm2(1.0, 0.0, c, 1), 3.5);
}

TEST(SubFit, DegreeZeroIsTheMean)
{
    const std::vector<float> x = {1, -2, 3, 0}, y = {0, 5, -1, 2}, z = {1, 2, 3, 6};
    Coefficients c{};
    float rms = -1;
    EXPECT_TRUE(plane(x, y, z, 4, 0, c, rms));
    EXPECT_NEAR(c[0], 3.0, exact);
    // The mean of z is 12 / 4 = 3. The deviations -2, -1, 0 and 3 square to 14, divided by the 4
    // points.
    EXPECT_NEAR(rms, std::sqrt(14.0 / 4.0), 1e-6);
}

TEST(SubFit, PlaneThroughTwentyFivePoints)
{
    std::vector<float> x, y, z;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            x.push_back(float(i));
            y.push_back(float(j));
            z.push_back(2.0f + 0.5f * float(i) - 0.25f * float(j));
        }
    Coefficients c{};
    float rms = -1;
    EXPECT_TRUE(plane(x, y, z, 25, 1, c, rms));
    EXPECT_NEAR(c[0], 2.0, exact);
    EXPECT_NEAR(c[1], 0.5, exact);
    EXPECT_NEAR(c[2], -0.25, exact);
    EXPECT_NEAR(rms, 0.0f, 1e-6);
}

// A surface of each degree, sampled on a grid, is recovered term by term.
TEST(SubFit, RecoversSurfacesOfEveryDegree)
{
    for (int g = 0; g <= max_degree; ++g) {
        Coefficients truth{};
        for (int k = 0; k < nterm_of(g); ++k)
            truth[k] = 0.5 + 0.25 * k * (k % 2 ? -1 : 1);
        std::vector<float> x, y, z;
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i) {
                // 81 points on a half-unit grid, more than the 21 terms of the highest degree.
                const float xi = 0.5f * float(i), yj = 0.5f * float(j);
                x.push_back(xi);
                y.push_back(yj);
                z.push_back(float(plynm2(xi, yj, truth, g)));
            }
        Coefficients c{};
        float rms = -1;
        ASSERT_TRUE(plane(x, y, z, int(x.size()), g, c, rms)) << "degree " << g;
        for (int k = 0; k < nterm_of(g); ++k)
            EXPECT_NEAR(c[k], truth[k], 2e-4) << "degree " << g << " term " << k + 1;
        EXPECT_LT(rms, 1e-4f) << "degree " << g;
    }
}

TEST(SubFit, PointsOnOneLineHaveNoPlane)
{
    std::vector<float> x, y, z;
    // With every y equal to 0, the y column of the plane cannot be told from the constant.
    for (int i = 0; i < 30; ++i) {
        x.push_back(float(i));
        y.push_back(0.0f);
        z.push_back(float(i));
    }
    Coefficients c{};
    float rms = 0;
    bool solved = true;
    const std::string out = captured([&] { solved = plane(x, y, z, 30, 1, c, rms); });
    EXPECT_FALSE(solved);
    EXPECT_EQ(out, " --- No Solution ---\n");
}

TEST(SubFit, EliminationExchangesRowsForAZeroPivot)
{
    // 0 a + 2 b = 4 ; 3 a + 1 b = 5  ->  a = 1, b = 2
    NormalMatrix m{};
    m[0][0] = 0;
    m[0][1] = 2;
    m[0][2] = 4;
    m[1][0] = 3;
    m[1][1] = 1;
    m[1][2] = 5;
    // 1e-4 is the smallest pivot accepted.
    EXPECT_TRUE(gusjrd2(m, 2, 1e-4));
    EXPECT_NEAR(m[0][2], 1.0, exact);
    EXPECT_NEAR(m[1][2], 2.0, exact);
}

TEST(SubFit, EliminationRefusesAPivotBelowTheLimit)
{
    NormalMatrix m{};
    // A single row has no other row to exchange, so the pivot of 5e-5 below the limit of 1e-4
    // stops the solve.
    m[0][0] = 5e-5;
    m[0][1] = 1;
    bool solved = true;
    const std::string out = captured([&] { solved = gusjrd2(m, 1, 1e-4); });
    EXPECT_FALSE(solved);
    EXPECT_EQ(out, " --- No Solution ---\n");
    EXPECT_EQ(m[0][1], 1.0);  // left as it was
}
