// Image files: resolved image names, the opener's report lines, pixel reading
// and writing, output images, the unit pool and the error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "failure.hpp"
#include "field.hpp"
#include "image_fixtures.hpp"
#include "subio.hpp"

#include <sys/resource.h>
#include <unistd.h>

using namespace tambor;
using fixtures::captured;
using fixtures::TempDir;
namespace fs = std::filesystem;

namespace {

// What opninp gave for one call.
struct Opened {
    // This starts as the status passed in, so a test can check whether the opener keeps a caller's
    // positive value or replaces it.
    int status = 0;
    int unit = 0;
    std::string name;    // trailing blanks cut
    std::string object;  // the full 40-character field
    // These start at -1 so a test can tell sizes the opener never set from sizes it set.
    int nx = -1, ny = -1;
    std::string out;
};

Opened open_image(FitsUnits& units, const std::string& given, const Args& args = {}, int iarg = 0,
                  int status = 0)
{
    Opened r;
    r.status = status;
    // The object field starts as forty '#' so any column the opener leaves unwritten shows up in
    // r.object. The argument before the name is 0 here, while DropClosesAnInputOpenedForWriting
    // passes 1 to open an input for writing.
    std::string name = text::fit(given, 80), object(40, '#');
    // Everything opninp prints, prompt and report lines included, is collected into r.out instead
    // of reaching the terminal.
    r.out = captured(
        [&] { opninp(units, args, iarg, r.unit, 0, name, object, r.nx, r.ny, r.status); });
    // Only the name is trimmed. The object is returned whole, so the tests also see the columns
    // written after its text.
    r.name = std::string(text::trim(name));
    r.object = object;
    return r;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The names in the working folder, sorted.
std::vector<std::string> folder_names()
{
    std::vector<std::string> names;
    // directory_iterator skips "." and "..", so only entries the test created appear, folders
    // among them.
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    // Sorting is by byte value, so a temporary name starting with "." comes before "in.fits".
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary name under which this process writes `name` (its first try).
std::string temp_of(const std::string& name)
{
    // For "out.fits" in process 4321 this gives ".out.fits.4321-0.part". The tests expect exactly
    // this name while an output is still being written.
    return "." + name + "." + std::to_string(::getpid()) + "-0.part";
}

// A primary header of the given cards and `data` bytes of zero pixels after
// it: a file whose header may declare more pixels than it holds.
void write_short_image(const std::string& path, const std::vector<std::string>& cards,
                       std::size_t data)
{
    std::string h;
    for (const std::string& c : cards) h += text::fit(c, 80);
    h += text::fit("END", 80);
    // This pads the header to a whole 2880-byte block. Five cards and END make 480 bytes, so 2400
    // blanks follow. The outer modulo adds nothing when the header already ends on a block
    // boundary.
    h += std::string((2880 - h.size() % 2880) % 2880, ' ');
    // The data bytes follow the padded header with no rounding, so `data` may be less than the
    // header declares or not a multiple of 2880.
    fixtures::write_text(path, h + std::string(data, '\0'));
}


// ------------------------------------------------------------ image names

struct NameCase {
    std::string given;
    // The name the opener should report in its first line.
    std::string resolved;
    // Whether the open should end with status 0.
    bool opens;
};

// GoogleTest prints a parameter through PrintTo in test names and failures. Only the first 12
// characters are kept, so the 70- to 79-character names stay short.
void PrintTo(const NameCase& c, std::ostream* os) { *os << "name " << c.given.substr(0, 12); }

class ImageName : public testing::TestWithParam<NameCase> {};

TEST_P(ImageName, ResolvedAndReported)
{
    TempDir dir(true);
    // The lengths sit around the 80-column name field. With "./" and ".fits" added, a70 still fits
    // and b76 does not.
    const std::string a70(70, 'a'), b76(76, 'b'), c79(79, 'c');
    fixtures::make_float_image("m31.fits", 2, 2);
    fixtures::make_float_image("m31.fit", 3, 3);
    fixtures::write_text("m32.imh", "");  // existence alone decides the candidate
    fixtures::make_float_image("m33.fits.gz", 2, 2);
    fixtures::make_float_image("m34.fit.gz", 2, 2);
    // Subfolders are used as well: a name with a folder part is completed inside that folder.
    // "run.2" contains a dot, which the table expects to stop completion.
    fs::create_directories("data");
    fixtures::make_float_image("data/m31.fits", 2, 2);
    fs::create_directories("run.2");
    fixtures::make_float_image("run.2/m31.fits", 2, 2);
    fs::create_directories("m36.fits");  // a folder is not an image file
    fixtures::make_float_image("m36.fit", 2, 2);
    // Files exist for both long names. Only the 70-character one should be found, because the
    // 76-character name with "./" and ".fits" would pass 80 columns.
    fixtures::make_float_image(a70 + ".fits", 2, 2);
    fixtures::make_float_image(b76 + ".fits", 2, 2);

    const NameCase& c = GetParam();
    FitsUnits units;
    const Opened r = open_image(units, c.given);
    EXPECT_EQ(r.name, c.resolved);
    // Only the first report line is compared. It shows the resolved name whether or not the file
    // then opens.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), " Input file: " + c.resolved + "\n");
    // A failed open is any positive status; this table does not fix the exact code.
    if (c.opens)
        EXPECT_EQ(r.status, 0) << r.out;
    else
        EXPECT_GT(r.status, 0) << r.out;
}

// Each row gives the name typed, the name reported and whether the open succeeds. "./" goes only
// before a name without a folder part, as "data/m31" shows. m36 resolves to m36.fit because
// m36.fits is a folder. For the long names, 2 + 70 + 5 = 77 columns fit. 2 + 76 + 5 = 83 do not,
// which leaves "./" plus the name (78 columns). For the last, 2 + 79 = 81 leaves the name bare.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageName,
    testing::Values(NameCase{"m31", "./m31.fits", true},  // .fits is tried before .fit
                    NameCase{"m32", "./m32.imh", false},  // empty stand-in: found, not readable
                    NameCase{"m33", "./m33.fits.gz", true}, NameCase{"m34", "./m34.fit.gz", true},
                    NameCase{"m35", "./m35", false},  // nothing found: the name as given
                    NameCase{"data/m31", "data/m31.fits", true},
                    NameCase{"run.2/m31", "run.2/m31", false},  // a "." anywhere: no completion
                    NameCase{"m36", "./m36.fit", true}, NameCase{"./m31.fit", "./m31.fit", true},
                    // long names: completion and "./" wherever the result fits 80 columns
                    NameCase{std::string(70, 'a'), "./" + std::string(70, 'a') + ".fits", true},
                    NameCase{std::string(76, 'b'), "./" + std::string(76, 'b'), false},
                    NameCase{std::string(79, 'c'), std::string(79, 'c'), false}));

// The name is given whole, folder and extension, and must come back exactly as given, with no "./"
// in front.
TEST(ImageName, AbsoluteNameUnchanged)
{
    TempDir dir;
    const std::string path = dir / "m31.fits";
    fixtures::make_float_image(path, 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.name, path);
}

// ------------------------------------------------------------- the prompt

struct PromptCase {
    // The command-line arguments the opener may take the name from.
    Args args;
    // Which argument is asked for. Here 1 names the first argument, and a value past the last one
    // leads to a prompt.
    int iarg;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.args.size() << " args, iarg " << c.iarg; }

class NamePrompt : public testing::TestWithParam<PromptCase> {};

// In both rows no argument supplies the name, so the opener prompts and reads "m31" from standard
// input. The caller's status 77 must then come back as 0.
TEST_P(NamePrompt, AnswerReplacesArgumentStatus)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    // The answer the prompt reads.
    fixtures::StdinFrom in(dir, "m31\n");
    FitsUnits units;
    const Opened r = open_image(units, "", GetParam().args, GetParam().iarg, 77);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.name, "./m31.fits");
    // The prompt ends without a newline, so the report line of the answer follows it on the same
    // line.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "Enter         input  image name:  Input file: ./m31.fits\n");
}

// iarg 1 with no arguments, and iarg 2 with one argument, both point past the last argument.
INSTANTIATE_TEST_SUITE_P(Table, NamePrompt,
                         testing::Values(PromptCase{{}, 1},        // no arguments: 12
                                         PromptCase{{"x"}, 2}));  // beyond the arguments: 14

// Argument 1 exists, so no prompt is printed, and the status 77 passed in is still replaced by the
// open's 0.
TEST(NamePrompt, ArgumentTakenWithoutQuestion)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "", {"m31"}, 1, 77);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), " Input file: ./m31.fits\n");
}

// Empty standard input leaves the prompt without an answer. The opener is expected to throw
// Failure rather than return a status.
TEST(NamePrompt, EndOfInputEndsTheRun)
{
    TempDir dir(true);
    fixtures::StdinFrom in(dir, "");
    FitsUnits units;
    EXPECT_THROW(open_image(units, "", {}, 1), Failure);
}

