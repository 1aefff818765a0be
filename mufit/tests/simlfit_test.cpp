// The simultaneous fit: simlfit, curfit, matinv, wgtcal, fderiv, fchisq.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "edit.hpp"
#include "helpers.hpp"
#include "mufit1.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::captured;
using mufit_test::lines_of;

// ---------------------------------------------------------------------------
// matinv

Square10 from(const std::vector<std::vector<double>>& m)
{
    Square10 a{};
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m.size(); ++j)
            a[i][j] = m[i][j];
    return a;
}

// Determinant by elimination in long double.
long double determinant(std::vector<std::vector<double>> m)
{
    const std::size_t n = m.size();
    std::vector<std::vector<long double>> a(n, std::vector<long double>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i][j] = m[i][j];
    long double det = 1;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k]))
                p = i;
        if (p != k) {
            std::swap(a[p], a[k]);
            det = -det;
        }
        det *= a[k][k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const long double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
        }
    }
    return det;
}

TEST(Matinv, InverseTimesMatrixIsTheIdentity)
{
    for (int n : {1, 2, 4, 7, 10}) {
        mufit_test::Noise noise(100 + n);
        std::vector<std::vector<double>> m(n, std::vector<double>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                m[i][j] = noise.uniform() * 2 - 1 + (i == j ? 2.0 : 0.0);
        Square10 inv = from(m);
        const float det = matinv(inv, n);
        // The product of the pivots: the determinant up to its sign.
        EXPECT_NEAR(std::fabs(det), std::fabs(static_cast<double>(determinant(m))),
                    1e-6 * std::fabs(static_cast<double>(determinant(m))))
            << n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k)
                    s += inv[i][k] * m[k][j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << n << " " << i << " " << j;
            }
        // The rest of the 10 x 10 array is left alone.
        if (n < 10) {
            EXPECT_EQ(inv[n][n], 0.0);
        }
    }
}

TEST(Matinv, TakesTheLastOfEqualPivotsAndStopsAtAZeroPivot)
{
    // All four elements tie; the last, (2,2), is the pivot.  The remaining
    // block is then zero: det 0, the matrix left as far as it was transformed.
    Square10 a = from({{1, 1}, {1, 1}});
    EXPECT_EQ(matinv(a, 2), 0.0f);
    EXPECT_EQ(a[0][0], 1.0);
    EXPECT_EQ(a[0][1], -1.0);
    EXPECT_EQ(a[1][0], 1.0);
    EXPECT_EQ(a[1][1], 0.0);
}

TEST(Matinv, AZeroMatrixHasDeterminantZero)
{
    Square10 a{};
    EXPECT_EQ(matinv(a, 3), 0.0f);
}

// ---------------------------------------------------------------------------
// wgtcal, fchisq, fderiv

TEST(Wgtcal, WeightsOfEveryMode)
{
    const std::vector<float> y{2.0f, 0.0f, -4.0f};
    const std::vector<float> s{0.5f, 2.0f, 0.1f};
    std::vector<double> w(3);
    wgtcal(w, y, s, -1);
    EXPECT_EQ(w, (std::vector<double>{0.5, 1.0, 0.25}));
    wgtcal(w, y, s, 0);
    EXPECT_EQ(w, (std::vector<double>{1.0, 1.0, 1.0}));
    wgtcal(w, y, s, 1);
    EXPECT_DOUBLE_EQ(w[0], 4.0);
    EXPECT_DOUBLE_EQ(w[1], 0.25);
    EXPECT_NEAR(w[2], 100.0, 1e-5);
}

