// Command-line settings, the start-up plot state, the y range and the default
// x axis of mutrace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failure.hpp"
#include "mutrace.hpp"

namespace tambor::mutrace {
namespace {

// Arguments 1 .. n with `value` as argument `at` and "x" before it.
Args args_with(int at, const std::string& value)
{
    // For at = 3 and "v" this gives {"x", "x", "v"}, so the arguments before `at` are present but
    // hold no usable value.
    Args a(static_cast<std::size_t>(at), "x");
    a[static_cast<std::size_t>(at - 1)] = value;
    return a;
}

TEST(Settings, DeviceArgumentByItsFirstCharacters)
{
    struct C {
        const char* arg;
        const char* screen;
    };
    // The prefix test is case-sensitive and needs all of "xse" or "xwin", so "XWIN" and "xwi" fall
    // back to the device prompt.
    for (const C& c : {C{"xse", "/xserve"}, C{"xserver", "/xserve"}, C{"xwin", "/xwindow"},
                       C{"xwindows", "/xwindow"}, C{"XWIN", "?"}, C{"xwi", "?"}, C{"/xwindow", "?"},
                       C{"tek", "?"}, C{"", "?"}})
        EXPECT_EQ(read_settings(args_with(2, c.arg)).screen, c.screen) << c.arg;
    EXPECT_EQ(read_settings({}).screen, "?");
}

TEST(Settings, PlotKindOneTwoOrThreeElseOne)
{
    struct C {
        const char* arg;
        int kind;
    };
    // A value that is not an integer, or is outside 1 .. 3, gives kind 1.
    for (const C& c : {C{"1", 1}, C{"2", 2}, C{"3", 3}, C{"5", 1}, C{"0", 1}, C{"-1", 1},
                       C{"abc", 1}, C{"2.5", 1}, C{"", 1}})
        EXPECT_EQ(read_settings(args_with(4, c.arg)).kind, c.kind) << c.arg;
    EXPECT_EQ(read_settings({"galaxy"}).kind, 1);
}

TEST(Settings, SwitchesAreYesUnlessSaidOtherwise)
{
    struct C {
        const char* arg;
        bool on;
    };
    // Only the first three characters are compared, so "yesterday" counts as yes; an argument that
    // is given but empty is off, while a missing one takes the default "yes".
    for (const C& c : {C{"yes", true}, C{"yesterday", true}, C{"no", false}, C{"YES", false},
                       C{"ye", false}, C{"", false}}) {
        EXPECT_EQ(read_settings(args_with(5, c.arg)).stamp, c.on) << c.arg;
        EXPECT_EQ(read_settings(args_with(6, c.arg)).legend, c.on) << c.arg;
    }
    const Settings none = read_settings({"galaxy"});
    EXPECT_TRUE(none.stamp);
    EXPECT_TRUE(none.legend);
}

TEST(Settings, TableHardcopyAndLegendPosition)
{
    // Names come back padded to their field widths, 80 for the table and 40 for the hardcopy.
    const Settings s = read_settings({"galaxy.dat", "xwin", "plot.ps", "2", "no", "yes", "0.6", "0.05"});
    EXPECT_EQ(s.table, "galaxy.dat" + std::string(70, ' '));
    EXPECT_EQ(s.hardcopy, "plot.ps" + std::string(33, ' '));
    EXPECT_FLOAT_EQ(s.legend_x, 0.6f);
    EXPECT_FLOAT_EQ(s.legend_y, 0.05f);
    const Settings d = read_settings({});
    EXPECT_EQ(d.table, "") << "asked for";
    EXPECT_EQ(d.hardcopy, "mutrace.ps" + std::string(30, ' '));
    EXPECT_FLOAT_EQ(d.legend_x, 0.0f);
    // Unreadable legend positions leave 0.0.
    const Settings bad = read_settings({"g", "", "", "", "", "", "left", "1e"});
    EXPECT_FLOAT_EQ(bad.legend_x, 0.0f);
    EXPECT_FLOAT_EQ(bad.legend_y, 0.0f);
    // A name exactly as long as its 40-character field is taken whole.
    EXPECT_EQ(read_settings(args_with(3, std::string(40, 'p'))).hardcopy, std::string(40, 'p'));
}

// The table and the hardcopy are files: a name longer than its field ends the
// run, where a cut name would read or write another file.
TEST(Settings, FileNamesAreNeverCut)
{
    struct C {
        int at;
        std::string name;
        std::string message;
    };
    // t81 is 7 + 70 + 4 = 81 characters and h41 is 38 + 3 = 41, one past each field.
    const std::string t81 = "tables/" + std::string(70, 't') + ".prf";
    const std::string h41 = std::string(38, 'h') + ".ps";
    for (const C& c : {C{1, t81, "profile-table name \"" + t81 + "\" is longer than 80 characters"},
                       C{3, h41, "hardcopy file name \"" + h41 + "\" is longer than 40 characters"}}) {
        try {
            read_settings(args_with(c.at, c.name));
            ADD_FAILURE() << c.name << " was taken";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(State, ProfilesStartNumberedWithTheirOwnSymbols)
{
    const PlotState p = initial_state(2);
    EXPECT_EQ(p.kind, 2);
    EXPECT_FALSE(p.limits_set);
    EXPECT_FALSE(p.star);
    const int markers[] = {17, 21, 16, 0, 5, 2, 13};
    for (int k = 1; k <= 7; ++k) {
        const Profile& pr = p.profiles[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(pr.caption, "Profile No. " + std::to_string(k) + std::string(27, ' '));
        EXPECT_EQ(pr.style.code, k - 1);
        EXPECT_EQ(pr.style.marker, markers[k - 1]);
        EXPECT_EQ(pr.style.line, 1);
    }
}

// A table whose profile k holds the given surface brightness values.
ProfileTable table_of(const std::vector<std::vector<float>>& profiles)
{
    // Radius rows stay 0, and rows past a profile's count keep mu 0.
    ProfileTable t;
    t.nprof = static_cast<int>(profiles.size());
    for (std::size_t k = 0; k < profiles.size(); ++k) {
        t.n[k] = static_cast<int>(profiles[k].size());
        t.nmax = std::max(t.nmax, t.n[k]);
    }
    t.radius.resize(static_cast<std::size_t>(t.nmax));
    t.mu.resize(static_cast<std::size_t>(t.nmax));
    for (std::size_t k = 0; k < profiles.size(); ++k)
        for (std::size_t j = 0; j < profiles[k].size(); ++j) t.mu[j][k] = profiles[k][j];
    return t;
}

TEST(YRange, BrightestRoundedDownAndAtMostTenMagnitudes)
{
    struct C {
        std::vector<std::vector<float>> mu;
        float top, bottom;
    };
    // Traced: 18.3 gives int(17.3) = 17; 15.2 gives 14 and 28.9 would give 29, capped to 24; with
    // only values of 100 or more the start values 999.9 and -999.9 give 998 and 998 + int(-1996.9)
    // = -998; 99.9 is still data, so 28; 150 is left out, so 20 and 23.
    const std::vector<C> cases = {
        {{{18.3f, 22.0f, 26.7f}}, 17, 27},
        {{{15.2f, 20.0f}, {28.9f}}, 14, 24},
        {{{120.0f, 100.0f}, {999.0f}}, 998, -998},
        {{{19.5f, 99.9f}}, 18, 28},
        {{{21.0f, 150.0f, 22.0f}}, 20, 23},
        {{{20.0f}}, 19, 21},
    };
    for (const C& c : cases) {
        float top = 0, bottom = 0;
        y_range(table_of(c.mu), top, bottom);
        EXPECT_FLOAT_EQ(top, c.top);
        EXPECT_FLOAT_EQ(bottom, c.bottom);
    }
}

TEST(YRange, RowsBeyondAProfilesCountAreLeftOut)
{
    // Profile 2 has count 1, so y_range reads only its row 1 and the 12.0 in row 3 is never seen;
    // the top comes from 18.3.
    ProfileTable t = table_of({{18.3f, 19.0f, 20.0f}, {19.0f}});
    t.mu[2][1] = 12.0f;  // row 3 of profile 2, whose count is 1
    float top = 0, bottom = 0;
    y_range(t, top, bottom);
    EXPECT_FLOAT_EQ(top, 17);
}

// A surface brightness beyond the range of an integer (a "no data" value)
// cannot give the axis: the run ends naming it, instead of drawing an axis of
// whatever the conversion gave.
TEST(YRange, ValuesBeyondTheIntegerRangeEndTheRun)
{
    // For -2147483520 the rounded-down top still fits an int, but the span up to 99 does not, so
    // the second conversion fails.
    for (float bad : {-9.99e37f, -2.2e9f, -2147483520.0f, -3.4e38f}) {
        float top = 0, bottom = 0;
        try {
            y_range(table_of({{18.3f, bad, 99.0f}}), top, bottom);
            ADD_FAILURE() << bad << " was taken";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find("surface brightness -"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("beyond the range of the y axis"), std::string::npos);
        }
    }
    // The largest that still fit.
    float top = 0, bottom = 0;
    // Here the span, about 2e9 + 100, still fits, and the ten-magnitude cap then sets the bottom.
    y_range(table_of({{-2.0e9f, 99.0f}}), top, bottom);
    EXPECT_FLOAT_EQ(top, -2.0e9f);
    EXPECT_FLOAT_EQ(bottom, -2.0e9f + 10.0f);
}

TEST(XAxis, DefaultsByPlotKindFromTheLastRow)
{
    ProfileTable t = table_of({{20, 21, 22}});
    // Only row nmax - 1 gives the right limits; row 1 holds 99 to show it is not used.
    t.radius[2] = {70.79f, 1.85f, 2.9f};
    t.radius[1] = {99, 99, 99};
    const XAxis k1 = default_x(t, 1), k2 = default_x(t, 2), k3 = default_x(t, 3);
    EXPECT_FLOAT_EQ(k1.left, 0.0f);
    EXPECT_FLOAT_EQ(k1.right, 70.79f);
    EXPECT_EQ(k1.label, "    R (arcsec)    ");
    EXPECT_FLOAT_EQ(k2.left, -1.0f);
    EXPECT_FLOAT_EQ(k2.right, 1.85f);
    EXPECT_EQ(k2.label, "  log R (arcsec)  ");
    EXPECT_FLOAT_EQ(k3.left, 0.0f);
    EXPECT_FLOAT_EQ(k3.right, 2.9f);
    EXPECT_EQ(k3.label, "R (arcsec)\\u1/4\\d ");
    for (const XAxis& a : {k1, k2, k3}) EXPECT_EQ(a.label.size(), 18u);
}

}  // namespace
}  // namespace tambor::mutrace
