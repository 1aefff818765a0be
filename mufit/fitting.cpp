#include "fitting.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "mufit1.hpp"

namespace tambor::mufit {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// The confidence level of the error contour.
constexpr int level = 99;

float fourth_root(float v) { return std::sqrt(std::sqrt(v)); }
float fourth_power(float v) { return v * v * v * v; }

// The points that enter one fit, with the extremes of x and mu among them.
struct FitPoints {
    std::vector<float> x, mu;
    std::array<int, max_slots> count{};  // points taken from each plotted curve
    float xmin = 9999.0f, xmax = -9999.0f, mumin = 9999.0f, mumax = -9999.0f;
    int n() const { return static_cast<int>(x.size()); }
};

// Takes, curve by curve and point by point, every plotted point whose x lies
// in lo .. hi, both limits included.
FitPoints take(const PlotState& p, std::span<const int> npts, int nprof, float lo, float hi)
{
    FitPoints f;
    for (int k = 1; k <= std::min(nprof, max_slots); ++k) {
        const int n = std::min(npts[static_cast<std::size_t>(k - 1)], max_points);
        for (int j = 1; j <= n; ++j) {
            const float x = p.x(j, k);
            if (x < lo || x > hi) continue;
            f.x.push_back(x);
            f.mu.push_back(p.y(j, k));
            ++f.count[static_cast<std::size_t>(k - 1)];
        }
    }
    return f;
}

// The extremes of x and mu of the points, from 9999 and -9999; not numbers
// when there are no points.
void extremes(FitPoints& f)
{
    if (f.x.empty()) {
        f.xmin = f.xmax = f.mumin = f.mumax = nan;
        return;
    }
    for (std::size_t i = 0; i < f.x.size(); ++i) {
        f.xmin = std::min(f.xmin, f.x[i]);
        f.xmax = std::max(f.xmax, f.x[i]);
        f.mumin = std::min(f.mumin, f.mu[i]);
        f.mumax = std::max(f.mumax, f.mu[i]);
    }
}

// What a fit leaves for the error summary and the labels.
struct Fitted {
    float logre = 0, mue = 0;
    float a = 0;              // slope of the bulge line in R^(1/4)
    float fiterr = 0;         // the fitting error
    float sigma_b = 0;        // standard error of the bulge line's intercept
    float u1 = 0, u2 = 0;     // smallest and largest R^(1/4) of the fit points
    float xmin = 0, xmax = 0, mumin = 0, mumax = 0;
};

// The bulge line a fit starts from: mu = a R^(1/4) + b.
struct StartLine {
    float a = 0, b = 0;
};

// The error ellipse as long as none has been found: the best fit as its
// centre, no semi-axes and no angle.
ErrorEllipse no_ellipse() { return {0.0f, 0.0f, nan, nan, nan}; }

// The opening of the error estimation: each profile's number of fit points,
// a note on what follows, and the number of independent points among the fit
// points, asked until it lies from 1 to their number (without fit points the
// first answer ends the question).  Returns the fit points less the
// independent ones: the degrees of freedom that the chi-square limit of the
// contour gives up.
int independent_points(const FitPoints& f, int nprof)
{
    for (int k = 1; k <= std::min(nprof, max_slots); ++k)
        con::line(" number of data point =" + fmt::I(f.count[static_cast<std::size_t>(k - 1)], 3));
    con::say({"After this line is for the estimation of the fitting error."});
    con::say({"If you do not know the number of the independent data points,"});
    con::say({"please give any number less than total number of the data."});
    con::line();
    // From 1 to the number of fit points: asked again until the answer is.
    // Without fit points there is no contour to trace, and any answer does.
    int independent = 0;
    for (;;) {
        con::ask("  number of independent points in the profiles = ", "the number of independent points",
                 independent);
        if (f.n() < 1) independent = f.n();
        if (independent >= 1 && independent <= f.n()) break;
        if (f.n() < 1) break;
        con::say({"The number of independent points is from 1 to " + std::to_string(f.n()) + "."});
    }
    con::say({"... Fitting errors are being estimated."});
    con::say({"    Please wait for a while."});
    return f.n() - independent;
}

// The ellipse an analysis ended with, or no ellipse at all (no centre either).
ErrorEllipse outcome(ContourResult result, const ErrorEllipse& e)
{
    if (result == ContourResult::ellipse) return e;
    return {nan, nan, nan, nan, nan};
}

// The error summary (with error estimation), the fit labels 1 and 2 and the
// fit error labels, and the closing empty line.
void summary(PlotState& p, const Fitted& f, const ErrorEllipse& e, bool errors)
{
    if (errors) {
        float range = f.mumax - f.mumin;
        if (range == 0.0f) range = 1.0f;
        const float per_range = f.fiterr / range;
        const float slope = std::tan(e.angle * 3.141593f / 180.0f);
        const float au = f.a * (f.u1 + f.u2);
        p.result = {f.logre, f.mue, e.xc, e.yc, e.minor, e.major, e.angle, range, per_range, au};
        con::line();
        con::line("  Fitting range (Umin , Umax) =" + fmt::F(f.xmin, 10, 3) + fmt::F(f.xmax, 10, 3));
        con::line("  Fitting range (MUmax-MUmin) =" + fmt::F(range, 10, 3) + "   error/range =" +
                  fmt::F(per_range, 10, 4));
        con::line("           A*(u1+u2), SLOPE =" + fmt::F(au, 10, 3) + fmt::F(slope, 10, 3));
    }
    p.fit_labels[0] = text::fit(text::fit("log r\\de\\u =  ", 13) + fmt::F(f.logre, 7, 3), fit_label_width);
    p.fit_labels[1] = text::fit(text::fit("  \\gm\\de\\u =  ", 13) + fmt::F(f.mue, 7, 3), fit_label_width);
    const LogReErrors le = logre_errors(e);
    p.fit_errors[0] = text::fit("+" + fmt::F(le.upper, 6, 3) + " -" + fmt::F(le.lower, 6, 3), fit_error_width);
    p.fit_errors[1] = text::fit(fmt::X(7) + "+-" + fmt::F(f.sigma_b, 6, 3), fit_error_width);
    con::line();
}

// The de Vaucouleurs branch.
void fit_law(PlotState& p, std::span<const int> npts, int nprof, bool errors, ContourRecords& records)
{
    p.model = 1;
    con::line();
    con::ask("  fitting range in R**(0.25) = ", "the fitting range", p.lo[2][0], p.hi[2][0]);
    fcalc(p.lo, p.hi, 3, 1);
    FitPoints pts = take(p, npts, nprof, p.lo[2][0], p.hi[2][0]);
    extremes(pts);

    const LineFit line = les1(pts.x, pts.mu);
    const float a = line.slope;
    const float b = line.intercept;
    Fitted f;
    f.a = a;
    f.u1 = pts.xmin;
    f.u2 = pts.xmax;
    f.mue = b + dev;
    const float re = fourth_power(dev / a);
    f.logre = std::log10(re);
    f.fiterr = line.sigma;
    f.sigma_b = line.sigma_intercept;
    f.xmin = pts.xmin;
    f.xmax = pts.xmax;
    f.mumin = pts.mumin;
    f.mumax = pts.mumax;
    con::line(" log (effective radius)   =" + fmt::F(f.logre, 7, 3));
    con::line("    effective brightness  =" + fmt::F(f.mue, 7, 3));
    con::line("    number of data points =" + fmt::I(pts.n(), 7));
    con::line("    fitting error         =" + fmt::F(line.sigma, 7, 4));
    con::line();

    ErrorEllipse e = no_ellipse();
    if (errors) {
        const int nsub = independent_points(pts, nprof);
        float chi0 = 0.0f;
        const ContourResult res = dvchi(pts.x, pts.mu, re, f.mue, e, chi0, level, nsub, records);
        e = outcome(res, e);
        con::line();
        con::line("   Remaj =" + fmt::F(e.major, 7, 4) + "  Remin =" + fmt::F(e.minor, 7, 4) + "  ang =" +
                  fmt::F(e.angle, 6, 2));
    }

    ModelCurves& c = p.curves;
    for (int i = 1; i <= max_points; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const float u = 0.02f * static_cast<float>(i);
        c.r4[k] = u;
        c.r[k] = fourth_power(u);
        c.logr[k] = std::log10(c.r[k]);
        c.mag[0][k] = a * fourth_root(c.r[k]) + b;
    }
    summary(p, f, e, errors);
}

// The questions of the bulge plus disk branch: the bulge and the disk fitting
// ranges in R (completed in their other scales) and, when the user has them,
// the bulge parameters; returns the bulge line they give (0, 0 without).
StartLine ask_bulge_disk(PlotState& p)
{
    con::line();
    con::ask("  bulge fitting range in R = ", "the bulge fitting range", p.lo[0][0], p.hi[0][0]);
    fcalc(p.lo, p.hi, 1, 1);
    con::line();
    con::ask("  disk fitting range in R = ", "the disk fitting range", p.lo[0][1], p.hi[0][1]);
    fcalc(p.lo, p.hi, 1, 2);

    StartLine start;
    const char have = con::ask_first("  Do you have bulge parameter ? ", "the bulge parameter question");
    if (have == 'Y' || have == 'y') {
        float logre = 0.0f, eff = 0.0f;
        con::ask("   log Re ", "log Re", logre);
        con::ask("   eff_mu ", "eff_mu", eff);
        start.a = dev / fourth_root(std::pow(10.0f, logre));
        start.b = eff - dev;
    }
    con::line();
    return start;
}

void report_decomposition(const Decomposition& d)
{
    con::line();
    con::line("   BULGE        log Re        =" + fmt::F(d.logre, 9, 3));
    con::line("         effective brightness =" + fmt::F(d.mue, 9, 3));
    con::line();
    con::line("   DISK       scale length    =" + fmt::F(d.h, 9, 3));
    con::line("          central brightness  =" + fmt::F(d.mu0, 9, 3));
    con::line();
}

// The model curves, the disk labels and (with error estimation) the error
// contour of the bulge plus disk fit d on the sorted points g, then the error
// summary and the labels.
void report_bulge_disk(PlotState& p, const Decomposition& d, const FitPoints& g, const Refinement& fit, int nprof,
                       bool errors, ContourRecords& records)
{
    const bool visible_disk = bulge_disk_curves(p.curves, d.a, d.b, d.s, d.mu0, d.h);
    if (!visible_disk) {
        con::line();
        con::line("    BULGE IS DOMINAT EVERYWHERE !");
    }
    bool refit = visible_disk;  // the error contour refits the disk only while it shows
    const auto labels = disk_labels(d.h, d.mu0);
    p.fit_labels[2] = labels[0];
    p.fit_labels[3] = labels[1];

    ErrorEllipse e = no_ellipse();
    if (errors) {
        const int nsub = independent_points(g, nprof);
        float chi0 = 0.0f;
        const ContourResult res = dvchi2(g.x, g.mu, fit.model, d.re, d.mue, d.h, d.mu0, d.nd, e, chi0, level, nsub,
                                         refit, records);
        e = outcome(res, e);
        con::line("0   XC =" + fmt::F(e.xc, 7, 4) + "  YC =" + fmt::F(e.yc, 7, 4) + "    Remaj =" +
                  fmt::F(e.major, 7, 4) + "  Remin =" + fmt::F(e.minor, 7, 4) + "  ang =" + fmt::F(e.angle, 6, 2));
    }

    Fitted f;
    f.logre = d.logre;
    f.mue = d.mue;
    f.a = d.a;
    f.fiterr = fit.fiterr;
    f.sigma_b = d.sigma_b;
    f.xmin = g.xmin;
    f.xmax = g.xmax;
    f.u1 = fourth_root(g.xmin);
    f.u2 = fourth_root(g.xmax);
    f.mumin = g.mumin;
    f.mumax = g.mumax;
    summary(p, f, e, errors);
}

// The bulge plus exponential disk branch: ask, decompose, refine, report.
void fit_bulge_disk(PlotState& p, std::span<const int> npts, int nprof, bool errors, ContourRecords& records)
{
    p.model = 2;
    const StartLine start = ask_bulge_disk(p);
    FitPoints g = take(p, npts, nprof, p.lo[0][0], p.hi[0][1]);
    Decomposition d = decompose(g.x, g.mu, p.lo, p.hi, start.a, start.b);
    report_decomposition(d);
    const char simul = con::ask_first("  Simultaneous fitting ( <Y> / N ) ", "the simultaneous fitting question");
    const bool simultaneous = simul != 'n' && simul != 'N';

    extremes(g);
    con::line("    number of data points =" + fmt::I(g.n(), 3));
    sort(g.x, g.mu);
    const Refinement fit = refine(d, g.x, g.mu, simultaneous);
    report_bulge_disk(p, d, g, fit, nprof, errors, records);
}

}  // namespace

