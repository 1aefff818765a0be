// The fitting dialogue: its small routines, and whole dialogues on synthetic
// profiles of known parameters, checked against an independent minimiser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "edit.hpp"
#include "failure.hpp"
#include "fitting.hpp"
#include "helpers.hpp"
#include "image_fixtures.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::count_lines;
using mufit_test::lines_of;

// A NaN radius, to show where sort puts it.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();

// Plotted points of one or more curves for the dialogue.
struct Plotted {
    // Coordinates are addressed 1-based as (point, curve).
    PlotState p;
    // npts[k] counts the points of curve k + 1.
    std::array<int, max_slots> npts{};
    int nprof = 0;
    // Appends a curve in the next slot; nprof counts curves from 1, so the number of curves must
    // stay within max_slots.
    void add(const std::vector<double>& x, const std::vector<double>& y)
    {
        ++nprof;
        for (std::size_t j = 0; j < x.size(); ++j) {
            p.x(static_cast<int>(j) + 1, nprof) = static_cast<float>(x[j]);
            p.y(static_cast<int>(j) + 1, nprof) = static_cast<float>(y[j]);
        }
        npts[static_cast<std::size_t>(nprof - 1)] = static_cast<int>(x.size());
    }
};

// A whole dialogue with scripted answers: what it printed.
struct Dialogue {
    fixtures::TempDir dir;
    ContourRecords records;
    // fit writes its contour records to records.path, which lies in this dialogue's own temporary
    // directory, so no test sees another's records.
    Dialogue() { records.path = dir / "ChiEll.dat"; }
    // The answers become standard input and everything fit prints is returned; errors "yes" turns
    // on the error estimation that writes the contour.
    std::string run(Plotted& d, const std::string& answers, const std::string& errors = "no")
    {
        fixtures::StdinFrom in(dir, answers);
        return fixtures::captured([&] { fit(d.p, d.npts, d.nprof, errors, records); });
    }
    // The contour records as lines; the file exists only after an error estimation.
    std::vector<std::string> contour() { return mufit_test::file_lines(records.path); }
};

// A number printed after `label` on a line of the output.
double value_after(const std::string& out, const std::string& label, int which = 0)
{
    // Takes the first line that holds label and reads which + 1 numbers after it, returning the
    // last: which 0 gives the first number, 1 the second.
    for (const auto& l : lines_of(out)) {
        const auto at = l.find(label);
        if (at == std::string::npos) continue;
        std::istringstream s(l.substr(at + label.size()));
        double v = 0;
        for (int i = 0; i <= which; ++i) s >> v;
        return v;
    }
    // A missing label fails the test and returns 0.
    ADD_FAILURE() << "no line with " << label << " in\n" << out;
    return 0;
}

// A pure r^(1/4) law, log Re 0.8 and mu_e 21.5, at R = 1 .. 40 in steps of
// 1.1, rounded to three decimals as a profile record holds them, with noise of
// the given sigma; x in R^(1/4).
void law_profile(Plotted& d, double sigma, std::uint32_t seed = 7)
{
    // Radii 1, 1.1, 1.21 and so on up to 40 give 39 points, since 1.1^38 is about 37.4 and 1.1^39
    // about 41.1.
    mufit_test::Noise noise(seed);
    std::vector<double> u, mu;
    for (double r = 1.0; r <= 40.0; r *= 1.1) {
        // x holds R^(1/4), so a fitting range for this profile is given in fourth roots.
        const double ur = std::round(std::pow(r, 0.25) * 1000) / 1000;
        u.push_back(ur);
        // The magnitude is rounded after the noise is added.
        mu.push_back(std::round((mufit_test::bulge_mag(r, 0.8, 21.5) + sigma * noise.gauss()) * 1000) / 1000);
    }
    d.add(u, mu);
}

// A bulge plus exponential disk, log Re 0.4, mu_e 20.9, h 8, mu0 21.2, at
// R = 0.4 .. 45 in steps of 1.1 (50 points), three decimals, with noise.
const std::vector<double> bd_true{0.4, 20.9, 8.0, 21.2};
void bulge_disk_profile(Plotted& d, double sigma, std::uint32_t seed = 11, double rmax = 45.0, double step = 1.1)
{
    mufit_test::Noise noise(seed);
    std::vector<double> r, mu;
    for (double x = 0.4; x <= rmax; x *= step) {
        // The radius is rounded to two decimals first and the model is evaluated at the rounded
        // radius, so mu carries only the noise and its own rounding.
        r.push_back(std::round(x * 100) / 100);
        mu.push_back(std::round((mufit_test::bulge_disk_mag(r.back(), bd_true) + sigma * noise.gauss()) * 1000) /
                     1000);
    }
    d.add(r, mu);
}

// ---------------------------------------------------------------------------
// fcalc, range marks, sort, labels

TEST(Fcalc, CompletesARangeFromRadiusOrFourthRoot)
{
    // Ranges are indexed [scale][range]: scale 0 radius, 1 log radius, 2 fourth root.
    Ranges lo{}, hi{};
    lo[0][1] = 16.0f;
    hi[0][1] = 81.0f;
    // Given in radius (scale 1), range 2: 16 and 81 give log 1.204 and fourth roots 2 and 3.
    fcalc(lo, hi, 1, 2);
    EXPECT_FLOAT_EQ(lo[1][1], std::log10(16.0f));
    EXPECT_FLOAT_EQ(lo[2][1], 2.0f);
    EXPECT_FLOAT_EQ(hi[2][1], 3.0f);
    EXPECT_EQ(lo[0][0], 0.0f);  // range 1 untouched

    lo[2][0] = 1.5f;
    hi[2][0] = 2.0f;
    // Given in fourth root (scale 3), range 1: 1.5 and 2 give radii 5.0625 and 16.
    fcalc(lo, hi, 3, 1);
    EXPECT_FLOAT_EQ(lo[0][0], 5.0625f);
    EXPECT_FLOAT_EQ(hi[0][0], 16.0f);
    EXPECT_FLOAT_EQ(hi[1][0], std::log10(16.0f));

    const Ranges before = lo;
    // Scale 2, log radius, completes nothing: every entry stays as it was.
    fcalc(lo, hi, 2, 1);
    EXPECT_EQ(lo, before);
}

