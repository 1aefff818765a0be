// The error contour: crtchi, angmesh, chival, chival2, dvchi, dvchi2 and the
// contour records file.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "edit.hpp"
#include "failure.hpp"
#include "helpers.hpp"
#include "mufit1.hpp"
#include "mufit2.hpp"

namespace {

using namespace tambor::mufit;
using mufit_test::captured;
using mufit_test::lines_of;
namespace fs = std::filesystem;

constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// crtchi and angmesh

double lagrange(const std::vector<double>& x, const std::vector<double>& y, double x0)
{
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double l = y[i];
        for (std::size_t j = 0; j < x.size(); ++j)
            if (j != i)
                l *= (x0 - x[j]) / (x[i] - x[j]);
        s += l;
    }
    return s;
}

struct CritCase {
    int dof, level;
    double crit;
};

class Crtchi : public testing::TestWithParam<CritCase> {};

TEST_P(Crtchi, LimitAndItsLine)
{
    const CritCase c = GetParam();
    float crit = 0;
    const std::string out = captured([&] { crit = crtchi(c.dof, c.level); });
    EXPECT_NEAR(crit, c.crit, 2e-6);
    namespace fmt = tambor::fmt;
    EXPECT_EQ(out, " limit chi-squared value =" + fmt::F(crit, 6, 3) + " (" + fmt::I(c.dof, 3) + ")  at " +
                       fmt::I(c.level, 2) + "% level\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Crtchi,
    testing::Values(CritCase{8, 99, 2.511}, CritCase{6, 99, 2.802}, CritCase{1, 68, 0.9996},
                    CritCase{1, 99, 6.635}, CritCase{16, 99, 2.0}, CritCase{50, 99, 1.523},
                    CritCase{30, 90, 1.342}, CritCase{47, 95, 1.362}, CritCase{60, 99, 1.473},
                    CritCase{200, 68, 1.047},
                    // between nodes: the cubic through two nodes on each side
                    CritCase{51, 99, lagrange({40, 50, 60, 70}, {1.592, 1.523, 1.473, 1.435}, 51)},
                    CritCase{110, 95, lagrange({90, 100, 120, 140}, {1.257, 1.243, 1.221, 1.204}, 110)},
                    // above 180 the last four nodes, extrapolated beyond 200
                    CritCase{190, 99, lagrange({140, 160, 180, 200}, {1.299, 1.278, 1.261, 1.247}, 190)},
                    CritCase{250, 99, lagrange({140, 160, 180, 200}, {1.299, 1.278, 1.261, 1.247}, 250)}));

// The chi-square quantile at probability p for nu degrees of freedom, by
// bisection on the regularised lower incomplete gamma function P(nu/2, q/2),
// summed as its power series in long double.
double chi2_quantile(int nu, double p)
{
    const long double a = nu / 2.0L;
    auto cdf = [&](long double q) {
        const long double x = q / 2;
        long double term = 1, sum = 1;
        for (int n = 1; n < 100000 && term > 1e-21L * sum; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return std::exp(a * std::log(x) - x - std::lgamma(a + 1)) * sum;
    };
    long double lo = 0, hi = 4.0L * nu + 100;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (cdf(mid) < p ? lo : hi) = mid;
    }
    return static_cast<double>((lo + hi) / 2 / nu);
}

// Far beyond the last node a cubic through the nodes no longer follows the
// quantile the tables stand for (at 99 % it would fall below 1 near 480
// degrees of freedom and turn negative); there the limit is the quantile.
TEST(CrtchiFarBeyondTheNodes, FollowsTheChiSquareQuantile)
{
    const double one_sigma = std::erf(1.0 / std::sqrt(2.0));
    // The quantile agrees with the tables where they hold.
    EXPECT_NEAR(chi2_quantile(8, 0.99), 2.511, 0.0021);
    EXPECT_NEAR(chi2_quantile(50, one_sigma), 1.084, 0.0021);
    EXPECT_NEAR(chi2_quantile(200, 0.95), 1.17, 0.0021);
    for (const auto& [level, p] : std::vector<std::pair<int, double>>{{68, one_sigma}, {90, 0.90}, {95, 0.95}, {99, 0.99}})
        for (int dof : {crtchi_last_extrapolated + 1, 300, 400, 480, 600, 1000, 5000}) {
            float crit = 0;
            captured([&] { crit = crtchi(dof, level); });
            EXPECT_NEAR(crit, chi2_quantile(dof, p), 2e-4) << level << " % at " << dof;
        }
    // Up to the bound the last four nodes are extrapolated, as at 250 above.
    const auto q = [](int dof) {
        float crit = 0;
        captured([&] { crit = crtchi(dof, 99); });
        return crit;
    };
    EXPECT_NEAR(q(crtchi_last_extrapolated), lagrange({140, 160, 180, 200}, {1.299, 1.278, 1.261, 1.247}, 250), 2e-6);
    // No jump worth the name where the two meet, at the level the program uses.
    EXPECT_NEAR(q(crtchi_last_extrapolated + 1), q(crtchi_last_extrapolated), 0.0021);
    // and the limit keeps falling towards 1 without reaching it
    for (int dof = crtchi_last_extrapolated + 1; dof <= 3000; dof += 50) {
        EXPECT_LT(q(dof), q(dof - 50)) << dof;
        EXPECT_GT(q(dof), 1.0f) << dof;
    }
}

TEST(CrtchiLine, TheDegreesOfFreedomRightAligned)
{
    EXPECT_EQ(captured([] { crtchi(8, 99); }), " limit chi-squared value = 2.511 (  8)  at 99% level\n\n");
}

TEST(CrtchiLine, FewerThanOneDegreeOfFreedomIsTakenAsOne)
{
    float crit = 0;
    const std::string out = captured([&] { crit = crtchi(-2, 90); });
    EXPECT_EQ(crit, 2.706f);
    EXPECT_EQ(out,
              " degrees of freedom =   -2 below 1: taken as 1\n"
              " limit chi-squared value = 2.706 (  1)  at 90% level\n\n");
}

TEST(CrtchiLine, AnUntabledLevelEndsTheRun)
{
    EXPECT_THROW(crtchi(10, 80), tambor::Failure);
}

TEST(Angmesh, NinetyTwoDirectionsOffTheLogReAxis)
{
    const auto a = angmesh();
    EXPECT_EQ(a[0], 40.f);
    EXPECT_EQ(a[6], 69.f);
    EXPECT_EQ(a[7], 70.f);
    EXPECT_EQ(a[8], 70.5f);
    EXPECT_EQ(a[37], 85.f);
    EXPECT_EQ(a[45], 170.f);
    EXPECT_EQ(a[46], 220.f);
    EXPECT_EQ(a[91], 350.f);
    for (int k = 1; k < 92; ++k)
        EXPECT_LT(a[k - 1], a[k]);
    for (int k = 0; k < 46; ++k)
        EXPECT_EQ(a[k + 46], a[k] + 180.f);
}

// ---------------------------------------------------------------------------
// Synthetic profiles

struct DeVauc {
    std::vector<float> u, mu;
    float re = 0, mue = 0;  // the straight-line fit
};

// A de Vaucouleurs profile with Re = 5 and mu_e = 21, fitted by the straight line.
DeVauc de_vaucouleurs(int n, double noise_sigma, std::uint32_t seed)
{
    DeVauc d;
    mufit_test::Noise noise(seed);
    for (int i = 0; i < n; ++i) {
        const double r = 1.0 + 59.0 * i / (n - 1);
        d.u.push_back(static_cast<float>(std::pow(r, 0.25)));
        d.mu.push_back(static_cast<float>(mufit_test::bulge_mag(r, std::log10(5.0), 21.0) + noise_sigma * noise.gauss()));
    }
    const LineFit f = les1(d.u, d.mu);
    const float a4 = 2.5f * devc / f.slope;
    d.re = a4 * a4 * a4 * a4;
    d.mue = f.intercept + 2.5f * devc;
    return d;
}

struct Record {
    double dx, dy, chi, step;
    int k, count;
};

std::vector<Record> parse_records(const std::vector<std::string>& lines, bool with_count)
{
    std::vector<Record> out;
    for (const auto& l : lines) {
        EXPECT_EQ(l.size(), with_count ? 51u : 46u) << l;
        EXPECT_EQ(l[0], ' ');
        Record r{};
        r.dx = std::stod(l.substr(1, 10));
        r.dy = std::stod(l.substr(11, 10));
        r.chi = std::stod(l.substr(21, 10));
        r.step = std::stod(l.substr(31, 10));
        r.k = std::stoi(l.substr(41, 5));
        r.count = with_count ? std::stoi(l.substr(46, 5)) : 0;
        out.push_back(r);
    }
    return out;
}

// The ellipse holds the point (x, y).
bool inside(const ErrorEllipse& e, double x, double y)
{
    const double t = e.angle * pi / 180;
    const double p = (x - e.xc) * std::cos(t) + (y - e.yc) * std::sin(t);
    const double q = -(x - e.xc) * std::sin(t) + (y - e.yc) * std::cos(t);
    return p * p / (e.major * e.major) + q * q / (e.minor * e.minor) < 1.0;
}

struct Analysis {
    ContourResult result{};
    ErrorEllipse ell;
    float chi0 = 0;
    std::string out;
    std::vector<std::string> records;
};

Analysis run_dvchi(const DeVauc& d, const fs::path& dir, int nsub = 0, int level = 99)
{
    Analysis a;
    ContourRecords rec;
    rec.path = (dir / "ChiEll.dat").string();
    a.out = captured([&] { a.result = dvchi(d.u, d.mu, d.re, d.mue, a.ell, a.chi0, level, nsub, rec); });
    rec.file.reset();
    if (fs::exists(rec.path))
        a.records = mufit_test::file_lines(rec.path);
    return a;
}

// ---------------------------------------------------------------------------
// dvchi

TEST(Dvchi, TracesTheContourAndFitsItsEllipse)
{
    const DeVauc d = de_vaucouleurs(40, 0.05, 21);
    const Analysis a = run_dvchi(d, mufit_test::ScratchDir("run").path);
    ASSERT_EQ(a.result, ContourResult::ellipse) << a.out;

    // Console: the best-point chi-square (1 by construction) and the limit for 38 degrees of freedom.
    const auto ls = lines_of(a.out);
    ASSERT_EQ(ls.size(), 5u) << a.out;
    EXPECT_EQ(ls[0], "");
    EXPECT_TRUE(ls[1] == " chisq at best pt =  1.00000   for   40 points" ||
                ls[1] == " chisq at best pt =  0.99999   for   40 points" ||
                ls[1] == " chisq at best pt =  1.00001   for   40 points")
        << ls[1];
    EXPECT_EQ(ls[2], "");
    EXPECT_EQ(ls[3], " limit chi-squared value = 1.610 ( 38)  at 99% level");
    EXPECT_EQ(ls[4], "");

    // chi0: the mean squared residual of the best fit.
    const float dev = 2.5f * devc;
    const float aa = dev / std::sqrt(std::sqrt(d.re)), bb = d.mue - dev;
    double ss = 0;
    for (std::size_t i = 0; i < d.u.size(); ++i)
        ss += (d.mu[i] - (aa * d.u[i] + bb)) * (d.mu[i] - (aa * d.u[i] + bb));
    EXPECT_NEAR(a.chi0, ss / 38, 1e-6 * ss);

    // 92 records, one per direction, on the contour of the limit 1.61.
    const auto recs = parse_records(a.records, false);
    ASSERT_EQ(recs.size(), 92u);
    const auto ang = angmesh();
    const double logre = std::log10(static_cast<double>(d.re));
    for (int k = 0; k < 92; ++k) {
        const Record& r = recs[k];
        EXPECT_EQ(r.k, k + 1);
        EXPECT_NEAR(r.chi, 1.61, 0.0021) << k;
        EXPECT_NEAR(r.dx, r.step * std::cos(ang[k] * pi / 180), 2e-6);
        EXPECT_NEAR(r.dy, r.step * std::sin(ang[k] * pi / 180), 2e-6);
        // Independently: the reduced chi-square of the law offset by (dx, dy).
        double chi = 0;
        for (std::size_t i = 0; i < d.u.size(); ++i) {
            const double m = d.mue + r.dy + mufit_test::dev_mag * (d.u[i] * std::pow(10.0, -(logre + r.dx) / 4) - 1);
            chi += (d.mu[i] - m) * (d.mu[i] - m);
        }
        chi /= a.chi0 * 38;
        EXPECT_NEAR(chi, 1.61, 0.004) << k;
    }

    // The ellipse holds the best fit, and matches the quadratic approximation
    // of the chi-square surface: semi-axes sqrt(k / eigenvalue of J^T J).
    EXPECT_TRUE(inside(a.ell, 0, 0));
    EXPECT_GE(a.ell.angle, -90.f);
    EXPECT_LE(a.ell.angle, 90.f);
    double jxx = 0, jxy = 0, jyy = 0;
    for (float u : d.u) {
        const double gx = -mufit_test::dev_mag * u * std::pow(10.0, -logre / 4) * std::log(10.0) / 4;
        jxx += gx * gx;
        jxy += gx;
        jyy += 1;
    }
    const double kk = (1.61 - 1.0) * 38 * a.chi0;
    const double tr = jxx + jyy, det = jxx * jyy - jxy * jxy;
    const double l1 = tr / 2 + std::sqrt(tr * tr / 4 - det), l2 = tr / 2 - std::sqrt(tr * tr / 4 - det);
    EXPECT_NEAR(a.ell.major, std::sqrt(kk / l2), 0.1 * std::sqrt(kk / l2));
    EXPECT_NEAR(a.ell.minor, std::sqrt(kk / l1), 0.1 * std::sqrt(kk / l1));
    // The major axis: eigenvector of the smaller eigenvalue.
    const double dir = std::atan2(l2 - jxx, jxy) * 180 / pi;
    double diff = std::fmod(a.ell.angle - dir + 360.0, 180.0);
    if (diff > 90)
        diff -= 180;
    EXPECT_NEAR(diff, 0.0, 2.0);
}

TEST(Dvchi, TheEllipseShrinksWithTheNoise)
{
    float previous = 1e9f;
    for (double noise : {0.2, 0.06, 0.02, 0.006}) {
        const DeVauc d = de_vaucouleurs(40, noise, 33);
        const Analysis a = run_dvchi(d, mufit_test::ScratchDir(std::to_string(noise)).path);
        ASSERT_EQ(a.result, ContourResult::ellipse);
        EXPECT_LT(a.ell.major, 0.6f * previous) << noise;
        EXPECT_TRUE(inside(a.ell, 0, 0));
        previous = a.ell.major;
    }
}

TEST(Dvchi, ABestFitAboveTheLimitGivesNoContour)
{
    // 68 % with one degree of freedom: the limit 0.9996 lies below the best
    // fit's chi-square of 1.
    const DeVauc d = de_vaucouleurs(12, 0.05, 4);
    const mufit_test::ScratchDir scratch("run");
    const fs::path& dir = scratch.path;
    Analysis a;
    ErrorEllipse before{0.5f, 0.5f, 1.f, 2.f, 3.f};
    a.ell = before;
    ContourRecords rec;
    rec.path = (dir / "ChiEll.dat").string();
    a.out = captured([&] { a.result = dvchi(d.u, d.mu, d.re, d.mue, a.ell, a.chi0, 68, 9, rec); });
    EXPECT_EQ(a.result, ContourResult::no_contour);
    EXPECT_EQ(lines_of(a.out).back(), "   crtCHI < minCHI !!!");
    EXPECT_EQ(a.ell.major, 2.f);
    EXPECT_EQ(a.ell.angle, 3.f);
    EXPECT_FALSE(rec.file);
    EXPECT_FALSE(fs::exists(dir / "ChiEll.dat"));
}

TEST(Dvchi, NoDegreesOfFreedomOrNoScatterGiveNoContour)
{
    const mufit_test::ScratchDir scratch("run");
    const fs::path& dir = scratch.path;
    ContourRecords rec;
    rec.path = (dir / "ChiEll.dat").string();
    ErrorEllipse ell{};
    float chi0 = -1;
    // Two points: no degrees of freedom.
    const std::vector<float> u2{1.f, 2.f}, mu2{20.f, 22.f};
    std::string out = captured([&] { EXPECT_EQ(dvchi(u2, mu2, 5.f, 21.f, ell, chi0, 99, 0, rec), ContourResult::no_contour); });
    EXPECT_EQ(out, " no error contour: too few points\n");
    // Points exactly on the law.
    const float dev = 2.5f * devc, re = 5.f, mue = 21.f;
    const float a = dev / std::sqrt(std::sqrt(re)), b = mue - dev;
    std::vector<float> u, mu;
    for (int i = 0; i < 10; ++i) {
        u.push_back(1.0f + 0.1f * i);
        mu.push_back(a * u.back() + b);
    }
    out = captured([&] { EXPECT_EQ(dvchi(u, mu, re, mue, ell, chi0, 99, 0, rec), ContourResult::no_contour); });
    EXPECT_EQ(out, " no error contour: no scatter about the best fit\n");
    EXPECT_EQ(chi0, 0.f);
    EXPECT_FALSE(fs::exists(rec.path));
}

TEST(Dvchi, ManyPointsAndFewIndependentOnes)
{
    // 600 points of which 30 are independent: 28 degrees of freedom.
    const DeVauc d = de_vaucouleurs(600, 0.05, 8);
    const Analysis a = run_dvchi(d, mufit_test::ScratchDir("run").path, 570);
    ASSERT_EQ(a.result, ContourResult::ellipse);
    EXPECT_EQ(lines_of(a.out)[3], " limit chi-squared value = 1.724 ( 28)  at 99% level");
    EXPECT_EQ(a.records.size(), 92u);
    EXPECT_TRUE(inside(a.ell, 0, 0));
}

// ---------------------------------------------------------------------------
// The contour records file

TEST(ContourRecordsFile, AnalysesOfOneRunFollowEachOtherAndANewRunStartsAfresh)
{
    const mufit_test::ScratchDir scratch("run");
    const fs::path& dir = scratch.path;
    const DeVauc d = de_vaucouleurs(30, 0.05, 5);
    const std::string path = (dir / "ChiEll.dat").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("old content\nfrom an earlier run\n", f);
        std::fclose(f);
    }
    {
        ContourRecords rec;
        rec.path = path;
        ErrorEllipse ell{};
        float chi0 = 0;
        captured([&] {
            dvchi(d.u, d.mu, d.re, d.mue, ell, chi0, 99, 0, rec);
            dvchi(d.u, d.mu, d.re, d.mue, ell, chi0, 95, 0, rec);
        });
        // Written through as it goes: complete while the file is still open.
        const auto lines = mufit_test::file_lines(path);
        ASSERT_EQ(lines.size(), 184u);
        const auto recs = parse_records(lines, false);
        EXPECT_EQ(recs[0].k, 1);
        EXPECT_EQ(recs[91].k, 92);
        EXPECT_EQ(recs[92].k, 1);
        EXPECT_EQ(recs[183].k, 92);
        EXPECT_GT(recs[0].chi, recs[92].chi);  // 99 % then 95 %
    }
    {
        ContourRecords rec;
        rec.path = path;
        ErrorEllipse ell{};
        float chi0 = 0;
        captured([&] { dvchi(d.u, d.mu, d.re, d.mue, ell, chi0, 99, 0, rec); });
    }
    EXPECT_EQ(mufit_test::file_lines(path).size(), 92u);
}

