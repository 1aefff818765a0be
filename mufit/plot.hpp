// mufit's plot: the plot arrays and limits prepared from the profile store
// for the plot kind, and the plot drawn on the screen or into a hardcopy.
// All of mufit's drawing calls are in plot.cpp; the other files compute what
// is drawn (texts, marks, limits) and include no header of the graphics
// library.
#pragma once

#include <string>
#include <string_view>

#include "state.hpp"

namespace tambor::mufit {

// Splits the plot kind p.kind into the x and y quantity and loads the plot
// arrays and the default limits of p from curves 1 .. nprof of the store (the
// difference tables d in MODE 1); header is the last library entry's header
// text, which tells whether the profiles have E-W values.  Clears the shift
// texts of the store.  False, after the message, when an E-W plot is asked of
// a profile without one.
bool prepare(PlotState& p, Store& s, const Difference& d, std::string_view header, int mode, int nprof);

// Closes the screen device as the run ends in order: a plot file answered at
// the device question takes its name, and when it or any plot file of the run
// could not be written whole the run fails.
void end_screen(Run& r);

// Draws the plot on a newly opened screen device.
void draw(Run& r);

// Prepares and draws; nothing is drawn when preparing refuses.
void prepare_and_draw(Run& r);

// Command "h": the plot into a PostScript file named by the user, then the
// screen device opened again.
void hardcopy(Run& r);

// The legend text of profile i (MODE 0): 30 title columns and the shift text
// or a blank.
std::string legend_text(const Slot& s);

// The top label of a plot kind.
std::string_view top_label(int kind);

}  // namespace tambor::mufit