TEST(RangeMarks, ArrowsAtBothLimitsInTheScaleOfThePlot)
{
    Ranges lo{}, hi{};
    // Limits of two ranges, filled in all three scales.
    lo = {{{1.0f, 10.0f}, {0.0f, 1.0f}, {1.0f, 1.7783f}}};
    hi = {{{5.0f, 30.0f}, {0.699f, 1.477f}, {1.4953f, 2.3403f}}};
    struct Case {
        int kx;
        std::size_t scale;
    };
    // Plot kinds 1, 4 and 7 take x from the radius scale, 2 and 5 from log radius, 3 and 6 from
    // the fourth root.
    for (const Case c : {Case{1, 0}, Case{4, 0}, Case{2, 1}, Case{5, 1}, Case{3, 2}, Case{6, 2}, Case{7, 0}}) {
        // Each range gives four marks, its lower and upper limit with marker 30, the first at y
        // 15.1 just above the bottom, then again with marker 31, the last at y 24.9 just below the
        // top; the last argument is the number of ranges, so one range gives four marks.
        const auto m = range_marks(lo, hi, 15.0f, 25.0f, c.kx, 2);
        ASSERT_EQ(m.size(), 8u) << c.kx;
        for (std::size_t k = 0; k < 2; ++k) {
            const auto* r = &m[4 * k];
            EXPECT_EQ(r[0].x, lo[c.scale][k]);
            EXPECT_EQ(r[1].x, hi[c.scale][k]);
            EXPECT_EQ(r[2].x, lo[c.scale][k]);
            EXPECT_EQ(r[3].x, hi[c.scale][k]);
            EXPECT_EQ(r[0].marker, 30);
            EXPECT_EQ(r[1].marker, 30);
            EXPECT_EQ(r[2].marker, 31);
            EXPECT_EQ(r[3].marker, 31);
            EXPECT_FLOAT_EQ(r[0].y, 15.1f);
            EXPECT_FLOAT_EQ(r[3].y, 24.9f);
        }
    }
    EXPECT_EQ(range_marks(lo, hi, 15.0f, 25.0f, 1, 1).size(), 4u);
}

TEST(Sort, IncreasingRadiusWithTiesLastFirstAndAnyMagnitude)
{
    std::vector<float> x{3.0f, 1.0f, 2.0f, 1.0f, 1500.0f, 999.0f, fnan, 0.5f};
    std::vector<float> y{30.0f, 10.0f, 20.0f, 11.0f, 1.5f, 9.99f, 7.0f, 5.0f};
    // Radius ascending, each y moving with its x; of equal radii the later pair comes first, so
    // (1, 11) precedes (1, 10); 999 and 1500 order by value and the NaN pair ends last.
    sort(x, y);
    const std::vector<float> xs{0.5f, 1.0f, 1.0f, 2.0f, 3.0f, 999.0f, 1500.0f};
    const std::vector<float> ys{5.0f, 11.0f, 10.0f, 20.0f, 30.0f, 9.99f, 1.5f};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_EQ(x[i], xs[i]) << i;
        EXPECT_EQ(y[i], ys[i]) << i;
    }
    EXPECT_TRUE(std::isnan(x[7]));
    EXPECT_EQ(y[7], 7.0f);
}

TEST(DiskLabels, ScaleLengthLosesItsDecimalsFrom1000)
{
    // Below 1000 the scale length shows three decimals; from 1000 only the decimal point remains.
    EXPECT_EQ(disk_labels(999.9f, 21.25f)[0], "  h\\dR\\u =   999.900");
    EXPECT_EQ(disk_labels(1000.0f, 21.25f)[0], "  h\\dR\\u =     1000.");
    EXPECT_EQ(disk_labels(8.0f, 21.25f)[1], "  \\gm\\d0\\u =  21.250");
    EXPECT_EQ(disk_labels(8.0f, 21.25f)[0].size(), fit_label_width);
}

TEST(BulgeDiskCurves, StepSwitchesAbove500AndTheDiskMustOutshineTheBulge)
{
    ModelCurves c;
    // With 500 as the last argument the 500-point grid ends at R^(1/4) = 10, R = 10000, log R = 4;
    // at 500.5 it switches to a step that puts the first point at 0.1 and the last at 50.
    EXPECT_TRUE(bulge_disk_curves(c, 1.0f, 20.0f, 0.1f, 21.0f, 500.0f));
    EXPECT_FLOAT_EQ(c.r4[499], 10.0f);
    EXPECT_FLOAT_EQ(c.r[499], 10000.0f);
    EXPECT_FLOAT_EQ(c.logr[499], 4.0f);
    bulge_disk_curves(c, 1.0f, 20.0f, 0.1f, 21.0f, 500.5f);
    EXPECT_FLOAT_EQ(c.r4[499], 50.0f);
    EXPECT_FLOAT_EQ(c.r4[0], 0.1f);
    // Equal intensities everywhere: the disk is visible nowhere.
    EXPECT_FALSE(bulge_disk_curves(c, 0.0f, 21.0f, 0.0f, 21.0f, 1.0f));
    EXPECT_NEAR(c.mag[2][7], 21.0f - 2.5f * std::log10(2.0f), 1e-5);
}

TEST(LogReErrors, TheEllipseExtentAlongLogRe)
{
    // Fields in order: centre offsets along log Re and mu_e, minor, major, angle in degrees; here
    // the centre is 0.01 along log Re.
    ErrorEllipse e{0.01f, 0.0f, 0.1f, 0.2f, 0.0f};  // major along log Re
    // Along log Re the extent is the semi-axis lying there plus the centre offset above and minus
    // it below: 0.2 + 0.01 and 0.2 - 0.01.
    EXPECT_NEAR(logre_errors(e).upper, 0.21f, 1e-6);
    EXPECT_NEAR(logre_errors(e).lower, 0.19f, 1e-6);
    e.angle = 90.0f;  // major along mu_e
    // At 90 degrees the minor axis lies along log Re: 0.1 + 0.01.
    EXPECT_NEAR(logre_errors(e).upper, 0.11f, 1e-6);
    e = {0.0f, 0.0f, 0.1f, 0.2f, 30.0f};
    // At 30 degrees the half-width along log Re is sqrt(major^2 cos^2 30 + minor^2 sin^2 30), the
    // same above and below with no centre offset.
    const float w = std::sqrt(0.04f * 0.75f + 0.01f * 0.25f);
    EXPECT_NEAR(logre_errors(e).upper, w, 1e-6);
    EXPECT_NEAR(logre_errors(e).lower, w, 1e-6);
}