TEST(ContourRecordsFile, ItsNameInTheCurrentFolder)
{
    const mufit_test::ScratchDir scratch("cwd");
    const fs::path& dir = scratch.path;
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    {
        ContourRecords rec;
        put_record(rec, " one");
        put_record(rec, " two");
    }
    fs::current_path(here);
    EXPECT_EQ(mufit_test::file_lines(dir / "ChiEll.dat"), (std::vector<std::string>{" one", " two"}));
}

// An open file whose record cannot be written (the file size limit at 0, so
// that the write fails with EFBIG) ends the run with the system's reason.  In
// a child process: the limit and the ignored SIGXFSZ stay there.  The limit
// is lifted again before the message goes to standard error, which the test
// framework keeps in a file.
TEST(ContourRecordsFile, AFileThatCannotBeWrittenEndsTheRun)
{
    const mufit_test::ScratchDir scratch("run");
    ContourRecords rec;
    rec.path = (scratch.path / "ChiEll.dat").string();
    const auto run = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        ::rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        try {
            put_record(rec, " x");
        } catch (const tambor::Failure& e) {
            limit.rlim_cur = soft;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::fputs(e.what(), stderr);
            std::_Exit(0);
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "^cannot write the contour records file " + rec.path + ": File too large$");
}

// A name that cannot be made or a file that cannot be opened for writing: one
// line names it with the system's reason, no record is written, now or later,
// and nothing is made or changed.
struct NoRecords {
    const char* label;
    const char* name;    // ChiEll.dat's path in the scratch folder
    const char* line;    // the line after the path
    bool needs_permissions;  // the case relies on permissions, which root bypasses
};

