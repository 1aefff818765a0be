#include "mufit2.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "interp.hpp"
#include "mufit1.hpp"

namespace tambor::mufit {

namespace {

constexpr float pi = 3.141593f;

// Limit chi-squared values (the chi-square quantile divided by the degrees of
// freedom) for 1 to 50 degrees of freedom, at 68.27, 90, 95 and 99 %.
constexpr std::array<float, 50> crt68{
    0.9996f, 1.1476f, 1.1754f, 1.1797f, 1.1773f, 1.1729f, 1.1679f, 1.1628f, 1.158f,  1.1535f,
    1.1492f, 1.1453f, 1.1416f, 1.1382f, 1.135f,  1.132f,  1.1292f, 1.1265f, 1.1241f, 1.1217f,
    1.1195f, 1.1174f, 1.1155f, 1.1136f, 1.1118f, 1.1101f, 1.1084f, 1.1069f, 1.1054f, 1.104f,
    1.1025f, 1.1013f, 1.1002f, 1.0988f, 1.0976f, 1.0965f, 1.0954f, 1.0943f, 1.0933f, 1.0923f,
    1.0914f, 1.0905f, 1.0896f, 1.0887f, 1.0878f, 1.087f,  1.0862f, 1.0855f, 1.0847f, 1.084f};
constexpr std::array<float, 50> crt90{
    2.706f, 2.303f, 2.084f, 1.945f, 1.847f, 1.774f, 1.717f, 1.67f,  1.632f, 1.599f,
    1.57f,  1.546f, 1.524f, 1.505f, 1.487f, 1.471f, 1.457f, 1.444f, 1.432f, 1.421f,
    1.41f,  1.401f, 1.392f, 1.383f, 1.375f, 1.368f, 1.361f, 1.354f, 1.348f, 1.342f,
    1.336f, 1.331f, 1.326f, 1.321f, 1.316f, 1.311f, 1.307f, 1.303f, 1.299f, 1.295f,
    1.291f, 1.288f, 1.284f, 1.281f, 1.278f, 1.275f, 1.272f, 1.269f, 1.266f, 1.263f};
constexpr std::array<float, 50> crt95{
    3.841f, 2.996f, 2.605f, 2.372f, 2.214f, 2.099f, 2.01f,  1.938f, 1.88f,  1.831f,
    1.789f, 1.752f, 1.72f,  1.692f, 1.666f, 1.644f, 1.623f, 1.604f, 1.586f, 1.571f,
    1.556f, 1.542f, 1.529f, 1.517f, 1.506f, 1.496f, 1.486f, 1.476f, 1.468f, 1.459f,
    1.451f, 1.444f, 1.436f, 1.429f, 1.423f, 1.417f, 1.411f, 1.405f, 1.399f, 1.394f,
    1.389f, 1.384f, 1.379f, 1.375f, 1.37f,  1.366f, 1.362f, 1.358f, 1.354f, 1.35f};
constexpr std::array<float, 50> crt99{
    6.635f, 4.605f, 3.78f,  3.319f, 3.017f, 2.802f, 2.639f, 2.511f, 2.407f, 2.321f,
    2.248f, 2.185f, 2.13f,  2.082f, 2.039f, 2.0f,   1.965f, 1.934f, 1.905f, 1.878f,
    1.854f, 1.831f, 1.81f,  1.791f, 1.772f, 1.755f, 1.739f, 1.724f, 1.71f,  1.696f,
    1.684f, 1.671f, 1.66f,  1.649f, 1.638f, 1.628f, 1.619f, 1.61f,  1.601f, 1.592f,
    1.584f, 1.576f, 1.569f, 1.562f, 1.555f, 1.548f, 1.541f, 1.535f, 1.529f, 1.523f};

// Above 50 degrees of freedom: 13 nodes, then the limits at the nodes.
constexpr std::array<float, 26> drt68{
    30.f,   40.f,    50.f,   60.f,    70.f,    80.f,    90.f,    100.f,   120.f,   140.f,   160.f,  180.f, 200.f,
    1.104f, 1.0923f, 1.084f, 1.0776f, 1.0725f, 1.0683f, 1.0648f, 1.0618f, 1.0568f, 1.0529f, 1.0498f, 1.048f, 1.047f};
constexpr std::array<float, 26> drt90{
    30.f,   40.f,   50.f,   60.f,  70.f,   80.f,   90.f,   100.f,  120.f,  140.f,  160.f,  180.f,  200.f,
    1.342f, 1.295f, 1.263f, 1.24f, 1.222f, 1.207f, 1.195f, 1.185f, 1.169f, 1.156f, 1.146f, 1.137f, 1.13f};
constexpr std::array<float, 26> drt95{
    30.f,   40.f,   50.f,  60.f,   70.f,   80.f,   90.f,   100.f,  120.f,  140.f,  160.f,  180.f,  200.f,
    1.459f, 1.394f, 1.35f, 1.318f, 1.293f, 1.273f, 1.257f, 1.243f, 1.221f, 1.204f, 1.191f, 1.179f, 1.17f};
constexpr std::array<float, 26> drt99{
    30.f,   40.f,   50.f,   60.f,   70.f,   80.f,   90.f,   100.f,  120.f,  140.f,  160.f,  180.f,  200.f,
    1.696f, 1.592f, 1.523f, 1.473f, 1.435f, 1.404f, 1.379f, 1.358f, 1.325f, 1.299f, 1.278f, 1.261f, 1.247f};

// Where the search along one direction of the contour ended.
struct Trace {
    float step = 0;
    float chi = 0;
    int count = 0;           // chi-square evaluations of the bisection
    bool open = false;       // the limit was not reached within the doublings
    bool collapsed = false;  // the bisection closed in on the best fit itself
};

// Follows one direction from the best fit (chi-square `best` at step 0):
// doubles the step from `start` until chi reaches `crit`, then bisects the
// bracket until the chi-squares of its ends differ by less than `close`.
template <class Chi>
Trace trace_direction(const Chi& chi_at, float start, float best, float crit, float close, bool watch_collapse)
{
    Trace t;
    float lo = 0.0f;
    float chilo = best;
    t.step = start;
    t.chi = chi_at(t.step);
    for (int doublings = 0; t.chi < crit; ++doublings) {
        if (doublings == contour_max_doublings) {
            t.open = true;
            return t;
        }
        t.step *= 2.0f;
        t.chi = chi_at(t.step);
    }
    float hi = t.step;
    float chihi = t.chi;
    for (;;) {
        t.step = (lo + hi) / 2.0f;
        t.chi = chi_at(t.step);
        ++t.count;
        if (std::fabs(chihi - chilo) < close)
            break;
        if (t.count >= contour_max_bisections)
            break;
        if (watch_collapse && t.step <= 1.0e-5f) {
            t.collapsed = true;
            break;
        }
        if (t.chi > crit) {
            hi = t.step;
            chihi = t.chi;
        } else {
            lo = t.step;
            chilo = t.chi;
        }
    }
    return t;
}

std::string record(float dx, float dy, const Trace& t, int k)
{
    return " " + fmt::F(dx, 10, 6) + fmt::F(dy, 10, 6) + fmt::F(t.chi, 10, 6) + fmt::F(t.step, 10, 6) +
           fmt::I(k, 5);
}

// The best fit's scatter sets every point's sigma; without degrees of freedom
// or without scatter there is no contour to trace.
bool no_scatter(int nfree, float chi0)
{
    if (nfree < 1) {
        con::say({std::string_view("no error contour: too few points")});
        return true;
    }
    if (!(chi0 > 0.0f) || !std::isfinite(chi0)) {
        con::say({std::string_view("no error contour: no scatter about the best fit")});
        return true;
    }
    return false;
}

// What a contour starts from: every point's sigma, the best fit's
// chi-square with them and the critical chi-square of the contour.
struct ContourStart {
    std::vector<float> sigma;
    float best = 0, crit = 0;
};

// The opening both contours share: chi0 of the model with unit weights, the
// sigma it sets, the best fit's chi-square (told in a line) and the critical
// value at `level` for nfree - nsub degrees of freedom.  Nothing when there is
// no scatter or when the best fit is above the critical value (told).
std::optional<ContourStart> contour_start(std::span<const float> mu, std::span<const float> model, int nfree,
                                          int nsub, int level, float& chi0)
{
    chi0 = fchisq(mu, {}, nfree, 0, model);
    if (no_scatter(nfree, chi0))
        return std::nullopt;
    ContourStart c;
    c.sigma.assign(mu.size(), std::sqrt(chi0));
    c.best = fchisq(mu, c.sigma, nfree, 1, model);
    con::line();
    con::line(" chisq at best pt = " + fmt::F(c.best, 8, 5) + "   for" + fmt::I(static_cast<int>(mu.size()), 5) +
              " points");
    con::line();
    c.crit = crtchi(nfree - nsub, level);
    if (c.best > c.crit) {
        con::say({std::string_view("  crtCHI < minCHI !!!")});
        return std::nullopt;
    }
    return c;
}

// One direction of the contour's angle grid: sine and cosine of its angle.
struct Direction {
    float sn = 0, cs = 0;
};

std::array<Direction, 92> directions()
{
    const auto ang = angmesh();
    std::array<Direction, 92> d{};
    for (std::size_t k = 0; k < d.size(); ++k) {
        const float theta = ang[k] / 180.0f * pi;
        d[k] = {std::sin(theta), std::cos(theta)};
    }
    return d;
}

// Fits the error ellipse to the contour points; the ellipse is written only
// when the points lie on one.
ContourResult ellipse_of(std::span<const float> dx, std::span<const float> dy, int open, ErrorEllipse& ell)
{
    if (open > 0) {
        con::line(" error contour not closed in" + fmt::I(open, 3) + " directions: no error ellipse");
        return ContourResult::open;
    }
    float xc = ell.xc, yc = ell.yc, major = 0, minor = 0, angle = 0, err = 0;
    int ierr = 0;
    fitell(dx, dy, xc, yc, 0, major, minor, angle, err, ierr);
    if (ierr != 0) {
        con::say({std::string_view("the error contour is no ellipse")});
        return ContourResult::no_ellipse;
    }
    ell = {xc, yc, minor, major, 90.0f - angle};
    return ContourResult::ellipse;
}

// The points of a de Vaucouleurs contour with their weights, computed once.
struct LawPoints {
    std::span<const float> mu, u;
    std::vector<double> weight;
    std::vector<float> model;  // work array of one chi-square
};

LawPoints law_points(std::span<const float> mu, std::span<const float> u, std::span<const float> sigma)
{
    LawPoints p{mu, u, std::vector<double>(mu.size()), std::vector<float>(mu.size())};
    wgtcal(p.weight, mu, sigma, 1);
    return p;
}

// chival's value: the law offset by step (cs, sn) in (log10 Re, mu_e).
float law_chi(LawPoints& p, float step, float sn, float cs, float mue, float logre, int nfree)
{
    const float a = dev / std::sqrt(std::sqrt(std::pow(10.0f, logre + step * cs)));
    const float b = mue + step * sn - dev;
    for (std::size_t i = 0; i < p.u.size(); ++i)
        p.model[i] = a * p.u[i] + b;
    return fchisq(p.mu, p.weight, nfree, p.model);
}

// The points of a bulge plus disk contour with what depends on them alone,
// computed once for all the offsets of the contour by the same operations
// as at every offset before, so that every chi-square is the same to the
// bit: the weights, R^(1/4) both as two square roots (the scale of the bulge
// line the light is taken from) and as the power 1/4 (the scale of the
// model), the intensity of every mu, and the intensity of the disk held at
// h, mu0.
struct BulgeDiskPoints {
    std::span<const float> mu, r;
    int ndisk = 0;
    std::vector<double> weight;
    std::vector<float> root4, u, light, held_disk;
    // Work arrays of one chi-square: the light the bulge leaves (points and
    // magnitudes), the bulge's intensity, the model.
    std::vector<float> rr, mr, bulge, model;
};

BulgeDiskPoints bulge_disk_points(std::span<const float> mu, std::span<const float> r,
                                  std::span<const float> sigma, float h, float mu0, int ndisk)
{
    const std::size_t n = r.size();
    BulgeDiskPoints p;
    p.mu = mu;
    p.r = r;
    p.ndisk = ndisk;
    p.weight.resize(n);
    wgtcal(p.weight, mu, sigma, 1);
    for (auto* v : {&p.root4, &p.u, &p.light, &p.held_disk, &p.bulge, &p.model})
        v->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        p.root4[i] = std::sqrt(std::sqrt(r[i]));
        p.u[i] = std::pow(r[i], 0.25f);
        p.light[i] = intensity(mu[i]);
        p.held_disk[i] = intensity(r[i] * (expc / h) + mu0);
    }
    p.rr.reserve(n);
    p.mr.reserve(n);
    return p;
}

// The disk line fitted again to the light the bulge line a, b leaves (as
// subtra leaves it): the last points of the steadily fading residual profile.
struct RefittedDisk {
    bool made = false;
    float s = 0, mu0 = 0, h = 0;
    bool bulge_known = false;  // p.bulge holds the bulge's intensity at every point
};

RefittedDisk refit_disk(BulgeDiskPoints& p, float a, float b)
{
    RefittedDisk d;
    p.rr.clear();
    p.mr.clear();
    if (a == 0.0f && b == 0.0f) {
        // A bulge line 0, 0 takes no light away.
        p.rr.assign(p.r.begin(), p.r.end());
        p.mr.assign(p.mu.begin(), p.mu.end());
    } else {
        for (std::size_t i = 0; i < p.r.size(); ++i) {
            p.bulge[i] = intensity(a * p.root4[i] + b);
            const float residual = p.light[i] - p.bulge[i];
            if (residual > 0.0f) {
                p.rr.push_back(p.r[i]);
                p.mr.push_back(magnitude(residual));
            }
        }
        d.bulge_known = true;
    }
    const int m = static_cast<int>(p.rr.size());
    int rising = 0;
    for (int i = 1; i < m; ++i)
        if (p.mr[i] > p.mr[i - 1])
            ++rising;
    const int nd = std::min(rising - 2, p.ndisk - 2);
    if (nd > 4) {
        const LineFit f = les1(std::span<const float>(p.rr).last(nd), std::span<const float>(p.mr).last(nd));
        d.s = f.slope;
        d.mu0 = f.intercept;
        d.h = expc / d.s;
        d.made = true;
    }
    return d;
}

// chival2's value: the bulge offset by step (cs, sn) in (log10 Re, mu_e),
// with the disk refitted to the light it leaves, or held.
float bulge_disk_chi(BulgeDiskPoints& p, float step, float sn, float cs, float mue, float logre, bool refit)
{
    const float a = dev / std::sqrt(std::sqrt(std::pow(10.0f, logre + step * cs)));
    const float b = mue + step * sn - dev;
    const RefittedDisk d = refit ? refit_disk(p, a, b) : RefittedDisk{};
    for (std::size_t i = 0; i < p.r.size(); ++i) {
        float disk = 0.0f;
        if (!refit)
            disk = p.held_disk[i];
        else if (d.made && d.h > 0.0f)
            disk = intensity(p.r[i] * d.s + d.mu0);
        // Where both fourth roots are the same float, so is the bulge.
        const bool same_root = std::bit_cast<std::uint32_t>(p.u[i]) == std::bit_cast<std::uint32_t>(p.root4[i]);
        const float bulge = d.bulge_known && same_root ? p.bulge[i] : intensity(a * p.u[i] + b);
        p.model[i] = magnitude(disk + bulge);
    }
    return fchisq(p.mu, p.weight, static_cast<int>(p.r.size()) - 4, p.model);
}

}  // namespace

