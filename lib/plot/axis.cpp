#include "plot/axis.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <cpgplot.h>

#include "plot/draw.hpp"

namespace tambor::plot {

namespace {

// Tick lengths and number offsets in character heights, as the library's box
// routine draws them.
constexpr float major_tick = 0.5f;
constexpr float minor_tick = 0.25f;
constexpr float number_gap_along = 1.2f;    // numbers written parallel to the edge
constexpr float number_gap_across = 0.7f;   // numbers written across the edge

bool has(std::string_view opt, char c)
{
    return std::any_of(opt.begin(), opt.end(),
                       [c](char o) { return std::toupper(static_cast<unsigned char>(o)) == c; });
}

// The options that only draw the frame edges.
std::string frame_only(std::string_view opt)
{
    std::string r;
    if (has(opt, 'B')) r += 'B';
    if (has(opt, 'C')) r += 'C';
    return r;
}

// Minor intervals of a round step: 2 for a step of 2 times a power of ten, else 5.
int minor_count(double step)
{
    const double mant = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    return std::fabs(mant - 2.0) < 1e-6 ? 2 : 5;
}

// One tick across an edge at world position `at` along it.  The edge lies at
// `edge` (x for a y axis, y for an x axis); `inward` is the world length of
// the tick pointing into the frame (negative when the edge's far side is
// smaller).
void tick(bool y_axis, float at, float edge, float inward)
{
    if (y_axis) {
        cpgmove(edge, at);
        cpgdraw(edge + inward, at);
    } else {
        cpgmove(at, edge);
        cpgdraw(at, edge + inward);
    }
}

// Ticks and numbers of one axis along both its edges, for any direction of
// the window.
void axis_marks(bool y_axis, std::string_view opt, float xtick, int nsub)
{
    float wx1, wx2, wy1, wy2;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    const float v1 = y_axis ? wy1 : wx1;  // value at the bottom (left) edge
    const float v2 = y_axis ? wy2 : wx2;  // value at the top (right) edge
    const float o1 = y_axis ? wx1 : wy1;  // the other axis: near edge
    const float o2 = y_axis ? wx2 : wy2;  //                 far edge
    if (v1 == v2 || o1 == o2) return;

    double step = xtick;
    int sub = nsub;
    if (!(step > 0)) {
        const TickStep s = auto_step(std::fabs(v2 - v1));
        step = s.step;
        sub = s.nsub;
    } else if (sub <= 0) {
        sub = minor_count(step);
    }
    if (!(step > 0)) return;

    // Character height in world units across the edge.
    float xch, ych;
    cpgqcs(4, &xch, &ych);
    const float across = std::fabs(y_axis ? xch : ych);
    const float sense = (o2 > o1 ? 1.0f : -1.0f) * (has(opt, 'I') ? -1.0f : 1.0f);

    const bool near_edge = has(opt, 'B');
    const bool far_edge = has(opt, 'C');
    auto ticks = [&](double st, float len) {
        for (double v : tick_values(v1, v2, st)) {
            if (near_edge) tick(y_axis, static_cast<float>(v), o1, sense * len * across);
            if (far_edge) tick(y_axis, static_cast<float>(v), o2, -sense * len * across);
        }
    };
    if (has(opt, 'S') && sub > 1) ticks(step / sub, minor_tick);
    if (has(opt, 'T')) ticks(step, major_tick);

    const bool across_edge = has(opt, 'V');
    std::string near_side = y_axis ? "L" : "B";
    std::string far_side = y_axis ? "R" : "T";
    float just_near = 0.5f, just_far = 0.5f;
    if (across_edge) {
        near_side += 'V';
        far_side += 'V';
        just_near = 1.0f;
        just_far = 0.0f;
    }
    // Numbers written across an edge start right at the tick's end; those
    // along a vertical edge, and below the bottom edge, stand a little
    // farther off than those above the top edge.
    const float disp_near = across_edge ? number_gap_across : number_gap_along;
    const float disp_far = (across_edge || !y_axis) ? number_gap_across : number_gap_along;
    for (double v : tick_values(v1, v2, step)) {
        const float coord = static_cast<float>((v - v1) / (v2 - v1));
        const std::string label = tick_label(v, step);
        if (has(opt, 'N'))
            edge_text(near_side, disp_near, coord, just_near, label);
        if (has(opt, 'M'))
            edge_text(far_side, disp_far, coord, just_far, label);
    }
}

}  // namespace

TickStep auto_step(float range)
{
    // A fifth of the span rounded up to 2, 5 or 10 times a power of ten; a
    // span of exactly 2, 5 or 10 units goes to the next round number.
    const double x = std::fabs(0.2 * static_cast<double>(range));
    if (!(x > 0) || !std::isfinite(x)) return {};
    const double xlog = std::log10(x);
    int ilog = static_cast<int>(xlog);
    if (xlog < 0) --ilog;
    const double pwr = std::pow(10.0, ilog);
    const double frac = x / pwr;
    if (frac < 2.0) return {static_cast<float>(2.0 * pwr), 2};
    if (frac < 5.0) return {static_cast<float>(5.0 * pwr), 5};
    return {static_cast<float>(10.0 * pwr), 5};
}

std::vector<double> tick_values(double v1, double v2, double step)
{
    std::vector<double> values;
    if (!(step > 0) || !std::isfinite(v1) || !std::isfinite(v2)) return values;
    const double lo = std::min(v1, v2), hi = std::max(v1, v2);
    const double slack = 1e-6 * (hi - lo);
    const double first = std::ceil((lo - slack) / step);
    const double last = std::floor((hi + slack) / step);
    if (last - first > 10000) return values;
    for (double k = first; k <= last; k += 1) values.push_back(k * step);
    return values;
}

std::string tick_label(double value, double step)
{
    int decimals = 0;
    if (step > 0) decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-6)));
    decimals = std::min(decimals, 9);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") return "0";
    return s;
}

void box(std::string_view xopt, float xtick, int nxsub, std::string_view yopt, float ytick,
         int nysub)
{
    float x1, x2, y1, y2;
    cpgqwin(&x1, &x2, &y1, &y2);
    if (x2 >= x1 && y2 >= y1) {
        cpgbox(std::string(xopt).c_str(), xtick, nxsub, std::string(yopt).c_str(), ytick, nysub);
        return;
    }
    // A reversed axis also turns the library's ticks of the other axis
    // outwards, so both axes get their marks here.
    cpgbox(frame_only(xopt).c_str(), xtick, nxsub, frame_only(yopt).c_str(), ytick, nysub);
    axis_marks(false, xopt, xtick, nxsub);
    axis_marks(true, yopt, ytick, nysub);
}

}  // namespace tambor::plot