// With iarg 0 the name comes from the caller, and a positive status passed in is returned
// unchanged. The report line is still printed, but no file is opened, so the first unit stays
// empty.
TEST(NamePrompt, CallerStatusKeptForArgumentZero)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "m31", {}, 0, 104);
    EXPECT_EQ(r.status, 104);
    EXPECT_EQ(r.out, " Input file: ./m31.fits\n");
    EXPECT_EQ(fits_of(units, FitsUnits::first), nullptr);
}

// ------------------------------------------------------ the report lines

struct ObjectCase {
    std::vector<std::string> cards;
    std::string object;
};

void PrintTo(const ObjectCase& c, std::ostream* os)
{
    *os << "object " << (c.object.empty() ? "empty" : c.object.substr(0, 8));
}

class ObjectText : public testing::TestWithParam<ObjectCase> {};

// The OBJECT card's value fills the 40-column object field. The whole field is compared, so the
// columns after the text count as well.
TEST_P(ObjectText, FromTheQuotedValue)
{
    TempDir dir(true);
    fixtures::make_float_image("obj.fits", 2, 2, GetParam().cards);
    FitsUnits units;
    const Opened r = open_image(units, "obj");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.object, text::fit(GetParam().object, 40));
}

// A quoted value is copied up to its closing quote, and a missing card gives "Unknown". A number
// instead of a string gives an empty field. A doubled quote inside the value ends the text at the
// first quote. A value longer than 40 characters keeps only its first 40.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectText,
    testing::Values(ObjectCase{{"OBJECT  = 'NGC 1068'"}, "NGC 1068"},
                    ObjectCase{{}, "Unknown"},
                    ObjectCase{{"OBJECT  =                   42"}, ""},
                    ObjectCase{{"OBJECT  = 'O''Hara'"}, "O"},
                    ObjectCase{{"OBJECT  = 'NGC 4565, an edge-on spiral galaxy in Coma Bere'"},
                               "NGC 4565, an edge-on spiral galaxy in Co"}));

// The width 12000 needs five digits but the size field has four columns, so it prints as ****,
// while 3 is right-aligned in four. The object line pads "NGC 1068" (8 characters) with 32 blanks
// to 40.
TEST(ReportLines, FourLinesExactly)
{
    TempDir dir(true);
    fixtures::make_image("wide.fits", -32, {12000, 3}, {}, {"OBJECT  = 'NGC 1068'"});
    FitsUnits units;
    const Opened r = open_image(units, "wide");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nx, 12000);
    EXPECT_EQ(r.ny, 3);
    EXPECT_EQ(r.out, " Input file: ./wide.fits\n"
                     "     Object :NGC 1068" + blanks(32) + "\n"
                     "     Image size =**** x   3\n"
                     "     Bitpix     = -32\n");
}

struct AxesCase {
    // The NAXISn values; their count becomes NAXIS.
    std::vector<long> naxes;
    int status;
    std::string message;
};

void PrintTo(const AxesCase& c, std::ostream* os)
{
    *os << "axes";
    for (long n : c.naxes) *os << " " << n;
}

class UnusableAxes : public testing::TestWithParam<AxesCase> {};

// An image that is not two-dimensional, or has a zero axis, must fail with one reason line. No
// object, size or bitpix line may be printed after it.
TEST_P(UnusableAxes, RefusedBeforeAnyPixel)
{
    TempDir dir(true);
    fixtures::make_image("bad.fits", -32, GetParam().naxes, {});
    FitsUnits units;
    const Opened r = open_image(units, "bad");
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, " Input file: ./bad.fits\n " + GetParam().message + "\n");
}

// {5} has one axis and {} has none, which gives 212. A zero in either axis gives 213, with both
// sizes named in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, UnusableAxes,
    testing::Values(
        AxesCase{{5}, 212, "Not a two-dimensional image: ./bad.fits has NAXIS = 1"},
        AxesCase{{}, 212, "Not a two-dimensional image: ./bad.fits has NAXIS = 0"},
        AxesCase{{0, 5}, 213, "Unusable image size: ./bad.fits has NAXIS1 = 0 and NAXIS2 = 5"},
        AxesCase{{4, 0}, 213, "Unusable image size: ./bad.fits has NAXIS1 = 4 and NAXIS2 = 0"}));

// ----------------------------------------------------------------- pixels

struct PixelCase {
    int bitpix;
    std::vector<std::string> cards;
    std::vector<double> values;  // physical values, exact in every type
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << "bitpix " << c.bitpix; }

class ReadAsFloats : public testing::TestWithParam<PixelCase> {};

// The table's values are physical, so the test passes only if matrd applies BSCALE and BZERO to
// the stored integers.
TEST_P(ReadAsFloats, ScaledToPhysicalValues)
{
    TempDir dir(true);
    const PixelCase& c = GetParam();
    fixtures::make_image("px.fits", c.bitpix, {2, 2}, c.values, c.cards);
    FitsUnits units;
    const Opened r = open_image(units, "px");
    ASSERT_EQ(r.status, 0);
    // The array is filled with -1 so any element matrd skips fails the comparison.
    std::vector<float> a(4, -1.0f);
    int status = 0;
    matrd(units, r.unit, a, r.nx, r.ny, status);
    EXPECT_EQ(status, 0);
    // Exact equality is possible because every value in the table is representable as a float.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a[i], static_cast<float>(c.values[i])) << i;
}

// The integer rows reach the ends of their stored ranges. For bytes, 3.0 + 0.5 × 255 = 130.5. For
// shorts, 100 + 2 × (−32768) = −65436 and 100 + 2 × 32767 = 65634. For ints, −1 + 0.25 × 2000000 =
// 499999.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadAsFloats,
    testing::Values(
        PixelCase{8, {"BSCALE  = 0.5", "BZERO   = 3.0"}, {3.0, 3.5, 103.0, 130.5}},
        PixelCase{16, {"BSCALE  = 2.0", "BZERO   = 100.0"}, {-65436.0, 98.0, 100.0, 65634.0}},
        PixelCase{32, {"BSCALE  = 0.25", "BZERO   = -1.0"}, {-25001.0, 0.25, 0.75, 499999.0}},
        PixelCase{-32, {}, {1.5, -2.25, 3.0e10, 0.0}},
        PixelCase{-64, {}, {0.1, -1.0e-3, 12345.678, 1.0e30}}));

// Undefined pixels: a pixel of an integer image equal to its BLANK reads as
// NaN, as in a real image; without BLANK the same stored value is a number.
// Real pixels read as stored, bit for bit: NaN, infinities, the smallest
// values and negative zero.
struct UndefinedCase {
    const char* name;
    int bitpix;
    std::vector<std::string> cards;
    std::vector<double> values;   // physical values written
    std::vector<float> expected;  // NaN where undefined
};

void PrintTo(const UndefinedCase& c, std::ostream* os) { *os << c.name; }

class UndefinedPixels : public testing::TestWithParam<UndefinedCase> {};

// Undefined pixels are checked with isnan because NaN never compares equal. Every other pixel is
// compared bit for bit, which tells negative zero from zero.
TEST_P(UndefinedPixels, BlankReadsAsNaNRealPixelsAsStored)
{
    TempDir dir(true);
    const UndefinedCase& c = GetParam();
    // The pixels form one row with as many columns as the case has values.
    fixtures::make_image("px.fits", c.bitpix, {static_cast<long>(c.values.size()), 1}, c.values, c.cards);
    FitsUnits units;
    const Opened r = open_image(units, "px");
    ASSERT_EQ(r.status, 0);
    std::vector<float> a(c.values.size(), -1.0f);
    int status = 0;
    matrd(units, r.unit, a, r.nx, r.ny, status);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(c.expected[i]))
            EXPECT_TRUE(std::isnan(a[i])) << i << ": " << a[i];
        else
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(c.expected[i]))
                << i << ": " << a[i];
    }
}

// These constants give the expected column its NaN and infinities.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// In each BLANK row one physical value equals BZERO + BSCALE × BLANK. For bytes that is 3 + 0.5 ×
// 255 = 130.5, and for shorts 8000 + 0.5 × (−32768) = −8384. The short row without BLANK writes
// −8384 again and expects it back as a number. The value 1.0e-40 lies below the smallest normal
// float, so it checks that subnormal values are read unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, UndefinedPixels,
    testing::Values(
        UndefinedCase{"byte", 8, {"BSCALE  = 0.5", "BZERO   = 3.0", "BLANK   = 255"},
                      {3.0, 130.5, 10.0, 130.5}, {3.0f, nan_f, 10.0f, nan_f}},
        UndefinedCase{"short", 16, {"BSCALE  = 0.5", "BZERO   = 8000.0", "BLANK   = -32768"},
                      {-8384.0, 8000.5, 24383.5, -8383.5}, {nan_f, 8000.5f, 24383.5f, -8383.5f}},
        UndefinedCase{"int", 32, {"BLANK   = -2147483648"},
                      {-2147483648.0, -2147483647.0, 0.0}, {nan_f, -2147483647.0f, 0.0f}},
        UndefinedCase{"short_without_blank", 16, {"BSCALE  = 0.5", "BZERO   = 8000.0"},
                      {-8384.0, 8000.5}, {-8384.0f, 8000.5f}},
        UndefinedCase{"float", -32, {},
                      {std::nan(""), HUGE_VAL, -HUGE_VAL, 1.0e-40, -0.0, 7.0},
                      {nan_f, inf_f, -inf_f, 1.0e-40f, -0.0f, 7.0f}},
        UndefinedCase{"double", -64, {}, {std::nan(""), -0.0, 2.5}, {nan_f, -0.0f, 2.5f}}),
    [](const testing::TestParamInfo<UndefinedCase>& info) { return std::string(info.param.name); });