// ---------------------------------------------------------------------------
// Models and straight lines

LineFit les1(std::span<const float> x, std::span<const float> y)
{
    require(x.size() == y.size(), "les1: x and y differ in length");
    const int n = static_cast<int>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        sxy += xi * yi;
    }
    const double dn = n;
    const double xm = sx / dn;
    const double ym = sy / dn;
    const double cxy = sxy - dn * xm * ym;
    const double cxx = sxx - dn * xm * xm;
    if (cxx == 0.0)
        con::say({std::string_view(" N="), n});
    const double slope = cxy / cxx;
    const double intercept = ym - slope * xm;
    double rss = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = y[i] - (slope * x[i] + intercept);
        rss += d * d;
    }
    // No points leave no scatter to measure either.
    const double var = n > 0 ? rss / std::max(n - 2, 1) : std::numeric_limits<double>::quiet_NaN();
    LineFit f;
    f.slope = static_cast<float>(slope);
    f.intercept = static_cast<float>(intercept);
    f.sigma = static_cast<float>(std::sqrt(var));
    f.sigma_slope = static_cast<float>(std::sqrt(var / cxx));
    f.sigma_intercept = static_cast<float>(std::sqrt((1.0 / dn + xm * xm / cxx) * var));
    return f;
}

void subtra(std::vector<float>& x, std::vector<float>& mu, float slope, float intercept, Component which)
{
    require(x.size() == mu.size(), "subtra: x and mu differ in length");
    if (which == Component::bulge && slope == 0.0f && intercept == 0.0f)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float scale;
        if (which == Component::bulge) {
            scale = std::sqrt(std::sqrt(x[i]));
        } else {
            const float u = x[i];
            scale = u * u * u * u;
        }
        const float model = slope * scale + intercept;
        const float residual = intensity(mu[i]) - intensity(model);
        if (residual > 0.0f) {
            x[kept] = x[i];
            mu[kept] = -2.5f * std::log10(residual);
            ++kept;
        }
    }
    x.resize(kept);
    mu.resize(kept);
}

