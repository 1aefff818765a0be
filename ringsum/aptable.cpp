// The aperture table: its lines, the records among them, and the records
// kept when a run is cut short.
#include "aptable.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include "console.hpp"
#include "edit.hpp"
#include "pending.hpp"

namespace tambor::ringsum {

namespace {

std::string free_line(const std::string& text) { return fmt::list({text}); }

// The line for records that could not be kept, with the reason where it is
// known.
std::string lost_line(const ApertureTable& t, const std::string& reason = {})
{
    return free_line("The aperture table " + t.name + " could not be kept"
                     + (reason.empty() ? "." : ": " + reason));
}

// At an end that leaves the records standing: the table takes its name with
// its whole records, and the console says so where it still can.
void keep_measured(NewTextFile& file, const ApertureTable& t)
{
    if (t.records == 0)
        return;
    const int code = keep_first(file, t.whole);
    try {
        con::line();
        con::line(code == 0 ? kept_line(t) : lost_line(t, pending::reason(code)));
    } catch (const Failure&) {
        // Standard output is gone: the table is kept all the same.
    }
}

}  // namespace

ApertureTable aperture_table(const NewTextFile& file, bool interactive)
{
    ApertureTable t;
    t.file = file.file.get();
    t.name = file.name;
    t.through = interactive;
    return t;
}

void write_line(ApertureTable& t, const std::string& line, bool record)
{
    const std::string text = line + "\n";
    errno = 0;
    std::fputs(text.c_str(), t.file);
    // A record of the interactive mode is on the descriptor before it counts
    // as kept at an interrupt.
    if (record && t.through)
        std::fflush(t.file);
    if (std::ferror(t.file))
        throw TableNotWritten("cannot write the aperture table: "
                              + std::string(std::strerror(errno != 0 ? errno : EIO)));
    t.length += static_cast<long long>(text.size());
    if (!record)
        return;
    ++t.records;
    t.whole = t.length;
    if (t.through)
        pending::mark_whole(t.whole, "\n" + kept_line(t) + "\n",
                            "\n" + lost_line(t) + "\n");
}

std::string kept_line(const ApertureTable& t)
{
    return free_line("The aperture table " + t.name + " keeps the " + std::to_string(t.records)
                     + (t.records == 1 ? " record" : " records") + " measured.");
}

void measure_into(NewTextFile& file, ApertureTable& t, const std::function<void()>& loops)
{
    std::optional<pending::KeptAtInterrupt> keeping;
    if (t.through)
        keeping.emplace(::fileno(file.file.get()), file.temp, file.name, file.replace);
    try {
        loops();
    } catch (const TableNotWritten&) {
        throw;
    } catch (const BatchStopped&) {
        keeping.reset();
        keep_measured(file, t);
        throw;
    } catch (...) {
        // The interrupt's keeping ends before the table is kept here, so
        // that the two never meet.
        keeping.reset();
        if (t.through)
            keep_measured(file, t);
        throw;
    }
}

}  // namespace tambor::ringsum