class ContourRecordsRefused : public testing::TestWithParam<NoRecords> {};

TEST_P(ContourRecordsRefused, OneLineWithTheReasonAndTheRunGoesOn)
{
    const NoRecords& c = GetParam();
    if (c.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const mufit_test::ScratchDir scratch("refused");
    const fs::path& dir = scratch.path;
    fs::create_symlink("missing/ChiEll.dat", dir / "dangling");
    { std::ofstream(dir / "plain") << "a plain file\n"; }
    fs::create_directory(dir / "locked");
    { std::ofstream(dir / "locked.dat") << "an older file\n"; }
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir / "locked.dat", fs::perms::owner_read);
    ContourRecords rec;
    rec.path = (dir / c.name).string();
    const std::string out = captured([&] {
        put_record(rec, " one");
        put_record(rec, " two");
    });
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(out, " " + rec.path + c.line + ": this run writes no contour records\n");
    EXPECT_TRUE(rec.off);
    EXPECT_FALSE(rec.file);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), "missing/ChiEll.dat");
    EXPECT_EQ(mufit_test::file_lines(dir / "plain"), std::vector<std::string>{"a plain file"});
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
    EXPECT_EQ(mufit_test::file_lines(dir / "locked.dat"), std::vector<std::string>{"an older file"});
}

