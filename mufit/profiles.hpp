// Profile files and profile libraries: the two sources of galaxy profiles.
//
// Profile record (one line, fixed columns; blank fields read 0, a field
// without a decimal point has the implied decimals of its layout):
//
//   field  columns  layout  quantity
//     1     5-12    F8.2    R of the major-axis profile (arcsec)
//     2    14-21    F8.3    log R of the major-axis profile
//     3    23-29    F7.3    surface brightness mu
//     4    31-36    F6.3    R^(1/4) of the major-axis profile
//     5    46-53    F8.2    R of the mean profile
//     6    55-62    F8.3    log R of the mean profile
//     7    72-77    F6.3    R^(1/4) of the mean profile
//     8    87-91    F5.3    ellipticity
//     9    92-101   F10.2   position angle (degrees)
//    10   102-111   F10.3   E-W value (library entries whose header has "E-W")
//
// Profile file (name.pr): record 1 not read; record 2 the title (columns
// 4-43) and band letter (column 45); records 3-6 headings; then up to 500
// profile records, ended by the end of the file or by a record whose fields 1
// and 2 are both 0.  A profile record after the 500th is not read: a line
// says so.
//
// Profile library (a name holding ".pub" or ".PUB"): entries of a header
// record (header text in columns 45-79), a title record (object name in
// columns 4-13, text in 14-43, band letter in 45), 4 heading records, the
// profile records and a terminator record whose fields 1-3 are all 0.
#pragma once

#include "records.hpp"
#include "state.hpp"

namespace tambor::mufit {

inline constexpr int declined = 9001;  // status: no retry after an object was not found

// Asks for the source (and for a library the object), reads one profile into
// the work table and reports its kind.  Returns 0, or `declined`.
int datain(Slot& slot, Reading& rd, int mode);

// Fills the work table from `in`, which stands after the title record of a
// profile file or of a library entry (rd.library and rd.header say which,
// and whether the entry holds E-W values): the four heading records, then the
// profile records (position angles made continuous in mode 1).  A profile
// whose first major-axis (mean) radius is 999 takes the mean (major-axis)
// one in its place, with a line saying so and rd.ptype set.  A profile of
// more than 500 records keeps its first 500; a line naming the profile file
// (the library entry) says so, before any other.  Sets the point count and
// the radius extremes of the slot, and ends a reuse of the last object.
void fill(rec::RecordFile& in, Slot& slot, Reading& rd, int mode);

// Moves rows 1 .. n of the work table into slot k of the store.
void copy(const Grid& work, Store& s, int k, int n);

}  // namespace tambor::mufit