// "m33" is completed to the gzip file. Reading through it must give the same row-ordered pixels as
// a plain file.
TEST(ReadPixels, CompressedInput)
{
    TempDir dir(true);
    fixtures::make_float_image("m33.fits.gz", 3, 2);
    FitsUnits units;
    const Opened r = open_image(units, "m33");
    ASSERT_EQ(r.status, 0);
    std::vector<float> a(6);
    int status = 0;
    matrd(units, r.unit, a, 3, 2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// Only the first 3 × 2 plane of the 3 × 2 × 2 cube is reported and read. Pixels 7 to 12 belong to
// the second plane and are not returned.
TEST(ReadPixels, FirstPlaneOfACube)
{
    TempDir dir(true);
    std::vector<double> px(12);
    for (int i = 0; i < 12; ++i) px[i] = i + 1;
    fixtures::make_image("cube.fits", -32, {3, 2, 2}, px);
    FitsUnits units;
    const Opened r = open_image(units, "cube");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nx, 3);
    EXPECT_EQ(r.ny, 2);
    std::vector<float> a(6);
    int status = 0;
    matrd(units, r.unit, a, 3, 2, status);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// Opening and reading an image leaves the library's earlier messages as they
// were (a reason still to be told among them), whatever the image: the
// look-ups that decide, once for the image, how its undefined pixels are
// read clear only the messages they leave themselves.
TEST(ReadPixels, EarlierLibraryMessagesStay)
{
    TempDir dir(true);
    constexpr long nx = 40, ny = 30;
    std::vector<double> px(nx * ny);
    for (long k = 0; k < nx * ny; ++k) px[static_cast<std::size_t>(k)] = 100.0 + 7.25 * std::sin(0.37 * static_cast<double>(k));
    // The arguments after the cards differ between the first two files. The check below confirms
    // that the first file holds a ZSCALE column, as a quantized float image does.
    fixtures::make_compressed_image("quantized.fits.fz", -32, {nx, ny}, px, {}, false, true);
    fixtures::make_compressed_image("lossless.fits.fz", -32, {nx, ny}, px);
    fixtures::make_compressed_image("short.fits.fz", 16, {nx, ny}, px, {"BLANK   = -32768"});
    fixtures::make_image("plain.fits", 16, {nx, ny}, px, {"BLANK   = -32768"});
    ASSERT_NE(fixtures::file_bytes("quantized.fits.fz").find("TTYPE2  = 'ZSCALE"), std::string::npos);
    // The [1] suffix selects the first extension, where the compressed image lies; the plain file
    // needs no suffix.
    for (const char* file : {"quantized.fits.fz[1]", "lossless.fits.fz[1]", "short.fits.fz[1]", "plain.fits"}) {
        // ffcmsg empties CFITSIO's message stack and ffpmsg pushes one message, so every file
        // starts from the same single earlier reason.
        ffcmsg();
        ffpmsg("an earlier reason");
        FitsUnits units;
        const Opened r = open_image(units, file);
        ASSERT_EQ(r.status, 0) << file;
        std::vector<float> a(nx * ny);
        int status = 0;
        matrd(units, r.unit, a, nx, ny, status);
        ASSERT_EQ(status, 0) << file;
        // A tolerance of 1 leaves room for the quantized file's rounding.
        EXPECT_NEAR(a[7], px[7], 1.0) << file;
        char message[FLEN_ERRMSG] = "";
        // ffgmsg takes the oldest message left on the stack. It must still be the one pushed
        // before the open.
        EXPECT_GT(ffgmsg(message), 0) << file;
        EXPECT_STREQ(message, "an earlier reason") << file;
    }
    // The stack is emptied so the pushed message does not reach later tests.
    ffcmsg();
}

// A positive status makes matrd return at once, leaving both the array and the status as they
// were. A unit with nothing open in it gives NULL_INPUT_PTR.
TEST(ReadPixels, PositiveStatusDoesNothing)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "m31");
    std::vector<float> a(4, -7.0f);
    int status = 104;
    matrd(units, r.unit, a, 2, 2, status);
    EXPECT_EQ(status, 104);
    EXPECT_EQ(a, std::vector<float>(4, -7.0f));
    status = 0;
    matrd(units, r.unit + 1, a, 2, 2, status);  // a unit without a file
    EXPECT_EQ(status, NULL_INPUT_PTR);
}

// Writes a with one of the writers into a new image nxo x nyo and reads it back.
template <class Write>
std::vector<float> written(const std::string& path, int nxo, int nyo, Write write)
{
    FitsUnits units;
    int unit = 0, status = 0;
    imgnew(units, unit, path, nxo, nyo, -32, status);
    EXPECT_EQ(status, 0);
    write(units, unit, status);
    EXPECT_EQ(status, 0);
    fclose(units, unit, status);
    EXPECT_EQ(status, 0);
    // imgnew adds ".fits" to the given name, so the pixels are read back from path + ".fits". The
    // pixel count is formed in long before the multiplication.
    return fixtures::pixels_of(path + ".fits", static_cast<long>(nxo) * nyo);
}

TEST(WritePixels, FlippedTopToBottom)
{
    TempDir dir;
    std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 2 x 5
    // The work buffer holds one row, nx = 2 floats.
    std::vector<float> work(2);
    const auto out = written(dir / "w5", 2, 5, [&](FitsUnits& u, int unit, int& status) {
        matwti(u, unit, a, 2, 5, work, status);
    });
    const std::vector<float> flipped{9, 10, 7, 8, 5, 6, 3, 4, 1, 2};  // rows 1<->5, 2<->4
    EXPECT_EQ(out, flipped);
    EXPECT_EQ(a, flipped);  // the caller's array stays flipped

    // A single row has nothing to swap, so it is written as given.
    std::vector<float> row{1, 2, 3};
    std::vector<float> work3(3);
    const auto one = written(dir / "w1", 3, 1, [&](FitsUnits& u, int unit, int& status) {
        matwti(u, unit, row, 3, 1, work3, status);
    });
    EXPECT_EQ(one, (std::vector<float>{1, 2, 3}));
}

TEST(WritePixels, Transposed)
{
    TempDir dir;
    // a(i, j) = 10 i + j, 3 wide and 2 high
    const std::vector<float> a{11, 21, 31, 12, 22, 32};
    // Work holds one output row, which is 2 wide here, the input's height.
    std::vector<float> work(2);
    // Trace: output pixel (2,1) is a(1,2) = 12 and output pixel (1,2) is a(2,1) = 21, the second
    // and third values of the expected list.
    const auto out = written(dir / "wt", 2, 3, [&](FitsUnits& u, int unit, int& status) {
        matwtir(u, unit, a, 3, 2, work, status);
    });
    // output pixel (l, r) = a(r, l): 2 wide, 3 high
    EXPECT_EQ(out, (std::vector<float>{11, 12, 21, 22, 31, 32}));
}

// Status 105 is set only after the create succeeded, so the test isolates matwti's own early
// return. The array must not be flipped in place.
TEST(WritePixels, PositiveStatusLeavesArrayAlone)
{
    TempDir dir;
    FitsUnits units;
    int unit = 0, status = 0;
    imgnew(units, unit, dir / "w", 2, 2, -32, status);
    std::vector<float> a{1, 2, 3, 4}, work(2);
    status = 105;
    matwti(units, unit, a, 2, 2, work, status);
    EXPECT_EQ(status, 105);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4}));
}

// ---------------------------------------------------------- output images

TEST(CopyImage, ExistingFileUntouched)
{
    // out.fits already exists. Copying to "out" must fail with FILE_NOT_CREATED and leave the
    // file's bytes unchanged.
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    fixtures::make_float_image("out.fits", 3, 3, {"OBJECT  = 'keep me'"});
    const std::string before = fixtures::file_bytes("out.fits");
    FitsUnits units;
    const Opened r = open_image(units, "in");
    int outunit = 0, status = 0;
    imgcopy(units, r.unit, outunit, -32, "out", status);
    EXPECT_EQ(status, FILE_NOT_CREATED);
    EXPECT_EQ(fixtures::file_bytes("out.fits"), before);
}

// A positive status means no output at all: the unit number stays -5 and no file appears.
TEST(CopyImage, PositiveStatusCreatesNothing)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "in");
    int outunit = -5, status = 104;
    imgcopy(units, r.unit, outunit, -32, "new", status);
    EXPECT_EQ(status, 104);
    EXPECT_EQ(outunit, -5);
    EXPECT_FALSE(fs::exists("new.fits"));
}

