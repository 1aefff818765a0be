#include "plot/draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <cpgplot.h>

namespace tambor::plot {

namespace {

// The library's styles in the interface's order: full, dashed,
// dot-dash-dot-dash, dotted, dash-dot-dot-dot.
constexpr std::array<int, 5> library_styles = {1, 2, 5, 4, 6};

// Characters the library reads as markup unless a backslash stands before them.
bool library_markup(char c) { return c == '^' || c == '_' || c == '{' || c == '}'; }

struct Point {
    float x = 0, y = 0;
};

struct Bounds {
    double xlo, xhi, ylo, yhi;
    bool inside(Point p) const { return p.x >= xlo && p.x <= xhi && p.y >= ylo && p.y <= yhi; }
};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The part of the segment from a to b inside the bounds, as parameters
// t0 <= t1 along it (Liang-Barsky); false when none of it is inside.
bool clip_segment(Point a, Point b, const Bounds& w, double& t0, double& t1)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - w.xlo, w.xhi - a.x, a.y - w.ylo, w.yhi - a.y};
    t0 = 0;
    t1 = 1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;  // parallel to this edge and beyond it
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, r);  // coming in across this edge
        else
            t1 = std::min(t1, r);  // going out across it
        if (t0 > t1) return false;
    }
    return true;
}

// The point at parameter t along a to b, kept within the bounds against the
// rounding to 32 bits.
Point along(Point a, Point b, double t, const Bounds& w)
{
    const double x = a.x + t * (static_cast<double>(b.x) - a.x);
    const double y = a.y + t * (static_cast<double>(b.y) - a.y);
    return {static_cast<float>(std::clamp(x, w.xlo, w.xhi)), static_cast<float>(std::clamp(y, w.ylo, w.yhi))};
}

}  // namespace

int library_line_style(int style)
{
    if (style < 1 || style > static_cast<int>(library_styles.size())) return library_styles[0];
    return library_styles[static_cast<std::size_t>(style - 1)];
}

void set_line_style(int style) { cpgsls(library_line_style(style)); }

std::string literal_text(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // An escape and the character after it go as they are.
            out += s[i];
            if (i + 1 < s.size()) out += s[++i];
            continue;
        }
        if (library_markup(s[i])) out += '\\';
        out += s[i];
    }
    return out;
}

void text(float x, float y, std::string_view s) { cpgtext(x, y, literal_text(s).c_str()); }

void labels(std::string_view x_title, std::string_view y_title, std::string_view top)
{
    cpglab(literal_text(x_title).c_str(), literal_text(y_title).c_str(), literal_text(top).c_str());
}

void edge_text(std::string_view side, float disp, float coord, float fjust, std::string_view s)
{
    cpgmtxt(std::string(side).c_str(), disp, coord, fjust, literal_text(s).c_str());
}

std::vector<Polyline> clip(std::span<const float> x, std::span<const float> y, const Window& win)
{
    const Bounds w{std::min(win.x1, win.x2), std::max(win.x1, win.x2), std::min(win.y1, win.y2),
                   std::max(win.y1, win.y2)};
    std::vector<Polyline> pieces;
    Polyline cur;
    auto finish = [&] {
        if (cur.x.size() >= 2) pieces.push_back(std::move(cur));
        cur = {};
    };
    auto add = [&cur](Point p) {
        cur.x.push_back(p.x);
        cur.y.push_back(p.y);
    };
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 1; i < n; ++i) {
        const Point a{x[i - 1], y[i - 1]};
        const Point b{x[i], y[i]};
        double t0 = 0, t1 = 1;
        if (!finite(a) || !finite(b) || !clip_segment(a, b, w, t0, t1)) {
            finish();
            continue;
        }
        const bool a_in = w.inside(a);
        const bool b_in = w.inside(b);
        if (!a_in && !b_in && t0 >= t1) continue;  // touches a corner only
        // A segment from a point inside goes on from where the last one
        // ended; one that comes in from outside starts a new piece.
        if (!a_in || cur.x.empty()) {
            finish();
            add(a_in ? a : along(a, b, t0, w));
        }
        if (b_in) {
            add(b);
            continue;
        }
        const Point out = along(a, b, t1, w);
        if (out.x != cur.x.back() || out.y != cur.y.back()) add(out);  // not when it leaves from an edge
        finish();
    }
    finish();
    return pieces;
}

Window current_window()
{
    Window w;
    cpgqwin(&w.x1, &w.x2, &w.y1, &w.y2);
    return w;
}

void line(std::span<const float> x, std::span<const float> y)
{
    for (const Polyline& p : clip(x, y, current_window()))
        cpgline(static_cast<int>(p.x.size()), p.x.data(), p.y.data());
}

}  // namespace tambor::plot