INSTANTIATE_TEST_SUITE_P(
    Names, ContourRecordsRefused,
    testing::Values(
        NoRecords{"LinkIntoAMissingFolder", "dangling", " cannot be created (No such file or directory)", false},
        NoRecords{"MissingFolder", "missing/ChiEll.dat", " cannot be created (No such file or directory)", false},
        NoRecords{"UnderAPlainFile", "plain/ChiEll.dat", " cannot be created (Not a directory)", false},
        NoRecords{"ReadOnlyFolder", "locked/ChiEll.dat", " cannot be created (Permission denied)", true},
        NoRecords{"ReadOnlyFile", "locked.dat", " cannot be written (Permission denied)", true}),
    [](const testing::TestParamInfo<NoRecords>& i) { return std::string(i.param.label); });

// A FIFO (no reader: opening it for writing would wait for ever), a device
// and a folder of the name: one line names it, no record is written, now or
// later, and the name is left as it was.  Run in a child process with an
// alarm, so that a wait for a reader fails the test instead of hanging it.
TEST(ContourRecordsFile, ANameThatIsNotAPlainFileIsLeftAlone)
{
    const mufit_test::ScratchDir scratch("odd");
    const fs::path& dir = scratch.path;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/null", dir / "device");
    fs::create_symlink("fifo", dir / "link to fifo");
    for (const char* name : {"fifo", "folder", "device", "link to fifo"}) {
        ContourRecords rec;
        rec.path = (dir / name).string();
        const auto run = [&] {
            ::alarm(10);
            const std::string out = captured([&] {
                put_record(rec, " one");
                put_record(rec, " two");
            });
            std::fputs(out.c_str(), stderr);
            std::_Exit(rec.off && !rec.file ? 0 : 1);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                    "^ " + rec.path + " is not a plain file: this run writes no contour records\n$")
            << name;
    }
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(fs::read_symlink(dir / "device"), "/dev/null");
}

