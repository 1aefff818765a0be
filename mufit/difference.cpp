/*
 * Runs the difference mode: slot 1 holds the reference and slots 2 .. nread the victims, each read
 * in turn. difference_dialogue asks the shift question and the profile count, reads the reference
 * and then hands over to difference_victims. For each victim, difference_victims collects its
 * answers and calls compare, which writes column m - 1 of the dmu, dell and dpa tables at the
 * reference's radii. load_difference_curves then copies each victim's in-range points into the
 * plot arrays. difference_mean averages one plotted curve, and difference_commands patches the
 * command table so its letters reach these routines.
 */
#include "difference.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "commands.hpp"
#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "interp.hpp"
#include "kinds.hpp"
#include "mufit.hpp"

namespace tambor::mufit {

namespace {

// Printed only when log R is to be rebuilt from R.
constexpr std::string_view logr_line = "                              log R <--- R";

// The log R choice of one profile; true when the stored log R is kept.
bool keep_logr(std::string_view second_line)
{
    con::line("       <0> =  get log R from R   (DEFAULT)");
    // Any answer other than '1', a blank one included, rebuilds log R from R.
    const bool keep = con::ask_first(second_line, "the log R choice") == '1';
    if (!keep) con::line(logr_line);
    return keep;
}

// delta or DLOGR: ten columns, a blank answer 0.0, a number with or without
// a decimal point (without one the digits are a whole number).
float shift_answer(std::string_view prompt, std::string_view what)
{
    const std::string answer = con::ask_line(prompt, what, 10);
    // A blank or empty answer gives 0.0 without calling the reader.
    if (text::len_trim(answer) == 0) return 0.0f;
    try {
        // A read failure is raised again with the field name in front, so the message says which
        // answer was bad.
        return fmt::read_F4(answer, 1, 10, 0);
    } catch (const Failure& e) {
        fail(std::string(what) + ": " + e.what());
    }
}

// The curve of victim m in a store array: its first n points.
std::span<const float> points(const Grid& g, int m, int n)
{
    // A negative count is clamped to 0, which gives an empty span.
    return {g.curve(m), static_cast<std::size_t>(std::max(n, 0))};
}

// Tests the profile read most recently, so it must come straight after that profile's read_slot.
bool is_mean_only(const Run& r) { return r.reading.ptype == "MEAN "; }

}  // namespace

// Example: 400 gives ceil(310 / 180) = 2 half-turns, so 400 - 360 = 40; -100 gives ceil(10 / 180)
// = 1, so -100 + 180 = 80.
float fold_angle(float d)
{
    // Whole half-turns at once, so that any difference (angles made
    // continuous over more than a turn, an extrapolated victim) lands in
    // -90 .. 90; a difference within -270 .. 270 takes at most one.
    if (d > 90.0f) d -= 180.0f * std::ceil((d - 90.0f) / 180.0f);
    if (d < -90.0f) d += 180.0f * std::ceil((-90.0f - d) / 180.0f);
    return d;
}

void compare(Store& s, Difference& d, int m, const VictimAnswers& a)
{
    Slot& v = s.at(m);
    const Slot& ref = s.at(1);
    const int n = std::clamp(v.n, 0, max_points);

    // The victim's radii, log R from R unless kept, then shifted by DLOGR.
    // The mean-profile radii take the same shift, so that a comparison on
    // mean radii (a mean-only reference or victim) sees it too.
    const float factor = std::pow(10.0f, a.dlogr);
    for (int j = 1; j <= n; ++j) {
        if (!a.keep_logr && s.r(j, m) > 1.0f) s.logr(j, m) = std::log10(s.r(j, m));
        s.logr(j, m) += a.dlogr;
        s.r(j, m) *= factor;
        s.logrmean(j, m) += a.dlogr;
        s.rmean(j, m) *= factor;
    }

    // The victim radius range: the victim's shifted radii that the reference
    // covers too; empty for a victim without points.
    float lo = 1.0f, hi = 0.0f;
    if (n > 0) {
        lo = hi = s.r(1, m);
        for (int j = 2; j <= n; ++j) {
            lo = std::min(lo, s.r(j, m));
            hi = std::max(hi, s.r(j, m));
        }
        lo = std::max(lo, ref.rmin);
        hi = std::min(hi, ref.rmax);
    }
    v.rmin = lo;
    v.rmax = hi;

    // The victim interpolation tables.
    const bool mean = d.ref_mean || a.mean_only;
    const auto rad = points(mean ? s.rmean : s.r, m, n);
    const auto lrad = points(mean ? s.logrmean : s.logr, m, n);
    const auto mu = points(s.mu, m, n);
    const auto ell = points(s.ell, m, n);
    const auto pa = points(s.pa, m, n);

    // Victim 2 fills column 1, so difference column c matches plotted curve c.
    const int c = m - 1;
    for (int i = 1; i <= d.nref; ++i) {
        const float ri = s.r(i, 1);
        if (ri >= lo && ri <= hi) {
            const float x0 = mean ? s.logrmean(i, 1) : s.logr(i, 1);
            const float r0 = mean ? s.rmean(i, 1) : s.r(i, 1);
            // Surface brightness is interpolated in log radius, ellipticity and position angle in
            // linear radius. Subtracting delta gives reference - (victim + delta).
            d.dmu(i, c) = s.mu(i, 1) - interp(lrad, mu, 4, x0) - a.delta;
            d.dell(i, c) = s.ell(i, 1) - interp(rad, ell, 4, r0);
            // At reference radius 0 the angle difference is taken as 0.
            const float dp = ri == 0.0f ? 0.0f : s.pa(i, 1) - interp(rad, pa, 4, r0);
            d.dpa(i, c) = fold_angle(dp);
        } else {
            // All three tables get the marker, the position-angle table included.
            d.dmu(i, c) = outside;
            d.dell(i, c) = outside;
            d.dpa(i, c) = outside;
        }
    }
}

void difference_dialogue(Run& r)
{
    Difference& d = r.diff;
    r.nprof = 1;
    r.nread = 2;
    con::line();
    d.shift = con::ask_first("  Do you want to shift VICTIM profiles ( Y / <N> ) ", "the shift question");

    con::line();
    char c = con::ask_first("  number of original profiles <2> : ", "the number of original profiles");
    // A blank answer means 2. Example: '3' gives two victims, while '0' or '1' gives nread 1 and
    // no victims.
    if (c == ' ') c = '2';
    if (c < '0' || c > '9')
        fail(std::string("cannot read \"") + c + "\" as a digit (answer to \"the number of original profiles\")");
    // No victim for 0 or 1: the reference alone, without a difference curve.
    r.nread = std::max(c - '0', 1);
    r.nprof = r.nread - 1;

    con::line();
    con::line(" program to plot delta mu (reference - victim)");
    con::line();
    con::line("  reference profile ");
    read_slot(r, 1);
    // Must follow read_slot, which loaded the reference's reading.
    d.ref_mean = is_mean_only(r);
    d.nref = std::clamp(r.store.at(1).n, 0, max_points);
    con::line();
    con::line("   number of points = " + fmt::I(d.nref, 3));
    con::line();
    // The reference's log R must be final here, because compare reads it for every victim.
    if (!keep_logr("   or   1  = keep log R                ?  ")) {
        Store& s = r.store;
        for (int i = 1; i <= d.nref; ++i)
            if (s.r(i, 1) > 1.0f) s.logr(i, 1) = std::log10(s.r(i, 1));
    }
    difference_victims(r);
}

void difference_victims(Run& r)
{
    // Only 'Y' or 'y' asks the two shifts; otherwise delta and DLOGR stay 0.
    const bool shifted = r.diff.shift == 'Y' || r.diff.shift == 'y';
    con::line(" ");
    con::line("  profile to be compared to reference: ");
    for (int m = 2; m <= r.nread; ++m) {
        read_slot(r, m);
        VictimAnswers a;
        a.mean_only = is_mean_only(r);
        con::line();
        con::line("   number of points =" + fmt::I(r.store.at(m).n, 3));
        con::line(" ");
        a.keep_logr = keep_logr("  or    1  = keep log R                ?  ");
        if (shifted) {
            con::line(" ");
            con::line(fmt::X(22) + "delta mu = (reference) - (victim + delta) ");
            a.delta = shift_answer(fmt::X(46) + "delta ( <0.0> ) = ", "delta");
            con::line(" ");
            con::line(fmt::X(22) + "VICTIM profile shifted by DLOGR   ");
            a.dlogr = shift_answer(fmt::X(46) + "DLOGR ( <0.0> ) = ", "DLOGR");
        }
        // Victims are compared one by one as they are read, each against the unchanged reference.
        compare(r.store, r.diff, m, a);
    }
}

void load_difference_curves(Store& s, const Difference& d, int ncurves, int kx, int ky, Grid& x, Grid& y)
{
    const XArrays xq = x_arrays(s);
    const YArrays yq = {&d.dmu, &d.dell, &d.dpa};
    // Curve c comes from victim slot c + 1 but sets slot c's count, which overwrites slot 1's for
    // c = 1. That is why the reference's own count is read from d.nref.
    for (int c = 1; c <= ncurves; ++c) {
        const Slot& v = s.at(c + 1);
        int n = 0;
        for (int i = 1; i <= d.nref; ++i) {
            const float ri = s.r(i, 1);
            // This is the same range test as in compare, so points marked outside are never
            // loaded; n numbers the kept points from 1.
            if (ri >= v.rmin && ri <= v.rmax) loadxy(x, y, xq, yq, kx, ky, ++n, c, i, 1);
        }
        s.at(c).n = n;
        s.at(c).first = 1;
    }
}

CurveMean curve_mean(std::span<const float> x, std::span<const float> y, float lower, float upper)
{
    // If the spans differ in length, only the shorter length is scanned.
    const std::size_t n = std::min(x.size(), y.size());
    CurveMean m;
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        if (x[j] >= lower && x[j] <= upper) {
            ++m.n;
            sum += y[j];
        }
    if (m.n == 0) return m;
    m.mean = sum / m.n;
    if (m.n == 1) return m;
    double ss = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        if (x[j] >= lower && x[j] <= upper) ss += (y[j] - m.mean) * (y[j] - m.mean);
    m.deviation = std::sqrt(ss / (m.n - 1));
    return m;
}

bool difference_mean(Store& s, PlotState& p, int nread)
{
    // The data number defaults to 2 and is asked only when there is more than one victim. An
    // out-of-range answer ends the command without a re-plot.
    int k = 2;
    if (nread > 2) con::ask("  data no.=", "the data number", k);
    if (k < 2 || k > nread) return false;
    float lower = 0.0f, upper = 0.0f;
    con::ask("  x lower, upper limits = ", "the x limits", lower, upper);
    // The limits are stored even when no point falls between them.
    p.lo[0][0] = lower;
    p.hi[0][0] = upper;

    // Profile k is plotted as curve k - 1, whose count load_difference_curves left in slot k - 1.
    const int c = k - 1;
    const auto npts = static_cast<std::size_t>(std::clamp(s.at(c).n, 0, max_points));
    const CurveMean m = curve_mean({p.x.curve(c), npts}, {p.y.curve(c), npts}, lower, upper);
    if (m.n == 0) {
        con::line(" <DIFF> : no point between the limits");
        return true;
    }
    // The victim's shift is set only when at least one point was found.
    s.at(k).shift = static_cast<float>(m.mean);
    if (m.n == 1) {
        con::line(" <DIFF> = " + fmt::F(m.mean, 7, 3) + " (one point: no deviation)");
        return true;
    }
    con::line(" <DIFF> = " + fmt::F(m.mean, 7, 3) + " +-" + fmt::F(m.deviation, 7, 3));
    return true;
}

void difference_commands(Run& r, con::CommandTable& table)
{
    using con::Then;
    // Victim 2 read anew and compared with the reference as it stands.
    const auto victim = [&r] {
        r.nread = 2;
        r.nprof = 1;
        difference_victims(r);
        after_reading(r);
        return true;
    };
    const auto dialogue = [&r] {
        difference_dialogue(r);
        after_reading(r);
        return true;
    };
    const con::Command mode1[] = {
        {'a', Then::end, {}},
        {'c', Then::prompt,
         [&r, victim] {
             // 'c' clears reuse and the fitted model, while 'g' needs library 1 and sets reuse
             // before reading.
             r.reading.reuse = 0;
             r.plot.model = 0;
             return victim();
         }},
        {'g', Then::prompt,
         [&r, victim] {
             if (r.reading.library != 1) {
                 con::line("  This mode is valid only for  .pub");
                 return false;
             }
             r.reading.reuse = 1;
             return victim();
         }},
        {'z', Then::prompt, dialogue},
        {'<', Then::prompt, dialogue},
        {'>', Then::prompt, dialogue},
        {'e', Then::replot_if_one, [&r] { return difference_mean(r.store, r.plot, r.nread); }},
    };
    // A command with the same letter is replaced, a new letter is appended, and all other commands
    // stay as they are.
    for (const con::Command& c : mode1) {
        auto at = std::find_if(table.commands.begin(), table.commands.end(),
                               [&c](const con::Command& t) { return t.letter == c.letter; });
        if (at != table.commands.end())
            *at = c;
        else
            table.commands.push_back(c);
    }
}

std::string difference_legend_text(const Slot& s, int i)
{
    // Entry 1 gets "+" and every other entry "-". A title shorter than 30 characters is kept
    // whole.
    return (i == 1 ? "+" : "-") + s.title.substr(0, 30);
}

}  // namespace tambor::mufit