// ---------------------------------------------------------------------------
// Error contour

std::array<float, 92> angmesh()
{
    std::array<float, 92> ang{};
    int k = 0;
    for (float v : {40.f, 60.f, 65.f, 66.f, 67.f, 68.f, 69.f})
        ang[k++] = v;
    for (int i = 0; i <= 30; ++i)
        ang[k++] = 70.0f + 0.5f * static_cast<float>(i);
    for (float v : {86.f, 87.f, 88.f, 89.f, 90.f, 100.f, 120.f, 170.f})
        ang[k++] = v;
    for (int i = 0; i < 46; ++i)
        ang[46 + i] = ang[i] + 180.0f;
    return ang;
}

float crtchi(int dof, int level)
{
    const std::array<float, 50>* table = nullptr;
    const std::array<float, 26>* nodes = nullptr;
    double z = 0;  // the standard normal quantile of the level
    switch (level) {
    case 68: table = &crt68; nodes = &drt68; z = 0.4752328492470834; break;  // one sigma, 68.27 %
    case 90: table = &crt90; nodes = &drt90; z = 1.2815515655446008; break;
    case 95: table = &crt95; nodes = &drt95; z = 1.6448536269514715; break;
    case 99: table = &crt99; nodes = &drt99; z = 2.3263478740408408; break;
    default:
        fail("no limit chi-squared values for a confidence level of " + std::to_string(level) +
             " % (68, 90, 95 or 99)");
    }
    if (dof < 1) {
        con::line(" degrees of freedom =" + fmt::I(dof, 5) + " below 1: taken as 1");
        dof = 1;
    }
    float crit;
    if (dof <= 50) {
        crit = (*table)[dof - 1];
    } else if (dof <= crtchi_last_extrapolated) {
        const std::span<const float> all(*nodes);
        crit = interp(all.first(13), all.last(13), 4, static_cast<float>(dof));
    } else {
        // Far beyond the last node the cubic through the nodes 140 to 200
        // leaves the quantile it stands for: at 99 % it falls below 1 from
        // about 480 degrees of freedom and turns negative, at 90 and 95 % it
        // climbs.  Here the quantile itself, by the Wilson-Hilferty cube,
        // which is good to 1e-4 and better at these degrees of freedom.
        const double v = 2.0 / (9.0 * dof);
        const double c = 1.0 - v + z * std::sqrt(v);
        crit = static_cast<float>(c * c * c);
    }
    con::line(" limit chi-squared value =" + fmt::F(crit, 6, 3) + " (" + fmt::I(dof, 3) + ")  at " +
              fmt::I(level, 2) + "% level");
    con::line();
    return crit;
}