// ---------------------------------------------------------------------------
// dvchi2

struct BulgeDiskFit {
    std::vector<float> r, mu, model;
    BulgeDisk a{};
    int ndisk = 0;
};

// A bulge plus disk profile fitted by the simultaneous fit.
BulgeDiskFit bulge_disk(int n, double noise_sigma, std::uint32_t seed, const std::vector<double>& p)
{
    BulgeDiskFit f;
    mufit_test::Noise noise(seed);
    for (int i = 1; i <= n; ++i) {
        const double r = 60.0 * i / n;
        f.r.push_back(static_cast<float>(r));
        f.mu.push_back(static_cast<float>(mufit_test::bulge_disk_mag(r, p) + noise_sigma * noise.gauss()));
        if (r >= 15)
            ++f.ndisk;
    }
    f.a = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
    f.model.resize(n);
    const std::vector<float> sig(n, static_cast<float>(noise_sigma));
    captured([&] { simlfit(f.r, f.mu, f.a, sig, f.model, simlfit_max_steps); });
    return f;
}

const std::vector<double> bd_truth{0.8, 20.5, 12.0, 20.0};

Analysis run_dvchi2(const BulgeDiskFit& f, const fs::path& dir, bool& refit, int nsub = 0)
{
    Analysis a;
    ContourRecords rec;
    rec.path = (dir / "ChiEll.dat").string();
    a.out = captured([&] {
        a.result = dvchi2(f.r, f.mu, f.model, std::pow(10.0f, f.a[0]), f.a[1], f.a[2], f.a[3], f.ndisk, a.ell,
                          a.chi0, 99, nsub, refit, rec);
    });
    rec.file.reset();
    if (fs::exists(rec.path))
        a.records = mufit_test::file_lines(rec.path);
    return a;
}

