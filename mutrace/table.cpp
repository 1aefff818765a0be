/*
 * Reads a profile table one record at a time through the rec functions, each call taking the next
 * record, so the calls must come in file order: open_table, read_title (record 1), read_counts
 * (records 2 to 4), then read_rows (records 5 to 11 passed over, then the data rows). A record
 * that is missing or a field that is not a number ends the run through rec. ProfileTable is filled
 * in place, and read_counts must run before read_rows, whose row count nmax and profile count
 * nprof it sets.
 */
#include "table.hpp"

#include <algorithm>

#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"

namespace tambor::mutrace {

namespace {

// Field k of a record starts at a multiple of 8 past its first column: count k (from 0) of record
// 4 at 25 + 8k, so the seven counts fill columns 25 to 80.
constexpr int field_width = 8;  // I8 counts, F8.0 numbers
constexpr int first_count_col = 25;
constexpr int title_col = 14;
constexpr int band_col = 8;
constexpr int first_row_record = 12;

}  // namespace

TableFile open_table(const std::string& name) { return rec::open(name, "the profile table"); }

std::string read_title(TableFile& in)
{
    const std::string r = rec::need(in, "record 1 (the title)");
    return rec::A(r, title_col, static_cast<int>(title_width));
}

void read_counts(TableFile& in, ProfileTable& t)
{
    const std::string r2 = rec::need(in, "record 2 (the band)");
    t.band = rec::A(r2, band_col, static_cast<int>(band_width));
    rec::need(in, "record 3");
    const std::string r4 = rec::need(in, "record 4 (the point counts)");
    t.nprof = 0;
    t.nmax = 0;
    // All seven fields are read, and nprof counts the positive ones wherever they stand; a zero or
    // negative count never raises nmax above 0.
    for (int k = 0; k < max_profiles; ++k) {
        const int nk = rec::I(in, r4, first_count_col + field_width * k, field_width);
        t.n[static_cast<std::size_t>(k)] = nk;
        if (nk > 0) ++t.nprof;
        t.nmax = std::max(t.nmax, nk);
    }
    // Checked before read_rows sizes its vectors from nmax.
    if (t.nmax > max_rows)
        rec::fail_at(in, "a profile of " + std::to_string(t.nmax) + " points, more than the " +
                             std::to_string(max_rows) + " rows a table may hold");
}

void read_rows(TableFile& in, ProfileTable& t)
{
    if (t.nprof == 0)
        fail(in.what + " " + in.name + " holds no profile to plot: no point count of record 4 is above 0");
    // Seven records, 5 to 11, are read and dropped so the next read is record 12.
    for (int r = 5; r < first_row_record; ++r) rec::need(in, "record " + std::to_string(r));
    t.radius.assign(static_cast<std::size_t>(t.nmax), {});
    t.mu.assign(static_cast<std::size_t>(t.nmax), {});
    for (int j = 0; j < t.nmax; ++j) {
        const std::string row =
            rec::need(in, "data row " + std::to_string(j + 1) + " of " + std::to_string(t.nmax));
        auto& rad = t.radius[static_cast<std::size_t>(j)];
        // The three radius columns start at 1, 9 and 17; the surface brightness of profile k
        // shares the column of its count in record 4.
        for (int c = 0; c < 3; ++c)
            rad[static_cast<std::size_t>(c)] = rec::F4(in, row, 1 + field_width * c, field_width, 0);
        auto& mu = t.mu[static_cast<std::size_t>(j)];
        for (int k = 0; k < t.nprof; ++k)
            mu[static_cast<std::size_t>(k)] =
                rec::F4(in, row, first_count_col + field_width * k, field_width, 0);
    }
}

std::string y_label(std::string_view band)
{
    return "\\gm\\d" + text::fit(band, band_width) + "\\u  (mag arcsec\\u-2\\d) ";
}

}  // namespace tambor::mutrace
