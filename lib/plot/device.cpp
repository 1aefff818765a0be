#include "plot/device.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cpgplot.h>
#include <stdlib.h>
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

}  // namespace

int open_device(std::string_view spec)
{
    std::string name(strip(spec));
    if (name.empty() || name.front() == '?') name = ask_device();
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
