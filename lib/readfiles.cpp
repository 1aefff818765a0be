/*
 * Keeps the files a run has read as device and inode pairs, so that any name for the same file
 * matches. note() adds the file behind an open stream, was_read() looks up an open descriptor or a
 * name through fstat() or stat(), and refusal() turns a match into the refusing line.
 */
#include "readfiles.hpp"

#include <algorithm>

#include <sys/stat.h>

namespace tambor::inputs {

namespace {

bool listed(const ReadFiles& read, const struct stat& st)
{
    return std::find(read.begin(), read.end(), FileId{st.st_dev, st.st_ino}) != read.end();
}

}  // namespace

void note(ReadFiles& read, std::FILE* f)
{
    struct stat st {};
    // A null stream or a failed fstat() notes nothing, and a file already listed is not added
    // twice.
    if (f == nullptr || ::fstat(::fileno(f), &st) != 0 || listed(read, st)) return;
    read.push_back({st.st_dev, st.st_ino});
}

bool was_read(const ReadFiles& read, int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && listed(read, st);
}

bool was_read(const ReadFiles& read, const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && listed(read, st);
}

std::string refusal(const Guard& guard, const std::string& name)
{
    if (guard.read == nullptr || !was_read(*guard.read, name)) return {};
    return "Output file " + name + " is " + std::string(guard.what) + ": not written";
}

}  // namespace tambor::inputs