// ---------------------------------------------------------------------------
// The model question and the plot-kind refusals

TEST(FitDialogue, ModelQuestionAndRefusalsChangeNothing)
{
    struct Case {
        const char* answer;
        int kind;
        const char* first;
    };
    // Here a first character k selects bulge plus disk, so kv counts as k, while K, V, x and an
    // empty answer fall to the law; the law is refused with kinds 1, 2, 4 and 13, bulge plus disk
    // with 3, 6 and 11.
    const Case cases[] = {
        {"v\n", 1, " Please plot profile in r**(1/4)-scale"}, {"K\n", 4, " Please plot profile in r**(1/4)-scale"},
        {"\n", 13, " Please plot profile in r**(1/4)-scale"},  {"x\n", 2, " Please plot profile in r**(1/4)-scale"},
        {"V\n", 4, " Please plot profile in r**(1/4)-scale"},
        {"k\n", 6, " Please plot profile in linear scale"},     {"k\n", 3, " Please plot profile in linear scale"},
        {"kv\n", 11, " Please plot profile in linear scale"},
    };
    for (const Case& c : cases) {
        Plotted d;
        law_profile(d, 0.0);
        d.p.kind = c.kind;
        d.p.model = 2;
        // Sentinels in the plot state, checked afterwards to show that a refusal writes nothing.
        d.p.lo[0][0] = 3.0f;
        d.p.fit_labels[0] = "keep";
        d.p.result[0] = 7.0f;
        d.p.curves.mag[0][0] = 5.0f;
        Dialogue dlg;
        const std::string out = dlg.run(d, c.answer, "yes");
        // The menu, the prompt with its default and the refusal are the whole output.
        EXPECT_EQ(out, std::string("\n   v : de Vaucouleurs\" law \n   k : Bulge + exponential disk \n"
                                   "         Select model  <v> = ") +
                           c.first + "\n   and try again \n\n")
            << c.answer << c.kind;
        EXPECT_EQ(d.p.model, 2);
        EXPECT_EQ(d.p.lo[0][0], 3.0f);
        EXPECT_EQ(d.p.fit_labels[0], "keep");
        EXPECT_EQ(d.p.result[0], 7.0f);
        EXPECT_EQ(d.p.curves.mag[0][0], 5.0f);
        EXPECT_FALSE(std::filesystem::exists(dlg.records.path));
    }
}

TEST(FitDialogue, EndOfInputAtAnyQuestionEndsTheRunWithAMessage)
{
    // Complete scripts: for the law the model, the range and the independent points; for bulge
    // plus disk the model, both ranges, the start parameters with their two values, the
    // simultaneous fit and the independent points.
    const std::string full_law = "v\n1 2.5\n10\n";
    const std::string full_bd = "k\n0.4 3\n2 45\ny\n0.4\n20.9\ny\n20\n";
    for (const std::string& script : {full_law, full_bd}) {
        for (std::size_t cut = 0; cut < script.size(); ++cut) {
            // Cuts fall only at line ends, so each shorter script stops before one whole question;
            // cut 0 gives no input at all, and the full script itself is never run.
            if (cut > 0 && script[cut - 1] != '\n') continue;
            Plotted d;
            if (script[0] == 'v') {
                law_profile(d, 0.02);
                d.p.kind = 6;
            } else {
                bulge_disk_profile(d, 0.02);
                d.p.kind = 4;
            }
            Dialogue dlg;
            // Running out of answers raises tambor::Failure instead of returning.
            EXPECT_THROW(dlg.run(d, script.substr(0, cut), "yes"), tambor::Failure) << script.substr(0, cut);
        }
    }
    // An answer that is not a number.
    Plotted d;
    law_profile(d, 0.0);
    d.p.kind = 6;
    Dialogue dlg;
    EXPECT_THROW(dlg.run(d, "v\n1 x\n"), tambor::Failure);
}

// ---------------------------------------------------------------------------
// The de Vaucouleurs branch