Decomposition decompose(std::span<const float> r, std::span<const float> mu, const Ranges& lo, const Ranges& hi,
                        float a, float b, int max_iterations)
{
    Decomposition d;
    d.iterations = 0;
    d.a = a;
    d.b = b;
    float prev[4] = {999.0f, 999.0f, 999.0f, 999.0f};
    for (int it = 1;; ++it) {
        d.iterations = it;
        std::vector<float> dr, dmu, bu, bmu;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (lo[0][1] <= r[i] && r[i] <= hi[0][1]) {
                dr.push_back(r[i]);
                dmu.push_back(mu[i]);
            }
        subtra(dr, dmu, d.a, d.b, Component::bulge);
        const LineFit disk = les1(dr, dmu);
        d.s = disk.slope;
        d.mu0 = disk.intercept;
        d.h = expc / d.s;
        d.disk_sigma = disk.sigma;
        d.nd = static_cast<int>(dr.size());

        for (std::size_t i = 0; i < r.size(); ++i)
            if (lo[0][0] <= r[i] && r[i] <= hi[0][0]) {
                bu.push_back(fourth_root(r[i]));
                bmu.push_back(mu[i]);
            }
        subtra(bu, bmu, d.s, d.mu0, Component::disk);
        const LineFit bulge = les1(bu, bmu);
        d.a = bulge.slope;
        d.b = bulge.intercept;
        d.bulge_sigma = bulge.sigma;
        d.sigma_b = bulge.sigma_intercept;
        d.nb = static_cast<int>(bu.size());
        d.mue = d.b + dev;
        d.re = fourth_power(dev / d.a);
        d.logre = std::log10(d.re);

        const float now[4] = {d.logre, d.mue, d.h, d.mu0};
        float change = 0.0f;
        for (int i = 0; i < 4; ++i) change += std::fabs(now[i] - prev[i]);
        if (!(change > decomposition_limit) && it >= decomposition_min_iterations) break;
        if (it >= max_iterations) {
            con::line(" decomposition stopped after" + fmt::I(it, 5) + " iterations; last change =" +
                      fmt::E(change, 10, 3));
            break;
        }
        std::copy(std::begin(now), std::end(now), std::begin(prev));
    }
    return d;
}

