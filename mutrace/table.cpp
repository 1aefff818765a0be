#include "table.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"

namespace tambor::mutrace {

namespace {

constexpr int record_width = 80;  // columns read of every record
constexpr int field_width = 8;    // I8 counts, F8.0 numbers
constexpr int first_count_col = 25;
constexpr int title_col = 14;
constexpr int band_col = 8;
constexpr int first_row_record = 12;

std::string where(const TableFile& in) { return "the profile table " + in.name; }

// The next record, cut to the columns that are read.  End of file ends the
// run, telling what was still wanted; a read error ends it with the reason.
std::string next_record(TableFile& in, std::string_view wanted)
{
    std::string line;
    errno = 0;
    const bool got = con::get_line(in.file.get(), line);
    if (std::ferror(in.file.get()))
        fail("cannot read " + where(in) + ": " + std::strerror(errno != 0 ? errno : EIO));
    if (!got)
        fail(where(in) + " ends after record " + std::to_string(in.record) + ": " +
             std::string(wanted) + " is missing");
    ++in.record;
    if (line.size() > static_cast<std::size_t>(record_width)) line.resize(record_width);
    return line;
}

// Runs a field reader on the current record; a field that is not a number
// ends the run naming the table and the record.
template <class F>
auto field(const TableFile& in, F&& read)
{
    try {
        return read();
    } catch (const Failure& e) {
        fail(where(in) + ", record " + std::to_string(in.record) + ": " + e.what());
    }
}

}  // namespace

TableFile open_table(const std::string& name)
{
    TableFile in;
    in.name = name;
    in.file.reset(std::fopen(name.c_str(), "r"));
    if (!in.file) {
        if (errno == ENOENT) fail("the profile table " + name + " does not exist");
        fail("cannot open the profile table " + name + ": " + std::strerror(errno));
    }
    return in;
}

std::string read_title(TableFile& in)
{
    const std::string r = next_record(in, "record 1 (the title)");
    return fmt::read_A(r, title_col, static_cast<int>(title_width));
}

void read_counts(TableFile& in, ProfileTable& t)
{
    const std::string r2 = next_record(in, "record 2 (the band)");
    t.band = fmt::read_A(r2, band_col, static_cast<int>(band_width));
    next_record(in, "record 3");
    const std::string r4 = next_record(in, "record 4 (the point counts)");
    t.nprof = 0;
    t.nmax = 0;
    for (int k = 0; k < max_profiles; ++k) {
        const int col = first_count_col + field_width * k;
        t.n[static_cast<std::size_t>(k)] = field(in, [&] { return fmt::read_I(r4, col, field_width); });
        const int nk = t.n[static_cast<std::size_t>(k)];
        if (nk > 0) ++t.nprof;
        t.nmax = std::max(t.nmax, nk);
    }
    if (t.nmax > max_rows)
        fail(where(in) + ", record 4: a profile of " + std::to_string(t.nmax) +
             " points, more than the " + std::to_string(max_rows) + " rows a table may hold");
}

void read_rows(TableFile& in, ProfileTable& t)
{
    if (t.nprof == 0)
        fail(where(in) + " holds no profile to plot: no point count of record 4 is above 0");
    for (int r = 5; r < first_row_record; ++r) next_record(in, "record " + std::to_string(r));
    t.radius.assign(static_cast<std::size_t>(t.nmax), {});
    t.mu.assign(static_cast<std::size_t>(t.nmax), {});
    for (int j = 0; j < t.nmax; ++j) {
        const std::string row = next_record(
            in, "data row " + std::to_string(j + 1) + " of " + std::to_string(t.nmax));
        auto& rad = t.radius[static_cast<std::size_t>(j)];
        for (int c = 0; c < 3; ++c)
            rad[static_cast<std::size_t>(c)] =
                field(in, [&] { return fmt::read_F4(row, 1 + field_width * c, field_width, 0); });
        auto& mu = t.mu[static_cast<std::size_t>(j)];
        for (int k = 0; k < t.nprof; ++k)
            mu[static_cast<std::size_t>(k)] = field(in, [&] {
                return fmt::read_F4(row, first_count_col + field_width * k, field_width, 0);
            });
    }
}

std::string y_label(std::string_view band)
{
    return "\\gm\\d" + text::fit(band, band_width) + "\\u  (mag arcsec\\u-2\\d) ";
}

}  // namespace tambor::mutrace