TEST(CopyImage, FloatCopyHoldsPhysicalValues)
{
    TempDir dir(true);
    // These physical values map back through 2 × s + 100: 100 is s = 0, −65434 is s = −32767,
    // 65634 is s = 32767, 98 is s = −1 and 0 is s = −50. None of them equals BLANK, so every pixel
    // reads as a number.
    fixtures::make_image("in16.fits", 16, {3, 2}, {100, 102, -65434, 65634, 98, 0},
                         {"BSCALE  = 2.0", "BZERO   = 100.0", "BLANK   = -32768",
                          "OBJECT  = 'M 31'", "EXPTIME =                 30.0"});
    FitsUnits units;
    const Opened r = open_image(units, "in16");
    ASSERT_EQ(r.status, 0);
    int outunit = 0, status = 0;
    imgcopy(units, r.unit, outunit, -32, "out.fit", status);  // extension put in place
    ASSERT_EQ(status, 0);
    std::vector<float> a(6);
    matrd(units, r.unit, a, 3, 2, status);
    fclose(units, r.unit, status);
    // Adding 0.5 makes the written values differ from anything the copy could have carried over
    // from the input.
    for (float& v : a) v += 0.5f;
    matwt(units, outunit, a, 3, 2, status);
    fclose(units, outunit, status);
    ASSERT_EQ(status, 0);

    // The float output carries no scaling keywords, so its stored pixels are the physical values
    // plus 0.5. Other cards, such as OBJECT and EXPTIME, appear once each.
    EXPECT_EQ(fixtures::image_params("out.fits").bitpix, -32);
    for (const char* gone : {"BSCALE", "BZERO", "BLANK"})
        EXPECT_EQ(fixtures::count_of("out.fits", gone), 0) << gone;
    EXPECT_EQ(fixtures::card_of("out.fits", "OBJECT"), "OBJECT  = 'M 31'");
    EXPECT_EQ(fixtures::count_of("out.fits", "EXPTIME"), 1);
    const std::vector<float> expected{100.5f, 102.5f, -65433.5f, 65634.5f, 98.5f, 0.5f};
    EXPECT_EQ(fixtures::pixels_of("out.fits", 6, true), expected);  // stored unscaled
}

// An image of several planes: the copy's first plane is what the caller
// writes (or, kept, the input's own), every later plane the input's physical
// values as 32-bit reals, undefined pixels as NaN, as its header says.
struct PlanesCase {
    const char* name;
    int bitpix;
    std::vector<long> naxes;
    std::vector<std::string> cards;
    bool blank;  // the first pixel of the second plane is BLANK
};

void PrintTo(const PlanesCase& c, std::ostream* os) { *os << c.name; }

class LaterPlanes : public testing::TestWithParam<PlanesCase> {};

