// Kept as part of the library's collection, called by no program (only tests): F.
// Text files of fixed-column records (profile tables, profile files, profile
// libraries): one record is one line, its fields taken from their own columns
// through the edit-descriptor readers.  Every failure names the file and the
// record:
//
//   "<what> <name> does not exist"
//   "cannot open <what> <name>: <reason>"
//   "cannot read <what> <name> after record <n>: <reason>"
//   "<what> <name> ends after record <n>: <wanted> is missing"
//   "<what> <name>, record <n>: <field message>"
//   "<what> <name>: line <n> is longer than 65536 characters"
//
// `what` says what the file is ("the profile table"), `name` is its name as
// opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "subio.hpp"

namespace tambor::rec {

// A text file open for reading, one record after the other.
struct RecordFile {
    TextFile file;
    std::string what;
    std::string name;
    int record = 0;  // records read so far: the number of the last one read
};

// Opens an existing file for reading; nothing when it cannot be opened (errno
// tells why).  Nothing is ever created in its place.
std::optional<RecordFile> try_open(const std::string& name, std::string_view what);
// The same; a missing file and a file that cannot be opened end the run.
RecordFile open(const std::string& name, std::string_view what);

// The next record, without its line end; false at the end of the file.  A
// read error ends the run: it is no end of the data.
bool next(RecordFile& f, std::string& record);
// The first `width` characters of the next record (all of it when shorter),
// without its line end: a look at a record that is not read, so no length of
// it ends the run.  The rest of a longer record stays unread, and the caller
// reads nothing after it.  False at the end of the file.  A read error ends
// the run as in next().
bool next_start(RecordFile& f, std::size_t width, std::string& start);
// The next record; the end of the file ends the run, naming what was still
// `wanted` ("record 4 (the point counts)").
std::string need(RecordFile& f, std::string_view wanted);

// Ends the run with `message` about the record read last.
[[noreturn]] void fail_at(const RecordFile& f, std::string_view message);

// The fields of the record read last (`record`), from column col (from 1), w
// columns wide, read as fmt::read_I / read_F4 / read_F / read_A read them; a
// field that is not a number ends the run naming the file and the record.
int I(const RecordFile& f, std::string_view record, int col, int w);
float F4(const RecordFile& f, std::string_view record, int col, int w, int d);
double F(const RecordFile& f, std::string_view record, int col, int w, int d);
std::string A(std::string_view record, int col, int w);

}  // namespace tambor::rec
