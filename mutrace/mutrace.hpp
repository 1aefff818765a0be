// mutrace: plots the surface-brightness profiles of one profile table on the
// screen and into PostScript hardcopies, and lets the user change the plot
// kind, limits, symbols and captions and overlay a star profile.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "plot/device.hpp"
#include "plot/legend.hpp"
#include "plot/star.hpp"
#include "plot/style.hpp"
#include "readfiles.hpp"
#include "subio.hpp"
#include "table.hpp"

namespace tambor::mutrace {

inline constexpr std::size_t caption_width = 40;
inline constexpr int star_points = 300;

// What the command line sets for the whole run.
struct Settings {
    std::string table;              // profile table name, argument 1 (blank: asked)
    std::string screen;             // device handed to the graphics library; "?" asks
    std::string hardcopy;           // PostScript file of command "h"
    int kind = 1;                   // 1 R, 2 log R, 3 R^(1/4) on the x axis
    bool stamp = true;              // identification stamp on every plot
    bool legend = true;             // legend of the profiles
    float legend_x = 0.0f;          // legend origin: fraction of the width from the left
    float legend_y = 0.0f;          //   and of the height down from the top
};

// The screen device of a device argument: its first characters "xse" give
// "/xserve", "xwin" "/xwindow"; anything else the device prompt ("?").
std::string screen_device(std::string_view arg);

// Reads arguments 1 to 8; a missing or unreadable argument gives its default.
Settings read_settings(const Args& args);

// One profile's legend caption and plot style.
using Profile = plot::Curve;

// Everything the plot and the commands change during the run.
struct PlotState {
    int kind = 1;
    float x1 = 0, x2 = 0;       // x at the left and right edge
    float ytop = 0, ybot = 0;   // surface brightness at the top and bottom edge
    bool limits_set = false;
    float ybright = 0, yfaint = 0;  // the y range of the table, fixed for the run
    bool star = false;
    float sigma = 0;
    std::string star_label;
    plot::StarProfile star_points;
    std::array<Profile, max_profiles> profiles;
};

// Captions "Profile No. k", symbol codes k - 1, line style 1; no star, limits unset.
PlotState initial_state(int kind);

// The surface-brightness range of the table's plotted points (values of 100
// or more are missing values and left out): ybright is the brightest rounded
// down by a magnitude, yfaint at most 10 magnitudes fainter.
void y_range(const ProfileTable& t, float& ybright, float& yfaint);

// Default x limits and the x label of a plot kind, from the last row read.
struct XAxis {
    float left = 0, right = 0;
    std::string label;  // 18 characters
};
XAxis default_x(const ProfileTable& t, int kind);

// Draws the plot on the open device; `hardcopy` selects the page viewport of
// a hardcopy, the standard viewport otherwise.  Sets unset limits first.
void draw(const ProfileTable& t, const Settings& s, PlotState& p, bool hardcopy);

// The title question: shows the title, and on "n" reads a new one.
void ask_title(std::string& title);

// The counts lines after the table's record 4.
void report_counts(const ProfileTable& t);

// What keeps the hardcopy and a device answered at the device prompt off the
// files the run read (the table, whatever its name).
inputs::Guard table_guard(const inputs::ReadFiles& read);

// The command loop on the open screen device (`plots.screen`, replaced when
// a hardcopy reopens it) until "q"; the plot files that could not be written
// whole are remembered in `plots`.  `read` holds the files the run read,
// which no hardcopy replaces.
void command_loop(const ProfileTable& t, const Settings& s, PlotState& p, plot::Session& plots,
                  const inputs::ReadFiles& read);

}  // namespace tambor::mutrace
