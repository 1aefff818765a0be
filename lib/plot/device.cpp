#include "plot/device.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cpgplot.h>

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

int open_hardcopy(std::string_view file)
{
    const std::string name(text::trim(file));
    // The library opens a PostScript device whatever the file, and only
    // reports at the close that nothing could be written: try the file first.
    // Appending creates a missing file and leaves an existing one as it is
    // until the library writes it anew.
    if (std::FILE* f = std::fopen(name.c_str(), "a")) {
        std::fclose(f);
    } else {
        fail("cannot write the hardcopy file \"" + name + "\": " + std::strerror(errno));
    }
    const int id = open_device(name + "/PS");
    cpgscf(roman_font);
    return id;
}

}  // namespace tambor::plot
