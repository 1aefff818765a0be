// The files a run has read, known by device and inode: an output is never
// written over one of them, whatever the spelling of its name (another path,
// "./" in front, a symbolic link, a second hard link).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tambor::inputs {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// The files read so far; the run keeps one list.
using ReadFiles = std::vector<FileId>;

// Notes the open file `f` among the files read.
void note(ReadFiles& read, std::FILE* f);

// True when the open file `fd` is one of the files read.
bool was_read(const ReadFiles& read, int fd);
// True when `name` (through symbolic links) is one of the files read; false
// when no such file exists.
bool was_read(const ReadFiles& read, const std::string& name);

// What keeps an output file off the files a run read: the list, and what the
// line that refuses such an output calls them.
struct Guard {
    const ReadFiles* read = nullptr;  // none: nothing is refused
    std::string_view what;            // "a profile source", "the profile table"
};

// The line that refuses to write the output file `name` when it is one of
// the files read (was_read): "Output file NAME is WHAT: not written"; empty
// when the file may be written.
std::string refusal(const Guard& guard, const std::string& name);

}  // namespace tambor::inputs
