// The curves of a profile plot with their captions, and the legend that
// names them: one entry per curve, a key in the curve's style and its text.
#pragma once

#include <string>
#include <string_view>

#include "plot/style.hpp"

namespace tambor::plot {

// One plotted curve: its caption (a fixed-width text) and its plot style.
struct Curve {
    std::string caption;
    Style style;
};

// One legend entry: its text (trailing blanks are not drawn) and the style
// its key shows; no key when `key` is null.
struct LegendEntry {
    std::string_view text;
    const Style* key = nullptr;
};

// Where the legend stands, in world coordinates: the key of entry i (from 0)
// at (x, y + i step), its text 0.03 dx to the right and 0.01 dy below the key
// (dx, dy: the plot's width and height, xhi - xlo and ybot - ytop).
struct LegendPlace {
    float x = 0, y = 0;
    float step = 0;
    float dx = 0, dy = 0;
};

// Draws one entry i of a legend.
void draw_legend_entry(const LegendEntry& entry, int i, const LegendPlace& at);

}  // namespace tambor::plot
