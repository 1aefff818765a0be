// Line styles, texts and lines drawn as the plotting interface defines them.
//
// The graphics library behind the interface reads three things its own way:
// it numbers its line styles differently, it takes `^` and `_` (and `{`, `}`)
// in a text as markup for superscripts, subscripts and groups, and it wraps
// device coordinates far outside the page round to the other side, so that a
// curve running far out of the window can come back across the frame.  Every
// line style, text and curve the programs draw goes through here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tambor::plot {

// The interface's line styles.
inline constexpr int full_line = 1;
inline constexpr int dashed_line = 2;
inline constexpr int dot_dash_line = 3;
inline constexpr int dotted_line = 4;
inline constexpr int dash_dot_dot_dot_line = 5;

// The library's number of the interface's line style 1 to 5 (full, dashed,
// dot-dash-dot-dash, dotted, dash-dot-dot-dot): 1, 2, 5, 4, 6.  Any other
// style is a full line.
int library_line_style(int style);

// Selects the interface's line style `style` for the lines drawn next.
void set_line_style(int style);

// The text handed to the library so that it draws `s` as the interface
// would: `^`, `_`, `{` and `}` are characters, each backslash escape (\u,
// \d, \gm, \fr, \\, ...) keeps its meaning.
std::string literal_text(std::string_view s);

// Texts, each drawn through literal_text: at world position (x, y), left
// justified and horizontal; the axis titles and top label; and a text beside
// an edge of the viewport (side "B", "L", "T", "R", with "V" for numbers
// across a vertical edge, as the interface's edge texts take them).
void text(float x, float y, std::string_view s);
void labels(std::string_view x_title, std::string_view y_title, std::string_view top);
void edge_text(std::string_view side, float disp, float coord, float fjust, std::string_view s);

// A plot window in world coordinates; either direction of either axis.
struct Window {
    float x1 = 0, x2 = 1, y1 = 0, y2 = 1;
};

// One piece of a polyline.
struct Polyline {
    std::vector<float> x, y;
};

// The pieces of the polyline through the points (x[i], y[i]) that lie within
// the window, edges included: each segment is cut where it leaves or enters,
// and a point that is not a number (or infinite) ends a piece.  Points inside
// are kept as they are; the cut points are computed in double precision.  A
// polyline wholly inside gives one piece equal to it; pieces of one point are
// dropped.
std::vector<Polyline> clip(std::span<const float> x, std::span<const float> y, const Window& w);

// The current window of the library.
Window current_window();

// Draws the polyline through the points in the current line style, width and
// colour, clipped to the current window first.
void line(std::span<const float> x, std::span<const float> y);

}  // namespace tambor::plot
