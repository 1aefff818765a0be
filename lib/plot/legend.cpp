#include "plot/legend.hpp"

#include "field.hpp"
#include "plot/draw.hpp"

namespace tambor::plot {

void draw_legend_entry(const LegendEntry& entry, int i, const LegendPlace& at)
{
    const float y = at.y + static_cast<float>(i) * at.step;
    if (entry.key != nullptr) draw_key(*entry.key, at.x, y, at.dx);
    plot::text(at.x + 0.03f * at.dx, y + 0.01f * at.dy, text::trim(entry.text));
}

void draw_legend(std::span<const LegendEntry> entries, const LegendPlace& at)
{
    for (std::size_t i = 0; i < entries.size(); ++i) draw_legend_entry(entries[i], static_cast<int>(i), at);
}

}  // namespace tambor::plot