TEST(Dvchi2, ContourOfTheBulgeWithTheDiskHeld)
{
    const BulgeDiskFit f = bulge_disk(64, 0.03, 12, bd_truth);
    bool refit = false;
    const Analysis a = run_dvchi2(f, mufit_test::ScratchDir("run").path, refit);
    ASSERT_EQ(a.result, ContourResult::ellipse) << a.out;
    const auto ls = lines_of(a.out);
    ASSERT_GE(ls.size(), 4u);
    EXPECT_EQ(ls[1].substr(0, 20), " chisq at best pt = ");
    EXPECT_NEAR(std::stod(ls[1].substr(20, 8)), 1.0, 1.5e-5);
    EXPECT_EQ(ls[1].substr(28), "   for   64 points");
    EXPECT_EQ(ls[3], " limit chi-squared value = 1.473 ( 60)  at 99% level");

    const auto recs = parse_records(a.records, true);
    ASSERT_EQ(recs.size(), 92u);
    const auto ang = angmesh();
    for (int k = 0; k < 92; ++k) {
        const Record& r = recs[k];
        EXPECT_EQ(r.k, k + 1);
        EXPECT_GE(r.count, 1);
        EXPECT_LE(r.count, contour_max_bisections);
        EXPECT_NEAR(r.chi, 1.473, 0.0011) << k;
        EXPECT_NEAR(std::atan2(r.dy, r.dx), std::atan2(std::sin(ang[k] * pi / 180), std::cos(ang[k] * pi / 180)),
                    1e-3);
        // Independently: the bulge offset by (dx, dy), the disk as fitted.
        double chi = 0;
        for (std::size_t i = 0; i < f.r.size(); ++i) {
            const double m = mufit_test::add_mags(mufit_test::bulge_mag(f.r[i], f.a[0] + r.dx, f.a[1] + r.dy),
                                                  mufit_test::disk_mag(f.r[i], f.a[2], f.a[3]));
            chi += (f.mu[i] - m) * (f.mu[i] - m);
        }
        chi /= a.chi0 * 60;
        EXPECT_NEAR(chi, 1.473, 0.004) << k;
    }
    EXPECT_TRUE(inside(a.ell, 0, 0));
    EXPECT_FALSE(refit);
}

