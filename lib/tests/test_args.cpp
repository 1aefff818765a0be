// Command-line readers: presence codes, text fields, and numbers read from the
// first 20 characters of an argument.
#include <gtest/gtest.h>

#include <string>

#include "failure.hpp"
#include "subio.hpp"

namespace tambor {
namespace {

// With no arguments at all the readers report arg_none; with some arguments but an index out of
// range, they report arg_missing.
const Args no_args{};
const Args two_args{"first", "second"};

// All four readers must agree on the status and must reset their output: text to blanks, numbers
// to zero. Indexes 0 and -1 count as out of range, just as 3 does when there are two arguments.
TEST(Clarg, EveryReaderReportsMissingArguments)
{
    struct Case {
        const Args* args;
        int iarg;
        int status;
    };
    const Case cases[] = {
        {&no_args, 1, arg_none},      {&no_args, 0, arg_none},      {&no_args, 5, arg_none},
        {&two_args, 3, arg_missing},  {&two_args, 0, arg_missing},  {&two_args, -1, arg_missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iarg " + std::to_string(c.iarg) + ", " + std::to_string(c.args->size()) +
                     " arguments");
        std::string text = "leftover";
        int i = 99;
        float r = 9.5f;
        double d = 9.5;
        int si = -1, sr = -1, sd = -1, sc = -1;
        clargc(*c.args, c.iarg, text, sc);
        clargi(*c.args, c.iarg, i, si);
        clargr(*c.args, c.iarg, r, sr);
        clargd(*c.args, c.iarg, d, sd);
        EXPECT_EQ(sc, c.status);
        EXPECT_EQ(si, c.status);
        EXPECT_EQ(sr, c.status);
        EXPECT_EQ(sd, c.status);
        // The field keeps the caller's length: "leftover" is 8 characters, so the result is 8
        // blanks.
        EXPECT_EQ(text, "        ");  // blank, in the caller's width
        EXPECT_EQ(i, 0);
        EXPECT_EQ(r, 0.0f);
        EXPECT_EQ(d, 0.0);
    }
}

// The caller's string sets the field width, and the argument is cut or padded with blanks to fit
// it. For example, "yessir" in a width of 3 gives "yes", and "abc" in 5 gives "abc  ".
TEST(Clarg, TextIsCutOrPaddedToTheField)
{
    struct Case {
        std::string arg;
        std::size_t width;
        std::string value;
    };
    const Case cases[] = {
        {std::string(50, 'x') + "abc", 10, std::string(10, 'x')},
        {"", 10, std::string(10, ' ')},
        {"abc", 5, "abc  "},
        {"/xserve", 10, "/xserve   "},
        {"yes", 3, "yes"},
        {"yessir", 3, "yes"},
        {"two words", 12, "two words   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument \"" + c.arg + "\"");
        // Indexes count from 1, so index 2 is c.arg and "other" is never read.
        const Args args{"other", c.arg};
        std::string value(c.width, '#');
        int status = -1;
        clargc(args, 2, value, status);
        EXPECT_EQ(status, arg_read);
        EXPECT_EQ(value, c.value);
    }
}

// Only the first item is read, ending at a comma, blank or slash. Trailing letters ("12abc"), a
// fraction, or a value past the int range give arg_not_number and 0. A null item ("/", ",", ",5")
// still gives arg_read but leaves the caller's value as it was.
TEST(Clarg, Integers)
{
    constexpr int before = 99;  // the caller's value, kept by a null item
    struct Case {
        std::string arg;
        int status;
        int value;
    };
    const Case cases[] = {
        {"12", arg_read, 12},
        {"12,more text", arg_read, 12},
        {"12 more text", arg_read, 12},
        {"12/", arg_read, 12},
        {"   -7", arg_read, -7},
        {"+3", arg_read, 3},
        {"2147483647", arg_read, 2147483647},
        {"2147483648", arg_not_number, 0},
        {"3.5", arg_not_number, 0},
        {"abc", arg_not_number, 0},
        {"12abc", arg_not_number, 0},
        {"", arg_not_number, 0},
        {"    ", arg_not_number, 0},
        {"/", arg_read, before},
        {",", arg_read, before},
        {",5", arg_read, before},
        // Only the first 20 characters count: the number is cut after "12".
        {std::string(18, ' ') + "12345", arg_read, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument \"" + c.arg + "\"");
        const Args args{c.arg};
        int value = before;
        int status = -1;
        clargi(args, 1, value, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

// A D exponent is read like E, so "1.5D0" gives 1.5. The 25-digit case is cut to its first 20
// characters, "12345678901234567890", before it is converted to float.
TEST(Clarg, SinglePrecisionReals)
{
    constexpr float before = 9.5f;
    struct Case {
        std::string arg;
        int status;
        float value;
    };
    const Case cases[] = {
        {"2.5", arg_read, 2.5f},
        {"1e3", arg_read, 1000.0f},
        {"1.5D0", arg_read, 1.5f},
        {"-0.25", arg_read, -0.25f},
        {"7", arg_read, 7.0f},
        {"0.1", arg_read, 0.1f},
        {"2.5,3.5", arg_read, 2.5f},
        {"x", arg_not_number, 0.0f},
        {"", arg_not_number, 0.0f},
        {"/", arg_read, before},
        // 25 characters: only the first 20 digits are read.
        {"1234567890123456789012345", arg_read, 12345678901234567890.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument \"" + c.arg + "\"");
        const Args args{c.arg};
        float value = before;
        int status = -1;
        clargr(args, 1, value, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

// 0.1 is compared exactly with the double 0.1, so the value must be read in double precision.
// 1d300 is far beyond the float range.
TEST(Clarg, DoublePrecisionReals)
{
    constexpr double before = 9.5;
    struct Case {
        std::string arg;
        int status;
        double value;
    };
    const Case cases[] = {
        {"0.1", arg_read, 0.1},
        {"1.5D0", arg_read, 1.5},
        {"1d300", arg_read, 1e300},
        {"-2.5e-3", arg_read, -2.5e-3},
        {"one", arg_not_number, 0.0},
        {"   ", arg_not_number, 0.0},
        {",", arg_read, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument \"" + c.arg + "\"");
        const Args args{c.arg};
        double value = before;
        int status = -1;
        clargd(args, 1, value, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

// The result drops argv[0], so an argc of 1 gives no arguments.
TEST(Clarg, ArgumentsOmitTheProgramName)
{
    char prog[] = "smooth";
    char in[] = "in.fits";
    char out[] = "out";
    char* argv[] = {prog, in, out, nullptr};
    EXPECT_EQ(args_of(3, argv), (Args{"in.fits", "out"}));
    EXPECT_TRUE(args_of(1, argv).empty());
}

// The argument is fitted to the width, or the fallback is when there is no argument at that index.
// The fallback is cut too, as "mutrace.ps" becomes "mutra", while clargc cuts a long text argument
// with no error.
TEST(Clarg, TextOrFallbackInTheFieldWidth)
{
    const Args none;
    const Args two{"no", "a very long region file name.reg"};
    EXPECT_EQ(clargc_or(none, 1, 3, "yes"), "yes");
    EXPECT_EQ(clargc_or(two, 1, 3, "yes"), "no ");
    EXPECT_EQ(clargc_or(two, 2, 10, "ds9.reg"), "a very lon");
    EXPECT_EQ(clargc_or(two, 3, 10, "ds9.reg"), "ds9.reg   ");
    EXPECT_EQ(clargc_or(two, 3, 5, "mutrace.ps"), "mutra");
}

// A name is never cut: one longer than its field ends the run naming it, so
// that no other file, the cut name, is used in its place.
TEST(Clarg, NamesAreNeverCut)
{
    // 31 letters plus ".reg" make 35 characters, five more than the 30-character field.
    const std::string name35 = std::string(31, 'g') + ".reg";
    // Index 3 is exactly 30 characters. Index 4 is the same name followed by three blanks. Index 5
    // is empty, and index 6 does not exist.
    const Args args{"no", name35, std::string(30, 'r'), std::string(30, 'r') + "   ", ""};
    std::string value(30, '#');
    int status = -1;
    // The Failure message gives the label, the whole name and the field width.
    try {
        clargn(args, 2, "region file name", value, status);
        FAIL() << "a 35-character name was taken into 30 characters";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "region file name \"" + name35 + "\" is longer than 30 characters");
    }
    for (int iarg : {3, 4}) {
        clargn(args, iarg, "region file name", value, status);
        EXPECT_EQ(status, arg_read);
        EXPECT_EQ(value, std::string(30, 'r'));  // trailing blanks do not count
    }
    // An empty argument is still read (arg_read) and fills the field with blanks.
    clargn(args, 5, "region file name", value, status);
    EXPECT_EQ(status, arg_read);
    EXPECT_EQ(value, std::string(30, ' '));
    clargn(args, 6, "region file name", value, status);
    EXPECT_EQ(status, arg_missing);
    EXPECT_EQ(value, std::string(30, ' '));

    // clargn_or pads a name or fallback that fits, but throws rather than cut a name that is too
    // long. A 120-character name in an 80-character field throws even when the fallback is empty.
    EXPECT_EQ(clargn_or(args, 1, "region file name", 10, "ds9.reg"), "no        ");
    EXPECT_EQ(clargn_or(args, 6, "region file name", 10, "ds9.reg"), "ds9.reg   ");
    EXPECT_THROW(clargn_or(args, 2, "region file name", 30, "ds9.reg"), Failure);
    EXPECT_THROW(clargn_or(Args{std::string(120, 'o')}, 1, "output image name", 80, ""), Failure);
}

}  // namespace
}  // namespace tambor
