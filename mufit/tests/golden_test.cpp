// The simultaneous fit and the error contours, bit for bit: fixed profiles
// (tests/golden/*.points, exact 32-bit values) run through simlfit, curfit
// with one to six terms, dvchi2 with the disk refitted and held, chival2 on
// a grid of offsets and dvchi, and everything they print, return and write (the console lines, every
// parameter and model value and chi-square as its exact bits, every byte of
// ChiEll.dat) is compared with tests/golden/*.expected.  The expected files
// were written by the plain one-point-at-a-time evaluation of the models;
// any faster evaluation must give the same bits.  On a difference the whole
// transcript is left beside the test as golden_<case>.actual.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "mufit1.hpp"
#include "mufit2.hpp"

#ifndef MUFIT_GOLDEN_DIR
#error "MUFIT_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace {

using namespace tambor::mufit;
using mufit_test::captured;
namespace fs = std::filesystem;

// A golden profile: the points, the start of the fit, the point sigma, the
// disk points of the decomposition and the dependent points of the contour.
struct Golden {
    std::vector<float> r, mu;
    BulgeDisk start{};
    float sigma = 0;
    int ndisk = 0, nsub = 0;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float hex(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

Golden read_points(const fs::path& p)
{
    Golden g;
    std::istringstream in(slurp(p));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        std::string key;
        f >> key;
        if (key == "start") {
            for (float& v : g.start) {
                std::string w;
                f >> w;
                v = hex(w);
            }
        } else if (key == "sigma") {
            std::string w;
            f >> w;
            g.sigma = hex(w);
        } else if (key == "ndisk") {
            f >> g.ndisk;
        } else if (key == "nsub") {
            f >> g.nsub;
        } else {
            std::string w;
            f >> w;
            g.r.push_back(hex(key));
            g.mu.push_back(hex(w));
        }
    }
    return g;
}

// The exact bits of a value, as a C hexadecimal floating constant.
std::string bits(float v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    return buf;
}

std::string ellipse_line(ContourResult res, float chi0, const ErrorEllipse& e)
{
    return "result " + std::to_string(static_cast<int>(res)) + " chi0 " + bits(chi0) + " ellipse " + bits(e.xc) +
           " " + bits(e.yc) + " " + bits(e.minor) + " " + bits(e.major) + " " + bits(e.angle) + "\n";
}

// The contour run in a scratch folder: its result, console and ChiEll.dat.
template <class Run>
std::string contour(const std::string& title, const Run& run)
{
    const mufit_test::ScratchDir scratch("golden");
    ContourRecords rec;
    rec.path = (scratch.path / "ChiEll.dat").string();
    std::string head;
    const std::string out = captured([&] { head = run(rec); });
    rec.file.reset();
    return "== " + title + "\n" + head + out + "-- ChiEll.dat\n" + slurp(rec.path);
}

std::string transcript(const Golden& g)
{
    std::string t;
    const std::vector<float> sig(g.r.size(), g.sigma);
    std::vector<float> model(g.r.size());
    BulgeDisk a = g.start;
    float fiterr = 0;
    t += "== simlfit\n" + captured([&] { fiterr = simlfit(g.r, g.mu, a, sig, model); });
    t += "parameters " + bits(a[0]) + " " + bits(a[1]) + " " + bits(a[2]) + " " + bits(a[3]) + " error " +
         bits(fiterr) + "\n";
    for (float m : model)
        t += bits(m) + "\n";

    // Single steps of every number of terms, from the start and from the
    // fit (where the trials are refused until lambda gives up).
    t += "== curfit\n";
    for (int nterms = 1; nterms <= 6; ++nterms)
        for (const BulgeDisk& from : {g.start, a}) {
            std::vector<float> p(from.begin(), from.end());
            p.resize(6, 0.5f);
            const std::vector<float> deltaa{0.1f, 1.0f, p[2] / 10.0f, 1.0f, 0.25f, 0.125f};
            std::vector<float> sigmaa(6, 0.0f), yfit(g.r.size());
            float lambda = 0.001f;
            for (int step = 0; step < 3; ++step) {
                const float chi = curfit(g.r, g.mu, sig, nterms, 1, p, deltaa, sigmaa, lambda, yfit);
                t += std::to_string(nterms) + " chi " + bits(chi) + " lambda " + bits(lambda) + " a";
                for (int j = 0; j < nterms; ++j)
                    t += " " + bits(p[j]) + " +- " + bits(sigmaa[j]);
                float sum = 0;
                for (float v : yfit)
                    sum += v;
                t += " model " + bits(yfit.front()) + " " + bits(yfit.back()) + " sum " + bits(sum) + "\n";
            }
        }

    const float re = std::pow(10.0f, a[0]);
    for (bool refit : {true, false}) {
        t += contour(refit ? "dvchi2, disk refitted" : "dvchi2, disk held", [&](ContourRecords& rec) {
            ErrorEllipse e{0.25f, -0.5f, 0.0f, 0.0f, 0.0f};
            float chi0 = 0;
            bool r = refit;
            const ContourResult res =
                dvchi2(g.r, g.mu, model, re, a[1], a[2], a[3], g.ndisk, e, chi0, 99, g.nsub, r, rec);
            return ellipse_line(res, chi0, e) + "refit " + std::to_string(r) + "\n";
        });
    }

    t += "== chival2\n";
    const auto ang = angmesh();
    for (bool refit : {true, false})
        for (int k : {0, 9, 30, 45, 60, 91})
            for (float step : {0.0f, 1.0e-5f, 0.001f, 0.01f, 0.05f, 0.2f, 1.0f, 3.0f}) {
                const float th = ang[k] / 180.0f * 3.141593f;
                const float chi = chival2(g.mu, g.r, sig, step, std::sin(th), std::cos(th), a[1], a[0], a[2], a[3],
                                          g.ndisk, refit);
                t += std::to_string(refit) + " " + std::to_string(k) + " " + bits(step) + " " + bits(chi) + "\n";
            }

    // The de Vaucouleurs law through the same points in R^(1/4).
    std::vector<float> u;
    for (float r : g.r)
        u.push_back(std::sqrt(std::sqrt(r)));
    const LineFit line = les1(u, g.mu);
    const float a4 = 2.5f * devc / line.slope;
    const float law_re = a4 * a4 * a4 * a4;
    const float law_mue = line.intercept + 2.5f * devc;
    t += contour("dvchi", [&](ContourRecords& rec) {
        ErrorEllipse e{0.1f, 0.1f, 0.0f, 0.0f, 0.0f};
        float chi0 = 0;
        const ContourResult res = dvchi(u, g.mu, law_re, law_mue, e, chi0, 99, g.nsub, rec);
        return ellipse_line(res, chi0, e);
    });
    return t;
}

class GoldenProfile : public testing::TestWithParam<std::string> {};

TEST_P(GoldenProfile, FitAndContoursBitForBit)
{
    const fs::path dir = MUFIT_GOLDEN_DIR;
    const Golden g = read_points(dir / (GetParam() + ".points"));
    ASSERT_GT(g.r.size(), 40u);
    const std::string actual = transcript(g);
    const std::string expected = slurp(dir / (GetParam() + ".expected"));
    if (actual == expected)
        return;
    const std::string keep = "golden_" + GetParam() + ".actual";
    std::ofstream(keep, std::ios::binary) << actual;
    // The first line that differs, for the failure message.
    std::istringstream a(actual), e(expected);
    std::string la, le;
    int n = 0;
    while (true) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_e = static_cast<bool>(std::getline(e, le));
        ++n;
        if (!more_a && !more_e)
            break;
        if (la != le || more_a != more_e) {
            ADD_FAILURE() << "line " << n << " differs:\n  expected: " << (more_e ? le : "(end)")
                          << "\n  actual:   " << (more_a ? la : "(end)") << "\nwhole transcript in " << keep;
            return;
        }
    }
    ADD_FAILURE() << "the transcripts differ in their line ends; whole transcript in " << keep;
}

INSTANTIATE_TEST_SUITE_P(Profiles, GoldenProfile, testing::Values("big", "bd", "swallow"),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
