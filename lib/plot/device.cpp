#include "plot/device.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <cpgplot.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "pending.hpp"
#include "subio.hpp"

namespace tambor::plot {

namespace {

// Longest device answer kept: a file name of a few directories and its type.
constexpr std::size_t answer_width = 256;
constexpr int roman_font = 2;

std::string_view strip(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The device prompt, asked here rather than by the graphics library: the
// library's own prompt asks again for ever once standard input has ended.
// "?" lists the devices the library knows and asks again.
std::string ask_device()
{
    for (;;) {
        con::put(device_question);
        const std::string answer = con::read_line("the graphics device question", answer_width);
        const std::string_view a = strip(answer);
        if (a.empty()) return std::string(default_device);
        // An answer beginning with "?" would make the library ask by itself.
        if (a.front() != '?') return std::string(a);
        cpgldev();
    }
}

// Case-insensitive comparison of a device type or extension with a known one.
bool same_type(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool one_of(std::string_view s, std::span<const std::string_view> known)
{
    return std::any_of(known.begin(), known.end(), [s](std::string_view k) { return same_type(s, k); });
}

// The device types that write a file, with the extension of their files and
// whether each page after the first goes into a file of its own; the file
// extensions that make a name without a type such a device; and the window
// types (the library knows no abbreviations).
struct FileType {
    std::string_view type;
    std::string_view extension;
    bool file_per_page;
};
constexpr FileType file_types[] = {
    {"ps", "ps", false},   {"cps", "ps", false},  {"vps", "ps", false}, {"eps", "eps", true},
    {"pdf", "pdf", false}, {"vpdf", "pdf", false}, {"svg", "svg", true}, {"png", "png", true},
};
constexpr std::string_view file_extensions[] = {"ps", "eps", "pdf", "svg", "png"};
constexpr std::string_view window_types[] = {"xw", "xwin", "xwindow", "xs", "xserve"};

const FileType* file_type(std::string_view type)
{
    for (const FileType& t : file_types)
        if (same_type(type, t.type)) return &t;
    return nullptr;
}

// A device name taken apart: the type after the last "/" ("" for none); for
// a device that writes files, what comes before its type or its extension
// ("plots/a.ps" of "plots/a.ps/PS", "plots/a" of "plots/a.ps") and its type.
struct DeviceName {
    std::string_view type;
    std::string_view prefix;
    const FileType* file = nullptr;  // null: no file device
};

// Whether a file name ends in an extension the library writes as it stands
// (it puts one after a name without).
bool has_file_extension(std::string_view name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
           one_of(name.substr(dot + 1), file_extensions);
}

DeviceName parse_device(std::string_view name)
{
    DeviceName d;
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) d.type = name.substr(slash + 1);
    if ((d.file = file_type(d.type)) != nullptr) {
        d.prefix = name.substr(0, slash);
        return d;
    }
    if (has_file_extension(name)) {
        const auto dot = name.rfind('.');
        d.type = {};
        d.prefix = name.substr(0, dot);
        d.file = file_type(name.substr(dot + 1));
    }
    return d;
}

// Whether `text` holds `part`, letters compared in either case.
bool holds(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           }) != text.end();
}

// The files of a file device as the library names them.  Its prefix is the
// text before the type or the extension, white space at its end cut, or
// "giza" when there is none.  The file of a device closed after its first
// page is the prefix, with the extension put after it unless it holds the
// extension already ("s.pub.ps" of "s.pub.ps/PS" and of "s.pub/PS",
// "t.prf.ps" of "t.prf/CPS").  A format of a file per page writes its pages
// into files numbered from 0 once there is a second page: "_", at least four
// digits and the extension after the prefix, or, when the prefix holds the
// extension, after the prefix's text before its first ".".
struct DeviceFiles {
    std::string first;  // the file of a device closed after its first page
    std::string pages;  // the text before the page number; empty: no page files
    std::string end;    // the text after the page number (".png")
};

DeviceFiles device_files(const DeviceName& d)
{
    std::string prefix(d.prefix);
    if (prefix.empty()) {
        prefix = "giza";
    } else {
        while (!prefix.empty() && std::isspace(static_cast<unsigned char>(prefix.back()))) prefix.pop_back();
    }
    DeviceFiles f;
    f.end = "." + std::string(d.file->extension);
    const bool named = holds(prefix, f.end);
    f.first = named ? prefix : prefix + f.end;
    if (d.file->file_per_page) f.pages = (named ? prefix.substr(0, prefix.find('.')) : prefix) + "_";
    return f;
}

// The folder of a file name ("." for none) and the name's text after it.
std::pair<std::string, std::string> folder_and_name(const std::string& file)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return {".", file};
    return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The line refusing a file device that would write over a file the run read
// (inputs::refusal), empty when it would not: its file, and in a format of a
// file per page the page files of its name that are there already.
std::string refused(const DeviceFiles& f, const inputs::Guard& guard)
{
    if (guard.read == nullptr) return {};
    if (std::string line = inputs::refusal(guard, f.first); !line.empty() || f.pages.empty()) return line;
    const auto [folder, start] = folder_and_name(f.pages);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return {};
    const std::string path_start = f.pages.substr(0, f.pages.size() - start.size());
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(start) || !name.ends_with(f.end) || name.size() < start.size() + 4 + f.end.size())
            continue;
        const std::string_view number = name.substr(start.size(), name.size() - start.size() - f.end.size());
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (std::string line = inputs::refusal(guard, path_start + std::string(name)); !line.empty()) return line;
    }
    return {};
}

