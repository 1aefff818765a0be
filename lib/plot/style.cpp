/*
 * Turns symbol codes into markers or line styles and draws curves and legend keys with them;
 * set_symbol is the one place a code is checked, and both drawers restore the full line after a
 * dashed one.
 */
#include "plot/style.hpp"

#include <algorithm>

#include <cpgplot.h>

#include "console.hpp"
#include "edit.hpp"
#include "plot/draw.hpp"

namespace tambor::plot {

Style initial_style(int k)
{
    Style s;
    s.code = k - 1;
    // at() throws std::out_of_range for k outside 1 to 10.
    s.marker = rstyle.at(static_cast<std::size_t>(k - 1));
    s.line = 1;
    return s;
}

bool set_symbol(Style& style, int code)
{
    if (code < lowest_symbol || code > highest_symbol) return false;
    style.code = code;
    // The range check above keeps this index within 0 to 9.
    if (code >= 0)
        style.marker = rstyle[static_cast<std::size_t>(code)];
    else
        style.line = -code;
    return true;
}

bool ask_symbol(Style& style)
{
    con::line("  current symbol code =" + fmt::I(style.code, 2));
    int code = style.code;
    con::ask("  Enter new symbol code = ", "new symbol code", code);
    return set_symbol(style, code);
}

void draw_curve(const Style& style, std::span<const float> x, std::span<const float> y)
{
    // Points beyond the shorter span are ignored.
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    if (n <= 0) return;
    if (style.code >= 0) {
        cpgpt(n, x.data(), y.data(), style.marker);
    } else {
        set_line_style(style.line);
        line(x.first(static_cast<std::size_t>(n)), y.first(static_cast<std::size_t>(n)));
        // Restoring the full line keeps later frames and text from being dashed.
        set_line_style(full_line);
    }
}

void draw_key(const Style& style, float x, float y, float dx)
{
    if (style.code >= 0) {
        cpgpt(1, &x, &y, style.marker);
    } else {
        // With dx = 40 the key runs from x - 1.6 to x + 0.8.
        const float xs[2] = {x - 0.04f * dx, x + 0.02f * dx};
        const float ys[2] = {y, y};
        set_line_style(style.line);
        line(xs, ys);
        set_line_style(full_line);
    }
}

}  // namespace tambor::plot
