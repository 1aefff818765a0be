// In-process timing of mufit's bulge plus disk analysis on a profile file:
// the iterative decomposition (the start), the simultaneous fit alone and the
// error contour alone, each repeated and timed in CPU time of the process
// (best of the repeats: on a machine busy with other work CPU time varies
// less than the time on the clock).  Console output of the fit and the contour goes to
// /dev/null while they are timed; the contour records go to a file in the
// current folder.
//
//   mufit_benchfit PROFILE BULGE_LO BULGE_HI DISK_LO DISK_HI INDEPENDENT REPEATS
//
// Prints the points, the start parameters and the point sigma with nine
// digits (for the scipy comparison: the same points from the same start),
// the fitted parameters, and the two times.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fitting.hpp"
#include "mufit1.hpp"
#include "mufit2.hpp"
#include "state.hpp"

namespace {

using namespace tambor::mufit;

// Column 1 (R) and column 3 (mu) of the profile records: the records after
// the six header records with at least nine fields.
void read_profile(const char* path, float lo, float hi, std::vector<float>& r, std::vector<float>& mu)
{
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) {
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() < 9)
            continue;
        const float x = std::strtof(f[0].c_str(), nullptr);
        if (x < lo || x > hi)
            continue;
        r.push_back(x);
        mu.push_back(std::strtof(f[2].c_str(), nullptr));
    }
}

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of the fastest of `repeats` calls of f, standard output silenced.
double best_time(int repeats, const std::function<void()>& f)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const double t0 = cpu_seconds();
        f();
        best = std::min(best, cpu_seconds() - t0);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: mufit_benchfit PROFILE BULGE_LO BULGE_HI DISK_LO DISK_HI INDEPENDENT REPEATS\n");
        return 2;
    }
    Ranges lo{}, hi{};
    lo[0][0] = std::strtof(argv[2], nullptr);
    hi[0][0] = std::strtof(argv[3], nullptr);
    lo[0][1] = std::strtof(argv[4], nullptr);
    hi[0][1] = std::strtof(argv[5], nullptr);
    const int independent = std::atoi(argv[6]);
    const int repeats = std::max(1, std::atoi(argv[7]));

    std::vector<float> r, mu;
    read_profile(argv[1], lo[0][0], hi[0][1], r, mu);
    sort(r, mu);
    const Decomposition d = decompose(r, mu, lo, hi, 0.0f, 0.0f);
    const float sigma = (static_cast<float>(d.nd) * d.disk_sigma + static_cast<float>(d.nb) * d.bulge_sigma) /
                        static_cast<float>(d.nd + d.nb);
    const BulgeDisk start{d.logre, d.mue, d.h, d.mu0};
    std::printf("points %zu\nstart %.9g %.9g %.9g %.9g\nsigma %.9g\n", r.size(), start[0], start[1], start[2],
                start[3], sigma);

    const std::vector<float> sig(r.size(), sigma);
    std::vector<float> model(r.size());
    BulgeDisk fitted = start;
    const double fit_time = best_time(repeats, [&] {
        fitted = start;
        simlfit(r, mu, fitted, sig, model);
    });
    std::printf("fitted %.9g %.9g %.9g %.9g\n", fitted[0], fitted[1], fitted[2], fitted[3]);

    // The contour as the fitting dialogue runs it: the disk refitted while it
    // shows somewhere on the model curves.
    const float re = std::pow(10.0f, fitted[0]);
    const float a = dev / std::sqrt(std::sqrt(re));
    ModelCurves curves;
    const bool visible = bulge_disk_curves(curves, a, fitted[1] - dev, expc / fitted[2], fitted[3], fitted[2]);
    ContourResult result{};
    ErrorEllipse ell{};
    bool refit = visible;
    const double contour_time = best_time(repeats, [&] {
        ContourRecords records;
        refit = visible;
        ell = {};
        float chi0 = 0.0f;
        result = dvchi2(r, mu, model, re, fitted[1], fitted[2], fitted[3], d.nd, ell, chi0, 99,
                        static_cast<int>(r.size()) - independent, refit, records);
    });
    std::printf("contour %s, disk %s, ellipse %.6f %.6f %.6f\n",
                result == ContourResult::ellipse ? "closed" : "not closed", refit ? "refitted" : "held",
                ell.major, ell.minor, ell.angle);
    std::printf("time fit %.6f s\ntime contour %.6f s\n", fit_time, contour_time);
    return 0;
}
