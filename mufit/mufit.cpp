/*
 * Runs mufit's dialogue on one shared Run. mode_menu sets the MODE, preset and modechar;
 * read_mode0 fills store slots through read_slot; after_reading resets styles and the plot kind
 * and draws; command_loop then dispatches one-letter commands until "q" or "m". Column k of the
 * plot arrays x and y is curve k and store slot k, so a command that changes a curve also keeps
 * that slot's point count, first point and shift in step. A failed reading ends the whole run
 * through RunDeclined.
 */
#include "mufit.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands.hpp"
#include "console.hpp"
#include "difference.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "fitting.hpp"
#include "plot.hpp"
#include "plot/star.hpp"
#include "plot/style.hpp"
#include "profiles.hpp"

namespace tambor::mufit {

namespace {

// The profile number of commands "z", "<" and ">": 1, or asked when more
// than one curve is plotted; 0 for a number outside the plotted curves.
int profile_number(int nprof, std::string_view prompt)
{
    // The number defaults to 1 and is asked only when more than one curve is plotted. An answer
    // outside 1 .. nprof, e.g. 4 with three curves, gives 0, and every caller then returns false
    // without a change.
    int p = 1;
    if (nprof > 1) con::ask(prompt, "the profile number", p);
    return (p >= 1 && p <= nprof) ? p : 0;
}

// Command "z": the magnitude shift of one curve of the plot arrays.
bool shift(Store& store, Grid& y, int nprof)
{
    const int p = profile_number(nprof, "  profile no.=");
    if (p == 0) return false;
    Slot& s = store.at(p);
    // The current shift is shown first. A blank answer keeps it, but apply_shift still runs and
    // moves the points only by any part of the shift not yet applied.
    con::put("  shift = <" + fmt::F(s.shift, 7, 3) + "> ");
    const std::string answer = con::read_line("the magnitude shift", shift_width);
    if (text::len_trim(answer) > 0) {
        try {
            // A number that cannot be read goes to fail, with the reason prefixed by what was
            // asked.
            s.shift = fmt::read_F4(answer, 1, static_cast<int>(shift_width), 0);
        } catch (const Failure& e) {
            fail(std::string("the magnitude shift: ") + e.what());
        }
    }
    apply_shift(s, y, p);
    return true;
}

// Commands "<" and ">": the points of one curve of the plot arrays inside or
// outside an x limit.
bool cut(Store& store, Grid& x, Grid& y, int nprof, bool inner)
{
    const int p = profile_number(nprof, "  profile no.=");
    if (p == 0) return false;
    float limit = 0.0f;
    con::ask(inner ? "  inner limit for x = " : "  outer limit for x = ",
             inner ? "the inner limit" : "the outer limit", limit);
    // cut_curve does the counting and moving, and the slot records the new point count and, for an
    // inner cut, the new first point.
    cut_curve(store.at(p), x, y, p, limit, inner);
    return true;
}

// Command ".": a new symbol code for one curve; false when nothing changed.
bool symbol(Store& store, int nprof)
{
    static constexpr std::string_view menu[] = {
        "kind of plot symbol:  ",
        "  (0=filled circle,   1=open circle,     2=filled square,   3=open square,  ",
        "   4=cross[x],        5=plus[+],         6=filled triangle, 7=open triangle,",
        "   8=asterisk,        9=small dot,    ",
        "  -1=full line,      -2=dashed line,    -3=dot-dash line,  -4=dotted line,",
        "  -5=dash-dot-dot-dot line ",
    };
    // The symbol menu is shown before the profile is asked. A profile out of range returns false
    // and changes no style.
    con::line();
    con::menu(menu, "");
    int p = 1;
    if (nprof > 1) con::ask("profile no = ", "the profile number", p);
    if (p < 1 || p > nprof) return false;
    return plot::ask_symbol(store.at(p).style);
}

// Command "*": the star profile on or off; mu0 is the central surface
// brightness of profile 1, where the star profile starts.
void star(PlotState& p, float mu0)
{
    con::ask("  sigma star = ", "sigma star", p.sigma);
    // A sigma that star_sigma_ok refuses switches the star profile off and leaves the star curves
    // as they were.
    if (!plot::star_sigma_ok(p.sigma)) {
        p.star = 0;
        return;
    }
    // Turning the star on turns the model off. The star's radii in all three x forms replace the
    // curve set's, and its magnitudes go to the first magnitude row.
    p.star = 1;
    p.model = 0;
    const plot::StarProfile s = plot::star_profile(p.sigma, mu0, star_points);
    p.curves.r = s.r;
    p.curves.logr = s.logr;
    p.curves.r4 = s.r4;
    p.curves.mag[0] = s.mu;
    p.star_label = plot::star_label(p.sigma);
}

// Command "k": a new plot kind.  A kind without an x quantity (units digit 0,
// or negative) is refused and the plot kind stays.
bool kind(int& plot_kind)
{
    static constexpr std::string_view menu[] = {
        " kind of plot (+10=ellip., +20=P.A.)",
        "  (1=major,2=log major,3=major^(1/4),",
        "   4=mean, 5=log mean, 6=mean^(1/4),",
        "   7=surface brightness)",
    };
    con::line();
    con::menu(menu, "");
    int k = plot_kind;
    con::ask("kind = ", "the plot kind", k);
    // The units digit picks the x quantity and the tens the y quantity: 12 (ellipticity against
    // log major axis) is taken, while 20 or -3 is refused.
    if (k <= 0 || k % 10 == 0) return false;
    plot_kind = k;
    return true;
}

// Command "t": the points of curves 1 .. nprof of the plot arrays.
void listing(const Store& s, const PlotState& p, int nprof)
{
    const std::array<int, max_slots> npts = point_counts(s);
    // Curves are listed in blocks of three, first = 1, 4, 7, 10, each block a separate table from
    // dtype.
    for (int first = 1; first <= nprof; first += 3) dtype(p.x, p.y, npts, nprof, first);
}

// Command "y": new y limits.  Position angles above 90 are folded to negative
// ones for a range below 0 (MODE 0, profiles 1 .. nread).
void y_limits(PlotState& p, const Store& s, int mode, int nread)
{
    con::ask("  new y lower, upper limits = ", "the y limits", p.lim.ytop, p.lim.ybot);
    // Folding happens on ky 2 plots when either limit is negative, e.g. 135 becomes -45. A point
    // already folded is at most 90, so a second "y" command does not fold it again.
    if (mode == 0 && p.ky == 2 && (p.lim.ytop < 0.0f || p.lim.ybot < 0.0f))
        for (int k = 1; k <= nread; ++k)
            for (int j = 1; j <= s.at(k).n; ++j)
                if (p.y(j, k) > 90.0f) p.y(j, k) -= 180.0f;
}

// Command "k": a new plot kind, prepared and drawn.  A refused E-W plot
// leaves the plot as it was, titles included.
bool new_kind(Run& r)
{
    PlotState& p = r.plot;
    // kind, kx and ky are saved because prepare can refuse a kind that kind() has already stored.
    const int kind0 = p.kind, kx0 = p.kx, ky0 = p.ky;
    // A kind refused by the menu returns false, while one that prepare refuses returns true after
    // the restore.
    if (!kind(p.kind)) return false;
    if (prepare(p, r.store, r.diff, r.reading.header, r.mode, r.nprof)) {
        draw(r);
    } else {
        p.kind = kind0;
        p.kx = kx0;
        p.ky = ky0;
    }
    return true;
}

void too_many() { con::say({"The store holds at most 10 profiles."}); }

constexpr std::string_view help_lines[] = {
    "OPTIONS:  ? = Type this HELP listing",
    "          p = Replot current graph",
    "          c = Change file",
    "          g = Change data in the same file",
    "          d = Delete plot",
    "          k = Kind:     (+10=Ellip., +20=P.A.)",
    "                    1 = Rmajor,          4 = Rmean,",
    "                    2 = log Rmajor,      5 = log Rmean,",
    "                    3 = Rmajor^(1/4),    6 = Rmean^(1/4),",
    "                            7 = Surface Brightness",
    "          h = Copy plot on laser printer",
    "          m = MODE Change (PROFILE/COMPARISON)",
    "          v = MODEL fitting",
    "          e = Evaluate magnitude difference (for mode-1)",
    "          x = Change x-scale",
    "          y = Change y-scale",
    "          z = Change magnitude-shift (delta)",
    "          0 = restore default plot scales",
    "          . = Change plot symbols,",
    "          t = Type current profile",
    "          * = Plot star profile",
    "          < = Cut inner data",
    "          > = Cut outer profile",
    "          q = Quit from this program",
};

// Re-reads of commands "a", "c" and "g": slot k, then the reset and a plot.
bool reread(Run& r, int k)
{
    // read_slot ends the run through RunDeclined when the reading fails, so after_reading runs
    // only on a slot that was read.
    read_slot(r, k);
    after_reading(r);
    return true;
}

}  // namespace

// Adding only the difference to the applied shift keeps shifts from piling up: with 0.5 applied, a
// new shift of 0.8 adds 0.3 to each point, and a later 0.5 takes it off again.
void apply_shift(Slot& s, Grid& y, int k)
{
    s.shift_text = fmt::F(s.shift, 7, 3);
    const float add = s.shift - s.applied;
    for (int j = 1; j <= s.n; ++j) y(j, k) += add;
    s.applied = s.shift;
}

void cut_curve(Slot& s, Grid& x, Grid& y, int p, float limit, bool inner)
{
    // The kept points are counted first. An inner cut takes them to be the last n of the curve,
    // and an outer cut the first n.
    int n = 0;
    for (int j = 1; j <= s.n; ++j)
        if (inner ? x(j, p) >= limit : x(j, p) <= limit) ++n;
    if (inner) {
        // Example: of 10 points, 3 lie below the limit, so drop is 3. Points 4 .. 10 move to 1 ..
        // 7, and the slot's first store point moves on by 3.
        const int drop = s.n - n;
        for (int j = 1; j <= n; ++j) {
            x(j, p) = x(j + drop, p);
            y(j, p) = y(j + drop, p);
        }
        s.first += drop;
    }
    s.n = n;
}

void mode_menu(Run& r)
{
    static constexpr std::string_view menu[] = {
        "  Please select MODE",
        "    < > : Plot profile",
        "     0  : Plot profiles (ask # of profiles) ",
        "     1  : Plot difference of profiles  ",
        "     2  : Profile fitting  (E galaxies) ",
        "     3  : Profile fitting  (disk galaxies)  ",
    };
    for (;;) {
        // Fit labels and errors are blanked on every pass, also after a refused answer.
        for (auto& f : r.plot.fit_labels) f = text::blank(fit_label_width);
        for (auto& f : r.plot.fit_errors) f = text::blank(fit_error_width);
        con::line();
        con::menu(menu, "", true);
        const char c = con::read_first("the MODE");
        // A blank answer and the digits 0 to 3 are accepted; anything else shows the menu again.
        if (c != ' ' && (c < '0' || c > '3')) continue;
        r.reading.taken.fill(0);
        // Only '1' selects the difference mode. '2' and '3' keep MODE 0 with preset 1 or 2, which
        // after_reading turns into a plot kind, and only '0' makes read_mode0 ask for a number of
        // profiles.
        r.mode = c == '1' ? 1 : 0;
        r.preset = c == '2' ? 1 : c == '3' ? 2 : 0;
        r.modechar = c == '0' ? '0' : ' ';
        return;
    }
}

void read_slot(Run& r, int k)
{
    // The profile type is blanked first so that after_reading sees only what this reading set,
    // such as "MAJOR".
    r.reading.ptype = text::blank(5);
    Slot& s = r.store.at(k);
    if (datain(s, r.reading, r.mode) != 0) throw RunDeclined{};
    // first is reset to 1 because an earlier inner cut on this slot may have moved it.
    copy(r.reading.work, r.store, k, s.n);
    s.first = 1;
}

void read_mode0(Run& r)
{
    con::line();
    con::line("  Program to plot mu(r, log r, r**.25) ");
    con::line();
    r.nread = r.nprof = 1;
    r.reading.reuse = 0;
    r.plot.star = 0;
    r.plot.model = 0;
    if (r.modechar != '0') {
        read_slot(r, 1);
        return;
    }
    int n = 0;
    for (;;) {
        // The count is asked again while it exceeds max_slots; a negative count becomes 0 and
        // reads nothing.
        con::ask("  number of profiles ? ", "the number of profiles", n);
        if (n <= max_slots) break;
        too_many();
    }
    n = std::max(n, 0);
    r.nread = r.nprof = n;
    for (int k = 1; k <= n; ++k) read_slot(r, k);
    r.modechar = ' ';
}

void after_reading(Run& r)
{
    for (int k = 1; k <= max_slots; ++k) r.store.at(k).style = plot::initial_style(k);
    // Preset 1 gives kind 6 (mean radius to the 1/4), preset 2 gives kind 4 (mean radius), and
    // otherwise the kind is 5 (log mean radius). A MAJOR profile overrides all three with kind 2.
    r.plot.kind = r.preset == 1 ? 6 : r.preset == 2 ? 4 : 5;
    if (r.reading.ptype == "MAJOR") r.plot.kind = 2;
    prepare_and_draw(r);
}

Next command_loop(Run& r)
{
    using con::Then;
    // next stays quit unless "m" runs. On quit run() leaves its loop; on menu it goes back to the
    // MODE menu.
    Next next = Next::quit;
    PlotState& p = r.plot;
    con::CommandTable table{
        {
            {'p', Then::replot, {}},
            {'a', Then::prompt,
             [&] {
                 // When the store is full, "a" refuses and leaves nread and nprof unchanged.
                 if (r.nread >= max_slots) {
                     too_many();
                     return false;
                 }
                 ++r.nread;
                 ++r.nprof;
                 return reread(r, r.nread);
             }},
            {'c', Then::prompt,
             [&] {
                 // "c" reads profile 1 anew with reuse off and the model off, leaving a single
                 // curve.
                 r.reading.reuse = 0;
                 p.model = 0;
                 r.nread = r.nprof = 1;
                 return reread(r, 1);
             }},
            {'g', Then::prompt,
             [&] {
                 // "g" works only when the source is a library (library 1), and it rereads slot 1
                 // with reuse on.
                 if (r.reading.library != 1) {
                     con::line("  This mode is valid only for  .pub");
                     return false;
                 }
                 r.reading.reuse = 1;
                 r.nread = r.nprof = 1;
                 return reread(r, 1);
             }},
            {'d', Then::prompt, {}},
            {'h', Then::prompt, [&] { hardcopy(r); return true; }},
            {'m', Then::end, [&] { next = Next::menu; return true; }},
            {'x', Then::replot,
             [&] {
                 con::ask("  new x lower, upper limits = ", "the x limits", p.lim.xlo, p.lim.xhi);
                 return true;
             }},
            {'y', Then::replot, [&] { y_limits(p, r.store, r.mode, r.nread); return true; }},
            {'z', Then::prompt, [&] { return shift(r.store, p.y, r.nprof); }},
            {'<', Then::replot_if_one, [&] { return cut(r.store, p.x, p.y, r.nprof, true); }},
            {'>', Then::replot_if_one, [&] { return cut(r.store, p.x, p.y, r.nprof, false); }},
            {'0', Then::replot, [&] { p.lim = p.deflim; return true; }},
            {'.', Then::replot_if_one, [&] { return symbol(r.store, r.nprof); }},
            {'*', Then::replot, [&] { star(p, r.store.mu(1, 1)); return true; }},
            {'v', Then::replot_if_one,
             [&] {
                 fit(p, point_counts(r.store), r.nprof, r.set.errors, r.records);
                 return true;
             }},
            {'k', Then::prompt, [&] { return new_kind(r); }},
            {'t', Then::prompt, [&] { listing(r.store, p, r.nprof); return true; }},
            {'?', Then::prompt, [] { help(); return true; }},
            {'q', Then::end, {}},
        },
        {},
        "a,c,d,g,h,k,m,p,q,t,v,x,y,z,0,.,? <cr>",
    };
    // In MODE 1, difference_commands changes this table before the loop starts.
    if (r.mode == 1) difference_commands(r, table);
    const con::LoopSteps steps{
        [&] { draw(r); },
        [&] { return r.nprof == 1; },
        [&] {
            // While a model curve is on, the star profile is switched off.
            if (p.model > 0) p.star = 0;
        },
    };
    con::command_loop(table, steps);
    return next;
}

void help() { con::help(help_lines); }

void dtype(const Grid& x, const Grid& y, std::span<const int> npts, int ncurves, int first)
{
    // The block covers at most three curves, cut at ncurves: first 4 with ncurves 5 lists curves 4
    // and 5.
    const int last = std::min(first + 2, ncurves);
    int rows = 0;
    for (int c = first; c <= last; ++c) rows = std::max(rows, npts[static_cast<std::size_t>(c - 1)]);
    // The row count is the longest of these curves, at most max_points, and rows are numbered from
    // 0.
    rows = std::min(rows, max_points);
    con::line();
    for (int j = 1; j <= rows; ++j) {
        std::string l = " " + fmt::I(j - 1, 10);
        for (int c = first; c <= last; ++c) {
            // Rows beyond a curve's points stay blank in its columns.
            if (j <= npts[static_cast<std::size_t>(c - 1)])
                l += fmt::F(x(j, c), 10, 3) + fmt::F(y(j, c), 10, 3);
            else
                l += fmt::X(20);
            l += fmt::X(2);
        }
        con::line(l);
    }
}

}  // namespace tambor::mufit