TEST_P(LaterPlanes, HoldTheirPhysicalValuesAsReals)
{
    TempDir dir(true);
    const PlanesCase& c = GetParam();
    const long plane = c.naxes[0] * c.naxes[1];
    long count = 1;
    for (long n : c.naxes) count *= n;
    std::vector<double> px(static_cast<std::size_t>(count));
    // Integer images get 100 + 0.5 × (k mod 1500), stored as k mod 1500 through BSCALE 0.5 and
    // BZERO 100. That fits a byte (80 pixels in the four-axis case) and a short. Real images get
    // alternating signs and non-integer magnitudes.
    for (long k = 0; k < count; ++k)
        px[static_cast<std::size_t>(k)] =
            c.bitpix > 0 ? 100.0 + 0.5 * static_cast<double>(k % 1500) : (k % 2 ? -1.0 : 1.0) * (k * 0.1 + 1e-3);
    // 100 + 0.5 × (−32768) = −16284 is stored as −32768, the BLANK value, at the first pixel of
    // the second plane.
    if (c.blank) px[static_cast<std::size_t>(plane)] = 100.0 + 0.5 * -32768;
    fixtures::make_image("cube.fits", c.bitpix, c.naxes, px, c.cards);

    // In kept mode the copy brings the input's first plane along. In rewritten mode the caller
    // must write it, so the test writes the first plane plus 0.5.
    for (ImageData data : {ImageData::kept, ImageData::rewritten}) {
        const std::string out = data == ImageData::kept ? "kept" : "rewritten";
        FitsUnits units;
        const Opened r = open_image(units, "cube");
        ASSERT_EQ(r.status, 0);
        int outunit = 0, status = 0;
        imgcopy(units, r.unit, outunit, -32, out, status, data);
        std::vector<float> a(static_cast<std::size_t>(plane));
        if (data == ImageData::rewritten) {
            matrd(units, r.unit, a, r.nx, r.ny, status);
            for (float& v : a) v += 0.5f;
            matwt(units, outunit, a, r.nx, r.ny, status);
        }
        fclose(units, outunit, status);
        ASSERT_EQ(status, 0) << out;

        const std::vector<float> back = fixtures::pixels_of(out + ".fits", count);
        for (long k = 0; k < count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            float want = static_cast<float>(px[i]);
            // Only the first plane depends on the mode. The later planes must equal the input's
            // physical values in both modes.
            if (k < plane && data == ImageData::rewritten) want = a[i];
            if (c.blank && k == plane)
                EXPECT_TRUE(std::isnan(back[i])) << out << " pixel " << k;
            else
                ASSERT_EQ(back[i], want) << out << " pixel " << k;
        }
        // The float output must carry no BLANK, even though its later planes hold NaN copied from
        // a blank input pixel.
        EXPECT_EQ(fixtures::count_of(out + ".fits", "BLANK"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaterPlanes,
    testing::Values(PlanesCase{"scaled_short", 16, {64, 64, 3}, {"BSCALE  = 0.5", "BZERO   = 100.0", "BLANK   = -32768"}, true},
                    PlanesCase{"double", -64, {32, 32, 2}, {}, false},
                    PlanesCase{"four_axes", 8, {5, 4, 2, 2}, {"BSCALE  = 0.5", "BZERO   = 100.0"}, false}),
    [](const testing::TestParamInfo<PlanesCase>& info) { return std::string(info.param.name); });

// The end of the primary data unit and the number of HDUs in a file.
struct Layout {
    // The byte offset where the primary data unit ends, as ffghadll reports it.
    LONGLONG data_end = 0;
    int hdus = 0;
};

// Opens the file with CFITSIO and reads where the first HDU's data ends and how many HDUs there
// are. ffghadll's header-start and data-start results are not kept.
Layout layout_of(const std::string& path)
{
    fitsfile* f = nullptr;
    int status = 0;
    Layout l;
    LONGLONG head = 0, data = 0;
    ffopen(&f, path.c_str(), READONLY, &status);
    ffghadll(f, &head, &data, &l.data_end, &status);
    ffthdu(f, &l.hdus, &status);
    ffclos(f, &status);
    // CFITSIO routines do nothing once status is positive, so one check after the close covers
    // every step.
    EXPECT_EQ(status, 0) << path;
    return l;
}

// The parameter is the input image's BITPIX.
class CopyToFloat : public testing::TestWithParam<int> {};

// Whatever the input's pixel type, wider or narrower than 32 bits, the copy's
// data unit has the size of its float pixels and nothing follows it.
TEST_P(CopyToFloat, DataUnitSizedForTheNewBitpix)
{
    TempDir dir(true);
    constexpr int nx = 50, ny = 40;
    std::vector<double> px(nx * ny);
    // Values 0 to 96 are exact in every pixel type, the 8-bit one included.
    for (int k = 0; k < nx * ny; ++k) px[static_cast<std::size_t>(k)] = k % 97;
    fixtures::make_image("in.fits", GetParam(), {nx, ny}, px);
    FitsUnits units;
    const Opened r = open_image(units, "in");
    ASSERT_EQ(r.status, 0);
    int outunit = 0, status = 0;
    imgcopy(units, r.unit, outunit, -32, "out", status);
    std::vector<float> a(nx * ny);
    matrd(units, r.unit, a, nx, ny, status);
    matwt(units, outunit, a, nx, ny, status);
    fclose(units, outunit, status);
    ASSERT_EQ(status, 0);

    EXPECT_EQ(fixtures::image_params("out.fits").bitpix, -32);
    const std::vector<float> back = fixtures::pixels_of("out.fits", nx * ny);
    for (int k = 0; k < nx * ny; ++k)
        ASSERT_EQ(back[static_cast<std::size_t>(k)], static_cast<float>(px[static_cast<std::size_t>(k)])) << k;
    const Layout l = layout_of("out.fits");
    EXPECT_EQ(l.hdus, 1);
    // A file exactly as long as its data end holds nothing after the pixels, whatever the input's
    // data size was.
    EXPECT_EQ(static_cast<LONGLONG>(fs::file_size("out.fits")), l.data_end);
    // The data end lies on a 2880-byte block boundary.
    EXPECT_EQ(l.data_end % 2880, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CopyToFloat, testing::Values(8, 16, 32, 64, -32, -64),
                         [](const testing::TestParamInfo<int>& info) {
                             // This builds names such as bitpix_minus32, because GoogleTest
                             // parameter names may hold only letters, digits and underscores.
                             return "bitpix" + std::string(info.param < 0 ? "_minus" : "") +
                                    std::to_string(std::abs(info.param));
                         });

// An input of the rewritten-copy table: pixel type, axes, extra keywords
// (they move the header's end across a block boundary), scaling, file name.
struct RewriteCase {
    const char* file;
    int bitpix;
    std::vector<long> naxes;
    int keys;
    bool scaled;
};

std::ostream& operator<<(std::ostream& os, const RewriteCase& c) { return os << c.file; }

class RewrittenCopy : public testing::TestWithParam<RewriteCase> {};

// A copy whose pixels are all written afterwards is the same file, byte for
// byte, whether its data unit was copied first or not: header, the room left
// for more keywords, pixels and the fill after them.  Keywords are added
// after the copy, as a run adds its history.
TEST_P(RewrittenCopy, SameFileAsAWholeCopy)
{
    const RewriteCase& c = GetParam();
    TempDir dir(true);
    long count = 1;
    for (long n : c.naxes) count *= n;
    std::vector<double> px(static_cast<std::size_t>(count));
    // (k × 37) mod 101 gives whole numbers from 0 to 100.
    for (long k = 0; k < count; ++k) px[static_cast<std::size_t>(k)] = (k * 37) % 101;
    std::vector<std::string> cards;
    if (c.scaled) cards = {"BSCALE  = 2.0", "BZERO   = -50.0", "BLANK   = -99"};
    for (int k = 1; k <= c.keys; ++k) {
        const std::string key = "KEY" + std::to_string(k);
        // Keyword names are padded to 8 columns before "= ": "KEY1" gets four blanks and "KEY12"
        // three.
        cards.push_back(key + std::string(8 - key.size(), ' ') + "= " + std::to_string(k));
    }
    fixtures::make_image(c.file, c.bitpix, c.naxes, px, cards);

    const int nx = static_cast<int>(c.naxes[0]), ny = static_cast<int>(c.naxes[1]);
    std::string bytes[2];
    for (ImageData data : {ImageData::kept, ImageData::rewritten}) {
        FitsUnits units;
        const Opened r = open_image(units, c.file);
        ASSERT_EQ(r.status, 0);
        const std::string out = data == ImageData::kept ? "kept" : "rewritten";
        int outunit = 0, status = 0;
        imgcopy(units, r.unit, outunit, -32, out, status, data);
        std::vector<float> a(static_cast<std::size_t>(nx * ny));
        matrd(units, r.unit, a, nx, ny, status);
        // Changing every value means the output's pixels can come only from this write.
        for (float& v : a) v = v * 0.5f + 1.0f;
        // The four keywords are added after the copy and before the pixels. Both files must
        // therefore leave the same room for them in the header.
        for (int k = 1; k <= 4; ++k) putkeyj(units, outunit, "ADDED" + std::to_string(k), k, "", status);
        matwt(units, outunit, a, nx, ny, status);
        fclose(units, outunit, status);
        ASSERT_EQ(status, 0) << out;
        // The kept copy goes in slot 0 and the rewritten copy in slot 1.
        bytes[data == ImageData::kept ? 0 : 1] = fixtures::file_bytes(out + ".fits");
    }
    // The kept file is a whole number of blocks; once the two files are equal, the same holds for
    // the other.
    EXPECT_EQ(bytes[0].size() % 2880, 0u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << "sizes " << bytes[0].size() << " and " << bytes[1].size();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RewrittenCopy,
    testing::Values(RewriteCase{"b8.fits", 8, {37, 5}, 0, false}, RewriteCase{"b8s.fits", 8, {12, 9}, 3, true},
                    RewriteCase{"b16s.fits", 16, {41, 19}, 0, true}, RewriteCase{"b32.fits", 32, {30, 33}, 27, false},
                    RewriteCase{"f32.fits", -32, {50, 40}, 0, false}, RewriteCase{"f32k14.fits", -32, {9, 7}, 14, false},
                    RewriteCase{"f32k15.fits", -32, {9, 7}, 15, false}, RewriteCase{"f32k16.fits", -32, {9, 7}, 16, false},
                    RewriteCase{"f32k29.fits", -32, {9, 7}, 29, false}, RewriteCase{"f32k30.fits", -32, {9, 7}, 30, false},
                    RewriteCase{"f64.fits", -64, {45, 29}, 0, false}, RewriteCase{"f64k20.fits", -64, {45, 29}, 20, false},
                    RewriteCase{"unit3.fits", -32, {20, 10, 1}, 0, false}, RewriteCase{"planes3.fits", -32, {31, 27, 2}, 0, false},
                    RewriteCase{"planes3s.fits", 16, {31, 27, 3}, 5, true}, RewriteCase{"gz.fits.gz", 16, {33, 35}, 0, false},
                    RewriteCase{"gzk.fits.gz", -32, {33, 35}, 15, false}),
    [](const testing::TestParamInfo<RewriteCase>& info) {
        // The name is cut at its first dot, with "_gz" added for gzip files: "gz.fits.gz" gives
        // "gz_gz" and "b8s.fits" gives "b8s".
        std::string n = info.param.file;
        n = n.substr(0, n.find('.'));
        return n + (std::string(info.param.file).ends_with(".gz") ? "_gz" : "");
    });

TEST(NewImage, NameUpToFirstBlank)
{
    TempDir dir(true);
    FitsUnits units;
    int unit = 0, status = 0;
    // The 80-column name "new image" is cut at its first blank, so the file is new.fits. BITPIX 16
    // and the 4 × 3 size go into its header.
    imgnew(units, unit, text::fit("new image", 80), 4, 3, 16, status);
    EXPECT_EQ(status, 0);
    fclose(units, unit, status);
    ASSERT_TRUE(fs::exists("new.fits"));
    EXPECT_FALSE(fs::exists("new image.fits"));
    const fixtures::ImageParams p = fixtures::image_params("new.fits");
    EXPECT_EQ(p.bitpix, 16);
    EXPECT_EQ(p.naxis, 2);
    EXPECT_EQ(p.nx, 4);
    EXPECT_EQ(p.ny, 3);
}

// ------------------------------------------------ tile-compressed images

// The pixels of a compressed image as given to make_compressed_image and as
// a plain image of the same values holds them.
struct CompressedCase {
    const char* name;
    int bitpix;
    std::vector<std::string> cards;
    bool in_extension = false;  // the tiles of an image extension
};

void PrintTo(const CompressedCase& c, std::ostream* os) { *os << c.name; }

class CompressedImage : public testing::TestWithParam<CompressedCase> {};

// A tile-compressed image, named with its extension, reads as the plain image
// of the same pixels, and its copy is a plain image of one unit.
TEST_P(CompressedImage, ReadAndCopiedAsThePlainImage)
{
    TempDir dir(true);
    const CompressedCase& c = GetParam();
    constexpr long nx = 70, ny = 50;
    // stored is what the compressed file holds. physical is what a plain file with the same cards
    // holds for the same pixels: 8000 + 0.5 × stored for the scaled short cases.
    std::vector<double> stored(nx * ny), physical(nx * ny);
    for (long k = 0; k < nx * ny; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The integer values (k × 37) mod 3000 stay within 16 bits.
        stored[i] = c.bitpix < 0 ? 100.0 + 7.25 * std::sin(0.37 * static_cast<double>(k)) : (k * 37) % 3000;
        physical[i] = c.bitpix < 0 ? stored[i] : 8000.0 + 0.5 * stored[i];
    }
    // Pixel 5 is undefined: NaN for floats, BLANK −32768 for shorts. Its physical value, 8000 +
    // 0.5 × (−32768) = −8384, is what makes the plain file store −32768 there too.
    stored[5] = c.bitpix < 0 ? std::nan("") : -32768;
    physical[5] = c.bitpix < 0 ? std::nan("") : 8000.0 + 0.5 * -32768;
    // Pixel 6 is minus infinity in the float case and must come through compression and copy
    // unchanged.
    if (c.bitpix < 0) stored[6] = physical[6] = -HUGE_VAL;
    fixtures::make_compressed_image("comp.fits.fz", c.bitpix, {nx, ny}, stored, c.cards, c.in_extension);
    // This confirms the fixture put the tiles where the case says: ZTENSION appears only for the
    // tiles of an image extension.
    ASSERT_EQ(fixtures::file_bytes("comp.fits.fz").find("ZTENSION= 'IMAGE") != std::string::npos, c.in_extension);
    fixtures::make_image("plain.fits", c.bitpix, {nx, ny}, physical, c.cards);

    std::vector<float> pixels[2];
    std::string lines[2];
    int n = 0;
    for (const char* file : {"plain.fits", "comp.fits.fz[1]"}) {
        FitsUnits units;
        const Opened r = open_image(units, file);
        ASSERT_EQ(r.status, 0) << file << "\n" << r.out;
        ASSERT_EQ(r.nx, nx);
        ASSERT_EQ(r.ny, ny);
        // The first report line names the file and is dropped. The object, size and bitpix lines
        // must match.
        lines[n] = r.out.substr(r.out.find('\n'));
        pixels[n].resize(nx * ny);
        int status = 0, outunit = 0;
        imgcopy(units, r.unit, outunit, -32, n == 0 ? "fromplain" : "fromcomp", status,
                ImageData::rewritten);
        matrd(units, r.unit, pixels[n], r.nx, r.ny, status);
        matwt(units, outunit, pixels[n], r.nx, r.ny, status);
        fclose(units, outunit, status);
        ASSERT_EQ(status, 0) << file;
        ++n;
    }
    EXPECT_EQ(lines[1], lines[0]);
    // memcmp compares the floats bit for bit, so the NaN at pixel 5 and the −inf at pixel 6 must
    // match in their bits too.
    EXPECT_EQ(std::memcmp(pixels[0].data(), pixels[1].data(), pixels[0].size() * sizeof(float)), 0);
    EXPECT_TRUE(std::isnan(pixels[1][5]));

    // The two copies must agree byte for byte from the third 2880-byte block on; only their first
    // two blocks may differ.
    EXPECT_EQ(fixtures::file_bytes("fromcomp.fits").substr(2880 * 2),
              fixtures::file_bytes("fromplain.fits").substr(2880 * 2));
    EXPECT_EQ(layout_of("fromcomp.fits").hdus, 1);
    const std::vector<std::string> cards = fixtures::header_cards("fromcomp.fits");
    // The copy is a primary image. No Z keywords, table columns or XTENSION may be carried over
    // from the compressed table.
    EXPECT_EQ(cards.front().substr(0, 30), "SIMPLE  =                    T");
    for (const std::string& card : cards) {
        EXPECT_FALSE(card.starts_with("Z") || card.starts_with("TFORM") || card.starts_with("XTENSION")) << card;
    }
    EXPECT_EQ(fixtures::card_of("fromcomp.fits", "OBJECT"), "OBJECT  = 'NGC 4565'");
    EXPECT_EQ(fixtures::image_params("fromcomp.fits").bitpix, -32);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompressedImage,
    testing::Values(CompressedCase{"gzip_float", -32, {"OBJECT  = 'NGC 4565'"}},
                    CompressedCase{"rice_short", 16,
                                   {"OBJECT  = 'NGC 4565'", "BSCALE  = 0.5", "BZERO   = 8000.0",
                                    "BLANK   = -32768"}},
                    CompressedCase{"rice_short_image_extension", 16,
                                   {"OBJECT  = 'NGC 4565'", "BSCALE  = 0.5", "BZERO   = 8000.0",
                                    "BLANK   = -32768"},
                                   true}),
    [](const testing::TestParamInfo<CompressedCase>& info) { return std::string(info.param.name); });

// A tile-compressed image of more than three axes, which the library reads
// only box by box, reads and copies as the plain image of the same pixels:
// the first plane read, every later plane copied, in the bounded parts of a
// copy that start and end within rows and planes.
struct ManyAxesCase {
    const char* name;
    int bitpix;
    std::vector<long> naxes;
    std::vector<std::string> cards;
};

void PrintTo(const ManyAxesCase& c, std::ostream* os) { *os << c.name; }

class CompressedManyAxes : public testing::TestWithParam<ManyAxesCase> {};

TEST_P(CompressedManyAxes, ReadAndCopiedAsThePlainImage)
{
    TempDir dir(true);
    const ManyAxesCase& c = GetParam();
    long count = 1;
    for (long n : c.naxes) count *= n;
    const long plane = c.naxes[0] * c.naxes[1];
    std::vector<double> stored(static_cast<std::size_t>(count)), physical(stored.size());
    for (long k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        stored[i] = c.bitpix < 0 ? 100.0 + 7.25 * std::sin(0.37 * static_cast<double>(k)) : (k * 37) % 3000;
        physical[i] = c.bitpix < 0 ? stored[i] : 8000.0 + 0.5 * stored[i];
    }
    // Undefined pixels in the first plane, in a later one and at the end.
    std::vector<bool> undefined(stored.size(), false);
    // For the four-axis short case, plane is 550000 and count is 2200000, so these are pixels 5,
    // 550003 and 2199999.
    for (long k : {5L, plane + 3, count - 1}) {
        const auto i = static_cast<std::size_t>(k);
        stored[i] = c.bitpix < 0 ? std::nan("") : -32768;
        physical[i] = c.bitpix < 0 ? std::nan("") : 8000.0 + 0.5 * -32768;
        undefined[i] = true;
    }
    if (c.bitpix < 0) {
        stored[6] = physical[6] = -HUGE_VAL;
        // 1.0e-40 is a subnormal float, placed in the second plane next to that plane's undefined
        // pixel.
        stored[static_cast<std::size_t>(plane + 4)] = physical[static_cast<std::size_t>(plane + 4)] = 1.0e-40;
    }
    fixtures::make_compressed_image("comp.fits.fz", c.bitpix, c.naxes, stored, c.cards);
    fixtures::make_image("plain.fits", c.bitpix, c.naxes, physical, c.cards);

    std::vector<float> pixels[2];
    int n = 0;
    for (const char* file : {"plain.fits", "comp.fits.fz[1]"}) {
        FitsUnits units;
        const Opened r = open_image(units, file);
        ASSERT_EQ(r.status, 0) << file << "\n" << r.out;
        // Only the first plane is read and written back; the later planes reach the output only
        // through imgcopy.
        pixels[n].resize(static_cast<std::size_t>(plane));
        int status = 0, outunit = 0;
        imgcopy(units, r.unit, outunit, -32, n == 0 ? "fromplain" : "fromcomp", status, ImageData::rewritten);
        matrd(units, r.unit, pixels[n], r.nx, r.ny, status);
        matwt(units, outunit, pixels[n], r.nx, r.ny, status);
        fclose(units, outunit, status);
        ASSERT_EQ(status, 0) << file;
        ++n;
    }
    // Both outputs are read whole, every plane, and compared with the physical values and with
    // each other.
    const std::vector<float> plain = fixtures::pixels_of("fromplain.fits", count);
    const std::vector<float> comp = fixtures::pixels_of("fromcomp.fits", count);
    for (long k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (undefined[i]) {
            ASSERT_TRUE(std::isnan(comp[i]) && std::isnan(plain[i])) << "pixel " << k;
        } else {
            ASSERT_EQ(comp[i], static_cast<float>(physical[i])) << "pixel " << k;
            ASSERT_EQ(plain[i], comp[i]) << "pixel " << k;
        }
        // The first plane read through matrd must be NaN exactly where a pixel is undefined.
        if (k < plane) {
            ASSERT_EQ(std::isnan(pixels[1][i]), undefined[i]) << "pixel " << k;
        }
    }
    // The copy keeps every axis of the input, four or five, not just the plane that was read.
    EXPECT_EQ(fixtures::image_params("fromcomp.fits").naxis, static_cast<int>(c.naxes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompressedManyAxes,
    testing::Values(ManyAxesCase{"rice_short_four_axes", 16, {1100, 500, 2, 2},
                                 {"BSCALE  = 0.5", "BZERO   = 8000.0", "BLANK   = -32768"}},
                    ManyAxesCase{"gzip_float_five_axes", -32, {7, 5, 3, 2, 2}, {}}),
    [](const testing::TestParamInfo<ManyAxesCase>& info) { return std::string(info.param.name); });

// A damaged compressed image is refused before any pixel is read, with a line
// that says why: its table cut short, or more pixels than its compressed
// bytes can give.
struct DamageCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cards;  // header card text replaced
    std::size_t cut;                                          // bytes cut off the end
    std::string message;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedCompressedImage : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedCompressedImage, RefusedWithTheReason)
{
    TempDir dir(true);
    const DamageCase& c = GetParam();
    // 200 × 40 shorts with values (7k) mod 1000.
    std::vector<double> px(200 * 40);
    for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<double>((k * 7) % 1000);
    fixtures::make_compressed_image("d.fits.fz", 16, {200, 40}, px);
    std::string bytes = fixtures::file_bytes("d.fits.fz");
    for (const auto& [from, to] : c.cards) {
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // This overwrites as many bytes as the new text has. Each pair of cards here is 30
        // characters long, so the header keeps its length and layout.
        bytes.replace(at, to.size(), to);
    }
    // Bytes are cut from the end; the cut_short row removes exactly one 2880-byte block.
    bytes.resize(bytes.size() - c.cut);
    fixtures::write_text("d.fits.fz", bytes);

    FitsUnits units;
    const Opened r = open_image(units, "d.fits.fz[1]");
    EXPECT_GT(r.status, 0);
    // The reason must be the only line after the report of the name, with no object, size or
    // bitpix line.
    EXPECT_EQ(r.out, " Input file: ./d.fits.fz[1]\n" + c.message + "\n") << r.status;
}

// cut_short declares 6136 compressed bytes and keeps 5760 after the cut. In too_many_pixels,
// 2000000000 × 40 pixels of 2 bytes make 160000000000 bytes, which the 6136 compressed bytes
// cannot give.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedCompressedImage,
    testing::Values(
        DamageCase{"cut_short", {}, 2880, " Image file too short: ./d.fits.fz[1] declares 6136 bytes of compressed data and holds 5760"},
        DamageCase{"too_many_pixels",
                   {{"ZNAXIS1 =                  200", "ZNAXIS1 =           2000000000"},
                    {"ZTILE1  =                  200", "ZTILE1  =           2000000000"}},
                   0, " Compressed image damaged: ./d.fits.fz[1] declares 160000000000 bytes of pixels in 6136 compressed"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// -------------------------------------------------- units, closing, errors

TEST(FitsUnitPool, LowestFreeUntilExhausted)
{
    // Units are handed out upwards from FitsUnits::first, count of them in all. The next take
    // after that fails with TOO_MANY_FILES and sets the unit to 0.
    FitsUnits units;
    int unit = 0, status = 0;
    for (int n = FitsUnits::first; n < FitsUnits::first + FitsUnits::count; ++n) {
        take_unit(units, unit, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(unit, n);
    }
    take_unit(units, unit, status);
    EXPECT_EQ(status, TOO_MANY_FILES);
    EXPECT_EQ(unit, 0);
}

TEST(FitsUnitPool, ExhaustedPoolStopsTheOpener)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    FitsUnits units;
    // Every unit is marked taken, so the opener gets no unit after it has printed the report line
    // for the name.
    units.taken.fill(true);
    const Opened r = open_image(units, "m31");
    EXPECT_EQ(r.status, TOO_MANY_FILES);
    EXPECT_EQ(r.out, " Input file: ./m31.fits\n");
}

TEST(FitsUnitPool, CloseKeepsStatusAndNumber)
{
    TempDir dir(true);
    fixtures::make_float_image("m31.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "m31");
    // fclose closes the file even when the status is already positive, and returns that status
    // unchanged.
    int status = 213;
    fclose(units, r.unit, status);
    EXPECT_EQ(status, 213);
    EXPECT_EQ(fits_of(units, r.unit), nullptr);
    status = 0;
    fclose(units, r.unit, status);  // nothing open there any more
    EXPECT_EQ(status, NULL_INPUT_PTR);
    int next = 0;
    status = 0;
    // The closed unit's number is not handed out again; the next take gives the number after it.
    take_unit(units, next, status);
    EXPECT_EQ(next, r.unit + 1);
}

TEST(FitsUnitPool, DropDeletesTheFile)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "in");
    int outunit = 0, status = 0;
    imgcopy(units, r.unit, outunit, -32, "out", status);
    ASSERT_EQ(status, 0);
    // While it is being written, the output exists only under its temporary name, and "out.fits"
    // does not appear.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{temp_of("out.fits"), "in.fits"}));
    // Dropping an output removes its temporary file and empties its unit.
    imgdrop(units, outunit);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"in.fits"});
    EXPECT_EQ(fits_of(units, outunit), nullptr);
    imgdrop(units, r.unit);  // an input is only closed
    EXPECT_EQ(fits_of(units, r.unit), nullptr);
    EXPECT_TRUE(fs::exists("in.fits"));
}

TEST(FitsUnitPool, DropClosesAnInputOpenedForWriting)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    FitsUnits units;
    std::string name = text::fit("in", 80), object(40, ' ');
    int unit = 0, nx = 0, ny = 0, status = 0;
    // The 1 before the name opens the input for writing. Dropping it must still only close it, not
    // delete it.
    captured([&] { opninp(units, {}, 0, unit, 1, name, object, nx, ny, status); });
    ASSERT_EQ(status, 0);
    imgdrop(units, unit);
    EXPECT_TRUE(fs::exists("in.fits"));
}

TEST(FitsUnitPool, PoolEndRemovesUnfinishedOutput)
{
    TempDir dir(true);
    {
        // The pool goes out of scope with the output unfinished. Its end must remove the temporary
        // file and leave the folder empty.
        FitsUnits units;
        int unit = 0, status = 0;
        imgnew(units, unit, "late", 2, 1, -32, status);
        matwt(units, unit, std::vector<float>{4, 5}, 2, 1, status);
        ASSERT_EQ(status, 0);
    }
    EXPECT_EQ(folder_names(), std::vector<std::string>{});
}

struct ErrorCase {
    int status;
    std::string text;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "status " << c.status; }

class ErrorLine : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorLine, CodeAndFullWidthText)
{
    const ErrorCase& c = GetParam();
    const std::string out = captured([&] { putemsg(c.status); });
    // Status 0 prints nothing at all.
    if (c.status == 0)
        EXPECT_EQ(out, "");
    else
        EXPECT_EQ(out, c.text + "\n");
}

// The line is " Error:", then the code right-aligned in six columns, a blank, and the text padded
// to 80 columns.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorLine,
    testing::Values(
        ErrorCase{0, ""},
        ErrorCase{104, " Error:   104 " + text::fit("could not open the named file", 80)},
        ErrorCase{105, " Error:   105 " + text::fit("couldn't create the named file", 80)},
        ErrorCase{212, " Error:   212 " + text::fit("illegal NAXIS keyword value", 80)}));

// ------------------------------------------------- declared data size

struct SizeCase {
    std::string file;
    std::vector<std::string> axes;
    std::size_t data;
    std::string message;  // empty: the image opens
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.file << " " << c.data; }

class DeclaredDataSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DeclaredDataSize, ComparedWithWhatTheFileHolds)
{
    TempDir dir(true);
    const SizeCase& c = GetParam();
    // A minimal primary header: 4-byte real pixels and the given axes.
    std::vector<std::string> cards{"SIMPLE  =                    T", "BITPIX  =                  -32",
                                   "NAXIS   =                    " + std::to_string(c.axes.size())};
    for (std::size_t k = 0; k < c.axes.size(); ++k)
        cards.push_back(text::fit("NAXIS" + std::to_string(k + 1), 8) + "= " + c.axes[k]);
    const bool gz = c.file.ends_with(".gz");
    // A .gz case writes the plain file under the name without ".gz". The gzip program then
    // compresses it and replaces it with the .gz file.
    write_short_image(gz ? c.file.substr(0, c.file.size() - 3) : c.file, cards, c.data);
    if (gz) {
        ASSERT_EQ(std::system(("gzip " + c.file.substr(0, c.file.size() - 3)).c_str()), 0);
    }
    FitsUnits units;
    const Opened r = open_image(units, c.file);
    // An empty message marks a size the file's data cover.
    if (c.message.empty()) {
        EXPECT_EQ(r.status, 0);
        return;
    }
    // A file shorter than its header declares is refused with END_OF_FILE and a line giving both
    // sizes.
    EXPECT_EQ(r.status, END_OF_FILE);
    EXPECT_EQ(r.out, " Input file: ./" + c.file + "\n Image file too short: ./" + c.file + c.message + "\n");
}

// 30000 × 30000 × 4 = 3600000000 bytes and 10 × 10 × 3 × 4 = 1200. Five axes of 40000 make 40000^5
// × 4, about 4.1 × 10^23 bytes, more than a 64-bit count holds, so the message says "more than"
// the largest value. 10 × 10 × 4 = 400 bytes opens whether the data are padded to 2880 or not.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredDataSize,
    testing::Values(
        SizeCase{"big.fits", {"30000", "30000"}, 2880,
                 " declares 3600000000 bytes of pixels and holds 2880"},
        SizeCase{"big.fits.gz", {"30000", "30000"}, 2880,
                 " declares 3600000000 bytes of pixels and holds 2880"},
        SizeCase{"cube.fits", {"10", "10", "3"}, 800, " declares 1200 bytes of pixels and holds 800"},
        SizeCase{"huge.fits", {"40000", "40000", "40000", "40000", "40000"}, 2880,
                 " declares more than 18446744073709551615 bytes of pixels and holds 2880"},
        SizeCase{"unpadded.fits", {"10", "10"}, 400, ""},
        SizeCase{"padded.fits", {"10", "10"}, 2880, ""}));