TEST(Fchisq, WeightedSumOverTheDegreesOfFreedom)
{
    const std::vector<float> y{1.f, 2.f, 3.f, 4.f};
    const std::vector<float> fit{1.5f, 2.f, 2.f, 4.25f};
    const std::vector<float> s{0.5f, 1.f, 2.f, 0.25f};
    // (0.5/0.5)^2 + 0 + (1/2)^2 + (0.25/0.25)^2 = 2.25
    EXPECT_FLOAT_EQ(fchisq(y, s, 3, 1, fit), 0.75f);
    EXPECT_FLOAT_EQ(fchisq(y, s, 2, 0, fit), (0.25f + 1.0f + 0.0625f) / 2);
    for (int nfree : {0, -3})
        EXPECT_EQ(fchisq(y, s, nfree, 1, fit), 0.0f);
}

TEST(Fderiv, CentralDifferencesAndTheParametersRestored)
{
    std::array<float, 4> a{0.8f, 20.5f, 12.0f, 20.0f};
    const std::array<float, 4> before = a;
    const std::array<float, 4> delta{0.01f, 0.01f, 0.1f, 0.01f};
    std::array<float, 4> d{};
    const float r = 9.0f;
    fderiv(r, a, delta, 4, d);
    EXPECT_EQ(a, before);
    const std::vector<double> p{0.8, 20.5, 12.0, 20.0};
    for (int j = 0; j < 4; ++j) {
        auto q1 = p, q2 = p;
        q1[j] += delta[j];
        q2[j] -= delta[j];
        const double ref = (mufit_test::bulge_disk_mag(r, q1) - mufit_test::bulge_disk_mag(r, q2)) / (2 * delta[j]);
        // float model values differenced over a small step: about 1e-6 / step
        EXPECT_NEAR(d[j], ref, 4e-6 / delta[j] + 1e-4 * std::fabs(ref)) << j;
    }
}

// ---------------------------------------------------------------------------
// Synthetic bulge plus disk profiles

struct Profile {
    std::vector<float> r, mu, sigma;
    std::vector<double> rd, mud;
};

const std::vector<double> truth{0.8, 20.5, 12.0, 20.0};  // log Re, mu_e, h, mu0

Profile make_profile(int n, double rmax, double noise_sigma, std::uint32_t seed,
                     const std::vector<double>& p = truth)
{
    Profile pr;
    mufit_test::Noise noise(seed);
    for (int i = 1; i <= n; ++i) {
        const float r = static_cast<float>(rmax * i / n);
        const double mu = mufit_test::bulge_disk_mag(r, p) + noise_sigma * noise.gauss();
        pr.r.push_back(r);
        pr.mu.push_back(static_cast<float>(mu));
        pr.rd.push_back(r);
        pr.mud.push_back(static_cast<float>(mu));
        pr.sigma.push_back(noise_sigma > 0 ? static_cast<float>(noise_sigma) : 0.05f);
    }
    return pr;
}

struct FitRun {
    BulgeDisk a;
    std::vector<float> yfit;
    float fiterr = 0;
    std::string out;
};

FitRun run_simlfit(const Profile& p, BulgeDisk start, int max_steps = simlfit_max_steps)
{
    FitRun run;
    run.a = start;
    run.yfit.assign(p.r.size(), -1.0f);
    run.out = captured([&] { run.fiterr = simlfit(p.r, p.mu, run.a, p.sigma, run.yfit, max_steps); });
    return run;
}

std::vector<int> iteration_counts(const std::string& out)
{
    std::vector<int> counts;
    for (const auto& l : lines_of(out))
        if (l.rfind(" it =", 0) == 0)
            counts.push_back(std::stoi(l.substr(5, 3)));
    return counts;
}

TEST(Simlfit, RecoversTheParametersOfANoiselessProfile)
{
    const Profile p = make_profile(60, 60.0, 0.0, 1);
    const FitRun run = run_simlfit(p, BulgeDisk{0.7f, 20.2f, 10.0f, 20.3f});
    EXPECT_NEAR(run.a[0], truth[0], 2e-4);
    EXPECT_NEAR(run.a[1], truth[1], 2e-3);
    EXPECT_NEAR(run.a[2], truth[2], 2e-3);
    EXPECT_NEAR(run.a[3], truth[3], 2e-3);
    EXPECT_LT(run.fiterr, 1e-4);
}