TEST(FitDialogue, LawRecoversThePureLawToTheRoundingOfTheRecords)
{
    Plotted d;
    law_profile(d, 0.0);
    d.p.kind = 6;
    Dialogue dlg;
    // The range 1 to 2.5 in R^(1/4) holds all 39 points, whose largest R^(1/4) is about 2.47.
    const std::string out = dlg.run(d, "v\n1 2.5\n");
    EXPECT_EQ(d.p.model, 1);
    // 0.0015 allows for the three-decimal rounding of the records.
    EXPECT_NEAR(value_after(out, " log (effective radius)   ="), 0.8, 0.0015);
    EXPECT_NEAR(value_after(out, "    effective brightness  ="), 21.5, 0.0015);
    EXPECT_EQ(value_after(out, "    number of data points ="), 39);
    EXPECT_LT(value_after(out, "    fitting error         ="), 0.002);
    // The range completed in all three scales, the model curve of the line.
    EXPECT_FLOAT_EQ(d.p.lo[0][0], 1.0f);
    // 2.5^4 = 39.0625: the upper limit carried from fourth root to radius.
    EXPECT_FLOAT_EQ(d.p.hi[0][0], 39.0625f);
    EXPECT_FLOAT_EQ(d.p.hi[1][0], std::log10(39.0625f));
    // Curve index 99 lies at R^(1/4) = 2, R = 16.
    EXPECT_FLOAT_EQ(d.p.curves.r4[99], 2.0f);
    EXPECT_FLOAT_EQ(d.p.curves.r[99], 16.0f);
    EXPECT_NEAR(d.p.curves.mag[0][99], mufit_test::bulge_mag(16.0, 0.8, 21.5), 0.003);
    EXPECT_EQ(d.p.fit_labels[0].substr(0, 13), "log r\\de\\u = ");
    EXPECT_NEAR(std::stod(d.p.fit_labels[0].substr(13)), 0.8, 0.0015);
    EXPECT_EQ(d.p.fit_labels[1].substr(0, 13), "  \\gm\\de\\u = ");
    EXPECT_NEAR(std::stod(d.p.fit_labels[1].substr(13)), 21.5, 0.0015);
    // The third label, used for the disk, is blank after a law fit.
    EXPECT_EQ(d.p.fit_labels[2].find_first_not_of(' '), std::string::npos);
    // Without error estimation no question about independent points.
    EXPECT_EQ(out.find("independent"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST(FitDialogue, LawAgreesWithAnIndependentLeastSquaresFitOnNoisyPoints)
{
    Plotted d;
    law_profile(d, 0.05, 3);
    law_profile(d, 0.05, 4);  // a second profile: both enter the fit
    d.p.kind = 3;
    Dialogue dlg;
    const std::string out = dlg.run(d, "v\n1.2 2.4\n");
    std::vector<double> r, mu;
    // The independent fit takes the points the dialogue takes, over both curves with both limits
    // inclusive, and turns x back into R by the fourth power.
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= d.npts[static_cast<std::size_t>(k - 1)]; ++j)
            if (d.p.x(j, k) >= 1.2f && d.p.x(j, k) <= 2.4f) {
                r.push_back(std::pow(static_cast<double>(d.p.x(j, k)), 4));
                mu.push_back(d.p.y(j, k));
            }
    const auto f = [](double x, const std::vector<double>& q) { return mufit_test::bulge_mag(x, q[0], q[1]); };
    // reference_fit starts from 0.5 and 21 and minimises apart from fit.
    const auto best = mufit_test::reference_fit(f, r, mu, {0.5, 21.0});
    EXPECT_EQ(value_after(out, "    number of data points ="), static_cast<double>(r.size()));
    EXPECT_NEAR(value_after(out, " log (effective radius)   ="), best[0], 0.0015);
    EXPECT_NEAR(value_after(out, "    effective brightness  ="), best[1], 0.0015);
    EXPECT_NEAR(value_after(out, " log (effective radius)   ="), 0.8, 0.05);
}

// The error contour of a law fit: its records and its ellipse.
struct LawErrors {
    std::string out;
    std::vector<std::string> records;
    // The plot state after the run, kept for its result array and error labels.
    PlotState p;
};
LawErrors law_with_errors(double sigma)
{
    Plotted d;
    law_profile(d, sigma, 5);
    d.p.kind = 6;
    Dialogue dlg;
    LawErrors e;
    // Answers: the law, range 1 to 2.5, and 39 independent points, as many as the data points.
    e.out = dlg.run(d, "v\n1 2.5\n39\n", "yes");
    e.records = dlg.contour();
    e.p = d.p;
    return e;
}

TEST(FitDialogue, LawErrorEllipseEnclosesTheBestFitAndShrinksWithTheNoise)
{
    const LawErrors loud = law_with_errors(0.05);
    const LawErrors quiet = law_with_errors(0.01);
    for (const LawErrors* e : {&loud, &quiet}) {
        EXPECT_EQ(count_lines(e->out, " number of data point = 39"), 1);
        EXPECT_NE(e->out.find("\n  number of independent points in the profiles =  ... Fitting errors are being"
                              " estimated.\n     Please wait for a while.\n"),
                  std::string::npos);
        // The bracketed 37 is 39 independent points less the two law parameters, as 45 less four
        // gives 41 in the bulge plus disk case.
        EXPECT_NE(e->out.find(" limit chi-squared value = 1.619 ( 37)  at 99% level"), std::string::npos);
        // 92 records, each on the contour: the limit reached to the bisection's tolerance.
        ASSERT_EQ(e->records.size(), 92u);
        for (std::size_t k = 0; k < 92; ++k) {
            const std::string& rec = e->records[k];
            ASSERT_EQ(rec.size(), 46u);
            // Each record is 46 characters: the chi-squared at column 22 in a ten-wide six-decimal
            // field, the record number at column 42.
            EXPECT_NEAR(tambor::fmt::read_F(rec, 22, 10, 6), 1.619, 0.003) << rec;
            EXPECT_EQ(tambor::fmt::read_I(rec, 42, 5), static_cast<int>(k) + 1);
        }
        // The ellipse: its centre near the best fit, which lies inside it.
        const auto& r = e->p.result;
        // result holds log Re, mu_e, the ellipse centre, minor, major and angle in degrees, then
        // the mu range, error over range and A*(u1+u2).
        const float xc = r[2], yc = r[3], minor = r[4], major = r[5], ang = r[6] * 3.141593f / 180.0f;
        // The centre is an offset from the best fit, which so sits at the origin; px, py is the
        // origin seen from the centre.
        const float px = -xc, py = -yc;
        const float along = px * std::cos(ang) + py * std::sin(ang);
        const float across = -px * std::sin(ang) + py * std::cos(ang);
        // The origin lies inside when its coordinates along and across the major axis, each
        // divided by its semi-axis, have squares summing below 1.
        EXPECT_LT(along * along / (major * major) + across * across / (minor * minor), 1.0f);
        // Along log Re the centre lies within a tenth of the major axis of the best fit.
        EXPECT_LT(std::fabs(xc), 0.1f * major);
        EXPECT_NEAR(r[0], value_after(e->out, " log (effective radius)   ="), 0.0005);
        EXPECT_NEAR(r[1], value_after(e->out, "    effective brightness  ="), 0.0005);
        EXPECT_NEAR(value_after(e->out, "   Remaj ="), major, 0.0001);
        EXPECT_NEAR(value_after(e->out, "  Remin ="), minor, 0.0001);
        // Fit error labels: the ellipse's extent along log Re, and the error of mu_e.
        const LogReErrors le = logre_errors({xc, yc, minor, major, r[6]});
        EXPECT_EQ(e->p.fit_errors[0], "+" + tambor::fmt::F(le.upper, 6, 3) + " -" + tambor::fmt::F(le.lower, 6, 3));
        EXPECT_EQ(e->p.fit_errors[1].substr(0, 9), "       +-");
        EXPECT_GT(le.upper, 0.0f);
        EXPECT_GT(le.lower, 0.0f);
    }
    // Five times less noise more than halves both axes.
    EXPECT_LT(quiet.p.result[5], 0.5f * loud.p.result[5]);
    EXPECT_LT(quiet.p.result[4], 0.5f * loud.p.result[4]);
    // The error summary: range of mu, error/range, A*(u1+u2) and the slope.
    const auto& r = loud.p.result;
    EXPECT_NEAR(value_after(loud.out, "  Fitting range (MUmax-MUmin) ="), r[7], 0.0006);
    EXPECT_NEAR(value_after(loud.out, "   error/range ="), r[8], 0.00006);
    EXPECT_NEAR(value_after(loud.out, "           A*(u1+u2), SLOPE ="), r[9], 0.0006);
    // The second number on the line is the slope of the major axis, the tangent of the angle.
    EXPECT_NEAR(value_after(loud.out, "           A*(u1+u2), SLOPE =", 1), std::tan(r[6] * 3.141593 / 180), 0.0006);
    // Umin is the smallest R^(1/4) of the points, 1.
    EXPECT_NEAR(value_after(loud.out, "  Fitting range (Umin , Umax) ="), 1.0, 0.0006);
    // The fitting error over the mu range gives back error/range.
    EXPECT_NEAR(value_after(loud.out, "    fitting error         =") / r[7], r[8], 0.0002);
}

TEST(FitDialogue, LawOnPointsOfOneBrightnessGivesARangeOf1)
{
    Plotted d;
    d.add({1.0, 1.5, 2.0, 2.5, 3.0, 3.5}, {20.0, 20.0, 20.0, 20.0, 20.0, 20.0});
    d.p.kind = 6;
    Dialogue dlg;
    // All points at mu 20: the mu range is zero and is reported as 1.
    const std::string out = dlg.run(d, "v\n0 4\n6\n", "yes");
    EXPECT_EQ(d.p.result[7], 1.0f);
    EXPECT_NE(out.find("  Fitting range (MUmax-MUmin) =     1.000"), std::string::npos);
}

TEST(FitDialogue, PointsOnTheRangeLimitsAreFitted)
{
    Plotted d;
    // The limits 1.5 and 2.5 are points themselves, so three points enter; mu grows linearly in
    // R^(1/4), which the r^(1/4) law fits exactly.
    d.add({1.0, 1.5, 2.0, 2.5, 3.0}, {18.0, 19.0, 20.0, 21.0, 22.5});
    d.p.kind = 3;
    Dialogue dlg;
    const std::string out = dlg.run(d, "v\n1.5 2.5\n");
    EXPECT_EQ(value_after(out, "    number of data points ="), 3);
    EXPECT_LT(value_after(out, "    fitting error         ="), 0.0001);
}

// ---------------------------------------------------------------------------
// Degenerate input

TEST(FitDialogue, AnEmptyRangeGivesNotANumberEverywhereAndNoContour)
{
    Plotted d;
    law_profile(d, 0.0);
    d.p.kind = 6;
    Dialogue dlg;
    // 5 to 6 in R^(1/4) lies beyond every point, so no point enters.
    const std::string out = dlg.run(d, "v\n5 6\n10\n", "yes");
    EXPECT_NE(out.find(" log (effective radius)   =    NaN\n    effective brightness  =    NaN\n"
                       "    number of data points =      0\n    fitting error         =    NaN\n"),
              std::string::npos);
    EXPECT_NE(out.find("   Remaj =    NaN  Remin =    NaN  ang =   NaN"), std::string::npos);
    EXPECT_NE(out.find("  Fitting range (Umin , Umax) =       NaN       NaN"), std::string::npos);
    // The model is still set to the law and its curve is filled with NaN.
    EXPECT_EQ(d.p.model, 1);
    EXPECT_TRUE(std::isnan(d.p.curves.mag[0][0]));
    EXPECT_EQ(d.p.fit_labels[0].substr(13), "    NaN");
    EXPECT_EQ(d.p.fit_errors[0], "+   NaN -   NaN");
    EXPECT_TRUE(std::isnan(d.p.result[5]));
    // An empty range writes no contour records even with error estimation on.
    EXPECT_FALSE(std::filesystem::exists(dlg.records.path));
}

TEST(FitDialogue, PointsAtOneRadiusPrintTheLineFitsWarningEveryIteration)
{
    Plotted d;
    // The disk range holds one point only.
    d.add({1.0, 2.0, 3.0, 10.0, 20.0}, {19.0, 20.0, 20.8, 22.0, 23.0});
    d.p.kind = 1;
    Dialogue dlg;
    // Kind 1 with ranges 1 to 3 and 10 to 10 in radius, no start parameters, no simultaneous fit.
    const std::string out = dlg.run(d, "k\n1 3\n10 10\nn\nn\n");
    // The disk line of one point is not finite, and the subtractions after it
    // leave no points: the warning comes once, the change is not a number and
    // exactly the least number of iterations is made.
    EXPECT_EQ(count_lines(out, tambor::fmt::list({std::string_view(" N="), 1})), 1);
    Ranges lo{}, hi{};
    // lo[0] and hi[0] hold the bulge range at index 0 and the disk range at index 1, in radius.
    lo[0] = {1.0f, 10.0f};
    hi[0] = {3.0f, 10.0f};
    const std::vector<float> r{1.0f, 2.0f, 3.0f, 10.0f, 20.0f}, mu{19.0f, 20.0f, 20.8f, 22.0f, 23.0f};
    Decomposition dd;
    // The last two arguments, 0 and 0, start without a bulge; whatever decompose prints is
    // dropped.
    fixtures::captured([&] { dd = decompose(r, mu, lo, hi, 0.0f, 0.0f); });
    EXPECT_EQ(dd.iterations, decomposition_min_iterations);
    EXPECT_NE(out.find("   DISK       scale length    =      NaN"), std::string::npos);
    // The message is matched as printed.
    EXPECT_NE(out.find("    BULGE IS DOMINAT EVERYWHERE !"), std::string::npos);
}

TEST(FitDialogue, ABulgeThatOutshinesEveryPointLeavesTheDiskEmpty)
{
    Plotted d;
    bulge_disk_profile(d, 0.0);
    d.p.kind = 4;
    Dialogue dlg;
    // Start parameters 2 magnitudes brighter than any point: no disk light left.
    const std::string out = dlg.run(d, "k\n0.4 3\n5 45\ny\n1.5\n15\n\n10\n", "yes");
    EXPECT_NE(out.find("   DISK       scale length    =      NaN"), std::string::npos);
    EXPECT_NE(out.find("    BULGE IS DOMINAT EVERYWHERE !"), std::string::npos);
    EXPECT_EQ(d.p.model, 2);
    EXPECT_EQ(d.p.fit_labels[2].substr(13), "    NaN");
}

TEST(Decompose, StopsAfterTheLeastIterationsOnceSettledAndAtTheCapWithALine)
{
    Plotted d;
    bulge_disk_profile(d, 0.0);
    // curve(1) points at the first curve's values, npts[0] of them.
    std::vector<float> r(d.p.x.curve(1), d.p.x.curve(1) + d.npts[0]);
    std::vector<float> mu(d.p.y.curve(1), d.p.y.curve(1) + d.npts[0]);
    Ranges lo{}, hi{};
    lo[0] = {0.4f, 5.0f};
    hi[0] = {3.0f, 45.0f};
    Decomposition dd;
    // Noiseless points settle within the least number of iterations, and a settled run prints
    // nothing.
    std::string out = fixtures::captured([&] { dd = decompose(r, mu, lo, hi, 0.0f, 0.0f); });
    EXPECT_EQ(dd.iterations, decomposition_min_iterations);
    EXPECT_EQ(out, "");
    // Ranges that overlap completely settle slowly: at a cap of 51 the
    // change is still above the limit.
    lo[0] = {0.4f, 0.4f};
    hi[0] = {45.0f, 45.0f};
    // The optional last argument caps the iterations; reaching the cap prints one line of 70
    // characters with the last change.
    out = fixtures::captured([&] { dd = decompose(r, mu, lo, hi, 0.0f, 0.0f, 51); });
    EXPECT_EQ(dd.iterations, 51);
    EXPECT_EQ(out.rfind(" decomposition stopped after   51 iterations; last change =", 0), 0u) << out;
    EXPECT_EQ(out.size(), 70u) << out;
}

// ---------------------------------------------------------------------------
// The bulge plus disk branch

// The points of curve 1 inside lo .. hi, as doubles.
void points_in(const Plotted& d, double lo, double hi, std::vector<double>& r, std::vector<double>& mu)
{
    // Every curve is walked, not only the first, with both limits inclusive, as the dialogue
    // gathers its points.
    for (int k = 1; k <= d.nprof; ++k)
        for (int j = 1; j <= d.npts[static_cast<std::size_t>(k - 1)]; ++j)
            if (d.p.x(j, k) >= lo && d.p.x(j, k) <= hi) {
                r.push_back(d.p.x(j, k));
                mu.push_back(d.p.y(j, k));
            }
}

TEST(FitDialogue, BulgeDiskRecoversTheModelAndAgreesWithAnIndependentFit)
{
    for (const double sigma : {0.0, 0.03}) {
        Plotted d;
        bulge_disk_profile(d, sigma);
        d.p.kind = 1;
        Dialogue dlg;
        // Answers: bulge range 0.4 to 3, disk range 5 to 45 in radius, no start parameters, and an
        // empty answer that takes the simultaneous fit.
        const std::string out = dlg.run(d, "k\n0.4 3\n5 45\nn\n\n");
        std::vector<double> r, mu;
        points_in(d, 0.4, 45, r, mu);
        const auto best = mufit_test::reference_fit(mufit_test::bulge_disk_mag, r, mu, {0.5, 21.0, 7.0, 21.0});
        EXPECT_EQ(value_after(out, "    number of data points ="), static_cast<double>(r.size()));
        // The simultaneous fit's last iteration line: the four parameters.
        std::string last;
        // Only the last line starting with " it =" holds the final parameters.
        for (const auto& l : lines_of(out))
            if (l.rfind(" it =", 0) == 0) last = l;
        ASSERT_FALSE(last.empty());
        // The four values after "parm =" are log Re, mu_e, h and mu0, the order of bd_true.
        std::istringstream s(last.substr(last.find("parm =") + 6));
        std::vector<double> got(4);
        for (double& v : got) s >> v;
        // The model's disk slope constant 1.0857 against 2.5 / ln 10 moves h by 0.0005 %.
        EXPECT_NEAR(got[0], best[0], 0.002) << sigma;
        EXPECT_NEAR(got[1], best[1], 0.005) << sigma;
        EXPECT_NEAR(got[2], best[2], 0.01) << sigma;
        EXPECT_NEAR(got[3], best[3], 0.005) << sigma;
        if (sigma == 0.0) {
            // The tolerance grows with the larger parameters: 0.003 for log Re and h, about 0.0063
            // for the two magnitudes.
            for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], bd_true[i], 0.003 * std::max(1.0, bd_true[i] / 10));
        }
        // The decomposition itself already lies close.
        EXPECT_NEAR(value_after(out, "   BULGE        log Re        ="), best[0], 0.02);
        EXPECT_NEAR(value_after(out, "   DISK       scale length    ="), best[2], 0.1);
        // Labels and the three curves.
        EXPECT_EQ(d.p.model, 2);
        EXPECT_EQ(d.p.fit_labels[0].substr(13), tambor::fmt::F(static_cast<float>(got[0]), 7, 3));
        EXPECT_EQ(d.p.fit_labels[2].substr(13), tambor::fmt::F(static_cast<float>(got[2]), 7, 3));
        // mag[2] is the total of bulge and disk; at index 99 it is compared with the true model at
        // R = 16.
        EXPECT_NEAR(d.p.curves.mag[2][99], mufit_test::bulge_disk_mag(16.0, bd_true), 0.02);
        EXPECT_EQ(out.find("BULGE IS DOMINAT"), std::string::npos);
    }
}

