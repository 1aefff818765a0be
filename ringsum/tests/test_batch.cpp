// The batch measuring loop over region files: where an object's apertures
// stop growing, and which records count as errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "failure.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "images.hpp"
#include "ringsum.hpp"

using namespace tambor;
using namespace tambor::ringsum;
using namespace ringsum_test;

namespace {

struct BatchRun {
    std::string console;
    std::string table;
};

// Runs the batch mode on `im` over the region file text `region`, in a
// private working folder.  The table goes to a memory buffer of 64 KiB: a
// loop that never ends fills it and ends in a write error instead of running
// on.
BatchRun run_batch(const Image& im, const std::string& region, bool fit, float pixel_size)
{
    fixtures::TempDir dir(true);
    fixtures::write_text("test.reg", region);
    RunSettings run{pixel_size,          text::fit("test image", 40), text::fit("batch", 5),
                    text::fit("test.reg", 30), 600.0f,             text::fit(fit ? "yes" : "no", 3),
                    fit ? 2.0f : 0.0f,   text::fit("no", 3)};
    std::vector<float> bx(sample_capacity), by(sample_capacity), bz(sample_capacity);
    std::vector<char> buffer(64 * 1024, '\0');
    std::FILE* table = fmemopen(buffer.data(), buffer.size() - 1, "w");
    if (table == nullptr)
        throw std::runtime_error("fmemopen failed");
    BatchRun out;
    try {
        out.console = captured([&] {
            int device = device_not_open;
            ApertureTable out;
            out.file = table;
            apintg(im.a, im.nx, im.ny, run, bx, by, bz, sample_capacity, out, device);
        });
    } catch (...) {
        std::fclose(table);
        throw;
    }
    std::fclose(table);
    out.table = buffer.data();
    return out;
}

// The records of object `obj` in a table.
std::vector<std::string> records_of(const std::string& table, int obj)
{
    std::vector<std::string> found;
    const std::string head = fmt::I(obj, 4);
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos)
            end = table.size();
        const std::string line = table.substr(at, end - at);
        if (line.starts_with(head))
            found.push_back(line);
        at = end + 1;
    }
    return found;
}

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

Image sky_with_stars()
{
    Image im = flat(60, 50, 100.0f);
    add_star(im, 20.3, 25.6, 500, 1.5);
    add_star(im, 42.0, 15.0, 300, 1.2);
    return im;
}

const std::string covers = " Aperture covers the whole image: no larger one is measured.";
const std::string stalls = " Aperture diameter no longer grows: no larger one is measured.";

}  // namespace

// A circle far larger than the image: its first aperture already holds every
// pixel, so it is the only one; a pixel size that makes the diameter too
// large to grow in 32-bit steps of 1 ends the object after its first
// aperture.  Either way the next circle is measured as usual.
TEST(BatchLoop, AnObjectEndsWhenItsApertureCannotGrowAnyMore)
{
    struct Case {
        const char* what;
        std::string radius;
        bool fit;
        float pixel_size;
        const std::string& line;
        const char* flag;
    } cases[] = {
        {"radius 1e10, fit on", "1e10", true, 1.0f, covers, "*  "},
        {"radius 1e6, fit on", "1e6", true, 1.0f, covers, "*  "},
        {"radius 1e10, fit off, pixel size 1e9", "1e10", false, 1.0e9f, stalls, "Ok "},
        {"radius 1e30, fit on", "1e30", true, 1.0f, covers, "*  "},
    };
    const Image im = sky_with_stars();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchRun out = run_batch(
            im, "image\ncircle(20,26," + c.radius + ")\ncircle(42.2,14.8,5.4)\n", c.fit,
            c.pixel_size);
        const auto first = records_of(out.table, 1);
        ASSERT_EQ(first.size(), 1u) << out.table.substr(0, 400);
        EXPECT_EQ(first[0].substr(first[0].size() - 3), c.flag);
        EXPECT_EQ(count_of(out.console, c.line + "\n"), 1u) << out.console.substr(0, 800);
        EXPECT_EQ(records_of(out.table, 2).size(), 4u);  // diameters 7 to 10
    }
}

