// The aperture table while the measuring loops write it, and what becomes of
// it when a run does not end normally: an interactive session cut short (an
// answer that is not a number, end of input, an interrupt) and a batch
// stopped by a circle off the image keep the records measured until then.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "failure.hpp"
#include "subio.hpp"

namespace tambor::ringsum {

struct ApertureTable {
    std::FILE* file = nullptr;  // open for writing
    std::string name;           // the name it takes, for the lines that tell what became of it
    // Every aperture record goes to the file's descriptor as soon as it is
    // written, and an interrupt keeps the records (the interactive mode).
    bool through = false;
    int records = 0;         // aperture records written
    long long length = 0;    // bytes written
    long long whole = 0;     // bytes up to the end of the last aperture record
};

// A table line that could not be written: the records are not kept.
struct TableNotWritten : Failure {
    using Failure::Failure;
};

// A batch ended early by a circle centred outside the image: the records
// measured before it are kept.
struct BatchStopped : Failure {
    using Failure::Failure;
};

// The table written into `file`, which is open; `interactive` for the
// interactive mode.
ApertureTable aperture_table(const NewTextFile& file, bool interactive);

// Writes one line of the table: a header line or, with `record`, an aperture
// record.  TableNotWritten when it cannot be written.
void write_line(ApertureTable& t, const std::string& line, bool record);

// The line that says how many records the table keeps.
std::string kept_line(const ApertureTable& t);

// Runs the measuring loops `loops`, which write `t`, the table of `file`, and
// keeps the table.  In the interactive mode an interrupt (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) meanwhile keeps the records written so far.  When the
// loops end, the table takes its name as written: 0, or the errno code of why
// it could not.  When they end by an exception that leaves those records
// standing (in the interactive mode every one but a failed write of the
// table; in batch BatchStopped), the table takes its name with its whole
// records, and an empty line and the line that says so are written, as far
// as standard output takes them; then the exception goes on.  A table without
// records is not kept then.  From either end's decision to the table's name,
// an interrupt keeps the same records too, and writes that empty line and
// line; a table without records it does not keep.
int measure_into(NewTextFile& file, ApertureTable& t, const std::function<void()>& loops);

}  // namespace tambor::ringsum
