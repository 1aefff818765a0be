#include "plot/device.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <cpgplot.h>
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

// The device types that write a file, the file extensions that make a name
// without a type such a device, and the window types (the library knows no
// abbreviations).
constexpr std::string_view file_types[] = {"ps", "cps", "vps", "eps", "pdf", "vpdf", "svg", "png"};
constexpr std::string_view file_extensions[] = {"ps", "eps", "pdf", "svg", "png"};
constexpr std::string_view window_types[] = {"xw", "xwin", "xwindow", "xs", "xserve"};

// A device name taken apart: the type after the last "/" ("" for none) and
// the file a file device writes ("plots/a.ps" of "plots/a.ps/PS" and of
// "plots/a.ps"; "" for the library's own default name).
struct DeviceName {
    std::string_view type;
    std::string_view file;
    bool writes_file = false;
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
    if (one_of(d.type, file_types)) {
        d.file = name.substr(0, slash);
        d.writes_file = true;
        return d;
    }
    if (has_file_extension(name)) {
        d.type = {};
        d.file = name;
        d.writes_file = true;
    }
    return d;
}

// Why a file device cannot write its file, found before the library is asked
// (which would open the device anyway and lose the plot at the close): its
// folder is missing or not writable, or the file named with its extension is
// there and cannot be written.  "" when nothing stands in the way.
std::string file_problem(std::string_view file)
{
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                                               : std::string(file.substr(0, slash));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "no folder \"" + folder + "\" (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written in (" + std::strerror(errno) + ")";
    const std::string f(file);
    if (has_file_extension(f) && ::stat(f.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "\"" + f + "\" is a folder";
        if (::access(f.c_str(), W_OK) != 0)
            return "the file \"" + f + "\" cannot be written (" + std::strerror(errno) + ")";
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

// The device answered at the device prompt, opened; a device that cannot be
// opened is named with the reason in one line, and the prompt asks again.
// End of input at the prompt throws Failure (ask_device).
int open_asked_device()
{
    for (;;) {
        const std::string name = ask_device();
        const DeviceName d = parse_device(name);
        std::string problem = d.writes_file ? file_problem(d.file) : "";
        if (problem.empty()) {
            const int id = cpgopen(name.c_str());
            if (id > 0) return id;
            problem = open_problem(d);
        }
        con::line("Cannot open the graphics device \"" + name + "\": " + problem);
    }
}

// The last bytes the graphics library writes into a PostScript file.
constexpr std::string_view postscript_trailer = "%%EOF\n";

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

// Why the closed hardcopy `temp` is not whole, empty when it is: empty or cut
// short (no trailer at its end), or not on the disk.  The library tells no
// reason; write_error finds it where it can.
std::string not_whole(const std::string& temp)
{
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string tail(postscript_trailer.size(), '\0');
    const auto n = static_cast<off_t>(tail.size());
    std::string why;
    errno = 0;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (st.st_size < n || ::pread(fd, tail.data(), tail.size(), st.st_size - n) != n ||
               tail != postscript_trailer) {
        why = write_error(fd, st.st_size);
        if (why.empty()) why = "the graphics library did not write it whole";
    }
    ::close(fd);
    return why;
}

// The temporary file of a hardcopy being written: the device is closed and
// the file removed however the hardcopy ends, unless it took its name.
struct TempHardcopy {
    std::string name;  // empty once published
    int id = 0;        // the open device, 0 when none
    explicit TempHardcopy(std::string temp) : name(std::move(temp)) {}
    TempHardcopy(const TempHardcopy&) = delete;
    TempHardcopy& operator=(const TempHardcopy&) = delete;
    ~TempHardcopy()
    {
        if (id > 0) close_device(id);
        if (name.empty()) return;
        ::unlink(name.c_str());
        pending::forget(name);
    }
};

}  // namespace

int open_device(std::string_view spec)
{
    const std::string name(strip(spec));
    if (name.empty() || name.front() == '?') {
        const int id = open_asked_device();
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
    ::close(t.fd);
    TempHardcopy temp{t.name};
    try {
        temp.id = open_device(temp.name + "/PS");
    } catch (const Failure&) {
        return cannot_write(name, "the graphics library cannot open it");
    }
    cpgscf(roman_font);
    draw();
    close_device(temp.id);
    temp.id = 0;
    if (const std::string why = not_whole(temp.name); !why.empty()) return cannot_write(name, why);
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