// A gzip file whose last four bytes claim more than deflate can hold in it
// (here 1.2 GB in a file of a few hundred bytes) is refused before the
// library obtains memory for that claim.
TEST(DeclaredDataSize, DamagedCompressedSizeRefusedBeforeOpening)
{
    TempDir dir(true);
    fixtures::make_float_image("m.fits.gz", 4, 4);
    {
        // This overwrites the last four bytes of the gzip file, the field that gives its
        // uncompressed size.
        std::FILE* f = std::fopen("m.fits.gz", "r+b");
        ASSERT_NE(f, nullptr);
        const unsigned char claim[4] = {0x00, 0x00, 0x80, 0x47};  // 1199570944
        ASSERT_EQ(std::fseek(f, -4L, SEEK_END), 0);
        ASSERT_EQ(std::fwrite(claim, 1, 4, f), 4u);
        std::fclose(f);
    }
    const auto size = std::filesystem::file_size("m.fits.gz");
    // Both names lead to m.fits.gz, the second by completion. The message names that file, its
    // size claim and its real length.
    for (const std::string name : {"m.fits.gz", "m.fits"}) {
        FitsUnits units;
        const Opened r = open_image(units, name);
        EXPECT_EQ(r.status, READ_ERROR) << name;
        EXPECT_EQ(r.out, " Input file: ./" + name + "\n Compressed file damaged: ./m.fits.gz names 1199570944"
                         " bytes uncompressed in " + std::to_string(size) + " compressed\n")
            << name;
    }
}

