// Header keywords: the readers with their second form and warning line, the
// writers with their failure line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "field.hpp"
#include "image_fixtures.hpp"
#include "subio.hpp"

using namespace tambor;
using fixtures::captured;
using fixtures::TempDir;

namespace {

// Each card is aimed at one reader case. BIG exceeds the 32-bit maximum of 2147483647. FILTER
// holds a string with trailing blanks. NOTES ends in "&", and the CONTINUE card after it supplies
// the rest of its text.
const std::vector<std::string> header{
    "PIXSCALE=                0.396",
    "NCOMBINE=                    7",
    "GAIN    =                  2.7",
    "NEGGAIN =                 -2.7",
    "BIG     =           3000000000",
    "HUGE    =                1E+20",
    "FILTER  = 'r band  '",
    "LONGSTRN= 'OGIP 1.0'",
    "NOTES   = 'seeing 1.2 arcsec, thin cirrus near the end of the night, dome &'",
    "CONTINUE  'flat fields taken at dusk'",
};

// The fixture image, opened on a unit of `units` (read-write).
class HeaderKeywords : public testing::Test {
protected:
    TempDir dir{true};
    FitsUnits units;
    int unit = 0;

    void SetUp() override
    {
        // Writes a 2 x 2 float image carrying the cards above, so every test starts from the same
        // header.
        fixtures::make_float_image("keys.fits", 2, 2, header);
        // The name and object arguments are fixed-width fields: 80 and 40 characters.
        std::string name = text::fit("keys", 80), object(40, ' ');
        int nx = 0, ny = 0, status = 0;
        captured([&] { opninp(units, {}, 0, unit, 1, name, object, nx, ny, status); });
        // A nonzero status here stops the test before any keyword call touches an unopened unit.
        ASSERT_EQ(status, 0);
    }
};

// The field goes in exactly as passed, trailing blanks included, so "CDELT1  " yields three blanks
// before "not".
std::string warning(const std::string& field)
{
    return "Warning: keyword " + field + " not found\n";
}


// ---------------------------------------------------------------- readers

struct RealCase {
    std::string key;
    float value;   // expected (the caller's 1.25 when nothing is set)
    int status;    // expected
};

// Lets gtest label a failing case by its key instead of dumping the struct's bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << "key " << c.key; }

class ReadReal : public HeaderKeywords, public testing::WithParamInterface<RealCase> {};

TEST_P(ReadReal, RealThenInteger)
{
    const RealCase& c = GetParam();
    float value = 1.25f;
    int status = 0;
    const std::string out = captured([&] { getkeye(units, unit, c.key, value, status); });
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(status, c.status);
    // The warning line appears for every nonzero status, not just a missing key: FILTER's failed
    // conversion prints it too.
    EXPECT_EQ(out, c.status == 0 ? "" : warning(c.key));
}

// A failing read leaves the caller's 1.25 in place, whether the key is missing or its value is
// text.
INSTANTIATE_TEST_SUITE_P(Table, ReadReal,
                         testing::Values(RealCase{"PIXSCALE", 0.396f, 0},
                                         RealCase{"NCOMBINE", 7.0f, 0},
                                         RealCase{"CDELT1  ", 1.25f, KEY_NO_EXIST},
                                         RealCase{"FILTER", 1.25f, BAD_C2D}));

// A status already set on entry does not block the read: the reader resets it and succeeds.
TEST_F(HeaderKeywords, ReaderClearsStatusOnEntry)
{
    float value = 0;
    int status = KEY_NO_EXIST;
    getkeye(units, unit, "PIXSCALE", value, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 0.396f);
}

TEST_F(HeaderKeywords, WarningShowsTheWholeKeyField)
{
    float value = 0;
    int status = 0;
    const std::string out = captured([&] { getkeye(units, unit, "CDELT1  ", value, status); });
    EXPECT_EQ(out, "Warning: keyword CDELT1   not found\n");  // three blanks before "not"
}

struct IntCase {
    std::string key;
    int value;   // expected (the caller's -99 when nothing is set)
    int status;  // expected
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << "key " << c.key; }

class ReadInt : public HeaderKeywords, public testing::WithParamInterface<IntCase> {};

TEST_P(ReadInt, IntegerThenReal)
{
    const IntCase& c = GetParam();
    int value = -99, status = 0;
    const std::string out = captured([&] { getkeyj(units, unit, c.key, value, status); });
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.status == 0 ? "" : warning(c.key));
}

