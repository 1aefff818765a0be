#include "plot/device.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cpgplot.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "failure.hpp"
#include "field.hpp"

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

// The permissions of a new file under the user's file-creation mask.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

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

Hardcopy open_hardcopy(std::string_view file)
{
    Hardcopy h;
    h.file = std::string(text::trim(file));
    const std::string& name = h.file;
    const bool ps_name = name.size() >= 3 && name[name.size() - 3] == '.' &&
                         std::tolower(static_cast<unsigned char>(name[name.size() - 2])) == 'p' &&
                         std::tolower(static_cast<unsigned char>(name[name.size() - 1])) == 's';
    // The library opens a PostScript device whatever the file, and only
    // reports at the close that nothing could be written: make the file first.
    const bool existed = ::access(name.c_str(), F_OK) == 0;
    if (ps_name) {
        // Appending creates a missing file and leaves an existing one as it
        // is until the library writes it anew.
        std::FILE* f = std::fopen(name.c_str(), "a");
        if (!f) fail("cannot write the hardcopy file \"" + name + "\": " + std::strerror(errno));
        std::fclose(f);
        h.written = name;
    } else {
        std::string tmpl = name + ".XXXXXX.ps";
        const int fd = mkstemps(tmpl.data(), 3);
        if (fd < 0) fail("cannot write the hardcopy file \"" + name + "\": " + std::strerror(errno));
        // The temporary file is made private (0600); the hardcopy gets the
        // permissions of any file the user creates.
        if (::fchmod(fd, new_file_mode()) != 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            std::remove(tmpl.c_str());
            fail("cannot write the hardcopy file \"" + name + "\": " + why);
        }
        ::close(fd);
        h.written = tmpl;
    }
    try {
        h.id = open_device(h.written + "/PS");
    } catch (const Failure&) {
        if (!ps_name || !existed) std::remove(h.written.c_str());
        throw;
    }
    cpgscf(roman_font);
    return h;
}

void close_hardcopy(const Hardcopy& h)
{
    close_device(h.id);
    if (h.written != h.file && std::rename(h.written.c_str(), h.file.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(h.written.c_str());
        fail("cannot write the hardcopy file \"" + h.file + "\": " + why);
    }
}

std::string screen_device(std::string_view arg, std::span<const DevicePrefix> prefixes)
{
    for (const DevicePrefix& p : prefixes)
        if (arg.substr(0, p.prefix.size()) == p.prefix) return std::string(p.device);
    return "?";
}

}  // namespace tambor::plot