// ------------------------------------------------------- output names

struct OutputNameCase {
    std::string name;
    bool usable;
};

void PrintTo(const OutputNameCase& c, std::ostream* os) { *os << "name " << c.name; }

class OutputName : public testing::TestWithParam<OutputNameCase> {};

TEST_P(OutputName, OnlyPlainFileNames)
{
    const OutputNameCase& c = GetParam();
    // An empty fault text means the name is usable.
    EXPECT_EQ(output_name_fault(c.name).empty(), c.usable);
}

// A name is refused if it is empty or nothing but ".fits" after its folder, if it starts with "!"
// even after blanks, or if it has brackets, parentheses or a "://" prefix. A "!" inside a path is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputName,
    testing::Values(OutputNameCase{"out.fits", true}, OutputNameCase{"data/out.fits", true},
                    OutputNameCase{"/tmp/a!b.fits", true}, OutputNameCase{".x.fits", true},
                    OutputNameCase{".fits", false}, OutputNameCase{"data/.fits", false},
                    OutputNameCase{"", false}, OutputNameCase{"!victim.fits", false},
                    OutputNameCase{"  !victim.fits", false}, OutputNameCase{"out.fits[1]", false},
                    OutputNameCase{"out(tmpl.fits).fits", false},
                    OutputNameCase{"mem://out.fits", false}, OutputNameCase{"file://out.fits", false}));

