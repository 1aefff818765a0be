// mufit's dialogue: the MODE menu, the reading of profiles into the store,
// the command loop, the changes its commands make to one curve, and its two
// listings.
#pragma once

#include <span>

#include "state.hpp"

namespace tambor::mufit {

// How the command loop ends.
enum class Next { quit, menu };

// Thrown when the user declines to retry after an object was not found: the
// run ends in order (exit status 0).
struct RunDeclined {};

// The MODE menu until an accepted answer; sets the MODE state.
void mode_menu(Run& r);

// Reads profile k into the store.
void read_slot(Run& r, int k);

// The reading of MODE 0: one profile, or several after MODE "0".
void read_mode0(Run& r);

// After every reading: styles and plot kind to their defaults, then the plot.
void after_reading(Run& r);

// The command prompt and its commands until "q" (quit) or "m" (menu).
Next command_loop(Run& r);

// Command "z"'s change of curve k of the plot arrays: its points y carry
// the shift of slot s instead of the one they carried (s.applied), also after
// a second "z" on the same curve; the shift text shows the shift.
void apply_shift(Slot& s, Grid& y, int k);

// Commands "<" (inner) and ">" on curve p of the plot arrays: the points
// with x at or above the limit (inner) or at or below it are kept.  An inner
// cut moves the kept points to the front and slot s's first store point out,
// so that a reload shows the points kept.
void cut_curve(Slot& s, Grid& x, Grid& y, int p, float limit, bool inner);

// The help listing, command "?".
void help();

// The point listing of curves first .. first + 2 (at most ncurves).
void dtype(const Grid& x, const Grid& y, std::span<const int> npts, int ncurves, int first);

}  // namespace tambor::mufit