// Why a file device cannot write its file, found before the library is asked
// (which would open the device anyway and lose the plot at the close): its
// folder is missing or not writable, or the file is there and cannot be
// written.  "" when nothing stands in the way.
std::string file_problem(const std::string& file)
{
    const std::string folder = folder_and_name(file).first;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "no folder \"" + folder + "\" (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written in (" + std::strerror(errno) + ")";
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "\"" + file + "\" is a folder";
        if (::access(file.c_str(), W_OK) != 0)
            return "the file \"" + file + "\" cannot be written (" + std::strerror(errno) + ")";
    }
    return "";
}

// Why the library refused to open the device.
std::string open_problem(const DeviceName& d)
{
    if (one_of(d.type, window_types)) return "no window could be opened (no X server reached)";
    if (d.type.empty()) return "no device type (? lists them)";
    return "unknown device type \"/" + std::string(d.type) + "\" (? lists them)";
}

// The device answered at the device prompt, opened; a device that would
// write over a file the run read is refused with the guard's line, one that
// cannot be opened is named with the reason in one line, and the prompt asks
// again.  End of input at the prompt throws Failure (ask_device).
int open_asked_device(const inputs::Guard& guard)
{
    for (;;) {
        const std::string name = ask_device();
        const DeviceName d = parse_device(name);
        std::string problem;
        if (d.file != nullptr) {
            const DeviceFiles files = device_files(d);
            if (const std::string line = refused(files, guard); !line.empty()) {
                con::say({line});
                continue;
            }
            problem = file_problem(files.first);
        }
        if (problem.empty()) {
            const int id = cpgopen(name.c_str());
            if (id > 0) return id;
            problem = open_problem(d);
        }
        con::line("Cannot open the graphics device \"" + name + "\": " + problem);
    }
}

std::string cannot_write(const std::string& name, const std::string& why)
{
    return "cannot write the hardcopy file \"" + name + "\": " + why;
}

// Why a file of the hardcopy's name must not be replaced, empty when it may
// (or when there is none): a folder, anything but a plain file, or a file the
// user may not write.
std::string replace_fault(const std::string& name)
{
    struct stat st {};
    errno = 0;
    if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    if (::access(name.c_str(), W_OK) != 0) return std::strerror(errno);
    return {};
}

