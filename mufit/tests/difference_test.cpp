// The difference mode: the victim comparison, the folding of position-angle
// differences, the difference curves and the difference mean.  Expected
// differences come from Lagrange interpolation in double precision over the
// same four-point window, not from the routine under test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "difference.hpp"
#include "failure.hpp"
#include "image_fixtures.hpp"

namespace {

using namespace tambor::mufit;
using fixtures::captured;
using fixtures::StdinFrom;
using fixtures::TempDir;
using MufitRun = tambor::mufit::Run;

// One profile: major-axis and mean radii, surface brightness, ellipticity,
// position angle per point.
struct Profile {
    // Parallel vectors with one entry per point; put reads all of them by the index of r, so each
    // must be as long as r, and make keeps them so.
    std::vector<float> r, logr, mu, ell, pa;
    // The mean radii; make sets rmean to 0.8 R, and logrmean is log10 of that value taken in
    // float.
    std::vector<float> rmean, logrmean;
};

// A profile from R and three functions of it; the mean radii are 0.8 R.
template <class Mu, class Ell, class Pa>
Profile make(const std::vector<float>& r, Mu mu, Ell ell, Pa pa)
{
    // Each radius pushes one entry into all seven vectors. The three functions are evaluated in
    // double and cast to float, while both logarithms are taken in float from v. For R = 0 log10
    // gives minus infinity, which is why the central-point test overwrites logr[0] afterwards.
    Profile p;
    for (float v : r) {
        p.r.push_back(v);
        p.logr.push_back(std::log10(v));
        p.mu.push_back(static_cast<float>(mu(v)));
        p.ell.push_back(static_cast<float>(ell(v)));
        p.pa.push_back(static_cast<float>(pa(v)));
        p.rmean.push_back(0.8f * v);
        p.logrmean.push_back(std::log10(0.8f * v));
    }
    return p;
}

// Copies a profile into store slot k. Store points are numbered from 1, so store point j takes
// vector entry j - 1.
void put(MufitRun& run, int k, const Profile& p)
{
    Store& s = run.store;
    Slot& sl = s.at(k);
    sl.n = static_cast<int>(p.r.size());
    sl.first = 1;
    // For an empty profile n is 0 and the loop is skipped, so rmin and rmax stay 0; otherwise both
    // start at the first radius and widen to cover every point.
    sl.rmin = sl.rmax = p.r.empty() ? 0.0f : p.r[0];
    for (int j = 1; j <= sl.n; ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        s.r(j, k) = p.r[i];
        s.logr(j, k) = p.logr[i];
        s.mu(j, k) = p.mu[i];
        s.ell(j, k) = p.ell[i];
        s.pa(j, k) = p.pa[i];
        s.rmean(j, k) = p.rmean[i];
        s.logrmean(j, k) = p.logrmean[i];
        // The fourth root of R; the curves test uses it as the x of plot kind 3.
        s.r4(j, k) = std::pow(p.r[i], 0.25f);
        sl.rmin = std::min(sl.rmin, p.r[i]);
        sl.rmax = std::max(sl.rmax, p.r[i]);
    }
}

// Makes `run` a run with the reference in slot 1 and victims in slots 2 ..
void with(MufitRun& run, const Profile& ref, const std::vector<Profile>& victims)
{
    // Slot 1 is the reference and victims fill slots 2 onwards. nread counts the reference as
    // well, nprof counts only the victims, and diff.nref is the number of reference points.
    run.mode = 1;
    put(run, 1, ref);
    for (std::size_t m = 0; m < victims.size(); ++m) put(run, static_cast<int>(m) + 2, victims[m]);
    run.nread = static_cast<int>(victims.size()) + 1;
    run.nprof = run.nread - 1;
    run.diff.nref = static_cast<int>(ref.r.size());
}

// Lagrange interpolation through the window of four points that the Newton
// routine takes: two below x0 and two above, moved to stay inside the curve.
double lagrange(const std::vector<float>& x, const std::vector<float>& y, double x0)
{
    // With fewer than four points the whole curve is the window: three points give the quadratic,
    // one point gives its own y. With no points m is 0 and the sum is 0.
    const int n = static_cast<int>(x.size());
    const int m = std::min(4, n);
    // If no x lies above x0, the window is the last m points.
    int i1 = n - m;  // from 0
    for (int i = 0; i < n; ++i)
        if (x[static_cast<std::size_t>(i)] > x0) {
            // The first point strictly above x0 at index i starts the window at i - 2. For
            // example, i = 2 gives the window 0 .. 3, and i = 0 or 1 is clamped to 0.
            i1 = std::max(i - 2, 0);
            break;
        }
    // Keeps the window from running past the end: with 6 points and i = 5, the start is 3 rather
    // than 3 + 1.
    i1 = std::min(i1, n - m);
    double s = 0.0;
    for (int a = i1; a < i1 + m; ++a) {
        double l = y[static_cast<std::size_t>(a)];
        for (int b = i1; b < i1 + m; ++b)
            if (b != a)
                l *= (x0 - x[static_cast<std::size_t>(b)]) /
                     (x[static_cast<std::size_t>(a)] - x[static_cast<std::size_t>(b)]);
        s += l;
    }
    return s;
}

// Reference radii 1 .. 12 and victim radii 2 .. 9, so reference points 1, 10 and 12 fall outside
// the victim.
const std::vector<float> ref_r = {1, 2, 3, 4, 6, 8, 10, 12};
const std::vector<float> vic_r = {2, 2.5f, 3.5f, 5, 7, 9};

Profile reference()
{
    // The reference has a constant ellipticity of 0.3 and a constant position angle of 10.
    return make(ref_r, [](double r) { return 18.0 + 2.5 * std::log10(r) + 0.01 * r; },
                [](double) { return 0.3; }, [](double) { return 10.0; });
}
Profile victim()
{
    // The victim's ellipticity is linear in R and its angle is 170 + 2 R. The angle difference 10
    // - (170 + 2 R) then runs from -164 to -178, so every compared point needs folding.
    return make(vic_r, [](double r) { return 18.4 + 2.2 * std::log10(r) + 0.02 * r * r * 0.1; },
                [](double r) { return 0.1 + 0.02 * r; }, [](double r) { return 170.0 + 2.0 * r; });
}

// Differences from -90 to 90 stay as given, and others move by whole half-turns into that range.
// The cases 270 gives 90 and -270 gives -90 show that both ends can be reached, and 455 needs
// three half-turns to give -85.
TEST(FoldAngle, HalfTurnsIntoPlusMinus90)
{
    const struct {
        float d, want;
    } cases[] = {{170, -10}, {-100, 80}, {90, 90},   {-90, -90}, {90.5f, -89.5f}, {0, 0},
                 {270, 90},  {-270, -90}, {280, -80}, {-300, 60}, {455, 95 - 180}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(fold_angle(c.d), c.want) << c.d;
}

// The four answers, as the tests in this file use them, are: keep the stored log R, the magnitude
// shift delta, the radius shift DLOGR, and compare on the mean radii.
TEST(Compare, DifferencesInsideTheVictimRangeOnly)
{
    const Profile ref = reference();
    const Profile vic = victim();
    MufitRun run;
    with(run, ref, {vic});
    compare(run.store, run.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    // The victim radius range: victim 2 .. 9 inside reference 1 .. 12.
    EXPECT_FLOAT_EQ(run.store.at(2).rmin, 2.0f);
    EXPECT_FLOAT_EQ(run.store.at(2).rmax, 9.0f);
    const Difference& d = run.diff;
    // Reference points 1 .. 8 are checked against the victim range 2 .. 9, so R 1, 10 and 12 must
    // carry the outside marker.
    for (int i = 1; i <= 8; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const float r = ref_r[k];
        if (r < 2.0f || r > 9.0f) {
            EXPECT_EQ(d.dmu(i, 1), outside) << r;
            EXPECT_EQ(d.dell(i, 1), outside) << r;
            continue;
        }
        // The surface brightness is interpolated in log R at the reference log R, which is why the
        // expected value passes logr rather than r.
        EXPECT_NEAR(d.dmu(i, 1), ref.mu[k] - lagrange(vic.logr, vic.mu, ref.logr[k]), 2e-5) << r;
        // The victim ellipticity is linear in R, so any interpolation through its points
        // reproduces it exactly, and the expected value is written in closed form.
        EXPECT_NEAR(d.dell(i, 1), 0.3 - (0.1 + 0.02 * r), 1e-5) << r;
        // 10 - (170 + 2 R) is below -90: one half-turn up.
        EXPECT_NEAR(d.dpa(i, 1), 10.0 - (170.0 + 2.0 * r) + 180.0, 1e-3) << r;
    }
}

TEST(Compare, DeltaAndDlogrShiftTheVictim)
{
    const Profile ref = reference();
    const Profile vic = victim();
    MufitRun plain;
    with(plain, ref, {vic});
    compare(plain.store, plain.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    MufitRun shifted;
    with(shifted, ref, {vic});
    compare(shifted.store, shifted.diff, 2, VictimAnswers{true, 0.2f, 0.0f, false});
    // Points 2 .. 6 are R 2 .. 8, all inside the range. A delta of 0.2 lowers each
    // surface-brightness difference by exactly 0.2.
    for (int i = 2; i <= 6; ++i) EXPECT_NEAR(shifted.diff.dmu(i, 1), plain.diff.dmu(i, 1) - 0.2f, 1e-5);

    MufitRun moved;
    with(moved, ref, {vic});
    compare(moved.store, moved.diff, 2, VictimAnswers{true, 0.0f, 0.1f, false});
    // 10^0.1 is about 1.2589. A DLOGR of 0.1 multiplies every victim radius by this factor and
    // adds 0.1 to its log. compare writes the shifted values back into slot 2, so they are read
    // back from the store.
    const double f = std::pow(10.0, 0.1);
    const Store& s = moved.store;
    std::vector<float> r, lr;
    for (int j = 1; j <= 6; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        EXPECT_NEAR(s.r(j, 2), vic_r[k] * f, 1e-5);
        EXPECT_NEAR(s.logr(j, 2), vic.logr[k] + 0.1, 1e-6);
        // The mean radii take the same shift.
        EXPECT_NEAR(s.rmean(j, 2), vic.rmean[k] * f, 1e-5);
        EXPECT_NEAR(s.logrmean(j, 2), vic.logrmean[k] + 0.1, 1e-6);
        // The expected differences interpolate over the shifted radii collected here, not over the
        // victim's own radii.
        r.push_back(s.r(j, 2));
        lr.push_back(s.logr(j, 2));
    }
    // Range 2 x 10^0.1 .. 9 x 10^0.1: reference points 3, 4, 6, 8, 10.
    EXPECT_NEAR(s.at(2).rmin, 2.0 * f, 1e-5);
    EXPECT_NEAR(s.at(2).rmax, 9.0 * f, 1e-5);
    // Reference R 2 lies below the shifted lower end of about 2.518.
    EXPECT_EQ(moved.diff.dmu(2, 1), outside);
    for (int i = 3; i <= 7; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        EXPECT_NEAR(moved.diff.dmu(i, 1), ref.mu[k] - lagrange(lr, vic.mu, ref.logr[k]), 2e-5) << i;
        EXPECT_NEAR(moved.diff.dell(i, 1), 0.3 - lagrange(r, vic.ell, ref_r[k]), 1e-5) << i;
    }
    // Reference R 12 lies above the shifted upper end of about 11.33.
    EXPECT_EQ(moved.diff.dmu(8, 1), outside);
}

TEST(Compare, LogRFromRUnlessKept)
{
    Profile vic = victim();
    // The log R values no longer match log10 R, so the store shows which of the two compare used.
    for (float& l : vic.logr) l += 0.05f;  // stored log R off by 0.05
    const Profile ref = reference();
    MufitRun kept;
    with(kept, ref, {vic});
    compare(kept.store, kept.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    MufitRun fresh;
    with(fresh, ref, {vic});
    compare(fresh.store, fresh.diff, 2, VictimAnswers{false, 0.0f, 0.0f, false});
    for (int j = 1; j <= 6; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        // With the first answer true, the stored log R survives unchanged.
        EXPECT_FLOAT_EQ(kept.store.logr(j, 2), vic.logr[k]);
        // With the first answer false, the log R is recomputed from R and the 0.05 offset
        // disappears.
        EXPECT_FLOAT_EQ(fresh.store.logr(j, 2), std::log10(vic_r[k]));
    }
}

TEST(Compare, MeanOnlyComparesOnMeanRadii)
{
    const Profile ref = reference();
    const Profile vic = victim();
    MufitRun run;
    with(run, ref, {vic});
    // Mean-only comparison with DLOGR 0.1: the shifted mean radii run from about 2.014 to 9.064.
    // Reference mean radii at points 3 .. 7 (2.4 .. 8.0) lie inside that range.
    compare(run.store, run.diff, 2, VictimAnswers{true, 0.0f, 0.1f, true});
    const Store& s = run.store;
    std::vector<float> rm, lrm;
    for (int j = 1; j <= 6; ++j) {
        // Read back after compare, so these carry the 10^0.1 shift.
        rm.push_back(s.rmean(j, 2));
        lrm.push_back(s.logrmean(j, 2));
    }
    for (int i = 3; i <= 7; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        EXPECT_NEAR(run.diff.dmu(i, 1), ref.mu[k] - lagrange(lrm, vic.mu, ref.logrmean[k]), 2e-5) << i;
        EXPECT_NEAR(run.diff.dell(i, 1), 0.3 - lagrange(rm, vic.ell, ref.rmean[k]), 1e-5) << i;
    }
}

TEST(Compare, ShortAndEmptyVictimsNeverFail)
{
    const Profile ref = reference();
    // Three points: the quadratic through all of them.
    const Profile three = make({2, 5, 9}, [](double r) { return 18.0 + 0.1 * r * r; },
                               [](double) { return 0.2; }, [](double) { return 5.0; });
    MufitRun run;
    with(run, ref, {three});
    compare(run.store, run.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    // Reference point 3 (R 3) lies inside 2 .. 9, and the three-point window makes lagrange the
    // quadratic.
    EXPECT_NEAR(run.diff.dmu(3, 1), ref.mu[2] - lagrange(three.logr, three.mu, ref.logr[2]), 2e-5);
    // One point: its own values, at the one radius the ranges share.
    const Profile one = make({4}, [](double) { return 19.0; }, [](double) { return 0.2; },
                             [](double) { return 5.0; });
    MufitRun single;
    with(single, ref, {one});
    compare(single.store, single.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    // The victim range shrinks to R 4 alone, and only reference point 4 sits there, so its
    // difference is taken against the victim's one value.
    EXPECT_NEAR(single.diff.dmu(4, 1), ref.mu[3] - 19.0f, 1e-5);
    load_difference_curves(single.store, single.diff, single.nprof, single.plot.kx, single.plot.ky, single.plot.x,
                           single.plot.y);
    // load_difference_curves keeps the point count of curve 1 in store slot 1, so the single
    // compared point gives one curve point.
    EXPECT_EQ(single.store.at(1).n, 1);
    // No point: no difference, no curve point.
    Profile none;
    MufitRun empty;
    with(empty, ref, {none});
    compare(empty.store, empty.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    // An empty victim leaves every reference point marked outside and does not fail.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(empty.diff.dmu(i, 1), outside);
    load_difference_curves(empty.store, empty.diff, empty.nprof, empty.plot.kx, empty.plot.ky, empty.plot.x,
                           empty.plot.y);
    EXPECT_EQ(empty.store.at(1).n, 0);
}

TEST(Compare, CentralPointHasNoAngleDifference)
{
    Profile ref = make({0, 1, 2, 4}, [](double) { return 18.0; }, [](double) { return 0.1; },
                       [](double) { return 40.0; });
    ref.logr[0] = -5.0f;
    Profile vic = make({0, 1, 2, 4}, [](double) { return 18.5; }, [](double) { return 0.1; },
                       [](double) { return 120.0; });
    vic.logr[0] = -5.0f;
    MufitRun run;
    with(run, ref, {vic});
    compare(run.store, run.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    // At R 0 the angle difference is exactly 0 even though the angles differ by 80.
    EXPECT_EQ(run.diff.dpa(1, 1), 0.0f);
    // At R 1 the difference of -80 already lies within ±90, so it is not folded.
    EXPECT_FLOAT_EQ(run.diff.dpa(2, 1), 40.0f - 120.0f);
}

TEST(Curves, ReferencePointsInRangeForAnyKind)
{
    MufitRun run;
    // The second victim in slot 3 has radii 1, 3, 5, so it covers reference R 1 .. 4.
    with(run, reference(), {victim(), make({1, 3, 5}, [](double) { return 19.0; },
                                                [](double) { return 0.2; },
                                                [](double) { return 12.0; })});
    compare(run.store, run.diff, 2, VictimAnswers{true, 0.0f, 0.0f, false});
    compare(run.store, run.diff, 3, VictimAnswers{true, 0.0f, 0.0f, false});
    // The units digit of kind picks x and the tens digit picks the difference. Kinds 1 .. 4 give
    // R, log R, R^0.25 and mean R, and 7 falls to surface brightness as the x. Tens 0, 1 and 2
    // give the magnitude, ellipticity and angle differences.
    for (int kind : {1, 2, 13, 24, 7}) {
        run.plot.kind = kind;
        run.plot.kx = kind % 10;
        run.plot.ky = kind / 10;
        load_difference_curves(run.store, run.diff, run.nprof, run.plot.kx, run.plot.ky, run.plot.x, run.plot.y);
        // Curve 1: reference points at R 2, 3, 4, 6, 8; curve 2: R 1, 2, 3, 4.
        ASSERT_EQ(run.store.at(1).n, 5) << kind;
        ASSERT_EQ(run.store.at(2).n, 4) << kind;
        // Curve 1 begins at reference point 2 (R 2, the first inside 2 .. 9), and curve 2 begins
        // at point 1.
        const int first_point[] = {2, 1};
        for (int c = 1; c <= 2; ++c) {
            const int i = first_point[c - 1];
            const Grid& xs = kind % 10 == 1 ? run.store.r
                             : kind % 10 == 2 ? run.store.logr
                             : kind % 10 == 3 ? run.store.r4
                             : kind % 10 == 4 ? run.store.rmean
                                              : run.store.mu;
            const Grid& ys = kind / 10 == 0 ? run.diff.dmu : kind / 10 == 1 ? run.diff.dell : run.diff.dpa;
            // Curve c takes its x from the reference slot and its y from difference column c; only
            // the first point of each curve is checked.
            EXPECT_EQ(run.plot.x(1, c), xs(i, 1)) << kind;
            EXPECT_EQ(run.plot.y(1, c), ys(i, c)) << kind;
        }
    }
}

TEST(CurveMean, PointsInsideTheRangeOnly)
{
    // x 1 .. 5, y 0.1, 0.3, 0.2, 0.6, -0.2; the expected values from the
    // points inside each range, in double precision.
    const float x[] = {1, 2, 3, 4, 5};
    const float y[] = {0.1f, 0.3f, 0.2f, 0.6f, -0.2f};
    // The expected mean and sample deviation, with n - 1 in the divisor and zero for one point.
    // For 1.5 .. 4 the values are 0.3, 0.2 and 0.6, giving a mean of 0.3667 and a deviation of
    // sqrt(0.0867 / 2) ≈ 0.208.
    const auto sample = [&](std::vector<int> inside) {
        double m = 0.0, ss = 0.0;
        for (int j : inside) m += y[j];
        m /= static_cast<double>(inside.size());
        for (int j : inside) ss += (y[j] - m) * (y[j] - m);
        const double dev = inside.size() > 1 ? std::sqrt(ss / static_cast<double>(inside.size() - 1)) : 0.0;
        return std::array<double, 2>{m, dev};
    };
    const struct {
        float lower, upper;
        std::vector<int> inside;
    } cases[] = {
        {1.5f, 4.0f, {1, 2, 3}}, {1.0f, 5.0f, {0, 1, 2, 3, 4}}, {4.0f, 4.0f, {3}}, {-1.0f, 2.0f, {0, 1}},
        {6.0f, 9.0f, {}},        {4.0f, 2.0f, {}},
    };
    for (const auto& c : cases) {
        const CurveMean m = curve_mean(x, y, c.lower, c.upper);
        ASSERT_EQ(m.n, static_cast<int>(c.inside.size())) << c.lower << " " << c.upper;
        if (c.inside.empty()) continue;
        const auto want = sample(c.inside);
        EXPECT_NEAR(m.mean, want[0], 1e-12) << c.lower << " " << c.upper;
        EXPECT_NEAR(m.deviation, want[1], 1e-12) << c.lower << " " << c.upper;
    }
    // Only the points given count.
    EXPECT_EQ(curve_mean(std::span(x, 2), std::span(y, 2), 1.0f, 5.0f).n, 2);
    EXPECT_EQ(curve_mean({}, {}, 1.0f, 5.0f).n, 0);
}

// One run of the mean question: the stdin text, the exact output, the expected return, and slot
// 3's shift afterwards.
struct MeanCase {
    std::string answers;
    std::string out;
    bool replot;
    float shift;  // of slot 3
};

TEST(DifferenceMean, MeanDeviationAndFewPoints)
{
    // Curve 2 (victim 3): x 1 .. 5, y 0.1, 0.3, 0.2, 0.6, -0.2.
    const MeanCase cases[] = {
        {"3\n1.5 4\n", "  data no.=  x lower, upper limits =  <DIFF> =   0.367 +-  0.208\n", true, 0.36666667f},
        {"3\n1 5\n", "  data no.=  x lower, upper limits =  <DIFF> =   0.200 +-  0.292\n", true, 0.2f},
        {"3\n4 4\n", "  data no.=  x lower, upper limits =  <DIFF> =   0.600 (one point: no deviation)\n", true,
         0.6f},
        {"3\n6 9\n", "  data no.=  x lower, upper limits =  <DIFF> : no point between the limits\n", true, 7.0f},
        {"1\n", "  data no.=", false, 7.0f},
        {"4\n", "  data no.=", false, 7.0f},
    };
    TempDir dir;
    for (const MeanCase& c : cases) {
        MufitRun run;
        run.mode = 1;
        run.nread = 3;
        run.nprof = 2;
        run.store.at(2).n = 5;
        // Preset so that each case shows whether the mean replaced it; with no point between the
        // limits it stays 7.
        run.store.at(3).shift = 7.0f;
        const float ys[] = {0.1f, 0.3f, 0.2f, 0.6f, -0.2f};
        for (int j = 1; j <= 5; ++j) {
            run.plot.x(j, 2) = static_cast<float>(j);
            run.plot.y(j, 2) = ys[j - 1];
        }
        StdinFrom in(dir, c.answers);
        // Data number 3 is the second victim, which is curve 2. The answers 1 and 4 stop after the
        // number question, return false and print nothing beyond the prompt.
        bool replot = false;
        EXPECT_EQ(captured([&] { replot = difference_mean(run.store, run.plot, run.nread); }), c.out) << c.answers;
        EXPECT_EQ(replot, c.replot) << c.answers;
        EXPECT_FLOAT_EQ(run.store.at(3).shift, c.shift) << c.answers;
        if (c.replot) {
            // The lower limit becomes the lower x scale; substr(2) skips "3\n" and stof reads the
            // first number of the limits line.
            EXPECT_EQ(run.plot.lo[0][0], std::stof(c.answers.substr(2)));
            EXPECT_EQ(run.plot.lo[1][0], 0.0f);  // the other scales unchanged
        }
    }
}

// With one victim there is no choice of data number, so the output has no "data no.=" prompt. The
// values -0.5 and -0.7 give a mean of -0.6 and a deviation of sqrt(0.02) ≈ 0.141.
TEST(DifferenceMean, TwoProfilesAskNoNumber)
{
    TempDir dir;
    MufitRun run;
    run.mode = 1;
    run.nread = 2;
    run.nprof = 1;
    run.store.at(1).n = 2;
    run.plot.x(1, 1) = 1.0f;
    run.plot.x(2, 1) = 2.0f;
    run.plot.y(1, 1) = -0.5f;
    run.plot.y(2, 1) = -0.7f;
    StdinFrom in(dir, "0 10\n");
    EXPECT_EQ(captured([&] { difference_mean(run.store, run.plot, run.nread); }),
              "  x lower, upper limits =  <DIFF> =  -0.600 +-  0.141\n");
    // The upper limit becomes the upper x scale.
    EXPECT_FLOAT_EQ(run.plot.hi[0][0], 10.0f);
}

TEST(DifferenceMean, OneOriginalProfileHasNoCurve)
{
    TempDir dir;
    MufitRun run;
    run.mode = 1;
    run.nread = 1;
    run.nprof = 0;
    StdinFrom in(dir, "");
    bool replot = true;
    // With only the reference read there is no curve: nothing is printed, nothing is read, and
    // there is no replot.
    EXPECT_EQ(captured([&] { replot = difference_mean(run.store, run.plot, run.nread); }), "");
    EXPECT_FALSE(replot);
}

TEST(Legend, PlusForTheReferenceMinusForVictims)
{
    Slot s;
    s.title = tambor::text::fit("NGC3115   first entry of the library here", 40);
    // The sign is followed by the first 30 characters of the title, 31 characters in all.
    EXPECT_EQ(difference_legend_text(s, 1), "+NGC3115   first entry of the l");
    EXPECT_EQ(difference_legend_text(s, 2), "-NGC3115   first entry of the l");
}

}  // namespace

namespace {

// A profile file of three points (records in the fixed columns of a profile
// record; fields 1-3 and 8-9 only).
std::string profile_file(const std::string& title, const std::vector<std::array<float, 5>>& rows)
{
    // A header line, the title line ending in " R", and four filler lines come before the points.
    std::string s = "profile file\n   " + tambor::text::fit(title, 40) + " R\n h\n h\n h\n h\n";
    for (const auto& v : rows) {
        char buf[160];
        // The fields are R (columns 5-12), log R, surface brightness to column 27, 57 blanks, then
        // ellipticity and angle, ending at column 99. Each row array is ordered R, log R, mu,
        // ellipticity, angle.
        std::snprintf(buf, sizeof buf, "    %8.2f %8.3f %7.3f%57s%5.3f%10.2f\n", v[0], v[1], v[2], "", v[3], v[4]);
        s += buf;
    }
    return s;
}

// The answers of a whole dialogue with the shift: every prefix of them ends
// in a Failure naming the question, never in a hang or a plot.
TEST(Dialogue, EndOfInputAtEveryQuestionFails)
{
    TempDir dir(true);
    fixtures::write_text(dir / "ref.pr", profile_file("REF", {{1, 0, 18, 0.1f, 10}, {2, 0.301f, 19, 0.2f, 12},
                                                              {4, 0.602f, 20, 0.3f, 14}}));
    fixtures::write_text(dir / "vic.pr", profile_file("VIC", {{1, 0, 18.5f, 0.1f, 10}, {3, 0.477f, 19.5f, 0.2f, 12}}));
    // From the failure messages below, answer 2 is the number of original profiles and the last
    // two are delta and DLOGR.
    const std::vector<std::string> answers = {"y", "2", "ref", "", "vic", "1", "0.2", "0.1"};
    // Prefix k holds answers 0 .. k - 1, so even the longest prefix lacks DLOGR. Stdout is
    // captured only to keep it out of the test log.
    for (std::size_t k = 0; k < answers.size(); ++k) {
        std::string text;
        for (std::size_t i = 0; i < k; ++i) text += answers[i] + "\n";
        MufitRun run;
        run.mode = 1;
        StdinFrom in(dir, text);
        testing::internal::CaptureStdout();
        EXPECT_THROW(difference_dialogue(run), tambor::Failure) << "answers given: " << k;
        testing::internal::GetCapturedStdout();
    }
    // All of them: a comparison of the one victim, no plot (the caller's).
    std::string text;
    for (const auto& a : answers) text += a + "\n";
    MufitRun run;
    run.mode = 1;
    StdinFrom in(dir, text);
    captured([&] { difference_dialogue(run); });
    // The reference plus one victim gives nread 2. nref counts the reference file's three points,
    // and a screen id of 0 means no plot was opened.
    EXPECT_EQ(run.nread, 2);
    EXPECT_EQ(run.nprof, 1);
    EXPECT_EQ(run.diff.nref, 3);
    EXPECT_EQ(run.plots.screen.id, 0);
    // Victim R 1 .. 3 shifted by 10^0.1: reference point 2 alone is compared.
    EXPECT_EQ(run.diff.dmu(1, 1), outside);
    // The shifted victim spans about 1.259 .. 3.777, which holds R 2 but not R 1 or R 4.
    EXPECT_NE(run.diff.dmu(2, 1), outside);
    EXPECT_EQ(run.diff.dmu(3, 1), outside);
}

TEST(Dialogue, UnreadableAnswersFail)
{
    TempDir dir(true);
    fixtures::write_text(dir / "ref.pr", profile_file("REF", {{1, 0, 18, 0.1f, 10}, {2, 0.301f, 19, 0.2f, 12}}));
    fixtures::write_text(dir / "vic.pr", profile_file("VIC", {{1, 0, 18.5f, 0.1f, 10}, {3, 0.477f, 19.5f, 0.2f, 12}}));
    const struct {
        std::string answers, message;
    } cases[] = {
        {"n\nx\n", "cannot read \"x\" as a digit (answer to \"the number of original profiles\")"},
        {"n\n-\n", "cannot read \"-\" as a digit (answer to \"the number of original profiles\")"},
        {"y\n2\nref\n1\nvic\n1\n0.2.1\n", "delta: cannot read \"0.2.1\" in columns 1-10 as a number"},
        {"y\n2\nref\n1\nvic\n1\n\nabc\n", "DLOGR: cannot read \"abc\" in columns 1-10 as a number"},
    };
    for (const auto& c : cases) {
        MufitRun run;
        run.mode = 1;
        StdinFrom in(dir, c.answers);
        testing::internal::CaptureStdout();
        try {
            difference_dialogue(run);
            // Reached only if the dialogue returns, which every case here must not do.
            ADD_FAILURE() << "no failure for " << c.answers;
        } catch (const tambor::Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST(Dialogue, ZeroOrOneOriginalProfileReadsTheReferenceAlone)
{
    TempDir dir(true);
    fixtures::write_text(dir / "ref.pr", profile_file("REF", {{1, 0, 18, 0.1f, 10}, {2, 0.301f, 19, 0.2f, 12}}));
    for (const char* n : {"0", "1"}) {
        MufitRun run;
        run.mode = 1;
        // After n, the count and the reference name, the final 1 completes the reference answers;
        // no victim filename is supplied.
        StdinFrom in(dir, std::string("n\n") + n + "\nref\n1\n");
        const std::string out = captured([&] { difference_dialogue(run); });
        EXPECT_EQ(run.nread, 1) << n;
        EXPECT_EQ(run.nprof, 0) << n;
        // No filename prompt may follow the "profile to be compared" text.
        EXPECT_EQ(out.find("Type Source filename", out.find("profile to be compared")), std::string::npos);
    }
}

}  // namespace