TEST(Dvchi2, TheEllipseShrinksWithTheNoise)
{
    float previous = 1e9f;
    for (double noise : {0.1, 0.03, 0.01}) {
        const BulgeDiskFit f = bulge_disk(60, noise, 13, bd_truth);
        bool refit = false;
        const Analysis a = run_dvchi2(f, mufit_test::ScratchDir(std::to_string(noise)).path, refit);
        ASSERT_EQ(a.result, ContourResult::ellipse) << noise;
        EXPECT_LT(a.ell.major, 0.6f * previous) << noise;
        EXPECT_TRUE(inside(a.ell, 0, 0));
        previous = a.ell.major;
    }
}

struct RefitCase {
    std::vector<double> p;
    bool restarts;  // the bisection collapses often enough to give up the refit
};

class Dvchi2Refit : public testing::TestWithParam<RefitCase> {};

TEST_P(Dvchi2Refit, TheDiskRefittedAtEveryOffset)
{
    const RefitCase c = GetParam();
    const BulgeDiskFit f = bulge_disk(60, 0.03, 14, c.p);
    bool refit = true;
    const Analysis a = run_dvchi2(f, mufit_test::ScratchDir("run").path, refit);
    ASSERT_EQ(a.result, ContourResult::ellipse) << a.out;
    EXPECT_TRUE(inside(a.ell, 0, 0));
    const auto recs = parse_records(a.records, true);
    // The last pass is complete, its directions in order.
    ASSERT_GE(recs.size(), 92u);
    const std::size_t first = recs.size() - 92;
    for (int k = 0; k < 92; ++k)
        EXPECT_EQ(recs[first + k].k, k + 1);
    if (!c.restarts) {
        EXPECT_EQ(recs.size(), 92u);
        EXPECT_TRUE(refit);
        return;
    }
    // A first pass with the refit, cut short after its eleventh collapsed
    // bisection (a step of 1e-5 or less); its records stay in the file, and
    // the contour is traced again with the disk held.
    EXPECT_FALSE(refit);
    ASSERT_GT(first, 10u);
    ASSERT_LT(first, 92u);
    int collapsed = 0;
    for (std::size_t i = 0; i < first; ++i) {
        EXPECT_EQ(recs[i].k, static_cast<int>(i) + 1);
        collapsed += recs[i].step <= 1e-5 ? 1 : 0;
    }
    EXPECT_EQ(collapsed, 10);
    // With the disk held the chi-square is smooth along every direction.
    for (std::size_t i = first; i < recs.size(); ++i)
        EXPECT_NEAR(recs[i].chi, 1.491, 0.0011);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Dvchi2Refit,
                         testing::Values(RefitCase{bd_truth, false}, RefitCase{{1.2, 21.0, 6.0, 19.0}, true}));