// Parameters agree with an independent least-squares minimisation of the same
// model on the same points, to what the stopping rule (no parameter moving by
// more than 1e-4 in a step) and 32-bit model values allow.
TEST(Simlfit, AgreesWithAReferenceMinimiserOnNoisyProfiles)
{
    struct Case {
        int n;
        double rmax, noise;
        std::uint32_t seed;
        std::vector<double> p;
    };
    const std::vector<Case> cases{
        {60, 60.0, 0.03, 7, truth},
        {40, 40.0, 0.10, 8, truth},
        {80, 100.0, 0.02, 9, {1.1, 21.5, 25.0, 20.8}},
        {700, 70.0, 0.05, 10, truth},  // more points than the program's fit storage holds
    };
    for (const Case& c : cases) {
        const Profile p = make_profile(c.n, c.rmax, c.noise, c.seed, c.p);
        const BulgeDisk start{static_cast<float>(c.p[0] - 0.1), static_cast<float>(c.p[1] - 0.3),
                              static_cast<float>(c.p[2] * 0.8), static_cast<float>(c.p[3] + 0.2)};
        const FitRun run = run_simlfit(p, start);
        const auto ref = mufit_test::reference_fit(mufit_test::bulge_disk_mag, p.rd, p.mud,
                                                   {start[0], start[1], start[2], start[3]});
        SCOPED_TRACE("n = " + std::to_string(c.n));
        // The steps differentiate the model numerically over 0.1 in log Re and
        // 1 magnitude, which biases the stationary point slightly: the
        // parameters agree to a small fraction of their standard errors, and
        // the sum of squares is the minimum's to a part in a thousand.
        const auto se = mufit_test::standard_errors(mufit_test::bulge_disk_mag, p.rd, ref, c.noise * c.noise);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(run.a[j], ref[j], 0.15 * se[j]) << "parameter " << j << " of " << ref[j] << " +- " << se[j];
        auto cost = [&](const std::vector<double>& q) {
            double sum = 0;
            for (std::size_t i = 0; i < p.rd.size(); ++i)
                sum += std::pow(p.mud[i] - mufit_test::bulge_disk_mag(p.rd[i], q), 2);
            return sum;
        };
        EXPECT_LE(cost({run.a[0], run.a[1], run.a[2], run.a[3]}), cost(ref) * (1 + 1e-3));
        // and the truth within the noise
        EXPECT_NEAR(run.a[0], c.p[0], 0.1);
        EXPECT_NEAR(run.a[3], c.p[3], 0.2);

        // The fitting error from the returned model values.
        double sum = 0;
        for (std::size_t i = 0; i < p.r.size(); ++i) {
            EXPECT_NEAR(run.yfit[i], galaxy(p.r[i], run.a), 1e-5);
            sum += (p.mu[i] - run.yfit[i]) * (p.mu[i] - run.yfit[i]);
        }
        EXPECT_NEAR(run.fiterr, std::sqrt(sum / (c.n - 4)), 1e-5);
        EXPECT_NEAR(run.fiterr, c.noise, 0.3 * c.noise);
    }
}

TEST(Simlfit, IterationLinesAndFittingErrorLayout)
{
    const Profile p = make_profile(60, 60.0, 0.03, 7);
    const FitRun run = run_simlfit(p, BulgeDisk{0.7f, 20.2f, 10.0f, 20.3f});
    const auto counts = iteration_counts(run.out);
    ASSERT_GE(counts.size(), 2u);
    const int last = counts.back();
    // Count 1, every multiple of 10, and the last count once.
    std::vector<int> expected{1};
    for (int c = 10; c <= last; c += 10)
        expected.push_back(c);
    if (last % 10 != 0)
        expected.push_back(last);
    if (last == 1)
        expected = {1, 1};
    EXPECT_EQ(counts, expected);

    const auto ls = lines_of(run.out);
    std::string final_it;
    for (const auto& l : ls)
        if (l.rfind(" it =", 0) == 0)
            final_it = l;
    namespace fmt = tambor::fmt;
    std::string parm;
    for (float v : run.a)
        parm += fmt::F(v, 10, 4);
    EXPECT_EQ(final_it.substr(0, 57), " it =" + fmt::I(last, 3) + "   parm =" + parm);
    EXPECT_EQ(final_it.substr(57, 10), "      x2 =");
    EXPECT_EQ(final_it.size(), 77u);
    EXPECT_EQ(ls.back(), "   fitting error =" + fmt::F(run.fiterr, 10, 4));
}

