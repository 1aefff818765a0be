// File names, case and the date.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>

#include "field.hpp"
#include "subguty.hpp"

namespace tambor {
namespace {

// Only the last path component is searched for a dot, and only its last dot counts. Trailing
// blanks of the name are dropped, while the extension is used at its full width.
TEST(Extend, PutsTheExtensionOnTheLastPathComponent)
{
    struct Case {
        std::string name, ext, result;
    };
    const Case cases[] = {
        {"m31", "fits", "m31.fits"},
        {"m31.fit", "fits", "m31.fits"},
        {"plot.old.ps", "ps", "plot.old.ps"},
        {"m31.", "fits", "m31.fits"},
        {"m31      ", "fits", "m31.fits"},
        {"ngc1068.pr", "pr", "ngc1068.pr"},
        // A "." in a directory name starts no extension.
        {"./m31", "fits", "./m31.fits"},
        {"../data/m31", "fits", "../data/m31.fits"},
        {"run.2/m31", "fits", "run.2/m31.fits"},
        {"run.2/m31.fit", "fits", "run.2/m31.fits"},
        {"./plot.old.ps", "ps", "./plot.old.ps"},
        // The extension is taken in its full width.
        {"m31", "fits ", "m31.fits "},
    };
    for (const Case& c : cases) {
        // Tags any failure with the call that produced it.
        SCOPED_TRACE("extend(\"" + c.name + "\", \"" + c.ext + "\")");
        EXPECT_EQ(extend(c.name, c.ext), c.result);
    }
}

// The text after the last "_" before the extension is replaced when it equals the old root;
// otherwise "_" and the new root are appended. Trailing blanks of all three arguments are ignored.
// A name without an extension gets ".fits".
TEST(Chgrtfn, ReplacesTheRootSuffix)
{
    struct Case {
        std::string name, oldroot, newroot, result;
    };
    const Case cases[] = {
        {"m31_r.fits", "r", "g", "m31_g.fits"},
        {"m31_r.fits", "b", "g", "m31_r_g.fits"},
        {"m31.fits", "r", "g", "m31_g.fits"},
        {"m31_r", "r", "g", "m31_r_g.fits"},  // no ".", so no "_" is looked for
        {"img.imh", "x", "y", "img_y.imh"},
        {"m31_r.fits   ", "r  ", "g   ", "m31_g.fits"},
        {"m31_long.fits", "long", "s", "m31_s.fits"},
        {"m31_r.abcdefgh", "r", "g", "m31_g.abcde"},  // extension cut to 5
        {"a_b_r.fits", "r", "g", "a_b_g.fits"},
        // Neither the "." nor the "_" is looked for in a directory name.
        {"my_dir/m31.fits", "dir/m31", "g", "my_dir/m31_g.fits"},
        {"run_r.2/m31", "r", "g", "run_r.2/m31_g.fits"},
        {"data.d/m31_r.fit", "r", "g", "data.d/m31_g.fit"},
        {"./m31_r.fits", "r", "g", "./m31_g.fits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("chgrtfn(\"" + c.name + "\", \"" + c.oldroot + "\", \"" + c.newroot + "\")");
        const std::string r = chgrtfn(c.name, c.oldroot, c.newroot);
        // The result is a blank-padded 70-character field, so it is trimmed before comparing.
        EXPECT_EQ(r.size(), 70u);
        EXPECT_EQ(text::trim(r), c.result);
    }
}

TEST(Chgrtfn, CutsTheResultAt70Characters)
{
    const std::string name = std::string(80, 'a') + "_r.fits";
    // Eighty letters before "_r.fits" leave only the first 70 letters, with no suffix or
    // extension.
    EXPECT_EQ(chgrtfn(name, "r", "g"), std::string(70, 'a'));
}

TEST(Case, ChangesOnlyAsciiLetters)
{
    struct Case {
        std::string in, upper, lower;
    };
    // "@", "[", "`" and "{" border the letter ranges, so they show that only A-Z and a-z change.
    const Case cases[] = {
        {"Abc-1z", "ABC-1Z", "abc-1z"},
        {"@AZ[`az{", "@AZ[`AZ{", "@az[`az{"},
        {"  Mixed Case  ", "  MIXED CASE  ", "  mixed case  "},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.in + "\"");
        EXPECT_EQ(toupper(c.in), c.upper);
        EXPECT_EQ(tolower(c.in), c.lower);
    }
}

// Returns the local date as YYYYMMDD for comparison with getdate.
std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &local);
    return buf;
}

TEST(Getdate, GivesTodaysLocalDate)
{
    // Reading the date before and after the call lets the test pass if midnight falls between the
    // readings.
    const std::string before = today();
    const std::string date = getdate();
    const std::string after = today();
    ASSERT_EQ(date.size(), 8u);
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    for (const char c : date) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << date;
    EXPECT_TRUE(date == before || date == after) << date;
}

}  // namespace
}  // namespace tambor
