#include "plot.hpp"

#include <cpgplot.h>

#include <cmath>

#include "console.hpp"
#include "difference.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "fitting.hpp"
#include "kinds.hpp"
#include "plot/axis.hpp"
#include "plot/device.hpp"
#include "plot/draw.hpp"
#include "plot/legend.hpp"
#include "plot/style.hpp"
#include "readfiles.hpp"
#include "subguty.hpp"
#include "subio.hpp"

namespace tambor::mufit {

namespace {

// The overlay x values of the model curves (and the star) for an x quantity;
// none for surface brightness and the E-W value, which the curves do not have.
const std::vector<float>* overlay_x(const ModelCurves& m, int kx)
{
    switch (kx) {
    case 1:
    case 4: return &m.r;
    case 2:
    case 5: return &m.logr;
    case 3:
    case 6: return &m.r4;
    default: return nullptr;
    }
}

void draw_line(const std::vector<float>& x, const std::vector<float>& y, int width, int style)
{
    cpgslw(width);
    plot::set_line_style(style);
    plot::line(x, y);
    cpgslw(1);
    plot::set_line_style(plot::full_line);
}

// Writes the star label or the fit labels into the open plot.
void pltpar(const Limits& lim, int star, int model, const std::array<std::string, 4>& fit,
            std::string_view star_label, const std::array<std::string, 4>& errors,
            std::string_view error_switch)
{
    const float ux = (lim.xhi - lim.xlo) / 20.0f;
    const float uy = (lim.ybot - lim.ytop) / 15.0f;
    for (const PlacedText& t : pltpar_texts(star, model, fit, star_label, errors, error_switch)) {
        if (t.height != 1.0f) cpgsch(t.height);
        plot::text(lim.xlo + t.a * ux, lim.ytop + t.b * uy, text::trim(t.text));
        if (t.height != 1.0f) cpgsch(1.0f);
    }
}

// Draws range_marks into the open plot.
void pltrang(const Ranges& lo, const Ranges& hi, float ytop, float ybot, int kx, int nrange)
{
    cpgsch(1.0f);
    const std::vector<RangeMark> marks = range_marks(lo, hi, ytop, ybot, kx, nrange);
    for (std::size_t i = 0; i + 1 < marks.size(); i += 2) {
        const float x[2] = {marks[i].x, marks[i + 1].x};
        const float y[2] = {marks[i].y, marks[i + 1].y};
        // A limit that is not a number (log10 of a limit at or below 0) is
        // left unmarked; the other one is still drawn.
        for (int j = 0; j < 2; ++j)
            if (std::isfinite(x[j]) && std::isfinite(y[j])) cpgpt(1, &x[j], &y[j], marks[i].marker);
    }
}

// Draws the whole plot on the open device: the frame at the plot limits (in
// the hardcopy's own viewport on paper), the axes with their titles and the
// top label, the stamp; under the legend switch the legend (one entry per
// profile read) and the star or fit labels; the curves in their styles; over
// them the star profile (dotted) or the fitted model (the law thick; the bulge
// dot-dashed, the disk dashed, their sum thick), with the fitting-range marks
// under the legend switch.  A model on the plot takes the place of the star.
void draw_on_device(Run& r, bool hard)
{
    PlotState& p = r.plot;
    if (p.model > 0) p.star = 0;
    const Limits& l = p.lim;
    const Titles t = titlax(r.mode, p.kx, p.ky, r.store.at(1).band, r.store.at(2).band);
    cpgenv(l.xlo, l.xhi, l.ybot, l.ytop, -2, -2);
    if (hard)
        cpgsvp(plot::hardcopy_vp_lo, plot::hardcopy_vp_hi, plot::hardcopy_vp_lo, plot::hardcopy_vp_hi);
    else
        cpgvstd();
    plot::box("BCNST", 0.0f, -1, "BCNSTV", 0.0f, -1);
    if (r.set.stamp) cpgiden();
    plot::labels(text::trim(t.x), text::trim(t.y), top_label(p.kind));

    const float dx = l.xhi - l.xlo;
    const float dy = l.ybot - l.ytop;
    if (r.set.legend) {
        const float x0 = l.xlo + 0.075f * dx;
        const float y0 = l.ybot - 0.033f * static_cast<float>(r.nread + 1) * dy;
        // Entry i's text at y0 + (i - 1) 0.033 dy, its key 0.01 dy below.
        const plot::LegendPlace at{x0, y0 - 0.01f * dy, 0.033f * dy, dx, dy};
        for (int i = 1; i <= r.nread; ++i) {
            if (r.mode == 1) {
                // The reference without a key; victim i in the style of its curve i - 1.
                const std::string text = difference_legend_text(r.store.at(i), i);
                plot::draw_legend_entry({text, i == 1 ? nullptr : &r.store.at(i - 1).style}, i - 1, at);
                continue;
            }
            const std::string text = legend_text(r.store.at(i));
            plot::draw_legend_entry({text, &r.store.at(i).style}, i - 1, at);
        }
        pltpar(l, p.star, p.model, p.fit_labels, p.star_label, p.fit_errors, r.set.errors);
    }
    for (int k = 1; k <= r.nprof; ++k) {
        const auto n = static_cast<std::size_t>(r.store.at(k).n);
        plot::draw_curve(r.store.at(k).style, {p.x.curve(k), n}, {p.y.curve(k), n});
    }
    const std::vector<float>* ox = overlay_x(p.curves, p.kx);
    if (ox && p.star > 0) {
        draw_line(*ox, p.curves.mag[0], 1, plot::dotted_line);
    } else if (ox && p.model > 0) {
        if (r.set.legend) pltrang(p.lo, p.hi, l.ytop, l.ybot, p.kx, p.model);
        if (p.model == 1) {
            draw_line(*ox, p.curves.mag[0], 3, plot::full_line);
        } else {
            draw_line(*ox, p.curves.mag[0], 1, plot::dot_dash_line);
            draw_line(*ox, p.curves.mag[1], 1, plot::dashed_line);
            draw_line(*ox, p.curves.mag[2], 3, plot::full_line);
        }
    }
}

// What keeps the hardcopy and a device answered at the device prompt off the
// profile sources the run read.
inputs::Guard sources(const Run& r) { return {&r.reading.read, "a profile source"}; }

// Opens the screen device anew; a plot file answered at the device question
// takes its name when the device before it is closed, and one that cannot be
// written whole is told and fails the run at its end.
void open_screen(Run& r)
{
    plot::close_screen(r.plots);
    r.plots.screen = plot::open_device(r.set.screen, sources(r));
}

}  // namespace

std::string_view top_label(int kind)
{
    if (kind <= 9) return "Luminosity Profile";
    if (kind <= 19) return "Ellipticity Profile";
    return "Position-angle Profile";
}

std::string legend_text(const Slot& s)
{
    const std::string head = s.title.substr(0, 30);
    return s.shift != 0.0f ? head + s.shift_text : head + " ";
}

bool prepare(PlotState& p, Store& s, const Difference& d, std::string_view header, int mode, int nprof)
{
    // The difference curves have no E-W values to stand on; the plot stays.
    if (mode == 1 && p.kind % 10 == 8) {
        con::line("  No E-W plot in difference mode ! ");
        return false;
    }
    p.kx = p.kind % 10;
    p.ky = p.kind / 10;
    if (p.kx > 8) p.kx = 5;
    if (p.ky == 1 || p.ky == 2) {
        p.star = 0;
        p.model = 0;
        for (auto& f : p.fit_labels) f = text::blank(fit_label_width);
        for (auto& f : p.fit_errors) f = text::blank(fit_error_width);
    }
    if (p.ky > 2) p.ky = 2;

    const bool r_ew = header.find("r(E-W)") != std::string_view::npos;
    const bool mu_ew = header.find("mu(E-W)") != std::string_view::npos;
    if (p.kx == 8 && !r_ew && !mu_ew) {
        con::line("  No E-W profile ! ");
        return false;
    }
    for (Slot& sl : s.slot) {
        sl.shift_text = text::blank(shift_width);
        sl.applied = 0.0f;
    }
    if (mode == 1) {
        load_difference_curves(s, d, nprof, p.kx, p.ky, p.x, p.y);
    } else if (p.kx == 8) {
        p.ky = 0;
        for (int k = 1; k <= nprof; ++k) {
            const Slot& sl = s.at(k);
            for (int j = 1; j <= sl.n; ++j) {
                const int js = sl.first + j - 1;
                p.x(j, k) = r_ew ? s.ew(js, k) : s.r(js, k);
                p.y(j, k) = r_ew ? s.mu(js, k) : s.ew(js, k);
            }
        }
    } else {
        const XArrays xq = x_arrays(s);
        const YArrays yq = y_arrays(s);
        for (int k = 1; k <= nprof; ++k) {
            const Slot& sl = s.at(k);
            for (int j = 1; j <= sl.n; ++j) loadxy(p.x, p.y, xq, yq, p.kx, p.ky, j, k, sl.first + j - 1, k);
        }
    }
    p.lim = plimit(p.x, p.y, point_counts(s), nprof, p.kx, p.ky, mode);
    p.deflim = p.lim;
    return true;
}

void end_screen(Run& r) { plot::end_session(r.plots); }

void draw(Run& r)
{
    open_screen(r);
    draw_on_device(r, false);
}

void prepare_and_draw(Run& r)
{
    if (prepare(r.plot, r.store, r.diff, r.reading.header, r.mode, r.nprof)) draw(r);
}

namespace {

// The hardcopy file name: asked until the answer names a file; the name with
// its extension must fit the field (a longer one ends the run, as a longer
// answer does).
std::string ask_hardcopy_name(const std::string& offered)
{
    for (;;) {
        con::put("Output file <" + text::fit(offered, hardcopy_width) + "> : ");
        std::string answer = con::read_name_line("the hardcopy file name", hardcopy_width);
        if (text::len_trim(answer) == 0) answer = offered;
        const std::string full = extend(text::trim(answer), "ps");
        if (!names_no_file(full)) {
            std::string name = text::blank(hardcopy_width);
            con::assign_name(name, full, "the hardcopy file name");
            return name;
        }
        con::say({"No hardcopy file name given"});
    }
}

}  // namespace

void hardcopy(Run& r)
{
    plot::close_screen(r.plots);
    const std::string name = ask_hardcopy_name(r.set.hardcopy);
    const std::string file(text::trim(name));
    // A file the run read is never written over, under whatever name; the
    // name offered stays as it was.
    if (const std::string refused = inputs::refusal(sources(r), file); !refused.empty()) {
        con::say({refused});
        r.plots.screen = plot::open_device(r.set.screen, sources(r));
        return;
    }
    r.set.hardcopy = name;
    // A hardcopy that cannot be written is told, and the session goes on.
    const bool written = plot::hardcopy(r.plots, file, [&] { draw_on_device(r, true); });
    r.plots.screen = plot::open_device(r.set.screen, sources(r));
    if (written) con::say({"Type \"p\" for re-plot"});
}

}  // namespace tambor::mufit
