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

// Marks the table's first `length` bytes, on its descriptor by now, as what
// an interrupt keeps, with the lines that say what became of them.
void mark_kept(const ApertureTable& t, long long length)
{
    pending::mark_whole(length, "\n" + kept_line(t) + "\n", "\n" + lost_line(t) + "\n");
}

// Whether the exception being handled, which ended the measuring loops,
// leaves the records measured standing: in the interactive mode every one but
// a failed write of the table, in batch a circle off the image.
bool records_stand(const ApertureTable& t)
{
    try {
        throw;
    } catch (const TableNotWritten&) {
        return false;
    } catch (const BatchStopped&) {
        return true;
    } catch (...) {
        return t.through;
    }
}

// The one end of the keeping: the table takes its name, as written or
// (`cut_short`) with its whole records only, and until it has it an interrupt
// keeps the same records, in batch from here on.  A table without records is
// not kept at an interrupt.  0 or an errno code: the table was not kept.
int keep_table(NewTextFile& file, const ApertureTable& t,
               std::optional<pending::KeptAtInterrupt>& keeping, bool cut_short)
{
    // What an interrupt keeps is on the descriptor before it is marked: a
    // batch's records may still be in the stream's buffer.
    std::FILE* f = file.file.get();
    errno = 0;
    int code = std::fflush(f) != 0 || std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    if (code == 0) {
        if (!keeping)
            keeping.emplace(::fileno(f), file.temp, file.name, file.replace);
        mark_kept(t, t.records == 0 ? 0 : cut_short ? t.whole : t.length);
        code = cut_short ? keep_first(file, t.whole) : keep(file);
    }
    keeping.reset();
    return code;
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
    if (std::ferror(t.file)) {
        // The reason first: building the message allocates, which may set errno.
        const int err = errno != 0 ? errno : EIO;
        throw TableNotWritten("cannot write the aperture table " + t.name + ": " + std::strerror(err));
    }
    t.length += static_cast<long long>(text.size());
    if (!record)
        return;
    ++t.records;
    t.whole = t.length;
    if (t.through)
        mark_kept(t, t.whole);
}

std::string kept_line(const ApertureTable& t)
{
    return free_line("The aperture table " + t.name + " keeps the " + std::to_string(t.records)
                     + (t.records == 1 ? " record" : " records") + " measured.");
}

int measure_into(NewTextFile& file, ApertureTable& t, const std::function<void()>& loops)
{
    std::optional<pending::KeptAtInterrupt> keeping;
    if (t.through)
        keeping.emplace(::fileno(file.file.get()), file.temp, file.name, file.replace);
    try {
        loops();
    } catch (...) {
        if (t.records == 0 || !records_stand(t))
            throw;
        const int code = keep_table(file, t, keeping, true);
        try {
            con::line();
            con::line(code == 0 ? kept_line(t) : lost_line(t, pending::reason(code)));
        } catch (const Failure&) {
            // Standard output is gone: the table is kept all the same.
        }
        throw;
    }
    return keep_table(file, t, keeping, false);
}

}  // namespace tambor::ringsum