TEST(CopyImage, ReplaceSignRefusedAndTheFileKept)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    fixtures::make_float_image("victim.fits", 3, 3);
    const std::string before = fixtures::file_bytes("victim.fits");
    FitsUnits units;
    const Opened r = open_image(units, "in");
    // In CFITSIO's extended file-name syntax these names would replace a file, go to memory or
    // select an HDU. Each must fail with FILE_NOT_CREATED.
    for (const char* name : {"!victim", "!victim.fits", "mem://victim", "victim[1]"}) {
        int outunit = 0, status = 0;
        imgcopy(units, r.unit, outunit, -32, text::fit(name, 80), status);
        EXPECT_EQ(status, FILE_NOT_CREATED) << name;
    }
    EXPECT_EQ(fixtures::file_bytes("victim.fits"), before);
    // No temporary file is left behind either: the folder holds just the two files.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.fits", "victim.fits"}));
}

// The sums of an output whose input carried CHECKSUM and DATASUM, each or
// both, hold for the pixels written (the later planes' copy included); an
// input without them gives an output without them.
TEST(CopyImage, ChecksumsComputedAfresh)
{
    TempDir dir(true);
    struct Case {
        const char* name;
        std::vector<const char*> sums;  // the input's sum keywords
    };
    for (const Case& c : {Case{"both", {"CHECKSUM", "DATASUM"}}, Case{"datasum", {"DATASUM"}},
                          Case{"none", {}}}) {
        const std::string in = std::string(c.name) + "_in.fits";
        // A 16-bit 3 × 2 × 2 image, so its second plane, 7 to 12, must reach the output through
        // the copy.
        fixtures::make_image(in, 16, {3, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        fitsfile* f = nullptr;
        int status = 0;
        ffopen(&f, in.c_str(), READWRITE, &status);
        // ffpcks writes both CHECKSUM and DATASUM; in the datasum case CHECKSUM is then deleted.
        if (!c.sums.empty()) ffpcks(f, &status);
        if (c.sums.size() == 1) ffdkey(f, "CHECKSUM", &status);
        ffclos(f, &status);
        ASSERT_EQ(status, 0);

        FitsUnits units;
        const Opened r = open_image(units, in);
        int outunit = 0;
        imgcopy(units, r.unit, outunit, -32, c.name, status, ImageData::rewritten);
        // Only the first plane is written. The later plane comes from the copy, and the sums must
        // cover it too.
        matwt(units, outunit, std::vector<float>{9, 8, 7, 6, 5, 4}, 3, 2, status);
        fclose(units, outunit, status);
        ASSERT_EQ(status, 0) << c.name;

        const std::string out = std::string(c.name) + ".fits";
        int data = 0, header = 0;
        ffopen(&f, out.c_str(), READONLY, &status);
        ffvcks(f, &data, &header, &status);
        ffclos(f, &status);
        ASSERT_EQ(status, 0);
        const int want = c.sums.empty() ? 0 : 1;  // 1 holds, 0 absent, -1 wrong
        EXPECT_EQ(data, want) << c.name;
        // An input with DATASUM alone still gives an output in which both sums hold.
        EXPECT_EQ(header, want) << c.name;
        EXPECT_EQ(fixtures::pixels_of(out, 12),
                  (std::vector<float>{9, 8, 7, 6, 5, 4, 7, 8, 9, 10, 11, 12})) << c.name;
    }
}

// The output takes its name only when closed complete, and never in place of
// a file that appeared under that name while it was written.
TEST(CopyImage, NamedOnlyWhenClosedComplete)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "in");
    // Each pass writes a complete output. In the second pass another file takes the final name
    // before the close.
    for (bool intruder : {false, true}) {
        const std::string out = intruder ? "taken" : "free";
        int outunit = 0, status = 0;
        imgcopy(units, r.unit, outunit, -32, out, status);
        ASSERT_EQ(status, 0);
        matwt(units, outunit, std::vector<float>{1, 2, 3, 4}, 2, 2, status);
        // Until the close, the pixels exist only in the temporary file.
        EXPECT_FALSE(fs::exists(out + ".fits"));
        EXPECT_TRUE(fs::exists(temp_of(out + ".fits")));
        if (intruder) fixtures::write_text(out + ".fits", "not ours");
        fclose(units, outunit, status);
        // A close that finds the name taken fails with FILE_NOT_CREATED, yet it still removes the
        // temporary file.
        EXPECT_EQ(status, intruder ? FILE_NOT_CREATED : 0);
        EXPECT_FALSE(fs::exists(temp_of(out + ".fits")));
    }
    EXPECT_EQ(fixtures::pixels_of("free.fits", 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(fixtures::file_bytes("taken.fits"), "not ours");
}

// A write that fails (here at a file-size limit, as a full disk makes it
// fail) anywhere in the image, the last blocks written at closing included:
// a failure status with the system's reason, nothing under the name and no
// temporary file.
TEST(CopyImage, WriteFailureIsToldAndLeavesNothing)
{
    // 100 x 100 32-bit pixels: one header block and 14 data blocks.
    for (const rlim_t limit : {rlim_t{2880}, rlim_t{40320}}) {
        TempDir dir(true);
        // This runs in EXPECT_EXIT's child process, so the file-size limit and the ignored SIGXFSZ
        // apply there only. With the signal ignored, a write past the limit fails with EFBIG
        // instead of ending the process.
        const auto run = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            // 2880 admits only the header block. 40320 = 14 × 2880 admits the header and 13 data
            // blocks, so the last block, written at closing, fails.
            const struct rlimit fsize = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fsize);
            FitsUnits units;
            int unit = 0, status = 0;
            imgnew(units, unit, "cut", 100, 100, -32, status);
            matwt(units, unit, std::vector<float>(100 * 100, 1.5f), 100, 100, status);
            std::string reason;
            // This overload also returns the system's text for the failure in `reason`.
            fclose(units, unit, status, reason);
            std::fprintf(stderr, "[%d %s]", status, reason.c_str());
            // _Exit ends the child at once and skips destructors, so the empty folder checked
            // afterwards shows only what fclose itself left.
            std::_Exit(0);
        };
        // The status and reason go to standard error as "[106 File too large]", which the death
        // test's pattern matches.
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "\\[106 File too large\\]") << limit;
        EXPECT_EQ(folder_names(), std::vector<std::string>{}) << limit;
    }
}

TEST(CopyImage, FailedRunRemovesTheOutputAtClose)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    FitsUnits units;
    const Opened r = open_image(units, "in");
    int outunit = 0, status = 0;
    imgcopy(units, r.unit, outunit, -32, "out", status);
    ASSERT_EQ(status, 0);
    status = 107;  // an earlier failure
    fclose(units, outunit, status);
    EXPECT_EQ(status, 107);
    // A close with a failure status removes the output, its temporary file included.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"in.fits"});
}

TEST(FitsFail, ErrorLineThenFailure)
{
    std::string message;
    const std::string out = captured([&] {
        try {
            // fits_fail prints the error line for its code to standard output, then throws Failure
            // carrying the text.
            fits_fail(104, "cannot open the image ./x");
        } catch (const Failure& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(out, " Error:   104 " + text::fit("could not open the named file", 80) + "\n");
    EXPECT_EQ(message, "cannot open the image ./x");
}

}  // namespace