// Opens the contour records file for this run, locked and emptied; false
// (with the line saying why) when this run is to write none.
bool open_records(ContourRecords& records)
{
    const std::string& path = records.path;
    // The system's reason `err` is taken before the message is built: its
    // strings are allocated in no set order, and an allocation may set errno.
    const auto cannot = [&](std::string_view doing, int err) {
        fail("cannot " + std::string(doing) + " the contour records file " + path + ": " + std::strerror(err));
    };
    const auto refuse = [&](const std::string& why) {
        con::say({why + ": this run writes no contour records"});
        return false;
    };
    // A FIFO, a device or a folder of that name is left alone: opening a FIFO
    // for writing waits for a reader, a device is no records file.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return refuse(path + " is not a plain file");
    // Opened without emptying it: not yet known to be this run's to empty.
    // Without blocking, and the file opened looked at again, in case another
    // took the name meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == ENXIO || errno == EISDIR)) return refuse(path + " is not a plain file");
    // A name that cannot be made (a read-only folder, a link into a missing
    // folder) or a file that cannot be opened for writing costs the records
    // only: the fit and the rest of the session do not need them.
    if (fd < 0) {
        const int err = errno;
        return refuse(path + (exists ? " cannot be written (" : " cannot be created (") + std::strerror(err) + ")");
    }
    // A file system without advisory locks (lock refused for another reason
    // than a holder) is written as before.
    std::string refusal;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = path + " is not a plain file";
    else if (records.read != nullptr && inputs::was_read(*records.read, fd))
        refusal = path + " is a file this run read";
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        refusal = "Another run is writing " + path;
    if (!refusal.empty()) {
        ::close(fd);
        return refuse(refusal);
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        cannot("empty", err);
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        const int err = errno;
        ::close(fd);
        cannot("open", err);
    }
    records.file.reset(f);
    return true;
}

