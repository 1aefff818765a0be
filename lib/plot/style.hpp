// How one profile is drawn: its symbol code, the marker or line style it
// gives, and the legend key that shows it.
//
// A symbol code of 0 to 9 draws markers (filled circle, open circle, filled
// square, open square, cross, plus, filled triangle, open triangle, asterisk,
// small dot); -1 to -5 draw a line in line style 1 to 5 (full, dashed,
// dot-dash, dotted, dash-dot-dot-dot).
#pragma once

#include <array>
#include <span>

namespace tambor::plot {

// Graphics-library marker of symbol codes 0 to 9.
inline constexpr std::array<int, 10> rstyle = {17, 21, 16, 0, 5, 2, 13, 7, 3, 1};

inline constexpr int lowest_symbol = -5;
inline constexpr int highest_symbol = 9;

struct Style {
    int code = 0;    // symbol code, -5 .. 9
    int marker = 0;  // marker of a code 0 .. 9
    int line = 1;    // line style of a negative code
};

// The style profile k (from 1) starts with: symbol code k - 1, its marker,
// line style 1.  k from 1 to 10.
Style initial_style(int k);

// Puts a new symbol code into the style: 0 .. 9 set the code and the marker,
// -1 .. -5 the code and the line style.  Any other code is refused: false,
// and the style is left as it was.
bool set_symbol(Style& style, int code);

// The symbol question of one curve: "  current symbol code =" and the code
// (I2), then "  Enter new symbol code = " and one integer, free-format read,
// put in by set_symbol.  False when the code was refused.
bool ask_symbol(Style& style);

// Draws the points of one profile in its style: markers at the points, or a
// line through them (line style 1 again afterwards).
void draw_curve(const Style& style, std::span<const float> x, std::span<const float> y);

// The legend key of a style at (x, y): one marker there, or for a line style
// a short stretch of that line from x - 0.04 dx to x + 0.02 dx, dx being the
// plot's width in world units.
void draw_key(const Style& style, float x, float y, float dx);

}  // namespace tambor::plot
