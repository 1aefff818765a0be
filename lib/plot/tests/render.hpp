// Test helpers: drawing into a PostScript file, reading back what it draws
// (strokes with their dash arrays, text strings), and reading it as grey
// pixels through ghostscript.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <cpgplot.h>

#include "image_fixtures.hpp"
#include "plot/device.hpp"

namespace tambor::plot::testing_support {

namespace fs = std::filesystem;
using fixtures::TempDir;

inline bool have_ghostscript() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

// Draws `fn` on a new page of a PostScript file.
inline void render(const fs::path& ps, const std::function<void()>& fn)
{
    const int id = open_device(ps.string() + "/PS");
    fn();
    close_device(id);
}

// One stroked path of a PostScript page: the dash array in force and the
// points of its segments (the end points of curves included).
struct Stroke {
    std::vector<double> dash;
    double width = 0;
    std::vector<double> x, y;  // PostScript page coordinates
};

// What the page content of a PostScript file (as the library writes it)
// draws: the strokes in order and the strings shown ("(..)Tj"; the pieces of
// a "[..]TJ" array joined).  Fills and clip paths are skipped.
struct PageContent {
    std::vector<Stroke> strokes;
    std::vector<std::string> texts;
};

inline PageContent read_page(const fs::path& ps)
{
    const std::string b = fixtures::file_bytes(ps.string());
    PageContent page;
    std::vector<double> numbers;          // operands of the next operator
    std::vector<double> array;            // the last [..] array's numbers
    std::string array_text;               // the last [..] array's strings, joined
    std::string last_string;
    bool in_array = false;
    Stroke path;
    std::vector<double> dash;
    double width = 0;
    auto point = [&](std::size_t k) {
        path.x.push_back(numbers[numbers.size() - 2 * k]);
        path.y.push_back(numbers[numbers.size() - 2 * k + 1]);
    };
    std::size_t i = b.find("%%Page:");
    if (i == std::string::npos) return page;
    while (i < b.size()) {
        const char c = b[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '%') {
            while (i < b.size() && b[i] != '\n') ++i;
        } else if (c == '(') {
            std::string s;
            int depth = 1;
            for (++i; i < b.size() && depth > 0; ++i) {
                if (b[i] == '\\' && i + 1 < b.size()) {
                    const char e = b[++i];
                    if (e >= '0' && e <= '7') {
                        int v = 0;
                        for (int k = 0; k < 3 && i < b.size() && b[i] >= '0' && b[i] <= '7'; ++k, ++i)
                            v = v * 8 + (b[i] - '0');
                        --i;
                        s += static_cast<char>(v);
                    } else {
                        s += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    }
                    continue;
                }
                if (b[i] == '(') ++depth;
                if (b[i] == ')' && --depth == 0) break;
                s += b[i];
            }
            ++i;
            if (in_array)
                array_text += s;
            else
                last_string = s;
        } else if (c == '<') {
            // A hex string: a glyph the font holds under another code.
            while (i < b.size() && b[i] != '>') ++i;
            ++i;
            if (in_array)
                array_text += '?';
            else
                last_string = "?";
        } else if (c == '[') {
            in_array = true;
            array.clear();
            array_text.clear();
            numbers.clear();
            ++i;
        } else if (c == ']') {
            in_array = false;
            array = numbers;
            numbers.clear();
            ++i;
        } else {
            std::size_t j = i;
            while (j < b.size() && !std::isspace(static_cast<unsigned char>(b[j])) &&
                   std::string_view("()[]<>%").find(b[j]) == std::string_view::npos)
                ++j;
            const std::string tok = b.substr(i, j - i);
            i = j == i ? i + 1 : j;
            char* end = nullptr;
            const double v = std::strtod(tok.c_str(), &end);
            if (!tok.empty() && end == tok.c_str() + tok.size()) {
                numbers.push_back(v);
                continue;
            }
            if (tok == "m" && numbers.size() >= 2) {
                point(1);
            } else if (tok == "l" && numbers.size() >= 2) {
                point(1);
            } else if (tok == "c" && numbers.size() >= 6) {
                point(3);
                point(2);
                point(1);
            } else if (tok == "d") {
                dash = array;
            } else if (tok == "w" && !numbers.empty()) {
                width = numbers.back();
            } else if (tok == "S") {
                path.dash = dash;
                path.width = width;
                page.strokes.push_back(path);
                path = {};
            } else if (tok == "f" || tok == "f*" || tok == "n" || tok == "W" || tok == "re") {
                path = {};
            } else if (tok == "Tj") {
                page.texts.push_back(last_string);
            } else if (tok == "TJ") {
                page.texts.push_back(array_text);
            }
            if (!in_array) numbers.clear();
        }
    }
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
