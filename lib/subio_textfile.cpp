// Opening a new text output file, with the overwrite question when a file of
// that name is already there; the file is written under a temporary name and
// takes its own name only when it is kept.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "field.hpp"
#include "pending.hpp"
#include "subio.hpp"

namespace tambor {

namespace {

int error_code() { return errno != 0 ? errno : EIO; }

// Closes the file, and removes the temporary file when there is one: one
// step for the signal handler, which never finds a file it keeps at an
// interrupt closed but still noted.
void drop(NewTextFile& f)
{
    const pending::Held held;
    f.file.reset();
    if (!f.temp.empty()) {
        ::unlink(f.temp.c_str());
        pending::forget(f.temp);
    }
    f.temp.clear();
}

// Creates the temporary file beside f.name (pending::create), removed if a
// signal ends the run.  0 or the code pending::create gives.
int create_temp(NewTextFile& f)
{
    pending::Temp t = pending::create(f.name);
    if (t.fd < 0) return t.code;
    f.temp = t.name;
    f.file.reset(::fdopen(t.fd, "w"));
    if (!f.file) {
        const int code = error_code();
        ::close(t.fd);
        drop(f);
        return code;
    }
    return 0;
}

}  // namespace

NewTextFile::~NewTextFile() { drop(*this); }

void opniaf(std::string_view base, std::string_view ext, std::string& fname, NewTextFile& file,
            int& code)
{
    drop(file);
    file.replace = false;
    std::string name(text::trim(base));
    name += '.';
    name += ext;
    text::assign(fname, name);
    // The file is the whole name, never the name cut to the caller's field: a
    // cut name could be another file, the input image itself among them.
    file.name = std::string(text::trim(name));
    const std::string& path = file.name;

    errno = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        code = errno == ENOENT ? create_temp(file) : error_code();
        if (code != 0) {
            // No such directory, no permission, ...: say so, and ask nothing.
            con::line();
            con::line("##### ERROR: Cannot create file " + path + ": " + pending::reason(code));
            con::line();
        }
        return;
    }

    code = EEXIST;
    con::line();
    con::line("##### ERROR: File already exists! ... " + path);
    con::put("      May I overwrite? (y/<n>) ");
    const char answer = con::read_first("May I overwrite? (y/<n>)");
    if (answer == 'y') {
        // A folder, or a file the user may not write, is not replaced.
        errno = 0;
        if (S_ISDIR(st.st_mode))
            code = EISDIR;
        else if (::access(path.c_str(), W_OK) != 0)
            code = error_code();
        else
            code = create_temp(file);
        file.replace = code == 0;
    }
    con::line();
}

int keep(NewTextFile& file)
{
    if (!file.file || file.temp.empty())
        return EBADF;
    errno = 0;
    std::FILE* f = file.file.release();
    int code = std::fflush(f) != 0 || std::ferror(f) ? error_code() : 0;
    // On the disk, through the descriptor that wrote it, before it is closed
    // and takes its name.
    if (code == 0)
        code = pending::sync(::fileno(f));
    // From its close to its name (or its removal) the file is one step for the
    // signal handler: an interrupt meanwhile is handled after it, and never
    // finds a file it keeps at an interrupt closed.
    const pending::Held held;
    errno = 0;
    if (std::fclose(f) != 0 && code == 0)
        code = error_code();
    if (code == 0)
        code = pending::publish(file.temp, file.name, file.replace);
    if (code != 0) {
        drop(file);
        return code;
    }
    pending::forget(file.temp);
    file.temp.clear();
    return 0;
}

int keep_first(NewTextFile& file, long long length)
{
    if (!file.file || file.temp.empty())
        return EBADF;
    // Everything written goes to the descriptor first, so that nothing left
    // in the stream's buffer lands after the cut when the file is closed.
    std::FILE* f = file.file.get();
    errno = 0;
    int code = std::fflush(f) != 0 || std::ferror(f) ? error_code() : 0;
    errno = 0;
    if (code == 0 && ::ftruncate(::fileno(f), off_t(length)) != 0)
        code = error_code();
    errno = 0;
    if (code == 0 && ::fseeko(f, off_t(length), SEEK_SET) != 0)
        code = error_code();
    if (code != 0) {
        drop(file);
        return code;
    }
    return keep(file);
}

}  // namespace tambor
