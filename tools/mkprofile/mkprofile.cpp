// mkprofile [file]
//
// Writes the profile table of the sample galaxy model (standard output when
// no file is named): four surface-brightness profiles on 51 radii growing by
// a factor 1.1 from 0.4 arcsec, each kept out to the surface-brightness limit.
//
// The model is the one of the sample image: a round de Vaucouleurs bulge with
// effective radius 2.4" (6 pixels) and 400 counts/pixel there, and an
// exponential disk of scale length 8" (20 pixels), 300 counts/pixel at its
// centre, axis ratio 0.7; 0.4"/pixel, 600 s exposure.  Surface brightness
// is mu = zero point - 2.5 log10(counts / s / arcsec^2).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "edit.hpp"
#include "field.hpp"

namespace {

constexpr double pixel = 0.4;           // arcsec per pixel
constexpr double exposure = 600.0;      // s
constexpr double zero_point = 22.5;     // mag of 1 count/s/arcsec^2
constexpr double bulge_re = 2.4;        // arcsec
constexpr double bulge_ie = 400.0;      // counts/pixel at re
constexpr double devc = 7.669;          // de Vaucouleurs law: I = Ie exp(-devc ((r/re)^1/4 - 1))
constexpr double disk_h = 8.0;          // arcsec
constexpr double disk_i0 = 300.0;       // counts/pixel at the centre
constexpr double disk_q = 0.7;          // axis ratio of the disk
constexpr double mu_limit = 27.0;       // faintest surface brightness kept
constexpr int rows = 51;
constexpr double r_first = 0.4;
constexpr double r_factor = 1.1;
constexpr int nprof = 4;

double bulge(double r) { return bulge_ie * std::exp(-devc * (std::pow(r / bulge_re, 0.25) - 1.0)); }
double disk(double r) { return disk_i0 * std::exp(-r / disk_h); }

double mag(double counts_per_pixel)
{
    return zero_point - 2.5 * std::log10(counts_per_pixel / (exposure * pixel * pixel));
}

// Surface brightness of profile k (0 .. 3) at radius r on its axis.
double profile(int k, double r)
{
    switch (k) {
    case 0: return mag(bulge(r) + disk(r));           // total, major axis
    case 1: return mag(bulge(r) + disk(r / disk_q));  // total, minor axis
    case 2: return mag(bulge(r));                     // bulge alone
    default: return mag(disk(r));                     // disk alone, major axis
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using tambor::fmt::F;
    using tambor::fmt::I;

    std::FILE* out = stdout;
    if (argc > 1 && !(out = std::fopen(argv[1], "w"))) {
        std::perror(argv[1]);
        return EXIT_FAILURE;
    }

    // Each profile runs outwards until it first gets fainter than the limit.
    std::vector<double> radius(rows);
    for (int j = 0; j < rows; ++j) radius[j] = r_first * std::pow(r_factor, j);
    int count[nprof] = {};
    for (int k = 0; k < nprof; ++k)
        while (count[k] < rows && profile(k, radius[count[k]]) <= mu_limit) ++count[k];
    int nmax = 0;
    for (int c : count) nmax = std::max(nmax, c);

    std::vector<std::string> rec;
    rec.push_back("Image title: " + tambor::text::fit("SAMPLE GALAXY model profiles", 40));
    rec.push_back("Band : R");
    rec.push_back("Sample galaxy model (demo/data/README.md), made by mkprofile");
    std::string counts = tambor::text::fit("Points per profile :", 24);
    for (int k = 0; k < 7; ++k) counts += I(k < nprof ? count[k] : 0, 8);
    rec.push_back(counts);
    rec.push_back("Bulge: de Vaucouleurs, re 2.4\", 400 counts/pixel at re, round");
    rec.push_back("Disk: exponential, h 8.0\", 300 counts/pixel at centre, b/a 0.70, PA 30");
    rec.push_back("0.4\"/pixel, 600 s; mu = 22.50 - 2.5 log10(counts/s/arcsec**2)");
    rec.push_back("Profiles end where mu first exceeds 27.00 mag/arcsec**2");
    rec.push_back("mu(1) total, major axis   mu(2) total, minor axis");
    rec.push_back("mu(3) bulge alone         mu(4) disk alone, major axis");
    rec.push_back("       R   log R   R^1/4   mu(1)   mu(2)   mu(3)   mu(4)");
    for (int j = 0; j < nmax; ++j) {
        const double r = radius[j];
        std::string row = F(r, 8, 3) + F(std::log10(r), 8, 3) + F(std::sqrt(std::sqrt(r)), 8, 3);
        for (int k = 0; k < nprof; ++k) row += j < count[k] ? F(profile(k, r), 8, 3) : std::string(8, ' ');
        rec.push_back(row);
    }
    for (const std::string& r : rec) {
        const std::string_view line = tambor::text::trim(r);
        std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    if (out != stdout && std::fclose(out) != 0) {
        std::perror(argv[1]);
        return EXIT_FAILURE;
    }
    return 0;
}