// An ordinary circle stops at its own diameter, also when its last aperture
// covers the image: no line about the image then.
TEST(BatchLoop, TheLastApertureOfACircleNeedsNoLine)
{
    const Image im = flat(5, 5, 1.0f);
    // Centre (3, 3): the corner pixels count whole from a radius of
    // sqrt(8) + 1 = 3.83, so the diameter 8 is the first to hold the whole
    // image.  R = 4 ends there anyway (diameters 5 to 8); R = 5 would go on
    // to 10 (diameters 6, 7, 8 are measured).
    struct Case {
        const char* region;
        std::size_t records;
        std::size_t lines;
    } cases[] = {
        {"image\ncircle(3,3,4)\n", 4, 0},
        {"image\ncircle(3,3,5)\n", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        const BatchRun out = run_batch(im, c.region, true, 1.0f);
        EXPECT_EQ(records_of(out.table, 1).size(), c.records) << out.table;
        EXPECT_EQ(count_of(out.console, covers + "\n"), c.lines) << out.console;
    }
}

// A blank (NaN) pixel in an aperture, or in its background annulus, makes
// its count rate no number: an error record, and the object ends there.
TEST(BatchLoop, ABlankPixelMakesAnErrorRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int i, j;
        float value;
        bool fit;
        std::size_t good;  // records before the error
    } cases[] = {
        {"NaN in the aperture, fit on", 21, 26, nan, true, 0},
        {"NaN in the aperture, fit off", 21, 26, nan, false, 0},
        // Reached by the sub-pixels of the diameter 8 only.
        {"NaN 4 pixels off the centre, fit off", 24, 26, nan, false, 2},
        // In the annulus of the diameter 8 (outer radius 8) only.
        {"NaN 8 pixels off the centre, fit on", 28, 26, nan, true, 2},
        {"infinite pixel in the aperture", 21, 26, std::numeric_limits<float>::infinity(), false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image im = sky_with_stars();
        im.at(c.i, c.j) = c.value;
        const BatchRun out =
            run_batch(im, "image\ncircle(20,26,5)\ncircle(42.2,14.8,5.4)\n", c.fit, 1.0f);
        const auto recs = records_of(out.table, 1);
        ASSERT_EQ(recs.size(), c.good + 1) << out.table;
        for (std::size_t k = 0; k < c.good; ++k)
            EXPECT_NE(recs[k].find("Ok"), std::string::npos) << recs[k];
        const std::string& bad = recs.back();
        EXPECT_EQ(bad.substr(bad.size() - 3), "Err") << bad;
        EXPECT_EQ(bad.substr(32, 8), "     0.0") << bad;      // effective pixel count
        EXPECT_EQ(bad.substr(44, 15), fmt::G(0.0f, 15, 7)) << bad;  // count rate
        EXPECT_EQ(count_of(out.console,
                           " Count rate is not a finite number: the aperture or its background "
                           "holds a blank or infinite pixel.\n\n"),
                  1u)
            << out.console;
        EXPECT_EQ(records_of(out.table, 2).size(), 4u);
    }
}

// The margin factor of the start-up: the argument as given, else the answer
// held between 1.2 and 5.0; nothing when the fit is off.
TEST(StartUp, MarginFactorFromTheArgumentOrTheAnswer)
{
    struct Case {
        Args args;
        bool fit;
        std::string answer;
        float margin;
        std::string console;
    } cases[] = {
        {{"im", "yes", "2.5"}, true, "", 2.5f, ""},
        {{"im", "yes", "0.3"}, true, "", 0.3f, ""},  // an argument is taken as it is
        {{"im", "no", "2.5"}, false, "", 0.0f, ""},
        {{"im"}, false, "3\n", 0.0f, ""},
        {{"im"}, true, "3\n", 3.0f, "Enter Margin area factor for fitting : "},
        {{"im"}, true, "7\n", 5.0f, "Enter Margin area factor for fitting : "},
        {{"im"}, true, "0.3\n", 1.2f, "Enter Margin area factor for fitting : "},
    };
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        fixtures::StdinFrom input(dir, c.answer);
        float margin = -1.0f;
        const std::string out = captured([&] { margin = margin_factor(c.args, c.fit); });
        EXPECT_EQ(margin, c.margin) << c.answer << c.fit;
        EXPECT_EQ(out, c.console) << c.answer << c.fit;
    }
}

