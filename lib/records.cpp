/*
 * Reads fixed-column text records one line at a time, counting them in RecordFile::record so every
 * failure can name the file and the record. try_open() or open() starts a file, and next(),
 * next_start() and need() move it on. The field readers I, F4 and F read the record read last and
 * rethrow a reader's Failure through fail_at(). A missing file, a read error, an overlong line or
 * a bad field ends the run through fail().
 */
#include "records.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"

namespace tambor::rec {

namespace {

// This "<what> <name>" prefix starts every message below.
std::string where(const RecordFile& f) { return f.what + " " + f.name; }

// Runs a field reader; its failure gets the file and the record in front.
template <class R>
auto field(const RecordFile& f, R&& read)
{
    try {
        return read();
    } catch (const Failure& e) {
        // fail_at() never returns, so no value is needed after the catch.
        fail_at(f, e.what());
    }
}

// Ends the run with a read error of the file after the record read last.
[[noreturn]] void failed_read(const RecordFile& f)
{
    // errno may still be 0 after a failed read; EIO stands in so that the message always gives a
    // reason.
    const int err = errno != 0 ? errno : EIO;
    fail("cannot read " + where(f) + " after record " + std::to_string(f.record) + ": " + std::strerror(err));
}

}  // namespace

std::optional<RecordFile> try_open(const std::string& name, std::string_view what)
{
    RecordFile f;
    f.what = what;
    f.name = name;
    // errno is cleared first, so open() sees only what this fopen() set.
    errno = 0;
    f.file.reset(std::fopen(name.c_str(), "r"));
    if (!f.file) return std::nullopt;
    return f;
}

RecordFile open(const std::string& name, std::string_view what)
{
    std::optional<RecordFile> f = try_open(name, what);
    if (!f) {
        const int err = errno != 0 ? errno : EIO;
        if (err == ENOENT) fail(std::string(what) + " " + name + " does not exist");
        fail("cannot open " + std::string(what) + " " + name + ": " + std::strerror(err));
    }
    return std::move(*f);
}

bool next(RecordFile& f, std::string& record)
{
    // errno is cleared so that failed_read() reports this read's error and no earlier one.
    errno = 0;
    bool got = false;
    try {
        got = con::get_line(f.file.get(), record);
    } catch (const con::LineTooLong&) {
        // The overlong line is the next record, not yet counted, hence f.record + 1.
        fail(con::too_long(where(f), f.record + 1));
    }
    // The error check comes before the end-of-file return, so a read error is never taken for the
    // end of the data.
    if (std::ferror(f.file.get())) failed_read(f);
    if (!got) return false;
    ++f.record;
    return true;
}

bool next_start(RecordFile& f, std::size_t width, std::string& start)
{
    std::FILE* in = f.file.get();
    start.clear();
    errno = 0;
    int c = EOF;
    while (start.size() < width && (c = std::getc(in)) != EOF && c != '\n') start += static_cast<char>(c);
    if (std::ferror(in)) failed_read(f);
    // An empty line still counts as a record, because c is then '\n', not EOF.
    if (start.empty() && c == EOF) return false;
    // A carriage return before the line end is no part of the record.
    if ((c == '\n' || c == EOF) && !start.empty() && start.back() == '\r') start.pop_back();
    ++f.record;
    return true;
}

std::string need(RecordFile& f, std::string_view wanted)
{
    std::string record;
    if (!next(f, record))
        fail(where(f) + " ends after record " + std::to_string(f.record) + ": " + std::string(wanted) +
             " is missing");
    return record;
}

void fail_at(const RecordFile& f, std::string_view message)
{
    fail(where(f) + ", record " + std::to_string(f.record) + ": " + std::string(message));
}

int I(const RecordFile& f, std::string_view record, int col, int w)
{
    return field(f, [&] { return fmt::read_I(record, col, w); });
}

float F4(const RecordFile& f, std::string_view record, int col, int w, int d)
{
    return field(f, [&] { return fmt::read_F4(record, col, w, d); });
}

double F(const RecordFile& f, std::string_view record, int col, int w, int d)
{
    return field(f, [&] { return fmt::read_F(record, col, w, d); });
}

std::string A(std::string_view record, int col, int w) { return fmt::read_A(record, col, w); }

}  // namespace tambor::rec
