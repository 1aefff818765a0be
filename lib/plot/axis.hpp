// Frames with tick marks and numbers that are right also on a reversed axis.
//
// Surface brightness is plotted with the bright (small) magnitudes at the top,
// so the y window runs from a larger value at the bottom to a smaller one at
// the top.  The graphics library's box routine draws such an axis with its
// ticks and numbers mirrored (the data themselves plot correctly), so a
// reversed axis gets its ticks and numbers drawn here, from the same choice of
// step the library makes for an axis that runs the ordinary way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambor::plot {

// The major tick interval and the number of minor intervals in it.
struct TickStep {
    float step = 0;
    int nsub = 0;
};

// The step the library chooses for an axis spanning `range` world units: the
// round number (2, 5 or 10 times a power of ten) that is not below a fifth of
// the span, with 2 minor intervals for a step of 2 and 5 otherwise.  A span of
// 0 gives step 0.
TickStep auto_step(float range);

// The values a, a + step, ... that lie in [min(v1, v2), max(v1, v2)], all
// multiples of `step` (a slack of a millionth of the span keeps the ends).
// Empty for step <= 0 or when they would be more than 10000.
std::vector<double> tick_values(double v1, double v2, double step);

// A tick number as the box routine writes it: as many decimals as the step
// needs, trailing zeros cut ("17.5", "18", "-0.5"), never "-0".
std::string tick_label(double value, double step);

// Like cpgbox(xopt, xtick, nxsub, yopt, ytick, nysub) on the current window
// and viewport.  When both axes run the ordinary way the library draws it all.
// When one is reversed (the library then also turns the other axis's ticks
// outwards) the library draws the frame edges only and the ticks (T, S, I)
// and numbers (N, M, V) of both axes are drawn here; the other options (grid,
// log scale, axis line, ...) are then not drawn.
void box(std::string_view xopt, float xtick, int nxsub, std::string_view yopt, float ytick,
         int nysub);

}  // namespace tambor::plot
