// The difference mode (MODE 1): the first profile read is the reference,
// every further one a victim.  Each victim's surface brightness, ellipticity
// and position angle are interpolated (Newton, four points) at the
// reference's radii, and reference minus victim is plotted as one difference
// curve per victim.  The victims may first be shifted by delta (magnitudes)
// and DLOGR (log radius).
//
// Counts in this mode: profiles read = reference and victims; plotted curves
// = victims; the point count of plotted curve c (kept in slot c, like every
// plotted curve's) is the number of points of difference curve c; the
// reference's own point count is kept apart.  Slot m's radius range becomes
// the victim radius range: the victim's radii, shifted, narrowed to those the
// reference covers too.
#pragma once

#include <span>
#include <string>

#include "commands.hpp"
#include "state.hpp"

namespace tambor::mufit {

// The value that marks a reference point outside a victim's radius range in
// the surface-brightness and ellipticity differences.
inline constexpr float outside = 1000.0f;

// The whole dialogue: the shift question, the number of original profiles,
// the reference and the victims.  The reset and the plot are the caller's.
void difference_dialogue(Run& r);

// The victims part: victims 2 .. profiles read, read and compared with the
// reference as it stands.
void difference_victims(Run& r);

// What a victim is compared with: the answers of its part of the dialogue.
struct VictimAnswers {
    bool keep_logr = false;  // "1": the stored log R is kept
    float delta = 0.0f;      // magnitudes added to the victim
    float dlogr = 0.0f;      // log radius added to the victim
    bool mean_only = false;  // the victim holds only a mean profile
};

// Shifts victim m of the store and fills column m - 1 of the difference
// tables and slot m's victim radius range.  No console.
void compare(Store& s, Difference& d, int m, const VictimAnswers& a);

// A position-angle difference folded into -90 .. 90 degrees by whole
// half-turns: above 90 loses 180, below -90 gains 180.
float fold_angle(float d);

// The plot arrays x, y of difference curves 1 .. ncurves for the x quantity
// kx (1 .. 7) and the y quantity ky.  Sets the point count of every curve.
void load_difference_curves(Store& s, const Difference& d, int ncurves, int kx, int ky, Grid& x, Grid& y);

// The mean of the points (x, y) of a curve with x inside lower .. upper,
// their count and, from two points on, their standard deviation.
struct CurveMean {
    int n = 0;
    double mean = 0.0, deviation = 0.0;
};
CurveMean curve_mean(std::span<const float> x, std::span<const float> y, float lower, float upper);

// Command "e": the mean and deviation of one difference curve of the plot
// arrays over an x range asked for; the range goes to the first fitting
// range of p, the mean to the victim's shift.  False when the command ended
// before the result (no re-plot).
bool difference_mean(Store& s, PlotState& p, int nread);

// The commands that differ in the difference mode: "a" ends the run, "c"
// and "g" read victim 2 anew, "z", "<" and ">" run the whole dialogue, "e"
// is the difference mean.
void difference_commands(Run& r, con::CommandTable& table);

// The legend text of entry i: "+" and the reference's title, "-" and a
// victim's title (30 title columns).
std::string difference_legend_text(const Slot& s, int i);

}  // namespace tambor::mufit