void put_record(ContourRecords& records, std::string_view line)
{
    if (records.off) return;
    if (!records.file && !open_records(records)) {
        records.off = true;
        return;
    }
    std::FILE* f = records.file.get();
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF ||
        std::fflush(f) != 0) {
        const int err = errno;
        fail("cannot write the contour records file " + records.path + ": " + std::strerror(err));
    }
}

float chival(std::span<const float> mu, std::span<const float> u, std::span<const float> sigma,
             float step, float sn, float cs, float mue, float logre, int nfree)
{
    require(u.size() == mu.size(), "chival: u and mu differ in length");
    LawPoints p = law_points(mu, u, sigma);
    return law_chi(p, step, sn, cs, mue, logre, nfree);
}

ContourResult dvchi(std::span<const float> u, std::span<const float> mu, float re, float mue,
                    ErrorEllipse& ell, float& chi0, int level, int nsub, ContourRecords& records)
{
    require(u.size() == mu.size(), "dvchi: u and mu differ in length");
    const int npts = static_cast<int>(u.size());
    const int nfree = npts - 2;
    const float a = dev / std::sqrt(std::sqrt(re));
    const float b = mue - dev;
    std::vector<float> model(u.size());
    for (std::size_t i = 0; i < u.size(); ++i)
        model[i] = a * u[i] + b;

    const std::optional<ContourStart> start = contour_start(mu, model, nfree, nsub, level, chi0);
    if (!start)
        return ContourResult::no_contour;

    const float logre = std::log10(re);
    LawPoints points = law_points(mu, u, start->sigma);
    const auto dir = directions();
    std::array<float, 92> dx{}, dy{};
    int open = 0;
    for (int k = 0; k < 92; ++k) {
        const float sn = dir[static_cast<std::size_t>(k)].sn;
        const float cs = dir[static_cast<std::size_t>(k)].cs;
        const auto chi_at = [&](float step) { return law_chi(points, step, sn, cs, mue, logre, nfree); };
        const Trace t = trace_direction(chi_at, 0.1f, start->best, start->crit, 0.002f, false);
        dx[k] = t.step * cs;
        dy[k] = t.step * sn;
        put_record(records, record(dx[k], dy[k], t, k + 1));
        open += t.open ? 1 : 0;
    }
    return ellipse_of(dx, dy, open, ell);
}

