#include "profiles.hpp"

#include <algorithm>
#include <optional>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "subguty.hpp"
#include "readfiles.hpp"
#include "records.hpp"
#include "subio.hpp"

namespace tambor::mufit {

namespace {

constexpr int max_entry_records = 500;  // profile records an entry passed over may have
constexpr std::size_t object_width = 12;
constexpr std::size_t object_field = 10;  // the object name of a library entry's title record
constexpr std::size_t name_shown = 20;

struct Field {
    int col, w, d;
};
constexpr std::array<Field, 10> layout = {{
    {5, 8, 2}, {14, 8, 3}, {23, 7, 3}, {31, 6, 3}, {46, 8, 2},
    {55, 8, 3}, {72, 6, 3}, {87, 5, 3}, {92, 10, 2}, {102, 10, 3},
}};

// Field f (1..10) of a profile record.
float field(const rec::RecordFile& in, const std::string& r, int f)
{
    const Field& l = layout[static_cast<std::size_t>(f - 1)];
    return rec::F4(in, r, l.col, l.w, l.d);
}

void missing_file(std::string_view name)
{
    con::line();
    con::line(" \a");
    con::line("  file { " + text::fit(name, name_shown) + "... } does not exist !");
}

bool is_library_name(std::string_view name)
{
    return name.find(".pub") != std::string_view::npos || name.find(".PUB") != std::string_view::npos;
}

bool yes(char c) { return c == 'y' || c == 'Y'; }

// Searches the open library for the object; true with the file positioned
// after the accepted entry's title record.
bool search(rec::RecordFile& in, Slot& slot, Reading& rd, std::string_view object, bool unchanged)
{
    int entry = 0;
    std::string r;
    for (;;) {
        // Blank lines where an entry would begin are passed over: the blank
        // lines an editor leaves after the last entry end the library.
        do {
            if (!rec::next(in, r)) return false;
        } while (text::len_trim(r) == 0);
        rd.header = rec::A(r, 45, static_cast<int>(header_width));
        ++entry;
        const std::string title = rec::need(in, "the title record of entry " + std::to_string(entry));
        const std::string name = rec::A(title, 4, static_cast<int>(object_field));
        const std::string txt = rec::A(title, 14, 30);
        slot.band = rec::A(title, 45, 1);
        const bool taken =
            unchanged && std::find(rd.taken.begin(), rd.taken.end(), entry) != rd.taken.end();
        if (name + "  " == object && !taken) {
            con::line();
            con::line(" " + name + txt.substr(0, 20) + "  " + slot.band + "-band");
            con::put(" " + rd.header + "  " + "Is this file OK ? ( y / <n> ) : ");
            const char c = con::read_first("the entry question");
            con::put("\n\n\n");
            if (yes(c)) {
                slot.title = name + txt;
                const auto free = std::find(rd.taken.begin(), rd.taken.end(), 0);
                if (free != rd.taken.end()) *free = entry;
                return true;
            }
        }
        for (int h = 1; h <= 4; ++h)
            rec::need(in, "heading record " + std::to_string(h) + " of entry " + std::to_string(entry));
        bool ended = false;
        for (int j = 1; j <= max_entry_records && !ended; ++j) {
            r = rec::need(in, "the rest (up to its terminator record) of entry " + std::to_string(entry));
            ended = field(in, r, 1) == 0.0f && field(in, r, 2) == 0.0f && field(in, r, 3) == 0.0f;
        }
        if (!ended) return false;
    }
}

// Steps after the title: the heading records and the profile records into the
// work table; returns the point count.
int read_records(rec::RecordFile& in, Reading& rd, int mode)
{
    for (int h = 1; h <= 4; ++h) rec::need(in, "heading record " + std::to_string(h));
    const bool ew = rd.library == 1 && rd.header.find("E-W") != std::string::npos;
    const int nfield = ew ? 10 : 9;
    Grid& w = rd.work;
    int n = 0;
    std::string r;
    for (int j = 1; j <= max_points; ++j) {
        if (!rec::next(in, r)) break;
        for (int f = 1; f <= nfield; ++f) w(j, f) = field(in, r, f);
        if (w(j, 1) == 0.0f && w(j, 2) == 0.0f) break;
        n = j;
    }
    if (ew)
        for (int j = 1; j <= n; ++j)
            for (int c : {2, 6})
                if (w(j, c) <= -3.0f) w(j, c) = -5.0f;
    if (mode == 1)
        for (int j = 2; j <= n; ++j) {
            const float d = w(j, 9) - w(j - 1, 9);
            if (d > 90.0f || d < -90.0f) w(j, 9) += w(j, 9) > 90.0f ? -180.0f : 180.0f;
        }
    return n;
}

// Whether a profile record follows the last one the limit lets in: the next
// line is neither the end of the file nor a record whose R and log R are 0,
// which would end the data.  Only its columns up to log R are looked at, so
// that nothing in the records not read ends the run (a line beyond any
// length, a field that is not a number: no end record either); a read error
// does.
bool record_follows(rec::RecordFile& in)
{
    const Field& radius = layout[0];
    const Field& logr = layout[1];
    std::string r;
    // One column more than log R: a longer record is not cut into a number.
    if (!rec::next_start(in, static_cast<std::size_t>(logr.col + logr.w), r)) return false;
    try {
        return fmt::read_F4(r, radius.col, radius.w, radius.d) != 0.0f ||
               fmt::read_F4(r, logr.col, logr.w, logr.d) != 0.0f;
    } catch (const Failure&) {
        return true;
    }
}

// The line for a profile cut at the limit, naming the profile file, or the
// library entry by its object name.
std::string cut_line(const rec::RecordFile& in, const Slot& slot, const Reading& rd)
{
    const std::string source =
        rd.library == 1 ? "The entry " + std::string(text::trim(slot.title.substr(0, object_field))) +
                              " of the profile library " + in.name
                        : "The profile file " + in.name;
    return source + " holds more than " + std::to_string(max_points) + " profile records: records from " +
           std::to_string(max_points + 1) + " on are not read.";
}

// The columns of R, log R and R^(1/4) of the major-axis and of the mean
// profile in the work table.
constexpr std::array<int, 3> major_columns{1, 2, 4};
constexpr std::array<int, 3> mean_columns{5, 6, 7};

// Rows 1 .. n of the columns `to` take the values of the columns `from`: the
// one profile a file holds stands in for the other.
void stand_in(Grid& w, int n, const std::array<int, 3>& to, const std::array<int, 3>& from)
{
    for (int j = 1; j <= n; ++j)
        for (std::size_t c = 0; c < to.size(); ++c) w(j, to[c]) = w(j, from[c]);
}

// Where opening the source led.
enum class Opened { entry, ask_source, declined };

// The source question (not asked when the last object is to be read again):
// the name typed, or the last source for an empty answer; sets `unchanged`
// when it is the last source.  Returns the source.
std::string ask_source(Reading& rd, bool& unchanged)
{
    unchanged = true;
    if (rd.reuse == 1) return {};
    con::line();
    con::line("  Type Source filename");
    con::put("  (.pr Assumed / <" + rd.defaults.substr(0, 40) + "> ) = ");
    std::string source = con::read_name_line("the source file name", file_width);
    if (text::len_trim(source) == 0) source = rd.source;
    unchanged = source == rd.source;
    rd.source = source;
    rd.defaults.replace(0, 40, source.substr(0, 40));
    return source;
}

// A library: the object asked for and searched, as often as the user
// retries; `in` is left after the accepted entry's title record.
Opened open_entry(std::optional<rec::RecordFile>& in, Slot& slot, Reading& rd, const std::string& source,
                  bool unchanged)
{
    if (rd.reuse != 1) {
        rd.library = 1;
        slot.file = text::fit(source, file_width);
    }
    for (;;) {
        con::line();
        con::put("  Enter object name as NGC 3115 <" + rd.defaults.substr(40, object_width) + "> : ");
        std::string object = con::read_line("the object name", object_width);
        if (text::len_trim(object) == 0) object = rd.defaults.substr(40, object_width);
        rd.defaults = rd.defaults.substr(0, 40) + object + text::blank(28);
        con::line(" ");
        in = rec::try_open(std::string(text::trim(slot.file)), "the profile library");
        if (!in) {
            missing_file(slot.file);
            return Opened::ask_source;
        }
        inputs::note(rd.read, in->file.get());
        if (search(*in, slot, rd, object, unchanged)) return Opened::entry;
        in.reset();
        con::line();
        con::line(" No such galaxy found !");
        con::put("  Retry ? ( <y> / n ) ");
        const char c = con::read_first("the retry question");
        if (c == 'n' || c == 'N') return Opened::declined;
        if (rd.reuse != 1) return Opened::ask_source;
    }
}

// A profile file: opened under the source name with its extension, then its
// first record and the title record read.
Opened open_file(std::optional<rec::RecordFile>& in, Slot& slot, Reading& rd, const std::string& source)
{
    rd.library = 0;
    // The name as it is opened, extension and all, must fit the field: cut,
    // it could name another file.
    slot.file = text::blank(file_width);
    con::assign_name(slot.file, extend(text::trim(source), "pr"), "the source file name");
    in = rec::try_open(std::string(text::trim(slot.file)), "the profile file");
    if (!in) {
        missing_file(slot.file);
        return Opened::ask_source;
    }
    inputs::note(rd.read, in->file.get());
    rec::need(*in, "record 1");
    const std::string title = rec::need(*in, "record 2 (the title)");
    slot.title = rec::A(title, 4, static_cast<int>(title_width));
    slot.band = rec::A(title, 45, 1);
    return Opened::entry;
}

}  // namespace

int datain(Slot& slot, Reading& rd, int mode)
{
    for (;;) {
        bool unchanged = true;
        const std::string source = ask_source(rd, unchanged);
        std::optional<rec::RecordFile> in;
        const Opened opened = rd.reuse == 1 || is_library_name(source) ? open_entry(in, slot, rd, source, unchanged)
                                                                        : open_file(in, slot, rd, source);
        if (opened == Opened::declined) return declined;
        if (opened == Opened::ask_source) continue;
        fill(*in, slot, rd, mode);
        return 0;
    }
}

void fill(rec::RecordFile& in, Slot& slot, Reading& rd, int mode)
{
    const int n = read_records(in, rd, mode);
    // The records after the limit are not read; that there are any is said.
    if (n == max_points && record_follows(in)) con::say({cut_line(in, slot, rd)});
    Grid& w = rd.work;
    if (w(1, 1) == 999.0f) {
        con::line(" This data have only a mean profile !");
        rd.ptype = "MEAN ";
        stand_in(w, n, major_columns, mean_columns);
    }
    if (w(1, 5) == 999.0f) {
        con::line(" This data have only a major-axis profile !");
        rd.ptype = "MAJOR";
        stand_in(w, n, mean_columns, major_columns);
    }
    slot.n = n;
    slot.rmin = slot.rmax = w(1, 1);
    for (int j = 1; j <= n; ++j) {
        slot.rmin = std::min(slot.rmin, w(j, 1));
        slot.rmax = std::max(slot.rmax, w(j, 1));
    }
    rd.reuse = 0;
}

void copy(const Grid& work, Store& s, int k, int n)
{
    Grid* to[10] = {&s.r, &s.logr, &s.mu, &s.r4, &s.rmean, &s.logrmean, &s.r4mean, &s.ell, &s.pa, &s.ew};
    for (int j = 1; j <= n; ++j)
        for (int c = 1; c <= 10; ++c) (*to[c - 1])(j, k) = work(j, c);
}

}  // namespace tambor::mufit
