// Opening a new text output file, with the overwrite question when a file of
// that name is already there.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.hpp"
#include "field.hpp"
#include "subio.hpp"

namespace tambor {

void opniaf(std::string_view base, std::string_view ext, std::string& fname, TextFile& file,
            int& code)
{
    file.reset();
    std::string name(text::trim(base));
    name += '.';
    name += ext;
    text::assign(fname, name);
    // The file is the whole name, never the name cut to the caller's field: a
    // cut name could be another file, the input image itself among them.
    const std::string path(text::trim(name));

    // "x" creates the file or fails: an existing file is never touched here.
    errno = 0;
    file.reset(std::fopen(path.c_str(), "wx"));
    if (file) {
        code = 0;
        return;
    }
    code = errno != 0 ? errno : EIO;

    if (code != EEXIST) {
        // No such directory, no permission, ...: say so, and ask nothing.
        con::line();
        con::line("##### ERROR: Cannot create file " + path + ": " + std::strerror(code));
        con::line();
        return;
    }

    con::line();
    con::line("##### ERROR: File already exists! ... " + path);
    con::put("      May I overwrite? (y/<n>) ");
    const char answer = con::read_first("May I overwrite? (y/<n>)");
    if (answer == 'y') {
        errno = 0;
        file.reset(std::fopen(path.c_str(), "w"));
        code = file ? 0 : (errno != 0 ? errno : EIO);
    }
    con::line();
}

}  // namespace tambor