// Both values too large for an int give NUM_OVERFLOW and leave -99, like the other failures.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadInt,
    testing::Values(IntCase{"NCOMBINE", 7, 0}, IntCase{"GAIN", 2, 0},  // the fraction dropped
                    IntCase{"NEGGAIN", -2, 0}, IntCase{"PIXSCALE", 0, 0},
                    IntCase{"BIG", -99, NUM_OVERFLOW},   // beyond 32 bits: no value
                    IntCase{"HUGE", -99, NUM_OVERFLOW},
                    IntCase{"EXPTIME", -99, KEY_NO_EXIST}, IntCase{"FILTER", -99, BAD_C2F}));

struct TextCase {
    std::string key;
    std::size_t width;
    std::string value;  // expected; "=" marks the caller's field left unchanged
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << "key " << c.key << " width " << c.width; }

class ReadText : public HeaderKeywords, public testing::WithParamInterface<TextCase> {};

TEST_P(ReadText, CutOrPaddedToTheField)
{
    const TextCase& c = GetParam();
    // Filling the field with "=" makes any write by the reader visible, including one that writes
    // blanks only.
    std::string value(c.width, '=');
    int status = 0;
    const std::string out = captured([&] { getkeys(units, unit, c.key, value, status); });
    if (c.value == "=") {
        EXPECT_EQ(value, std::string(c.width, '='));
        EXPECT_EQ(status, KEY_NO_EXIST);
        EXPECT_EQ(out, warning(c.key));
    } else {
        // The string is compared after padding or cutting to the caller's width: FILTER with width
        // 3 gives "r b".
        EXPECT_EQ(value, text::fit(c.value, c.width));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, "");
    }
}

// The NOTES value drops its final "&" and appends the CONTINUE text directly, so the 100-wide
// field holds both parts.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadText,
    testing::Values(TextCase{"FILTER", 12, "r band"}, TextCase{"FILTER", 3, "r b"},
                    TextCase{"OBJECT", 8, "="},
                    TextCase{"NOTES", 100,
                             "seeing 1.2 arcsec, thin cirrus near the end of the night, dome "
                             "flat fields taken at dusk"}));

// ---------------------------------------------------------------- writers

TEST_F(HeaderKeywords, WritersAppend)
{
    int status = 0;
    const std::string out = captured([&] {
        // Three decimals give 1.500, and the comment's trailing blanks are absent from the card.
        putkeye(units, unit, "SCALE   ", 1.5f, 3, "arcsec per pixel  ", status);
        EXPECT_EQ(status, 0);
        // The card shows the string as "2.2m" padded to eight characters inside the quotes. An
        // empty comment adds no " / ".
        putkeys(units, unit, "TELESCOP", "2.2m      ", "", status);
        EXPECT_EQ(status, 0);
        putkeyj(units, unit, "NCOMBINE", 9, "", status);  // a second card, not a replacement
        EXPECT_EQ(status, 0);
    });
    // Successful writes print nothing.
    EXPECT_EQ(out, "");
    // The unit is closed before the file is read back by name.
    fclose(units, unit, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fixtures::card_of("keys.fits", "SCALE"),
              "SCALE   =                1.500 / arcsec per pixel");
    EXPECT_EQ(fixtures::card_of("keys.fits", "TELESCOP"), "TELESCOP= '2.2m    '");
    EXPECT_EQ(fixtures::count_of("keys.fits", "NCOMBINE"), 2);
}

TEST_F(HeaderKeywords, FailingWriteNamesTheKeyField)
{
    int status = 0;
    const std::string out =
        captured([&] { putkeye(units, unit, "SCALE   ", 1.5f, -1, "", status); });
    EXPECT_EQ(status, BAD_DECIM);
    // The failure line is "Keyword:" followed directly by the key field, trailing blanks kept.
    EXPECT_EQ(out, "Keyword:SCALE   \n");
}

// Unit 60 is never opened, so both calls must return a status instead of touching a missing file.
TEST(HeaderKeywordsWithoutFile, ReportedNotCrashed)
{
    FitsUnits units;
    int status = 0, j = 0;
    const std::string out = captured([&] {
        getkeyj(units, 60, "NAXIS1", j, status);
        EXPECT_EQ(status, NULL_INPUT_PTR);
        putkeyj(units, 60, "NAXIS1", 3, "", status);
        EXPECT_EQ(status, NULL_INPUT_PTR);
    });
    // Each call prints its own line, in call order: the reader's warning, then the writer's
    // failure line.
    EXPECT_EQ(out, "Warning: keyword NAXIS1 not found\nKeyword:NAXIS1\n");
}

}  // namespace
