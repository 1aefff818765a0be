// The profile table: up to seven surface-brightness profiles of one galaxy,
// all measured on the same radii, in fixed-column records.
//
//   record 1        columns 14-53  title
//   record 2        columns 8-9    band
//   record 3                       (not read)
//   record 4        columns 25-80  point counts of profiles 1 to 7, I8 each
//   records 5-11                   (not read)
//   records 12 on   columns 1-80   one row per radius, F8.0 fields: R, log R,
//                                  R^(1/4), then the surface brightness of
//                                  profiles 1 to 7
//
// Profile k uses rows 1 .. n(k); the plot shows the first nprof profiles,
// nprof being the number of counts above 0.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"

namespace tambor::mutrace {

inline constexpr int max_profiles = 7;
inline constexpr int max_rows = 1000;
inline constexpr std::size_t title_width = 40;
inline constexpr std::size_t band_width = 2;

struct ProfileTable {
    std::string title = std::string(title_width, ' ');
    std::string band = std::string(band_width, ' ');
    std::array<int, max_profiles> n{};  // point counts
    int nprof = 0;                      // counts above 0
    int nmax = 0;                       // largest count, 0 when none is above 0
    // Row j (from 0) of the radius table: R, log R, R^(1/4).
    std::vector<std::array<float, 3>> radius;
    // Row j of the surface-brightness table, profiles 1 .. 7 (those after
    // nprof are not read and stay 0).
    std::vector<std::array<float, max_profiles>> mu;
};

// A profile table open for reading, one record after the other.
using TableFile = rec::RecordFile;

// Opens the table for reading.  A missing file is reported as such (nothing
// is created in its place); a file that cannot be opened names the reason.
TableFile open_table(const std::string& name);

// Record 1: the title, columns 14-53.
std::string read_title(TableFile& in);

// Records 2 to 4: the band, the point counts, nprof and nmax.  A count above
// the 1000 rows a table holds, and a field that is not a number, end the run.
void read_counts(TableFile& in, ProfileTable& t);

// Records 5 to 11 passed over, then the nmax data rows: R, log R, R^(1/4) and
// the surface brightness of profiles 1 .. nprof.  A table without any
// profile (no count above 0) ends the run: it has nothing to plot.
void read_rows(TableFile& in, ProfileTable& t);

// The y-axis label: "\gm\d", the band, "\u  (mag arcsec\u-2\d)" and a blank.
std::string y_label(std::string_view band);

}  // namespace tambor::mutrace
