// Legend entries, the symbol question and the device-argument prefixes.
#include <gtest/gtest.h>

#include <string>

#include <cpgplot.h>

#include "failure.hpp"
#include "plot/device.hpp"
#include "plot/legend.hpp"
#include "render.hpp"

namespace tambor::plot {
namespace {

using namespace testing_support;

// Dark pixels of the page in the box of world coordinates x0..x1, y0..y1 of a
// plot whose window fills the page, y running down from 0 at the top.
int dark_in(const Grey& g, float x0, float x1, float y0, float y1)
{
    // Each bound is truncated to a pixel index, so on a page 1000 pixels wide x 0.15 to 0.215
    // covers columns 150 to 214. Pixels off the page are skipped, and any grey below 128 counts as
    // dark.
    int n = 0;
    for (int py = static_cast<int>(y0 * g.height); py < static_cast<int>(y1 * g.height); ++py)
        for (int px = static_cast<int>(x0 * g.width); px < static_cast<int>(x1 * g.width); ++px)
            if (px >= 0 && py >= 0 && px < g.width && py < g.height && g.at(px, py) < 128) ++n;
    return n;
}

TEST(Legend, KeysInTheirStylesTextsBesideThem)
{
    if (!have_ghostscript()) GTEST_SKIP() << "ghostscript is not installed";
    TempDir dir;
    const fs::path ps = dir.path() / "legend.ps";
    Style square = initial_style(3);  // filled square
    Style dashed;
    ASSERT_TRUE(set_symbol(dashed, -2));
    const LegendEntry entries[] = {
        {"First profile     ", &square}, {"Second profile", &dashed}, {"Reference", nullptr}};
    // As the checks below assume, entry i stands at world y 0.2 + 0.2 i (0.2, 0.4, 0.6), with its
    // key at x 0.2.
    const LegendPlace at{0.2f, 0.2f, 0.2f, 1.0f, 1.0f};
    render(ps, [&] {
        cpgsvp(0, 1, 0, 1);
        // y runs from 1 at the bottom to 0 at the top, so a world y is the fraction of the raster
        // height from the top row, as dark_in() reads it.
        cpgswin(0, 1, 1, 0);
        cpgsch(2.0f);
        for (int i = 0; i < 3; ++i) draw_legend_entry(entries[i], i, at);
    });
    const std::string bytes = fixtures::file_bytes(ps.string());
    // Each drawn text appears in the PostScript as a parenthesised string, in the order the
    // entries were drawn.
    const auto first = bytes.find("(First profile)");
    const auto second = bytes.find("(Second profile)");
    const auto third = bytes.find("(Reference)");
    ASSERT_NE(first, std::string::npos) << "trailing blanks are not drawn";
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    const Grey g = rasterise(ps);
    ASSERT_GT(g.width, 0);
    // The key stands at (0.2, y) left of its text, which begins at 0.23.
    for (int i = 0; i < 3; ++i) {
        const float y = 0.2f + 0.2f * static_cast<float>(i);
        // The box from 0.15 to 0.215 holds the key and ends before the text at 0.23; the third
        // entry, having no style, must leave it blank.
        const int dark = dark_in(g, 0.15f, 0.215f, y - 0.02f, y + 0.02f);
        if (i < 2)
            EXPECT_GT(dark, 0) << "entry " << i << " has its key";
        else
            EXPECT_EQ(dark, 0) << "entry " << i << " has none";
        // The text box reaches 0.05 above the entry's y but only 0.02 below it.
        EXPECT_GT(dark_in(g, 0.23f, 0.5f, y - 0.05f, y + 0.02f), 0) << "entry " << i << " has its text";
    }
    // The line key runs from x - 0.04 dx; the marker key is only about the point.
    EXPECT_GT(dark_in(g, 0.16f, 0.175f, 0.39f, 0.41f), 0);
    EXPECT_EQ(dark_in(g, 0.16f, 0.175f, 0.19f, 0.21f), 0);
}

TEST(Legend, SymbolQuestionTakesOrRefusesTheCode)
{
    TempDir dir;
    struct Case {
        std::string answer;
        bool taken;
        int code;
    };
    // Refused codes (12, -6) leave code 2 in place. With the answer "\n9\n" the empty first line
    // is passed over without a second prompt, since the output holds one prompt only.
    for (const Case& c : {Case{"-3\n", true, -3}, Case{"12\n", false, 2}, Case{"-6\n", false, 2},
                          Case{"\n9\n", true, 9}}) {
        Style st = initial_style(3);
        fixtures::StdinFrom in(dir, c.answer);
        bool taken = false;
        const std::string out = fixtures::captured([&] { taken = ask_symbol(st); });
        EXPECT_EQ(out, "  current symbol code = 2\n  Enter new symbol code = ");
        EXPECT_EQ(taken, c.taken) << c.answer;
        EXPECT_EQ(st.code, c.code) << c.answer;
    }
    Style st;
    fixtures::StdinFrom in(dir, "x\n");
    // An answer that is not a number ends the run with a Failure; it is not treated as a refusal.
    EXPECT_THROW(fixtures::captured([&] { ask_symbol(st); }), Failure);
}

TEST(ScreenDevice, FirstCharactersOfTheArgumentInTheOrderGiven)
{
    static constexpr DevicePrefix fit[] = {{"tek", "/xterm"}, {"xser", "/xserve"}, {"xwin", "/xwindow"}};
    static constexpr DevicePrefix trace[] = {{"xse", "/xserve"}, {"xwin", "/xwindow"}};
    struct Case {
        const char* arg;
        const char* fit;
        const char* trace;
    };
    // An argument matches only when it begins with an entry's whole prefix, with case significant
    // and no blanks skipped. So "xse" is too short for "xser", and "tektronix" finds nothing in
    // the second table; no match gives "?".
    for (const Case& c : {Case{"xserver", "/xserve", "/xserve"}, Case{"xse", "?", "/xserve"},
                          Case{"xwindows", "/xwindow", "/xwindow"}, Case{"tektronix", "/xterm", "?"},
                          Case{"XWIN", "?", "?"}, Case{"/xwindow", "?", "?"}, Case{"", "?", "?"},
                          Case{"  xwin", "?", "?"}}) {
        EXPECT_EQ(screen_device(c.arg, fit), c.fit) << c.arg;
        EXPECT_EQ(screen_device(c.arg, trace), c.trace) << c.arg;
    }
}

}  // namespace
}  // namespace tambor::plot
