// mkprlib pr|pub FILE
// mkprlib rec R LOGR MU R4 RMEAN LOGRMEAN R4MEAN ELLIP PA [EW]
//
// Writes profiles of the sample galaxy model (demo/data/README.md) in the two
// source formats of mufit: "pr" a profile file of the galaxy in the R band,
// "pub" a small profile library of four entries (the galaxy in B and in R,
// the latter with an E-W profile; the bulge alone as a major-axis-only
// profile; the disk alone as a mean-only profile).
//
// Radii R = 0.4 x 1.1^(j-1) arcsec, out to where the major-axis surface
// brightness first gets fainter than 26.0.  For each isophote the minor-axis
// radius b is found where the minor-axis profile is as bright; the
// ellipticity is 1 - b/R and the mean radius sqrt(R b).  The E-W value is the
// surface brightness along the east-west line (60 degrees from the major axis).
// "rec" prints one profile record of the values given (the tenth only when
// given), for test fixtures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "edit.hpp"
#include "field.hpp"

namespace {

using tambor::fmt::F;

constexpr double pixel = 0.4, exposure = 600.0, zero_point = 22.5;
constexpr double bulge_re = 2.4, bulge_ie = 400.0, devc = 7.669;
constexpr double disk_h = 8.0, disk_i0 = 300.0, disk_q = 0.7, disk_pa = 30.0;
constexpr double mu_limit = 26.0;
constexpr double b_minus_r = 0.8;  // colour of the B-band entry

double bulge(double r) { return bulge_ie * std::exp(-devc * (std::pow(r / bulge_re, 0.25) - 1.0)); }
double disk(double r) { return disk_i0 * std::exp(-r / disk_h); }
double mag(double c) { return zero_point - 2.5 * std::log10(c / (exposure * pixel * pixel)); }

using Light = std::function<double(double a, double b)>;  // counts at major/minor offsets a, b

// Minor-axis radius where the light equals that at major-axis radius r.
double minor_radius(const Light& f, double r)
{
    const double target = f(r, 0.0);
    double lo = 0.0, hi = r;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(0.0, mid) > target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::string blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A profile record of the ten values (the tenth written when `ten`).
std::string layout(const double (&v)[10], bool ten)
{
    std::string s = blank(4) + F(v[0], 8, 2) + " " + F(v[1], 8, 3) + " " + F(v[2], 7, 3) + " " +
                    F(v[3], 6, 3) + blank(9) + F(v[4], 8, 2) + " " + F(v[5], 8, 3) + blank(9) +
                    F(v[6], 6, 3) + blank(9) + F(v[7], 5, 3) + F(v[8], 10, 2);
    if (ten) s += F(v[9], 10, 3);
    return s;
}

// One profile record; mean_only / major_only put 999 in the missing radius.
std::string record(double r, double b, double mu, double ew, bool with_ew, bool mean_only, bool major_only)
{
    const double rm = std::sqrt(r * b);
    const double v[10] = {mean_only ? 999.0 : r,          mean_only ? 0.0 : std::log10(r),
                          mu,                              mean_only ? 0.0 : std::pow(r, 0.25),
                          major_only ? 999.0 : rm,         major_only ? 0.0 : std::log10(rm),
                          major_only ? 0.0 : std::pow(rm, 0.25),
                          1.0 - b / r,                     disk_pa,
                          ew};
    return layout(v, with_ew);
}

const char* headings[4] = {
    "Sample galaxy model (demo/data/README.md), made by mkprlib",
    "       R   log R      mu  R^1/4            Rmean log Rmean          Rmean^1/4",
    "                                                                     ellip.      P.A.",
    "",
};

struct Entry {
    std::string object, text, header;
    char band;
    Light light;
    double colour;
    bool with_ew, mean_only, major_only;
};

Light galaxy = [](double a, double b) {
    return bulge(std::hypot(a, b)) + disk(std::hypot(a, b / disk_q));
};

void profile_records(std::vector<std::string>& out, const Entry& e)
{
    for (int j = 0;; ++j) {
        const double r = 0.4 * std::pow(1.1, j);
        const double mu = mag(e.light(r, 0.0)) + e.colour;
        if (mu > mu_limit || j >= 60) break;
        const double b = minor_radius(e.light, r);
        // East-west line: 60 degrees from the major axis.
        const double ew = mag(e.light(r * std::cos(M_PI / 3), r * std::sin(M_PI / 3))) + e.colour;
        out.push_back(record(r, b, mu, ew, e.with_ew, e.mean_only, e.major_only));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // One record of given values, for test fixtures.
    if (argc >= 11 && argc <= 12 && std::string(argv[1]) == "rec") {
        double v[10] = {};
        for (int i = 0; i < argc - 2; ++i) v[i] = std::strtod(argv[i + 2], nullptr);
        const std::string r = layout(v, argc == 12);
        std::printf("%s\n", r.c_str());
        return 0;
    }
    if (argc != 3 || (std::string(argv[1]) != "pr" && std::string(argv[1]) != "pub")) {
        std::fprintf(stderr, "usage: mkprlib pr|pub FILE\n");
        return EXIT_FAILURE;
    }
    const bool library = std::string(argv[1]) == "pub";
    std::vector<std::string> rec;
    if (!library) {
        rec.push_back("Profile file of the sample galaxy model");
        rec.push_back("   " + tambor::text::fit("SAMPLE GALAXY model, major and mean", 40) + " R");
        for (const char* h : headings) rec.push_back(h);
        profile_records(rec, {"", "", "", 'R', galaxy, 0.0, false, false, false});
    } else {
        const Light bulge_only = [](double a, double b) { return bulge(std::hypot(a, b)); };
        const Light disk_only = [](double a, double b) { return disk(std::hypot(a, b / disk_q)); };
        const Entry entries[] = {
            {"SAMPLE", "galaxy model", "ccd B", 'B', galaxy, b_minus_r, false, false, false},
            {"SAMPLE", "galaxy model, with E-W", "ccd R  E-W: mu(E-W) at 60 deg", 'R', galaxy, 0.0,
             true, false, false},
            {"BULGE", "bulge alone, major axis only", "ccd R", 'R', bulge_only, 0.0, false, false, true},
            {"DISK", "disk alone, mean profile only", "ccd R", 'R', disk_only, 0.0, false, true, false},
        };
        int n = 0;
        for (const Entry& e : entries) {
            ++n;
            rec.push_back(tambor::text::fit("entry " + std::to_string(n), 44) +
                          tambor::text::fit(e.header, 35));
            rec.push_back("   " + tambor::text::fit(e.object, 10) + tambor::text::fit(e.text, 30) + " " +
                          e.band);
            for (const char* h : headings) rec.push_back(h);
            profile_records(rec, e);
            rec.push_back("");  // terminator
        }
    }
    const std::string name = argv[2];
    const std::string tmp = name + ".tmp";
    // Made new ("x"): a file of that name that is not this run's is neither
    // emptied nor removed.
    std::FILE* out = std::fopen(tmp.c_str(), "wx");
    if (!out) {
        std::perror(tmp.c_str());
        return EXIT_FAILURE;
    }
    for (const std::string& r : rec) {
        const std::string_view line = tambor::text::trim(r);
        std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), name.c_str()) != 0) {
        std::perror(name.c_str());
        std::remove(tmp.c_str());
        return EXIT_FAILURE;
    }
    return 0;
}