Refinement refine(Decomposition& d, std::span<const float> r, std::span<const float> mu, bool simultaneous)
{
    Refinement out;
    out.model.resize(r.size());
    if (simultaneous) {
        // Every point weighs alike: the two line fits' errors combined.
        const float combined = (static_cast<float>(d.nd) * d.disk_sigma + static_cast<float>(d.nb) * d.bulge_sigma) /
                               static_cast<float>(d.nd + d.nb);
        BulgeDisk par{d.logre, d.mue, d.h, d.mu0};
        const std::vector<float> sigma(r.size(), combined);
        out.fiterr = simlfit(r, mu, par, sigma, out.model);
        d.logre = par[0];
        d.mue = par[1];
        d.h = par[2];
        d.mu0 = par[3];
        d.re = std::pow(10.0f, d.logre);
        d.a = dev / fourth_root(d.re);
        d.b = d.mue - dev;
        d.s = expc / d.h;
        return out;
    }
    // The decomposition's model, and its fitting error measured as the
    // simultaneous fit measures its own.
    float sum = 0.0f;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const float bulge = intensity(d.a * fourth_root(r[i]) + d.b);
        const float disk = intensity(d.s * r[i] + d.mu0);
        out.model[i] = -2.5f * std::log10(bulge + disk);
        const float res = mu[i] - out.model[i];
        sum += res * res;
    }
    out.fiterr = std::sqrt(sum / std::max(static_cast<float>(static_cast<int>(r.size()) - 4), 1.0f));
    return out;
}