// The system's reason why a file cut short could not be written on: a block
// of the size the library writes at a time, written where it stopped, finds
// it (a full disk, a file-size limit).  Empty when the block is written.
std::string write_error(int fd, off_t end)
{
    const std::string block(65536, '\n');
    for (std::size_t done = 0; done < block.size();) {
        errno = 0;
        const ssize_t n = ::pwrite(fd, block.data() + done, block.size() - done, end + static_cast<off_t>(done));
        if (n <= 0) return std::strerror(errno != 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return std::strerror(errno);
    return {};
}

// The system's reason why the library lost a page: it keeps the page in an
// unnamed temporary file (in /tmp) until the device is closed, and a write
// there that fails leaves the page out of the file without a word.  A block
// written into such a file the same way finds it (no room there).  Empty when
// the block is written.
std::string temp_space_error()
{
    errno = 0;
    const TextFile f(std::tmpfile());
    if (!f) return std::string("no temporary file in /tmp (") + std::strerror(errno) + ")";
    const std::string block(65536, '\n');
    if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size() || std::fflush(f.get()) != 0)
        return std::string("no room in /tmp for the page (") + std::strerror(errno != 0 ? errno : EIO) + ")";
    return {};
}

// The whole of the closed file `fd` of `size` bytes; false when it cannot
// be read.
bool read_whole(int fd, off_t size, std::string& text)
{
    text.assign(static_cast<std::size_t>(size), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Why the hardcopy that the library wrote and closed is not whole, empty
// when it is: empty, cut short or without its page (postscript_whole).  It is
// read through `fd`, the descriptor that made the temporary file, never by
// its name again.  The library tells no reason; write_error and
// temp_space_error find it where they can.
std::string not_whole(int fd)
{
    struct stat st {};
    std::string text;
    std::string why;
    errno = 0;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!read_whole(fd, st.st_size, text)) {
        why = std::strerror(errno != 0 ? errno : EIO);
    } else if (!postscript_whole(text)) {
        why = write_error(fd, st.st_size);
        if (why.empty()) why = temp_space_error();
        if (why.empty()) why = "the graphics library did not write it whole";
    }
    return why;
}

// The temporary file of a hardcopy being written: the device is closed and
// the file removed however the hardcopy ends, unless it took its name.
struct TempHardcopy {
    std::string name;  // empty once published
    int fd = -1;       // the descriptor that made it, -1 once closed
    int id = 0;        // the open device, 0 when none
    TempHardcopy(std::string temp, int descriptor) : name(std::move(temp)), fd(descriptor) {}
    TempHardcopy(const TempHardcopy&) = delete;
    TempHardcopy& operator=(const TempHardcopy&) = delete;
    ~TempHardcopy()
    {
        if (id > 0) close_device(id);
        if (fd >= 0) ::close(fd);
        if (name.empty()) return;
        ::unlink(name.c_str());
        pending::forget(name);
    }
};

}  // namespace

bool postscript_whole(std::string_view text)
{
    constexpr std::string_view pages_comment = "%%Pages:";
    constexpr std::string_view page_comment = "%%Page:";
    constexpr std::string_view end = "%%EOF\n";
    // A page count as a comment gives it: digits, or -1 for "(atend)", -2 for
    // anything else.
    const auto count = [](std::string_view v) {
        v = strip(v);
        if (v == "(atend)") return -1;
        if (v.empty() || v.size() > 6 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -2;
        return std::stoi(std::string(v));
    };
    if (!text.ends_with(end)) return false;
    int declared = -2;     // the count of the header, then of the trailer
    bool header = true;    // in the header comments
    int pages = 0;         // pages begun
    bool unshown = false;  // the last page begun has not been shown yet
    bool trailer = false;  // "%%Trailer" seen
    std::size_t at = 0;
    while (at < text.size()) {
        auto next = text.find('\n', at);
        if (next == std::string_view::npos) next = text.size();
        const std::string_view line = text.substr(at, next - at);
        at = next + 1;
        if (header) {
            if (line.starts_with(pages_comment) && declared == -2) declared = count(line.substr(pages_comment.size()));
            if (line == "%%EndComments" || !line.starts_with("%")) header = false;
            continue;
        }
        if (line.starts_with(page_comment)) {
            if (unshown || trailer) return false;
            ++pages;
            unshown = true;
        } else if (pages > 0 && (line == "showpage" || line.ends_with(" showpage"))) {
            unshown = false;
        } else if (line == "%%Trailer") {
            if (unshown || trailer) return false;
            trailer = true;
        } else if (trailer && declared == -1 && line.starts_with(pages_comment)) {
            declared = count(line.substr(pages_comment.size()));
        }
    }
    return trailer && !unshown && declared >= 1 && pages == declared;
}

int open_device(std::string_view spec, const inputs::Guard& guard)
{
    const std::string name(strip(spec));
    if (name.empty() || name.front() == '?') {
        const int id = open_asked_device(guard);
        cpgask(0);
        return id;
    }
    const int id = cpgopen(name.c_str());
    if (id <= 0) fail("cannot open the graphics device \"" + name + "\"");
    cpgask(0);
    return id;
}

void close_device(int id)
{
    cpgslct(id);
    cpgclos();
}

std::string write_hardcopy(std::string_view file, const std::function<void()>& draw)
{
    const std::string name(text::trim(file));
    if (names_no_file(name)) return "No hardcopy file name given";
    if (const std::string why = replace_fault(name); !why.empty()) return cannot_write(name, why);
    pending::Temp t = pending::create(name, ".ps");
    if (t.fd < 0) return cannot_write(name, pending::reason(t.code));
    // The descriptor stays open while the library writes the file by its
    // name: the file is checked and synced through it.
    TempHardcopy temp{t.name, t.fd};
    try {
        temp.id = open_device(temp.name + "/PS");
    } catch (const Failure&) {
        return cannot_write(name, "the graphics library cannot open it");
    }
    cpgscf(roman_font);
    draw();
    close_device(temp.id);
    temp.id = 0;
    if (const std::string why = not_whole(temp.fd); !why.empty()) return cannot_write(name, why);
    if (const int code = pending::sync(temp.fd); code != 0) return cannot_write(name, std::strerror(code));
    errno = 0;
    const int closed = ::close(temp.fd);
    temp.fd = -1;
    if (closed != 0) return cannot_write(name, std::strerror(errno != 0 ? errno : EIO));
    if (const int code = pending::publish(temp.name, name, true); code != 0)
        return cannot_write(name, std::strerror(code));
    pending::forget(temp.name);
    temp.name.clear();
    return {};
}

std::string screen_device(std::string_view arg, std::span<const DevicePrefix> prefixes)
{
    for (const DevicePrefix& p : prefixes)
        if (arg.substr(0, p.prefix.size()) == p.prefix) return std::string(p.device);
    return "?";
}

}  // namespace tambor::plot
