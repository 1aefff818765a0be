// Line styles, texts and curves as the plotting interface draws them, read
// back from the PostScript the library writes: dash arrays, text strings and
// path coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <cpgplot.h>

#include "plot/draw.hpp"
#include "plot/legend.hpp"
#include "plot/star.hpp"
#include "plot/style.hpp"
#include "render.hpp"

namespace tambor::plot {
namespace {

using namespace testing_support;

// A page whose window fills the viewport: world 0..1 both ways.
void unit_window()
{
    cpgsvp(0.1f, 0.9f, 0.1f, 0.9f);
    cpgswin(0, 1, 0, 1);
}

struct StyleCase {
    int code;
    const char* marks;  // the dash pattern the symbol menu promises: "-" a dash, "." a dot
};

// Symbol codes -1 .. -5: full, dashed, dot-dash, dotted, dash-dot-dot-dot
// lines, for the curve and for its legend key alike.
TEST(LineStyle, SymbolCodesDrawTheLinesTheMenuNames)
{
    TempDir dir;
    for (const StyleCase& c : {StyleCase{-1, "full"}, StyleCase{-2, "-"}, StyleCase{-3, "-."},
                               StyleCase{-4, "."}, StyleCase{-5, "-..."}}) {
        Style st;
        ASSERT_TRUE(set_symbol(st, c.code));
        const fs::path ps = dir.path() / ("style" + std::to_string(-c.code) + ".ps");
        render(ps, [&] {
            unit_window();
            const float x[] = {0.1f, 0.5f, 0.9f};
            const float y[] = {0.2f, 0.3f, 0.2f};
            draw_curve(st, x, y);
            draw_key(st, 0.5f, 0.7f, 1.0f);
            const float fx[] = {0.1f, 0.9f};
            const float fy[] = {0.5f, 0.5f};
            cpgline(2, fx, fy);  // drawn after: the style is back to a full line
        });
        const PageContent page = read_page(ps);
        ASSERT_EQ(page.strokes.size(), 3u) << c.code;
        EXPECT_EQ(page.strokes[0].marks, c.marks) << "curve of code " << c.code;
        EXPECT_EQ(page.strokes[1].marks, c.marks) << "legend key of code " << c.code;
        EXPECT_EQ(page.strokes[2].marks, "full") << "after code " << c.code;
    }
}

TEST(LineStyle, InterfaceNumbersToTheLibrarys)
{
    const int want[] = {1, 1, 2, 5, 4, 6, 1};
    for (int style = 0; style <= 6; ++style) EXPECT_EQ(library_line_style(style), want[style]) << style;
}

struct TextCase {
    const char* given;
    const char* handed;  // to the library
};

TEST(LiteralText, MarkupCharactersOfTheLibraryAreEscapedBackslashEscapesKept)
{
    for (const TextCase& c : {TextCase{"SYNTH r^1/4 mu_e=21", "SYNTH r\\^1/4 mu\\_e=21"},
                              TextCase{"a{b}c", "a\\{b\\}c"},
                              TextCase{"\\gm\\de (mag/\\(\"\\))", "\\gm\\de (mag/\\(\"\\))"},
                              TextCase{"R\\u1/4\\d", "R\\u1/4\\d"},
                              TextCase{"\\\\^x", "\\\\\\^x"},  // a backslash, then ^
                              TextCase{"\\^", "\\^"},         // an escape: left alone
                              TextCase{"end\\", "end\\"}, TextCase{"", ""},
                              TextCase{"__", "\\_\\_"}})
        EXPECT_EQ(literal_text(c.given), c.handed) << c.given;
}

// Titles with ^ and _ in every kind of text the programs draw: a legend
// caption, the axis titles and top label, a text at a point and an edge
// text; the escapes of the star caption still draw a sigma and a subscript.
TEST(Texts, CaretAndUnderscoreAreDrawnAsCharacters)
{
    TempDir dir;
    const fs::path ps = dir.path() / "texts.ps";
    Style st = initial_style(1);
    const std::string star = star_label(2.0f);
    const LegendEntry entries[] = {{"SYNTH r^1/4 mu_e=21   ", &st}, {star, nullptr}};
    render(ps, [&] {
        unit_window();
        for (int i = 0; i < 2; ++i) draw_legend_entry(entries[i], i, {0.2f, 0.8f, -0.1f, 1.0f, 1.0f});
        labels("x_1", "y^2", "NGC_1234 {core}");
        text(0.5f, 0.5f, "a_b^c");
        edge_text("T", 1.0f, 0.5f, 0.5f, "top_edge");
    });
    const std::vector<std::string> texts = read_page(ps).texts;
    for (const char* want : {"SYNTH r^1/4 mu_e=21", "x_1", "y^2", "NGC_1234 {core}", "a_b^c", "top_edge"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
    // The star caption: sigma (a glyph of the symbol font), then "star"
    // lowered and "=  2.00\"" back on the line, as three pieces.
    const auto s = std::find(texts.begin(), texts.end(), "star ");
    ASSERT_NE(s, texts.end());
    ASSERT_NE(s + 1, texts.end());
    EXPECT_EQ(s[1], "=  2.00\"");
    for (const std::string& t : texts) EXPECT_EQ(t.find('\\'), std::string::npos) << t;
}

// Page-coordinate bounds of a stroke within those of another (the frame).
void expect_within(const Stroke& s, const Stroke& frame, int code)
{
    const double slack = 0.01;
    EXPECT_GE(s.x0, frame.x0 - slack) << code;
    EXPECT_LE(s.x1, frame.x1 + slack) << code;
    EXPECT_GE(s.y0, frame.y0 - slack) << code;
    EXPECT_LE(s.y1, frame.y1 + slack) << code;
}

// A model curve out to R = 6.25e6 on a plot of R from 0 to 100 (surface
// brightness 25 at the bottom, 15 at the top): every point drawn lies within
// the frame, and the part inside is drawn up to the edge.
TEST(Curves, AreClippedToTheFrame)
{
    TempDir dir;
    const fs::path ps = dir.path() / "clip.ps";
    const float x[] = {10, 50, 6.25e6f};
    const float y[] = {16, 20, 20.1f};
    for (int code : {-1, -3}) {
        Style st;
        ASSERT_TRUE(set_symbol(st, code));
        render(ps, [&] {
            cpgsvp(0.1f, 0.9f, 0.1f, 0.9f);
            cpgswin(0, 100, 25, 15);
            cpgbox("BC", 0, 0, "BC", 0, 0);
            draw_curve(st, x, y);
        });
        const PageContent page = read_page(ps);
        ASSERT_EQ(page.strokes.size(), 2u);
        const Stroke& frame = page.strokes[0];
        const Stroke& curve = page.strokes[1];
        expect_within(curve, frame, code);
        EXPECT_NEAR(curve.x1, frame.x1, 0.01) << "the curve runs to the right edge";
    }
}

// The same through the overlay line of the programs (model curves, star).
TEST(Curves, LinesThatLeaveAndComeBackKeepBothParts)
{
    TempDir dir;
    const fs::path ps = dir.path() / "lines.ps";
    const float x[] = {0.2f, 5e6f, 0.8f, 0.9f};
    const float y[] = {0.5f, 0.5f, 0.5f, 0.6f};
    render(ps, [&] {
        unit_window();
        cpgbox("BC", 0, 0, "BC", 0, 0);
        line(x, y);
    });
    const PageContent page = read_page(ps);
    // Two pieces: 0.2 to the right edge, and from the right edge over 0.8 to 0.9.
    ASSERT_EQ(page.strokes.size(), 3u);
    const Stroke& frame = page.strokes[0];
    const Stroke& out = page.strokes[1];
    const Stroke& back = page.strokes[2];
    const double w = frame.x1 - frame.x0;  // world 0 .. 1
    EXPECT_NEAR(out.x0, frame.x0 + 0.2 * w, 0.01);
    EXPECT_NEAR(out.x1, frame.x1, 0.01);
    EXPECT_NEAR(back.x0, frame.x0 + 0.8 * w, 0.01);
    EXPECT_NEAR(back.x1, frame.x1, 0.01);
    expect_within(back, frame, -1);
}

struct ClipCase {
    const char* what;
    std::vector<float> x, y;
    std::vector<std::vector<float>> px, py;  // the pieces
};

// Window x 0..10, y 5..1 (reversed).
TEST(Clip, PiecesOfAPolylineWithinTheWindow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Window w{0, 10, 5, 1};
    const std::vector<ClipCase> cases = {
        {"inside", {1, 2, 3}, {2, 3, 4}, {{1, 2, 3}}, {{2, 3, 4}}},
        {"on the edges", {0, 10, 10}, {1, 1, 5}, {{0, 10, 10}}, {{1, 1, 5}}},
        {"leaves", {5, 15}, {2, 2}, {{5, 10}}, {{2, 2}}},
        {"enters", {-10, 5}, {3, 3}, {{0, 5}}, {{3, 3}}},
        {"crosses", {-5, 15}, {3, 3}, {{0, 10}}, {{3, 3}}},
        {"leaves and comes back", {2, 20, 20, 8}, {2, 2, 4, 4}, {{2, 10}, {10, 8}}, {{2, 2}, {4, 4}}},
        {"outside", {-5, -1, 20}, {0, 0, 0}, {}, {}},
        {"corner cut", {-1, 3}, {3, -1}, {{0, 1}}, {{2, 1}}},
        {"touches a corner", {-1, 2}, {2, -1}, {}, {}},
        {"leaves from an edge", {5, 10, 12}, {3, 3, 3}, {{5, 10}}, {{3, 3}}},
        {"far out", {5, 6.25e6f}, {3, 3}, {{5, 10}}, {{3, 3}}},
        {"a gap", {1, nan, 3, 4}, {2, 2, 2, 2}, {{3, 4}}, {{2, 2}}},
        {"infinite", {1, 2, inf, 4, 5}, {2, 2, 2, 2, 2}, {{1, 2}, {4, 5}}, {{2, 2}, {2, 2}}},
        {"one point", {1}, {2}, {}, {}},
        {"none", {}, {}, {}, {}},
    };
    for (const ClipCase& c : cases) {
        const std::vector<Polyline> got = clip(c.x, c.y, w);
        ASSERT_EQ(got.size(), c.px.size()) << c.what;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].x, c.px[k]) << c.what << " piece " << k;
            EXPECT_EQ(got[k].y, c.py[k]) << c.what << " piece " << k;
        }
    }
}

TEST(Clip, PointsInsideAreKeptBitForBit)
{
    const std::vector<float> x = {0.1f, 0.30000001f, 0.7f};
    const std::vector<float> y = {1e-7f, 0.5f, 0.9999999f};
    const std::vector<Polyline> got = clip(x, y, Window{0, 1, 0, 1});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, x);
    EXPECT_EQ(got[0].y, y);
}

}  // namespace
}  // namespace tambor::plot