TEST(Simlfit, AStepCapEndsAFitThatKeepsChangingWithAClearLine)
{
    const Profile p = make_profile(60, 60.0, 0.03, 7);
    const FitRun full = run_simlfit(p, BulgeDisk{0.3f, 19.0f, 5.0f, 21.0f});
    const int needed = iteration_counts(full.out).back();
    ASSERT_GT(needed, 3);

    const FitRun capped = run_simlfit(p, BulgeDisk{0.3f, 19.0f, 5.0f, 21.0f}, 3);
    EXPECT_EQ(iteration_counts(capped.out), (std::vector<int>{1, 3}));
    const auto ls = lines_of(capped.out);
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_EQ(ls[2].rfind("   no convergence in    3 steps; last change =", 0), 0u) << ls[2];
    EXPECT_EQ(ls[3].rfind("   fitting error =", 0), 0u);
    // The fit stopped where it was: the model is that of the returned parameters.
    for (std::size_t i = 0; i < p.r.size(); ++i)
        EXPECT_FLOAT_EQ(capped.yfit[i], galaxy(p.r[i], capped.a));
}

TEST(Simlfit, TooFewPointsLeaveTheParametersAndMeasureTheStartModel)
{
    const Profile p = make_profile(4, 40.0, 0.03, 3);
    const BulgeDisk start{0.75f, 20.4f, 11.0f, 20.1f};
    const FitRun run = run_simlfit(p, start);
    EXPECT_EQ(run.a, start);
    // The iteration line of count 1 twice, the chi-square 0.
    EXPECT_EQ(iteration_counts(run.out), (std::vector<int>{1, 1}));
    const auto ls = lines_of(run.out);
    EXPECT_EQ(ls[0].substr(57), "      x2 =  0.000000");
    EXPECT_EQ(ls[2], "   too few points for a simultaneous fit: parameters unchanged");
    float sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.yfit[i], galaxy(p.r[i], start));
        sum += (p.mu[i] - run.yfit[i]) * (p.mu[i] - run.yfit[i]);
    }
    EXPECT_FLOAT_EQ(run.fiterr, std::sqrt(sum / 1.0f));  // divisor 1 below 5 points
}

TEST(Simlfit, FittingErrorDivisorForFiveAndSixPoints)
{
    for (int n : {5, 6}) {
        const Profile p = make_profile(n, 40.0, 0.05, 4 + n);
        const FitRun run = run_simlfit(p, BulgeDisk{0.8f, 20.5f, 12.0f, 20.0f});
        float sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (p.mu[i] - run.yfit[i]) * (p.mu[i] - run.yfit[i]);
        EXPECT_FLOAT_EQ(run.fiterr, std::sqrt(sum / static_cast<float>(n - 4))) << n;
    }
}

