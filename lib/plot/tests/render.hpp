// Test helpers: drawing into a PostScript file, reading back what it draws
// (strokes with their dash arrays, text strings), and reading it as grey
// pixels through ghostscript.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <cpgplot.h>

#include "console.hpp"
#include "image_fixtures.hpp"
#include "plot/device.hpp"

namespace tambor::plot::testing_support {

namespace fs = std::filesystem;
using fixtures::TempDir;

inline bool have_ghostscript() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

// Draws `fn` on a new page of a PostScript file.
inline void render(const fs::path& ps, const std::function<void()>& fn)
{
    const int id = open_named_device(ps.string() + "/PS");
    fn();
    close_device(id);
}

// What a PostScript file draws, as tests/e2e/psdraw.py reads it (the one
// reader of the library's PostScript, shared with the end-to-end checks):
// each stroked path with its line width, dash pattern ("-" a dash, "." a
// dot, "full" for none) and the bounds of its points in page coordinates,
// and each string shown.
struct Stroke {
    int page = 0;
    double width = 0;
    std::string marks;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct PageContent {
    std::vector<Stroke> strokes;
    std::vector<std::string> texts;
};

inline PageContent read_page(const fs::path& ps)
{
    PageContent page;
    const std::string cmd = std::string(TAMBOR_PYTHON) + " '" + TAMBOR_PSDRAW + "' '" + ps.string() + "'";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) return page;
    std::string line;
    while (con::get_line(f, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "stroke") {
            Stroke s;
            in >> s.page >> s.width >> s.marks >> s.x0 >> s.x1 >> s.y0 >> s.y1;
            page.strokes.push_back(s);
        } else if (kind == "text") {
            const auto at = line.find(' ', 5);  // after "text PAGE"
            page.texts.push_back(at == std::string::npos ? "" : line.substr(at + 1));
        }
    }
    ::pclose(f);
    return page;
}

struct Grey {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row by row from the top
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The first page of a PostScript file as 8-bit grey pixels at 72 dpi.
inline Grey rasterise(const fs::path& ps)
{
    const fs::path pgm = fs::path(ps).replace_extension(".pgm");
    const std::string cmd = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r72 -dFirstPage=1 "
                            "-dLastPage=1 -sOutputFile='" + pgm.string() + "' '" + ps.string() + "'";
    Grey g;
    if (std::system(cmd.c_str()) != 0) return g;
    std::ifstream in(pgm, std::ios::binary);
    // Header tokens, skipping the comment lines ghostscript writes.
    auto token = [&in] {
        std::string t;
        while (in >> t && t[0] == '#') std::getline(in, t);
        return t;
    };
    const std::string magic = token();
    g.width = std::atoi(token().c_str());
    g.height = std::atoi(token().c_str());
    const int maxval = std::atoi(token().c_str());
    in.get();
    if (magic != "P5" || maxval != 255) return {};
    g.pixels.assign(std::istreambuf_iterator<char>(in), {});
    g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
    return g;
}

}  // namespace tambor::plot::testing_support