bool bulge_disk_curves(ModelCurves& c, float a, float b, float s, float mu0, float h)
{
    const float step = h > 500.0f ? 0.1f : 0.02f;
    bool visible = false;
    for (int i = 1; i <= max_points; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const float u = step * static_cast<float>(i);
        c.r4[k] = u;
        c.r[k] = fourth_power(u);
        c.logr[k] = std::log10(c.r[k]);
        c.mag[0][k] = a * u + b;
        c.mag[1][k] = s * c.r[k] + mu0;
        const float i1 = intensity(c.mag[0][k]);
        const float i2 = intensity(c.mag[1][k]);
        c.mag[2][k] = -2.5f * std::log10(i1 + i2);
        if (i2 > i1) visible = true;
    }
    return visible;
}

std::array<std::string, 2> disk_labels(float h, float mu0)
{
    return {text::fit(text::fit("  h\\dR\\u =    ", 13) + fmt::F(h, 7, h >= 1000.0f ? 0 : 3), fit_label_width),
            text::fit(text::fit("  \\gm\\d0\\u =  ", 13) + fmt::F(mu0, 7, 3), fit_label_width)};
}

void fit(PlotState& p, std::span<const int> npts, int nprof, std::string_view errors, ContourRecords& records)
{
    con::line();
    con::line("   v : de Vaucouleurs\" law ");
    con::line("   k : Bulge + exponential disk ");
    const bool bulge_disk = con::ask_first("         Select model  <v> = ", "the model") == 'k';
    const bool with_errors = text::fit(errors, 3) == "yes";
    if (bulge_disk) {
        if (p.kind != 1 && p.kind != 4) {
            con::line(" Please plot profile in linear scale");
            con::line("   and try again ");
            con::line();
            return;
        }
        fit_bulge_disk(p, npts, nprof, with_errors, records);
    } else {
        if (p.kind != 3 && p.kind != 6) {
            con::line(" Please plot profile in r**(1/4)-scale");
            con::line("   and try again ");
            con::line();
            return;
        }
        fit_law(p, npts, nprof, with_errors, records);
    }
}

