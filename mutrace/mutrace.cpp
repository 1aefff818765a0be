#include "mutrace.hpp"

#include <cstdio>
#include <optional>
#include <vector>

#include <cpgplot.h>

#include "commands.hpp"
#include "console.hpp"
#include "convert.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "plot/axis.hpp"
#include "plot/device.hpp"
#include "plot/draw.hpp"

namespace tambor::mutrace {

namespace {

constexpr std::size_t device_arg_width = 10;
constexpr std::size_t hardcopy_width = 40;
constexpr std::size_t switch_width = 3;
constexpr std::size_t table_name_width = 80;
constexpr float missing_mu = 100.0f;  // surface brightness from here on is a missing value

}  // namespace

std::string screen_device(std::string_view arg)
{
    static constexpr plot::DevicePrefix prefixes[] = {{"xse", "/xserve"}, {"xwin", "/xwindow"}};
    return plot::screen_device(arg, prefixes);
}

inputs::Guard table_guard(const inputs::ReadFiles& read) { return {&read, "the profile table"}; }

Settings read_settings(const Args& args)
{
    Settings s;
    int status = 0;
    s.table = text::blank(table_name_width);
    clargn(args, 1, "profile-table name", s.table, status);
    if (status != arg_read) s.table.clear();  // asked for at start-up
    s.screen = screen_device(clargc_or(args, 2, device_arg_width, ""));
    s.hardcopy = clargn_or(args, 3, "hardcopy file name", hardcopy_width, "mutrace.ps");
    int kind = 1;
    clargi(args, 4, kind, status);
    s.kind = (status == arg_read && kind >= 1 && kind <= 3) ? kind : 1;
    s.stamp = clargc_or(args, 5, switch_width, "yes") == "yes";
    s.legend = clargc_or(args, 6, switch_width, "yes") == "yes";
    // The legend position is used whatever the reader says: 0.0 after a failure.
    clargr(args, 7, s.legend_x, status);
    clargr(args, 8, s.legend_y, status);
    return s;
}

PlotState initial_state(int kind)
{
    PlotState p;
    p.kind = kind;
    for (int k = 1; k <= max_profiles; ++k) {
        Profile& pr = p.profiles[static_cast<std::size_t>(k - 1)];
        pr.caption = text::fit("Profile No." + fmt::I(k, 2), caption_width);
        pr.style = plot::initial_style(k);
    }
    return p;
}

void y_range(const ProfileTable& t, float& ybright, float& yfaint)
{
    ybright = 999.9f;
    yfaint = -999.9f;
    for (int k = 0; k < t.nprof; ++k) {
        for (int j = 0; j < t.n[static_cast<std::size_t>(k)]; ++j) {
            const float v = t.mu[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
            if (v >= missing_mu) continue;
            if (v < ybright) ybright = v;
            if (v > yfaint) yfaint = v;
        }
    }
    // INT of a value far beyond the range of an integer (a "no data" value
    // such as -9.99e37) has no meaning: such a table cannot be plotted.
    const float brightest = ybright;
    const std::optional<int> top = num::int_part(ybright - 1.0f);
    const std::optional<int> span = top ? num::int_part(yfaint - float(*top) + 1.0f) : std::nullopt;
    if (!span) {
        char v[32];
        std::snprintf(v, sizeof v, "%g", double(brightest));
        fail("the surface brightness " + std::string(v) +
             " in the profile table is beyond the range of the y axis");
    }
    ybright = static_cast<float>(*top);
    yfaint = ybright + static_cast<float>(*span);
    if (yfaint - ybright > 10.0f) yfaint = ybright + 10.0f;
}

XAxis default_x(const ProfileTable& t, int kind)
{
    const auto& last = t.radius.at(static_cast<std::size_t>(t.nmax - 1));
    switch (kind) {
    case 2: return {-1.0f, last[1], "  log R (arcsec)  "};
    case 3: return {0.0f, last[2], "R (arcsec)\\u1/4\\d "};
    default: return {0.0f, last[0], "    R (arcsec)    "};
    }
}

void draw(const ProfileTable& t, const Settings& s, PlotState& p, bool hardcopy)
{
    const XAxis ax = default_x(t, p.kind);
    if (!p.limits_set) {
        p.x1 = ax.left;
        p.x2 = ax.right;
        p.ytop = p.ybright;
        p.ybot = p.yfaint;
        p.limits_set = true;
    }

    // Frame: ytop at the top edge, so bright surface brightness stands high.
    cpgsch(1.0f);
    cpgenv(p.x1, p.x2, p.ybot, p.ytop, -2, -2);
    if (hardcopy)
        cpgsvp(plot::hardcopy_vp_lo, plot::hardcopy_vp_hi, plot::hardcopy_vp_lo, plot::hardcopy_vp_hi);
    else
        cpgvstd();
    cpgslw(1);
    cpgsch(1.01f);
    plot::box("BCNST", 0.0f, -1, "BCNSTV", 0.0f, -1);
    cpgslw(1);
    if (s.stamp) cpgiden();
    plot::labels(text::trim(ax.label), text::trim(y_label(t.band)), text::trim(t.title));

    // Legend entries from the legend origin downwards, then the profiles.
    const float dx = p.x2 - p.x1;
    const float dy = p.ybot - p.ytop;
    const plot::LegendPlace legend{p.x1 + s.legend_x * dx, p.ytop + s.legend_y * dy, 0.03f * dy, dx, dy};
    const auto col = static_cast<std::size_t>(p.kind - 1);
    std::vector<float> x, y;
    for (int k = 0; k < t.nprof; ++k) {
        const Profile& pr = p.profiles[static_cast<std::size_t>(k)];
        if (s.legend) plot::draw_legend_entry({pr.caption, &pr.style}, k, legend);
        const int n = t.n[static_cast<std::size_t>(k)];
        x.clear();
        y.clear();
        for (int j = 0; j < n; ++j) {
            x.push_back(t.radius[static_cast<std::size_t>(j)][col]);
            y.push_back(t.mu[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)]);
        }
        plot::draw_curve(pr.style, x, y);
    }

    if (p.star) {
        plot::text(p.x1 + 0.75f * (p.x2 - p.x1), p.ytop + 0.1f * (p.ybot - p.ytop), text::trim(p.star_label));
        const std::vector<float>& sx = p.kind == 2 ? p.star_points.logr
                                       : p.kind == 3 ? p.star_points.r4
                                                     : p.star_points.r;
        cpgslw(1);
        plot::set_line_style(plot::dotted_line);
        plot::line(sx, p.star_points.mu);
        cpgslw(1);
        plot::set_line_style(plot::full_line);
    }
}

void ask_title(std::string& title)
{
    con::line("Title of original image: " + text::fit(title, title_width));
    if (con::ask_first("Is the title ok ? (<y>/n) ===> ", "the title question") != 'n') return;
    con::say({"       ----+----+----+----+----+----+----+----+"});
    title = con::ask_line("Title: ", "the new title", title_width);
}

void report_counts(const ProfileTable& t)
{
    con::line("# of profiles =" + fmt::I(t.nprof, 2));
    std::vector<fmt::Item> counts = {std::string_view("# of data in profiles =")};
    for (int k = 0; k < t.nprof; ++k) counts.emplace_back(t.n[static_cast<std::size_t>(k)]);
    con::line(fmt::list(counts));
    con::line("Max. # of data points =" + fmt::I(t.nmax, 4));
    con::line();
}

namespace {

// The help listing of the command loop.
constexpr std::string_view help_lines[] = {
    "OPTIONS:  ? = Type this HELP listing",
    "          p = Replot current graph",
    "          k = Kind of X-axis",
    "              1 = linear, 2 = logarithmic, 3 = r^(1/4)",
    "          x = Change boundaries of x-axis",
    "          y = Change boundaries of y-axis",
    "          . = Change plot symbols,",
    "          c = Change captions of symbols",
    "          * = Plot Gaussian stellar profile",
    "          h = Make a hardcopy file of the plot",
    "          q = Quit from this program",
};

constexpr std::string_view symbol_menu[] = {
    "KIND of plot symbol:  ",
    "  (0=filled circle,   1=open circle,  ",
    "   2=filled square,   3=open square,  ",
    "   4=cross[x],        5=plus[+],      ",
    "   6=filled triangle, 7=open triangle,",
    "   8=asterisk,        9=small dot,    ",
    "  -1=full line,      -2=dashed line,  ",
    "  -3=dot-dash line,  -4=dotted line,",
    "  -5=dash-dot-dot-dot line ",
};

// Asks "profile no = " and returns the number, 0 when the answer gives none.
int ask_profile()
{
    int ip = 0;
    con::ask("profile no = ", "profile no", ip);
    return ip;
}

// Command ".": a new symbol code for one profile; a code outside -5 .. 9
// leaves the style as it was.
void change_symbol(const ProfileTable& t, PlotState& p)
{
    con::menu(symbol_menu);
    const int ip = t.nprof > 1 ? ask_profile() : 1;
    if (ip < 1 || ip > t.nprof) return;
    plot::ask_symbol(p.profiles[static_cast<std::size_t>(ip - 1)].style);
}

// Command "c": a new caption for one profile.
void change_caption(const ProfileTable& t, PlotState& p)
{
    const int ip = ask_profile();
    if (ip < 1 || ip > t.nprof) return;
    std::string& caption = p.profiles[static_cast<std::size_t>(ip - 1)].caption;
    con::line("  current caption : =" + caption);
    caption = con::ask_line("  Enter new caption = ", "new caption", caption_width);
}

// Command "k": a new plot kind (1 for one outside 1 .. 3), its default limits.
void change_kind(PlotState& p)
{
    con::say({" Kind of plot   (1=linear,2=log r,3=r^(1/4) )"});
    int kind = p.kind;
    con::ask("kind = ", "kind", kind);
    p.kind = (kind >= 1 && kind <= 3) ? kind : 1;
    p.limits_set = false;
}

// Command "*": the star profile on or off.
void star(const ProfileTable& t, PlotState& p)
{
    con::ask("  sigma star = ", "sigma star", p.sigma);
    if (!plot::star_sigma_ok(p.sigma)) {
        p.star = false;
        return;
    }
    p.star = true;
    p.star_points = plot::star_profile(p.sigma, t.mu.at(0)[0], star_points);
    p.star_label = plot::star_label(p.sigma);
}

// Command "h": the plot into the hardcopy file, then the screen again (in the
// device prompt case the user is asked for the device again).
// A file the run read (the table, under whatever name) is never written
// over; a hardcopy that cannot be written is told, and the session goes on.
void hardcopy(const ProfileTable& t, const Settings& s, PlotState& p, plot::Session& plots,
              const inputs::ReadFiles& read)
{
    // A plot file answered at the device question takes its name here.
    plot::close_screen(plots);
    const std::string file(text::trim(s.hardcopy));
    if (const std::string refused = inputs::refusal(table_guard(read), file); !refused.empty())
        con::say({refused});
    else
        plot::hardcopy(plots, file, [&] { draw(t, s, p, true); });
    plots.screen = plot::open_device(s.screen, table_guard(read));
}

}  // namespace

void command_loop(const ProfileTable& t, const Settings& s, PlotState& p, plot::Session& plots,
                  const inputs::ReadFiles& read)
{
    using con::Then;
    auto does = [](auto f) { return [f] { f(); return true; }; };
    const con::CommandTable table{
        {
            {'p', Then::replot, {}},
            {'h', Then::prompt, does([&] { hardcopy(t, s, p, plots, read); })},
            {'k', Then::replot, does([&] { change_kind(p); })},
            {'x', Then::replot,
             does([&] { con::ask("  inner and outer limit = ", "inner and outer limit", p.x1, p.x2); })},
            {'y', Then::replot, does([&] {
                 con::ask("  brightest and faintest limits = ", "brightest and faintest limits", p.ytop,
                          p.ybot);
             })},
            {'.', Then::prompt, does([&] { change_symbol(t, p); })},
            {'c', Then::prompt, does([&] { change_caption(t, p); })},
            {'*', Then::replot, does([&] { star(t, p); })},
            {'q', Then::end, {}},
        },
        help_lines,
        "c,h,k,p,q,x,y,*,.,?,<cr>",
    };
    con::LoopSteps steps;
    steps.replot = [&] { draw(t, s, p, false); };
    con::command_loop(table, steps);
}

}  // namespace tambor::mutrace
