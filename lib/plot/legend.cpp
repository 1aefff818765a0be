/*
 * Draws one legend entry: its key (when it has one) at the entry's row, then its trimmed text
 * beside it.
 */
#include "plot/legend.hpp"

#include "field.hpp"
#include "plot/draw.hpp"

namespace tambor::plot {

void draw_legend_entry(const LegendEntry& entry, int i, const LegendPlace& at)
{
    // Entry 2 with a step of 0.5 stands 1.0 from at.y.
    const float y = at.y + static_cast<float>(i) * at.step;
    if (entry.key != nullptr) draw_key(*entry.key, at.x, y, at.dx);
    plot::text(at.x + 0.03f * at.dx, y + 0.01f * at.dy, text::trim(entry.text));
}

}  // namespace tambor::plot