TEST(Simlfit, ADiskBelowEveryPointDoesNotTurnTheFitIntoNaN)
{
    // The disk is 25 magnitudes fainter than the bulge: its parameters move no
    // model value at all and are held, while the bulge is fitted.
    const std::vector<double> p{0.8, 20.5, 12.0, 50.0};
    const Profile pr = make_profile(40, 40.0, 0.02, 11, p);
    const FitRun run = run_simlfit(pr, BulgeDisk{0.7f, 20.3f, 12.0f, 50.0f});
    for (float v : run.a)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(run.a[2], 12.0f);
    EXPECT_EQ(run.a[3], 50.0f);
    // The bulge alone is a straight line in R^(1/4): its least-squares fit.
    std::vector<float> u;
    for (float r : pr.r)
        u.push_back(std::pow(r, 0.25f));
    const LineFit line = les1(u, pr.mu);
    const double re4 = mufit_test::dev_mag / line.slope;
    EXPECT_NEAR(run.a[0], std::log10(re4 * re4 * re4 * re4), 5e-4);
    EXPECT_NEAR(run.a[1], line.intercept + mufit_test::dev_mag, 2e-3);
    EXPECT_TRUE(std::isfinite(run.fiterr));
}

// ---------------------------------------------------------------------------
// curfit

TEST(Curfit, NoMorePointsThanParametersChangesNothing)
{
    const Profile p = make_profile(4, 40.0, 0.03, 3);
    std::array<float, 4> a{0.7f, 20.f, 10.f, 20.f};
    const auto a0 = a;
    std::array<float, 4> sa{};
    const std::array<float, 4> d{0.1f, 1.f, 1.f, 1.f};
    float lambda = 0.001f;
    std::vector<float> yfit(4, 7.0f);
    EXPECT_EQ(curfit(p.r, p.mu, p.sigma, 4, 1, a, d, sa, lambda, yfit), 0.0f);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(lambda, 0.001f);
    EXPECT_EQ(yfit, std::vector<float>(4, 7.0f));
}

TEST(Curfit, AnAcceptedStepLowersChiSquareAndLambda)
{
    const Profile p = make_profile(30, 40.0, 0.05, 5);
    std::array<float, 4> a{0.6f, 20.f, 10.f, 20.4f};
    std::array<float, 4> sa{};
    float lambda = 0.001f;
    std::vector<float> yfit(30);
    std::vector<float> start(30);
    for (int i = 0; i < 30; ++i)
        start[i] = galaxy(p.r[i], a);
    const float chi_start = fchisq(p.mu, p.sigma, 26, 1, start);
    std::array<float, 4> d{0.1f, 1.f, a[2] / 10, 1.f};
    const float chi = curfit(p.r, p.mu, p.sigma, 4, 1, a, d, sa, lambda, yfit);
    EXPECT_LT(chi, chi_start);
    EXPECT_FLOAT_EQ(chi, fchisq(p.mu, p.sigma, 26, 1, yfit));
    // Each rejected trial raised lambda tenfold; the accepted one lowered it.
    const double steps = std::log10(lambda / 0.001f);
    EXPECT_NEAR(steps, std::round(steps), 1e-4);
    EXPECT_LE(std::round(steps), curfit_max_rejections - 1);
    for (float s : sa)
        EXPECT_TRUE(std::isfinite(s) && s > 0);
}

TEST(Curfit, ZeroWeightsPrintTheirLinesAndAnEqualChiSquareIsAccepted)
{
    // Infinite sigmas: every weight is 0, every chi-square 0, so the trial
    // equals the start and is accepted.
    const Profile p = make_profile(6, 40.0, 0.03, 3);
    const std::vector<float> sig(6, std::numeric_limits<float>::infinity());
    std::array<float, 4> a{0.8f, 20.5f, 12.f, 20.f};
    std::array<float, 4> sa{};
    std::array<float, 4> d{0.1f, 1.f, 1.2f, 1.f};
    float lambda = 0.001f;
    std::vector<float> yfit(6);
    float chi = -1;
    const std::string out = captured([&] { chi = curfit(p.r, p.mu, sig, 4, 1, a, d, sa, lambda, yfit); });
    EXPECT_EQ(chi, 0.0f);
    EXPECT_FLOAT_EQ(lambda, 0.0001f);
    // nterms (nterms + 1) / 2 = 10 lines per point of zero weight.
    EXPECT_EQ(mufit_test::count_lines(out, " 0-WEIGHT"), 60);
    EXPECT_EQ(lines_of(out).size(), 60u);
}

}  // namespace