// The region file is read up to its line 999.  When it goes on, one line
// before the first object says so, and nothing from line 1000 on is read: not
// a circle, nor a line that would refuse the file.
TEST(RegionFile, LinesFromThousandOnAreNotMeasuredAndSaidSo)
{
    const std::string notice =
        " The region file test.reg holds more than 999 lines: lines from 1000 on are not "
        "measured.\n";
    // 997 comment lines, then "image" at line 998 and a circle at line 999.
    std::string head;
    for (int k = 1; k <= 997; ++k)
        head += "# comment " + std::to_string(k) + "\n";
    head += "image\ncircle(20,26,5)";
    struct Case {
        const char* what;
        std::string region;
        bool more;
    } cases[] = {
        {"999 lines", head + "\n", false},
        {"999 lines, the last without a line end", head, false},
        {"a circle at line 1000", head + "\ncircle(42.2,14.8,5.4)\n", true},
        {"physical at line 1000", head + "\nphysical\n", true},
        {"fk5 and a circle from line 1000", head + "\nfk5\ncircle(42.2,14.8,5.4)\n", true},
        {"an empty line 1000", head + "\n\n", true},
    };
    const Image im = sky_with_stars();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchRun out = run_batch(im, c.region, true, 1.0f);
        EXPECT_EQ(count_of(out.console, notice), c.more ? 1u : 0u) << out.console.substr(0, 400);
        if (c.more) {
            EXPECT_TRUE(out.console.starts_with(notice)) << out.console.substr(0, 400);
        }
        EXPECT_EQ(records_of(out.table, 1).size(), 5u);  // diameters 6 to 10
        EXPECT_TRUE(records_of(out.table, 2).empty());
    }
}

// A line naming a coordinate system whose positions are not image pixels
// refuses the file, as physical does; the failure names the system.  Lines
// that only look alike are skipped as before.
TEST(RegionFile, OnlyImageCoordinatesAreMeasured)
{
    struct Refused {
        const char* line;
        const char* system;
    } refused[] = {
        {"physical", "physical"},  {"phys", "physical"},      {"fk4", "fk4"},
        {"fk5", "fk5"},            {"icrs", "icrs"},          {"galactic", "galactic"},
        {"ecliptic", "ecliptic"},  {"wcs", "wcs"},            {"wcsa", "wcsa"},
        {"wcsz", "wcsz"},          {"linear", "linear"},      {"amplifier", "amplifier"},
        {"detector", "detector"},  {"fk5;circle(202.4696,47.1953,5\")", "fk5"},
        {"galactic # saved", "galactic"}, {"icrs\t", "icrs"},
    };
    for (const Refused& c : refused)
        EXPECT_EQ(refused_system(c.line), c.system) << c.line;
    for (const char* line : {"image", "", "# fk5", " fk5", "FK5", "fk55", "wcs0", "wcsA", "wcsab",
                             "icr", "lin", "global color=green", "circle(20,26,5)", "galactic2"})
        EXPECT_EQ(refused_system(line), "") << line;

    // Files saved in other systems end at the refusal, before their circle.
    const Image im = sky_with_stars();
    for (const std::string system : {"fk5", "galactic", "wcsb", "physical"}) {
        SCOPED_TRACE(system);
        try {
            run_batch(im, "# Region file format\nglobal color=green\n" + system
                              + "\ncircle(202.4696,47.1953,0.0013889)\n",
                      true, 1.0f);
            ADD_FAILURE() << "the file is measured";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), "region file test.reg is in " + system
                                                 + " coordinates; save it in image coordinates");
        }
    }
}

// An image too large for the memory ends the run with a message naming its
// size, before any pixel is read.
TEST(StartUp, AnImageBeyondMemoryIsNamedBySize)
{
    try {
        image_array(2147483647, 2147483647);
        ADD_FAILURE() << "an array of 2147483647 x 2147483647 pixels";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot obtain memory for an image of 2147483647 x 2147483647 pixels");
    }
}