TEST(Dvchi2, ABulgeThatCanFadeUnderTheRefittedDiskLeavesTheContourOpen)
{
    // A faint bulge on a bright disk: with the disk refitted, fading the bulge
    // costs nothing, and the limit is never reached along those directions.
    const BulgeDiskFit f = bulge_disk(60, 0.03, 15, {0.3, 24.0, 12.0, 19.0});
    bool refit = true;
    ErrorEllipse before{0.1f, 0.2f, 0.3f, 0.4f, 5.f};
    Analysis a;
    a.ell = before;
    const mufit_test::ScratchDir scratch("run");
    ContourRecords rec;
    rec.path = (scratch.path / "ChiEll.dat").string();
    a.out = captured([&] {
        a.result = dvchi2(f.r, f.mu, f.model, std::pow(10.0f, f.a[0]), f.a[1], f.a[2], f.a[3], f.ndisk, a.ell,
                          a.chi0, 99, 0, refit, rec);
    });
    EXPECT_EQ(a.result, ContourResult::open) << a.out;
    EXPECT_EQ(lines_of(a.out).back().rfind(" error contour not closed in", 0), 0u);
    EXPECT_EQ(a.ell.major, 0.4f);
    EXPECT_EQ(a.ell.angle, 5.f);
}

TEST(Chival2, TheHeldDiskAtZeroOffsetGivesTheModelsChiSquare)
{
    const BulgeDiskFit f = bulge_disk(40, 0.05, 16, bd_truth);
    const std::vector<float> sig(40, 0.05f);
    const float chi = chival2(f.mu, f.r, sig, 0.0f, 0.5f, 0.5f, f.a[1], f.a[0], f.a[2], f.a[3], f.ndisk, false);
    EXPECT_NEAR(chi, fchisq(f.mu, sig, 36, 1, f.model), 1e-4);
}

TEST(Chival2, TooFewRisingPointsLeaveNoDisk)
{
    // With refit on and fewer than 7 disk points the model is the bulge alone.
    const BulgeDiskFit f = bulge_disk(40, 0.05, 17, bd_truth);
    const std::vector<float> sig(40, 0.05f);
    const float with_few = chival2(f.mu, f.r, sig, 0.0f, 0.f, 1.f, f.a[1], f.a[0], f.a[2], f.a[3], 6, true);
    std::vector<float> bulge(40);
    const float dev = 2.5f * devc;
    const float a = dev / std::sqrt(std::sqrt(std::pow(10.0f, f.a[0]))), b = f.a[1] - dev;
    for (int i = 0; i < 40; ++i)
        bulge[i] = a * std::pow(f.r[i], 0.25f) + b;
    EXPECT_FLOAT_EQ(with_few, fchisq(f.mu, sig, 36, 1, bulge));
}

TEST(Chival, AtZeroOffsetItIsTheBestFitsChiSquare)
{
    const DeVauc d = de_vaucouleurs(20, 0.05, 2);
    const std::vector<float> sig(20, 0.05f);
    const float dev = 2.5f * devc;
    std::vector<float> model;
    for (float u : d.u)
        model.push_back(dev / std::sqrt(std::sqrt(d.re)) * u + d.mue - dev);
    EXPECT_NEAR(chival(d.mu, d.u, sig, 0.0f, 0.3f, 0.7f, d.mue, std::log10(d.re), 18),
                fchisq(d.mu, sig, 18, 1, model), 1e-4);
}

}  // namespace