float chival2(std::span<const float> mu, std::span<const float> r, std::span<const float> sigma,
              float step, float sn, float cs, float mue, float logre, float h, float mu0,
              int ndisk, bool refit)
{
    require(r.size() == mu.size(), "chival2: r and mu differ in length");
    BulgeDiskPoints p = bulge_disk_points(mu, r, sigma, h, mu0, ndisk);
    return bulge_disk_chi(p, step, sn, cs, mue, logre, refit);
}

ContourResult dvchi2(std::span<const float> r, std::span<const float> mu, std::span<const float> model,
                     float re, float mue, float h, float mu0, int ndisk, ErrorEllipse& ell,
                     float& chi0, int level, int nsub, bool& refit, ContourRecords& records)
{
    require(r.size() == mu.size() && model.size() == mu.size(), "dvchi2: point arrays differ in length");
    const int npts = static_cast<int>(r.size());
    const int nfree = npts - 4;
    const std::optional<ContourStart> start = contour_start(mu, model, nfree, nsub, level, chi0);
    if (!start)
        return ContourResult::no_contour;

    const float logre = std::log10(re);
    BulgeDiskPoints points = bulge_disk_points(mu, r, start->sigma, h, mu0, ndisk);
    const auto dir = directions();
    std::array<float, 92> dx{}, dy{};
    int open = 0;
    int restarts = 0;
    for (int k = 0; k < 92; ++k) {
        const float sn = dir[static_cast<std::size_t>(k)].sn;
        const float cs = dir[static_cast<std::size_t>(k)].cs;
        const auto chi_at = [&](float step) { return bulge_disk_chi(points, step, sn, cs, mue, logre, refit); };
        const Trace t = trace_direction(chi_at, 0.01f, start->best, start->crit, 0.001f, true);
        if (t.collapsed && ++restarts > 10 && refit) {
            // The refitted disk keeps swallowing the bulge: trace the whole
            // contour again with the disk of the best fit.
            refit = false;
            restarts = 0;
            open = 0;
            k = -1;
            continue;
        }
        dx[k] = t.step * cs;
        dy[k] = t.step * sn;
        put_record(records, record(dx[k], dy[k], t, k + 1) + fmt::I(t.count, 5));
        open += t.open ? 1 : 0;
    }
    return ellipse_of(dx, dy, open, ell);
}

}  // namespace tambor::mufit