TEST(FitDialogue, BulgeDiskDeclinedKeepsTheDecompositionAsTheModel)
{
    Plotted d;
    bulge_disk_profile(d, 0.0);
    d.p.kind = 4;
    Dialogue dlg;
    // N declines the simultaneous fit, so no " it =" lines are printed and the decomposition's
    // values become the labels.
    const std::string out = dlg.run(d, "k\n0.4 3\n5 45\nn\nN\n");
    EXPECT_EQ(out.find(" it ="), std::string::npos);
    EXPECT_EQ(d.p.fit_labels[0].substr(13), tambor::fmt::F(value_after(out, "   BULGE        log Re        ="), 7, 3));
    const double h = value_after(out, "   DISK       scale length    =");
    EXPECT_NEAR(h, 8.0, 0.05);
    EXPECT_EQ(d.p.fit_labels[2].substr(13), tambor::fmt::F(h, 7, 3));
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST(FitDialogue, BulgeDiskStartParametersAndTheSpanOfBothRanges)
{
    Plotted d;
    bulge_disk_profile(d, 0.0);
    d.p.kind = 1;
    Dialogue dlg;
    // Ranges with a gap: every point from the bulge's lower to the disk's
    // upper limit is gathered.
    const std::string out = dlg.run(d, "k\n0.4 2\n10 30\ny\n0.4\n20.9\nn\n");
    std::vector<double> r, mu;
    // Points counted from 0.4 to 30, the bulge's lower to the disk's upper limit.
    points_in(d, 0.4, 30, r, mu);
    EXPECT_EQ(value_after(out, "    number of data points ="), static_cast<double>(r.size()));
    EXPECT_NE(out.find("  Do you have bulge parameter ?    log Re    eff_mu \n"), std::string::npos);
    // The disk's upper and the bulge's lower limit are completed in the other scales.
    EXPECT_FLOAT_EQ(d.p.hi[2][1], std::sqrt(std::sqrt(30.0f)));
    EXPECT_FLOAT_EQ(d.p.lo[1][0], std::log10(0.4f));
}

TEST(FitDialogue, MoreThan500PointsAllEnterOneFit)
{
    Plotted d;
    // Step 1.015 gives over 300 points per curve, two curves over 500 in all.
    bulge_disk_profile(d, 0.02, 1, 45.0, 1.015);
    bulge_disk_profile(d, 0.02, 2, 45.0, 1.015);
    ASSERT_GT(d.npts[0] + d.npts[1], 500);
    d.p.kind = 1;
    Dialogue dlg;
    const std::string out = dlg.run(d, "k\n0.4 3\n5 45\nn\n\n");
    std::vector<double> r, mu;
    points_in(d, 0.4, 45, r, mu);
    EXPECT_EQ(value_after(out, "    number of data points ="), static_cast<double>(r.size()));
    EXPECT_NEAR(value_after(out, "   DISK       scale length    ="), 8.0, 0.1);
}

TEST(FitDialogue, BulgeDiskErrorEstimationWritesTheContourAndTheEllipse)
{
    std::array<float, 2> major{};
    for (int loud = 0; loud < 2; ++loud) {
        Plotted d;
        // Seed 21 at two noise levels; the quiet run's major axis is compared with the loud one's
        // at the end.
        bulge_disk_profile(d, loud ? 0.05 : 0.01, 21);
        d.p.kind = 1;
        Dialogue dlg;
        const std::string out = dlg.run(d, "k\n0.4 3\n5 45\nn\n\n45\n", "yes");
        EXPECT_NE(out.find(" limit chi-squared value = 1.584 ( 41)  at 99% level"), std::string::npos);
        const auto rec = dlg.contour();
        // The file may hold several contours of 92 records each; only the last 92 are checked.
        ASSERT_GE(rec.size(), 92u);
        ASSERT_EQ(rec.size() % 92, 0u);
        for (std::size_t k = rec.size() - 92; k < rec.size(); ++k) {
            ASSERT_EQ(rec[k].size(), 51u);
            // Records are 51 characters; column 47 counts bisection steps, and a record that
            // reached contour_max_bisections need not lie on the limit, so only the others are
            // held to 1.584.
            const int evals = tambor::fmt::read_I(rec[k], 47, 5);
            if (evals < contour_max_bisections) {
                EXPECT_NEAR(tambor::fmt::read_F(rec[k], 22, 10, 6), 1.584, 0.01) << rec[k];
            }
        }
        const auto& r = d.p.result;
        EXPECT_NE(out.find("0   XC =" + tambor::fmt::F(r[2], 7, 4) + "  YC =" + tambor::fmt::F(r[3], 7, 4)),
                  std::string::npos);
        const float ang = r[6] * 3.141593f / 180.0f;
        // The best fit at the origin lies inside the ellipse, as in the law test.
        const float along = -r[2] * std::cos(ang) - r[3] * std::sin(ang);
        const float across = r[2] * std::sin(ang) - r[3] * std::cos(ang);
        EXPECT_LT(along * along / (r[5] * r[5]) + across * across / (r[4] * r[4]), 1.0f);
        major[static_cast<std::size_t>(loud)] = r[5];
        // A*(u1+u2): the bulge slope over the fit points' smallest and largest R^(1/4).
        std::vector<double> pr, pmu;
        points_in(d, 0.4, 45, pr, pmu);
        // A is the bulge slope 2.5 devc / Re^(1/4), with Re^(1/4) = 10^(log Re / 4); u1 and u2 are
        // the fourth roots of the smallest and largest fit radii.
        const double a = 2.5 * devc / std::pow(10.0, r[0] / 4.0);
        EXPECT_NEAR(r[9], a * (std::pow(pr.front(), 0.25) + std::pow(pr.back(), 0.25)), 0.001);
        // In this linear plot Umax is printed as the largest radius itself, not its fourth root.
        EXPECT_NEAR(value_after(out, "  Fitting range (Umin , Umax) =", 1), pr.back(), 0.0006);
    }
    EXPECT_LT(major[0], 0.5f * major[1]);
}


// ---------------------------------------------------------------------------
// The bulge plus disk fit in its steps, without the dialogue

// The 50 noisy points of bulge_disk_profile, as the fit takes them.
struct BulgeDiskPoints {
    // 50 points with sigma 0.03 and seed 11, bulge range 0.4 to 3 and disk range 5 to 45 in
    // radius.
    std::vector<float> r, mu;
    Ranges lo{}, hi{};
    BulgeDiskPoints()
    {
        Plotted d;
        bulge_disk_profile(d, 0.03);
        r.assign(d.p.x.curve(1), d.p.x.curve(1) + d.npts[0]);
        mu.assign(d.p.y.curve(1), d.p.y.curve(1) + d.npts[0]);
        lo[0] = {0.4f, 5.0f};
        hi[0] = {3.0f, 45.0f};
    }
    // Their decomposition from no bulge, silent as it settles.
    Decomposition decomposed() const
    {
        Decomposition d;
        // Starts from no bulge; whatever decompose prints is dropped.
        fixtures::captured([&] { d = decompose(r, mu, lo, hi, 0.0f, 0.0f); });
        return d;
    }
    // The last step of the fit from d: what it printed and what it gave.
    std::string refined(Decomposition& d, bool simultaneous, Refinement& f) const
    {
        // refine returns the model and its error and, when simultaneous, rewrites d with the
        // fitted parameters.
        return fixtures::captured([&] { f = refine(d, r, mu, simultaneous); });
    }
};

// The decomposition of the noisy profile with the fitting ranges 0.4 .. 3 and
// 5 .. 45: the values it gives now, to the last digits.
TEST(Decompose, NoisyBulgeDiskGivesItsPresentValues)
{
    const BulgeDiskPoints pts;
    Decomposition d;
    const std::string out = fixtures::captured([&] { d = decompose(pts.r, pts.mu, pts.lo, pts.hi, 0.0f, 0.0f); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(d.iterations, 50);
    EXPECT_EQ(d.nb, 22);
    EXPECT_EQ(d.nd, 23);
    // Float values as decompose gives them now: any change in its arithmetic shows here first.
    EXPECT_FLOAT_EQ(d.logre, 0.381069899f);
    EXPECT_FLOAT_EQ(d.mue, 20.8498764f);
    EXPECT_FLOAT_EQ(d.h, 7.93919659f);
    EXPECT_FLOAT_EQ(d.mu0, 21.1687603f);
    EXPECT_FLOAT_EQ(d.a, 6.68666744f);
    EXPECT_FLOAT_EQ(d.b, 12.5230951f);
    EXPECT_FLOAT_EQ(d.s, 0.136751875f);
    EXPECT_FLOAT_EQ(d.bulge_sigma, 0.0460572578f);
    EXPECT_FLOAT_EQ(d.disk_sigma, 0.041496966f);
    EXPECT_FLOAT_EQ(d.sigma_b, 0.0657975748f);
    // The lines and the parameters belong together.
    EXPECT_FLOAT_EQ(d.mue, d.b + dev);
    EXPECT_FLOAT_EQ(d.h, expc / d.s);
}

TEST(Refine, DeclinedKeepsTheDecompositionAndMeasuresItsError)
{
    const BulgeDiskPoints pts;
    const Decomposition d = pts.decomposed();
    Decomposition kept = d;
    Refinement f;
    const std::string out = pts.refined(kept, false, f);
    EXPECT_EQ(out, "");
    // Declined, refine leaves every byte of the decomposition as it was.
    EXPECT_EQ(std::memcmp(&kept, &d, sizeof d), 0);
    ASSERT_EQ(f.model.size(), pts.r.size());
    double sum = 0;
    for (std::size_t i = 0; i < pts.r.size(); ++i) {
        // The bulge line a R^(1/4) + b and the disk line s R + mu0 are turned into intensities and
        // added.
        const double bulge = std::pow(10.0, -0.4 * (d.a * std::pow(pts.r[i], 0.25) + d.b));
        const double disk = std::pow(10.0, -0.4 * (d.s * pts.r[i] + d.mu0));
        const double model = -2.5 * std::log10(bulge + disk);
        EXPECT_NEAR(f.model[i], model, 2e-5) << i;
        sum += (pts.mu[i] - model) * (pts.mu[i] - model);
    }
    // The error divides by the point count less four, the number of parameters.
    EXPECT_NEAR(f.fiterr, std::sqrt(sum / (pts.r.size() - 4)), 1e-6);
    EXPECT_FLOAT_EQ(f.fiterr, 0.0351871997f);
    EXPECT_FLOAT_EQ(f.model[0], 17.7936859f);
    EXPECT_FLOAT_EQ(f.model[49], 26.9126301f);
}

TEST(Refine, SimultaneousFitMovesTheParametersAndTheirLines)
{
    const BulgeDiskPoints pts;
    Decomposition d = pts.decomposed();
    Decomposition start = d;
    Refinement declined;
    // A copy refined without the fit gives the decomposition's error to compare with.
    pts.refined(start, false, declined);
    Refinement f;
    const std::string out = pts.refined(d, true, f);
    // The fit prints its error last, to four decimals.
    EXPECT_EQ(out.substr(out.rfind("   fitting error")), "   fitting error =    0.0351\n");
    EXPECT_FLOAT_EQ(d.logre, 0.385861933f);
    EXPECT_FLOAT_EQ(d.mue, 20.8662605f);
    EXPECT_FLOAT_EQ(d.h, 7.95897484f);
    EXPECT_FLOAT_EQ(d.mu0, 21.1805916f);
    EXPECT_FLOAT_EQ(d.a, 6.66824722f);
    EXPECT_FLOAT_EQ(d.b, 12.5394783f);
    EXPECT_FLOAT_EQ(d.s, 0.136412039f);
    EXPECT_FLOAT_EQ(f.fiterr, 0.035080269f);
    EXPECT_FLOAT_EQ(f.model[0], 17.7958412f);
    EXPECT_FLOAT_EQ(f.model[49], 26.9077778f);
    // The lines follow the fitted parameters; the fit does better than the
    // decomposition; the model is the fitted bulge plus disk.
    EXPECT_FLOAT_EQ(d.re, std::pow(10.0f, d.logre));
    EXPECT_FLOAT_EQ(d.b, d.mue - dev);
    EXPECT_FLOAT_EQ(d.s, expc / d.h);
    EXPECT_LT(f.fiterr, declined.fiterr);
    const std::vector<double> par{d.logre, d.mue, d.h, d.mu0};
    for (std::size_t i = 0; i < pts.r.size(); ++i)
        EXPECT_NEAR(f.model[i], mufit_test::bulge_disk_mag(pts.r[i], par), 1e-3) << i;
    // Every other field stays the decomposition's.
    EXPECT_EQ(d.nb, start.nb);
    EXPECT_EQ(d.nd, start.nd);
    EXPECT_EQ(d.sigma_b, start.sigma_b);
}

}  // namespace