void fcalc(Ranges& lo, Ranges& hi, int mode, int k)
{
    const auto c = static_cast<std::size_t>(k - 1);
    for (Ranges* r : {&lo, &hi}) {
        auto& v = *r;
        if (mode == 1) {
            v[1][c] = std::log10(v[0][c]);
            v[2][c] = fourth_root(v[0][c]);
        } else if (mode == 3) {
            v[0][c] = fourth_power(v[2][c]);
            v[1][c] = std::log10(v[0][c]);
        }
    }
}

std::vector<RangeMark> range_marks(const Ranges& lo, const Ranges& hi, float ytop, float ybot, int kx, int nrange)
{
    const std::size_t scale = (kx == 2 || kx == 5) ? 1 : (kx == 3 || kx == 6) ? 2 : 0;
    std::vector<RangeMark> marks;
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::clamp(nrange, 0, 2)); ++k) {
        const float x1 = lo[scale][k];
        const float x2 = hi[scale][k];
        marks.push_back({x1, ytop + 0.1f, 30});
        marks.push_back({x2, ytop + 0.1f, 30});
        marks.push_back({x1, ybot - 0.1f, 31});
        marks.push_back({x2, ybot - 0.1f, 31});
    }
    return marks;
}

void sort(std::vector<float>& x, std::vector<float>& y)
{
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<bool> chosen(n, false);
    std::vector<float> xs(n), ys(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The first entry not yet chosen stands until a smaller or equal x
        // comes, so equal x values come last-first and NaN values come last.
        std::size_t pick = 0;
        while (chosen[pick]) ++pick;
        float lowest = std::numeric_limits<float>::infinity();
        for (std::size_t i = pick; i < n; ++i)
            if (!chosen[i] && x[i] <= lowest) {
                lowest = x[i];
                pick = i;
            }
        chosen[pick] = true;
        xs[j] = x[pick];
        ys[j] = y[pick];
    }
    std::copy(xs.begin(), xs.end(), x.begin());
    std::copy(ys.begin(), ys.end(), y.begin());
}

LogReErrors logre_errors(const ErrorEllipse& e)
{
    const float t = e.angle * 3.141593f / 180.0f;
    const float c = std::cos(t);
    const float s = std::sin(t);
    const float w = std::sqrt(e.major * e.major * c * c + e.minor * e.minor * s * s);
    return {e.xc + w, w - e.xc};
}

}  // namespace tambor::mufit
