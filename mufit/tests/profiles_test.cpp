// Reading profile files and profile libraries: the record layout, the
// limits and terminators, the profile types, the library search with its
// taken entries, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edit.hpp"
#include "failure.hpp"
#include "image_fixtures.hpp"
#include "profiles.hpp"
#include "records.hpp"

namespace {

using namespace tambor::mufit;
using tambor::fmt::F;
using fixtures::captured;
using fixtures::StdinFrom;
using fixtures::TempDir;

// A profile record of the given values; the E-W value only when given.
std::string record(std::vector<double> v)
{
    // Nine fields, or ten when an E-W value is given; missing fields are 0.
    v.resize(v.size() < 10 ? 9 : 10);
    // F(v, w, d) writes v in w columns with d decimals; the fields in order fill work columns 1 to
    // 10, which copy turns into R, log R, mu, R^(1/4), mean R, mean log R, mean R^(1/4),
    // ellipticity, position angle and the E-W value.
    std::string s = "    " + F(v[0], 8, 2) + " " + F(v[1], 8, 3) + " " + F(v[2], 7, 3) + " " +
                    F(v[3], 6, 3) + std::string(9, ' ') + F(v[4], 8, 2) + " " + F(v[5], 8, 3) +
                    std::string(9, ' ') + F(v[6], 6, 3) + std::string(9, ' ') + F(v[7], 5, 3) +
                    F(v[8], 10, 2);
    if (v.size() == 10) s += F(v[9], 10, 3);
    return s + "\n";
}

// A record whose radius, log radius and surface brightness are r, r/10, mu;
// position angle pa.
std::string simple(double r, double mu = 20.0, double pa = 45.0)
{
    // The mean-profile fields repeat the major-axis R and log R; both R^(1/4) fields are 1 and the
    // ellipticity 0.2.
    return record({r, r / 10, mu, 1.0, r, r / 10, 1.0, 0.2, pa});
}

// The four header records between the title and the profile records.
std::string heads() { return "h1\nh2\nh3\nh4\n"; }

std::string profile_file(const std::string& records)
{
    // A first record, a title record that ends in the band letter, the four headers, then the
    // profile records.
    return "first record\n   A TEST GALAXY title                      R\n" + heads() + records;
}

std::string entry(const std::string& object, const std::string& text, char band,
                  const std::string& header, const std::string& records)
{
    // A library entry: 44 dashes and the header text on one record, then the object in 10 columns,
    // a 30-column text, a blank and the band; the four headers, the records, and an empty line
    // that ends the entry's data.
    return std::string(44, '-') + header + "\n" + "   " + tambor::text::fit(object, 10) +
           tambor::text::fit(text, 30) + " " + band + "\n" + heads() + records + "\n";
}

struct Reader {
    // Files are written into this directory and answered by bare names.
    TempDir dir{true};
    Slot slot;
    Reading rd;
    Reader()
    {
        // The defaults offered by the questions; an empty answer takes them.
        rd.defaults = tambor::text::fit("none.pub", defaults_width);
        rd.source = tambor::text::fit("none.pub", file_width);
    }
    // Runs datain on the answers; returns what it printed.
    std::string read(const std::string& answers, int mode = 0, int* status = nullptr)
    {
        // The answers are fed in as standard input from a file in the directory.
        StdinFrom in(dir, answers);
        int st = 0;
        // datain's status is kept only when the caller asks for it.
        std::string out = captured([&] { st = datain(slot, rd, mode); });
        if (status) *status = st;
        return out;
    }
};

TEST(Datain, RecordColumnsImpliedDecimalsAndBlankFields)
{
    Reader t;
    // Field 1 without a decimal point (12345 in F8.2 is 123.45), field 2 blank,
    // a short record: the missing fields read 0.
    fixtures::write_text(t.dir / "g.pr",
                         profile_file("       12345          18.5\n" + simple(2.0) + "    \n"));
    t.read("g\n");
    // The third record, four blanks, ends the data, so two points are read; rmin and rmax are the
    // smallest and largest R read, 2 and 123.45.
    EXPECT_EQ(t.slot.n, 2);
    EXPECT_FLOAT_EQ(t.rd.work(1, 1), 123.45f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 2), 0.0f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 3), 18.5f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 9), 0.0f);
    EXPECT_FLOAT_EQ(t.rd.work(2, 1), 2.0f);
    EXPECT_FLOAT_EQ(t.rd.work(2, 8), 0.2f);
    EXPECT_FLOAT_EQ(t.rd.work(2, 9), 45.0f);
    EXPECT_EQ(t.slot.title, tambor::text::fit("A TEST GALAXY title", 40));
    EXPECT_EQ(t.slot.band, "R");
    EXPECT_EQ(t.slot.file, tambor::text::fit("g.pr", file_width));
    // A profile file, not a library.
    EXPECT_EQ(t.rd.library, 0);
    EXPECT_FLOAT_EQ(t.slot.rmin, 2.0f);
    EXPECT_FLOAT_EQ(t.slot.rmax, 123.45f);
}

TEST(Datain, FiveHundredPointsAtMostAndTheTerminator)
{
    Reader t;
    std::string many;
    // 600 records of R 1 to 600: only the first 500 are read, so rmax is 500.
    for (int j = 1; j <= 600; ++j) many += simple(j);
    fixtures::write_text(t.dir / "big.pr", profile_file(many));
    const std::string out = t.read("big.xx\n");  // the extension pr takes the place of any other
    EXPECT_EQ(t.slot.n, 500);
    EXPECT_FLOAT_EQ(t.slot.rmax, 500.0f);
    // Said once, naming the file as it was opened (the answers, read from a
    // file, are not echoed after the question).
    const std::string said =
        " The profile file big.pr holds more than 500 profile records: records from 501 on are not read.\n";
    // The message follows the prompt directly, and the prompt offers the defaults.
    EXPECT_NE(out.find("  (.pr Assumed / <none.pub" + std::string(32, ' ') + "> ) = " + said), std::string::npos)
        << out;
    // The first and last places of the message coincide: it is printed once.
    EXPECT_EQ(out.find(said), out.rfind(said)) << out;

    fixtures::write_text(t.dir / "none.pr", profile_file("\n" + simple(3.0)));
    // An empty line right after the headers ends the data before any point.
    t.read("none\n");
    EXPECT_EQ(t.slot.n, 0);
    EXPECT_FLOAT_EQ(t.slot.rmin, 0.0f);  // row 1: the terminator record
}

TEST(Datain, PositionAnglesContinuousInDifferenceModeOnly)
{
    Reader t;
    // Worked: a reads 170, 178, 3, 8 and, in mode 1, 3 and 8 become 183 and 188; b reads 10, 2,
    // 176, 170 and 176 and 170 become -4 and -10; mode 0 keeps the angles as read.
    fixtures::write_text(t.dir / "a.pr", profile_file(simple(1, 20, 170) + simple(2, 20, 178) +
                                                      simple(3, 20, 3) + simple(4, 20, 8)));
    fixtures::write_text(t.dir / "b.pr", profile_file(simple(1, 20, 10) + simple(2, 20, 2) +
                                                      simple(3, 20, 176) + simple(4, 20, 170)));
    const float a1[] = {170, 178, 183, 188}, b1[] = {10, 2, -4, -10};
    const float a0[] = {170, 178, 3, 8};
    t.read("a\n", 1);
    for (int j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(t.rd.work(j, 9), a1[j - 1]) << j;
    t.read("b\n", 1);
    for (int j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(t.rd.work(j, 9), b1[j - 1]) << j;
    t.read("a\n", 0);
    for (int j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(t.rd.work(j, 9), a0[j - 1]) << j;
}

TEST(Datain, MeanOnlyAndMajorOnlyProfiles)
{
    Reader t;
    // R 999 marks a record without a major-axis profile: the mean R, log R and R^(1/4) (1.5,
    // 0.176, 1.1) are copied into columns 1, 2 and 4.
    fixtures::write_text(t.dir / "mean.pr",
                         profile_file(record({999, 0, 19, 0, 1.5, 0.176, 1.1, 0.1, 20}) +
                                      record({0, 0, 20, 0, 2.5, 0.398, 1.25, 0.1, 20})));
    const std::string out = t.read("mean\n");
    EXPECT_NE(out.find(" This data have only a mean profile !\n"), std::string::npos);
    EXPECT_EQ(t.rd.ptype, "MEAN ");
    // The second record's R and log R are 0: it ends the data before the copy.
    EXPECT_EQ(t.slot.n, 1);
    EXPECT_FLOAT_EQ(t.rd.work(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 2), 0.176f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 4), 1.1f);

    fixtures::write_text(t.dir / "major.pr",
                         profile_file(record({1.5, 0.176, 19, 1.1, 999, 0, 0, 0.1, 20})));
    const std::string out2 = t.read("major\n");
    EXPECT_NE(out2.find(" This data have only a major-axis profile !\n"), std::string::npos);
    EXPECT_EQ(t.rd.ptype, "MAJOR");
    EXPECT_FLOAT_EQ(t.rd.work(1, 5), 1.5f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 7), 1.1f);

    // An ordinary profile leaves the type as it was.
    fixtures::write_text(t.dir / "plain.pr", profile_file(simple(1.0)));
    t.read("plain\n");
    EXPECT_EQ(t.rd.ptype, "MAJOR");
}

TEST(Datain, EastWestValuesOnlyInLibrariesThatSaySo)
{
    Reader t;
    // log R -3.2 and mean log R -3.0, with an E-W value of 33.5.
    const std::string rec = record({1.5, -3.2, 19, 1.1, 1.2, -3.0, 1.0, 0.1, 20, 33.5});
    fixtures::write_text(t.dir / "ew.pub", entry("NGC1", "east-west", 'V', "ccd E-W mu(E-W)", rec));
    fixtures::write_text(t.dir / "ew.pr", profile_file(rec));
    // Column 10 is preset so that any write to it shows.
    t.rd.work(1, 10) = 7.0f;
    t.read("ew.pr\n");
    EXPECT_FLOAT_EQ(t.rd.work(1, 2), -3.2f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 10), 7.0f);  // column 10 keeps what it had
    // The answers: the library, the object, and y to take the candidate offered.
    t.read("ew.pub\nNGC1\ny\n");
    EXPECT_EQ(t.rd.library, 1);
    // In the library entry both log R fields come out as -5, where the profile file kept -3.2.
    EXPECT_FLOAT_EQ(t.rd.work(1, 2), -5.0f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 6), -5.0f);
    EXPECT_FLOAT_EQ(t.rd.work(1, 10), 33.5f);
    EXPECT_EQ(t.rd.header, tambor::text::fit("ccd E-W mu(E-W)", header_width));
    EXPECT_EQ(t.slot.title, tambor::text::fit("NGC1      east-west", 40));
    EXPECT_EQ(t.slot.band, "V");
}

// Two entries of NGC 3115 and one of M31 in a library.
std::string library()
{
    return entry("NGC3115", "first", 'B', "ccd", simple(1.0) + simple(2.0)) +
           entry("M31", "other", 'R', "ccd", simple(5.0)) +
           entry("NGC3115", "second", 'V', "ccd", simple(3.0));
}

TEST(Datain, TakenEntriesOfTheSameLibrary)
{
    Reader t;
    fixtures::write_text(t.dir / "lib.pub", library());
    fixtures::write_text(t.dir / "lib2.pub", library());
    // taken records the entries already read, by their place in the library: entry 1 here.
    t.read("lib.pub\nNGC3115\ny\n");
    EXPECT_EQ(t.slot.band, "B");
    EXPECT_EQ(t.rd.taken[0], 1);
    // The same library again (an empty answer): the next entry of that name.
    t.read("\n\ny\n");
    EXPECT_EQ(t.slot.band, "V");
    EXPECT_EQ(t.slot.n, 1);
    EXPECT_EQ(t.rd.taken[1], 3);
    // Another library first, then the first again: the marks are ignored.
    t.read("lib2.pub\nM31\ny\n");
    // After another library the marks of the first no longer count: its first NGC3115 entry, band
    // B, is offered again.
    const std::string out = t.read("lib.pub\nNGC3115\ny\n");
    EXPECT_EQ(t.slot.band, "B");
    // A candidate is listed as its object in 10 columns, its text and its band followed by
    // "-band".
    EXPECT_NE(out.find(" NGC3115   first                 B-band\n"), std::string::npos);
}

TEST(Datain, TakenEntriesAlsoForLibraryNamesLongerThanTheDefaultsShow)
{
    Reader t;
    const std::string dir = "a-folder-with-a-rather-long-name/";
    std::filesystem::create_directory(t.dir / dir);
    // A name longer than the 40 columns shown.
    const std::string name = dir + "profiles.pub";  // 45 characters
    ASSERT_GT(name.size(), 40u);
    fixtures::write_text(t.dir / name, library());
    t.read(name + "\nNGC3115\ny\n");
    EXPECT_EQ(t.slot.band, "B");
    // The marks hold for the long name too: the second search takes the V entry.
    t.read(name + "\nNGC3115\ny\n");
    EXPECT_EQ(t.slot.band, "V");
    // An empty answer offers the whole name, not its first 40 characters.
    t.read("\nM31\ny\n");
    EXPECT_EQ(t.slot.band, "R");
    EXPECT_EQ(t.slot.file, tambor::text::fit(name, file_width));
}

TEST(Datain, ObjectNamesMatchExactly)
{
    Reader t;
    fixtures::write_text(t.dir / "lib.pub", library());
    int status = 0;
    // The object name is compared as written, so lowercase finds nothing; answering n to the retry
    // ends with declined.
    const std::string out = t.read("lib.pub\nngc3115\nn\n", 0, &status);
    EXPECT_EQ(status, declined);
    EXPECT_NE(out.find("\n No such galaxy found !\n  Retry ? ( <y> / n ) "), std::string::npos);
    // Passing over every candidate, then retrying from the source question.
    const std::string out2 = t.read("lib.pub\nNGC3115\nn\nn\n\n\nM31\ny\n", 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.slot.band, "R");
}

TEST(Datain, ReuseSearchesTheSameLibraryForAnotherObject)
{
    Reader t;
    fixtures::write_text(t.dir / "lib.pub", library());
    t.read("lib.pub\nNGC3115\ny\n");
    // With reuse set, datain skips the source question, so the answers start at the object; datain
    // clears reuse.
    t.rd.reuse = 1;
    const std::string out = t.read("M31\ny\n");
    EXPECT_EQ(t.slot.band, "R");
    EXPECT_EQ(t.rd.reuse, 0);
    EXPECT_EQ(out.find("Type Source filename"), std::string::npos);
}

TEST(Datain, MissingFileAskedAgainWithItsName)
{
    Reader t;
    fixtures::write_text(t.dir / "g.pr", profile_file(simple(1.0)));
    // galaxy.pr does not exist: datain rings the bell, names the file, and asks again offering
    // galaxy as the default; the second answer g is read.
    const std::string out = t.read("galaxy\ng\n");
    EXPECT_NE(out.find("\n \a\n  file { galaxy.pr           ... } does not exist !\n"), std::string::npos);
    EXPECT_NE(out.find("  (.pr Assumed / <galaxy" + std::string(34, ' ') + "> ) = "), std::string::npos);
    EXPECT_EQ(t.slot.n, 1);
}

TEST(Datain, BadRecordsEndTheRunNamingFileAndRecord)
{
    Reader t;
    // The bad field is in record 8: the first record, the title, the four headers, then
    // simple(1.0) as record 7.
    fixtures::write_text(t.dir / "bad.pr", profile_file(simple(1.0) + "        1.x0\n"));
    try {
        t.read("bad\n");
        FAIL() << "no failure";
    } catch (const tambor::Failure& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("bad.pr"), std::string::npos) << m;
        EXPECT_NE(m.find("record 8"), std::string::npos) << m;
    }
    // A file that ends after its first record fails.
    fixtures::write_text(t.dir / "short.pr", "only one record\n");
    EXPECT_THROW(t.read("short\n"), tambor::Failure);
    // 60 characters stop inside the entry's title record, so the entry cannot be read.
    fixtures::write_text(t.dir / "cut.pub", entry("A", "a", 'B', "ccd", simple(1.0)).substr(0, 60));
    EXPECT_THROW(t.read("cut.pub\nB\n"), tambor::Failure);
    EXPECT_THROW(t.read("cut.pub\n"), tambor::Failure);  // end of input at the object question
}

TEST(Copy, ColumnsIntoTheQuantities)
{
    Grid w;
    // Row 2 of the work table holds its column numbers, so each store value read back names the
    // column it came from.
    for (int c = 1; c <= 10; ++c) w(2, c) = static_cast<float>(c);
    Store s;
    // copy puts row 2 into point 2 of profile 3.
    copy(w, s, 3, 2);
    EXPECT_FLOAT_EQ(s.r(2, 3), 1);
    EXPECT_FLOAT_EQ(s.logr(2, 3), 2);
    EXPECT_FLOAT_EQ(s.mu(2, 3), 3);
    EXPECT_FLOAT_EQ(s.r4(2, 3), 4);
    EXPECT_FLOAT_EQ(s.rmean(2, 3), 5);
    EXPECT_FLOAT_EQ(s.logrmean(2, 3), 6);
    EXPECT_FLOAT_EQ(s.r4mean(2, 3), 7);
    EXPECT_FLOAT_EQ(s.ell(2, 3), 8);
    EXPECT_FLOAT_EQ(s.pa(2, 3), 9);
    EXPECT_FLOAT_EQ(s.ew(2, 3), 10);
}

// ---------------------------------------------------------------------------
// Filling the work table from a file standing after its title record, without
// the dialogue

// The file open past its first two records (a profile file's, or a library
// entry's header and title), as fill finds it.
tambor::rec::RecordFile past_title(const std::string& name, std::string_view what)
{
    // need reads the next record or fails, naming the record it wanted.
    auto in = tambor::rec::open(name, what);
    tambor::rec::need(in, "record 1");
    tambor::rec::need(in, "record 2");
    return in;
}

struct FillCase {
    const char* what;
    std::string text;    // the file
    int library;         // 1: a library entry whose header is `header`
    std::string header;
    int mode;
    int n;
    float rmin, rmax;
    // Held as floats; the row and column are cast back to int when checked.
    std::vector<std::array<float, 3>> cells;  // row, column, value
    std::string said;
    std::string ptype;   // after the fill, from "OLD  "
};

TEST(Fill, FromAProfileFileOrALibraryEntry)
{
    const std::string ew = record({1.5, -3.2, 19, 1.1, 1.2, -3.0, 1.0, 0.1, 20, 33.5});
    // Case 1: the records are read in file order (R 3, 1, 2), the empty line ends them so R 9 is
    // never read, and 178 then 3 gives 183 in mode 1; column 10 keeps its -1. In the E-W library
    // case a record without an E-W value writes 0 there; in the mean case the second record's own
    // R of 5 keeps the data going, and the mean R 2.5 is copied.
    const std::vector<FillCase> cases = {
        {"profile file, angles continuous in mode 1", profile_file(simple(3, 20, 170) + simple(1, 21, 178) +
                                                                   simple(2, 22, 3) + "\n" + simple(9)),
         0, "", 1, 3, 1, 3, {{1, 1, 3}, {2, 3, 21}, {3, 9, 183}, {3, 2, 0.2f}, {1, 10, -1}}, "", "OLD  "},
        {"profile file, mode 0", profile_file(simple(3, 20, 170) + simple(1, 21, 178) + simple(2, 22, 3)), 0,
         "", 0, 3, 1, 3, {{3, 9, 3}}, "", "OLD  "},
        {"library entry with E-W values", entry("NGC1", "east-west", 'V', "ccd E-W mu(E-W)", ew + simple(2.5)),
         1, "ccd E-W mu(E-W)", 0, 2, 1.5f, 2.5f,
         {{1, 2, -5}, {1, 6, -5}, {1, 10, 33.5f}, {2, 2, 0.25f}, {2, 10, 0}}, "", "OLD  "},
        {"the same records in a profile file", profile_file(ew), 0, "", 0, 1, 1.5f, 1.5f,
         {{1, 2, -3.2f}, {1, 6, -3.0f}, {1, 10, -1}}, "", "OLD  "},
        {"library entry of a mean profile only", entry("M1", "mean", 'B', "ccd",
                                                      record({999, 0, 19, 0, 1.5, 0.176, 1.1, 0.1, 20}) +
                                                          record({5, 0, 20, 0, 2.5, 0.398, 1.25, 0.1, 20})),
         1, "ccd", 0, 2, 1.5f, 2.5f, {{1, 1, 1.5f}, {2, 1, 2.5f}, {2, 2, 0.398f}, {2, 4, 1.25f}, {2, 3, 20}},
         " This data have only a mean profile !\n", "MEAN "},
        {"profile file of a major-axis profile only",
         profile_file(record({1.5, 0.176, 19, 1.1, 999, 0, 0, 0.1, 20}) + record({2.5, 0.398, 20, 1.25, 0, 0, 0, 0, 0})),
         0, "", 0, 2, 1.5f, 2.5f, {{1, 5, 1.5f}, {2, 6, 0.398f}, {2, 7, 1.25f}},
         " This data have only a major-axis profile !\n", "MAJOR"},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        fixtures::write_text(dir / "f", c.text);
        auto in = past_title(dir / "f", "the test file");
        Slot slot;
        Reading rd;
        rd.library = c.library;
        rd.header = tambor::text::fit(c.header, header_width);
        // ptype starts as "OLD  " to show that only mean-only and major-only data change it.
        rd.ptype = "OLD  ";
        // Set to show that fill clears it.
        rd.reuse = 1;
        // Preset so that the cases show whether fill writes column 10.
        for (int j = 1; j <= 3; ++j) rd.work(j, 10) = -1.0f;
        const std::string out = captured([&] { fill(in, slot, rd, c.mode); });
        EXPECT_EQ(out, c.said);
        EXPECT_EQ(rd.ptype, c.ptype);
        EXPECT_EQ(slot.n, c.n);
        EXPECT_FLOAT_EQ(slot.rmin, c.rmin);
        EXPECT_FLOAT_EQ(slot.rmax, c.rmax);
        EXPECT_EQ(rd.reuse, 0);
        for (const auto& [j, col, v] : c.cells)
            EXPECT_FLOAT_EQ(rd.work(static_cast<int>(j), static_cast<int>(col)), v) << j << "," << col;
    }
}

// The line for a profile cut at 500 records comes only when a 501st profile
// record is there, in a profile file or in a library entry; what follows the
// 500th record is looked at no further than its R and log R, and never ends
// the run.
TEST(Fill, ProfileRecordsBeyondTheLimitAreSaid)
{
    std::string five_hundred;
    for (int j = 1; j <= 500; ++j) five_hundred += simple(j);
    // A line longer than any record read.
    const std::string long_line(70000, '7');
    struct Case {
        const char* what;
        std::string after;  // what follows the 500th record
        bool said;
    };
    // Whatever follows the 500th record is said only when it reads as a profile record: the end of
    // the file, an empty or blank line, or R and log R both 0 say nothing; R 0 with log R 0.5,
    // fields that are no numbers, and a cut last line are said.
    const std::vector<Case> cases = {
        {"a 501st record", simple(501), true},
        {"a 501st record and more", simple(501) + simple(502) + simple(503), true},
        {"the end of the file", "", false},
        {"an end record, and records after it", record({0, 0, 21, 1, 1, 0.1, 1, 0.2, 45}) + simple(502), false},
        {"an empty line", "\n" + simple(502), false},
        {"a blank line with a carriage return", "      \r\n", false},
        {"a last line without its line end", simple(501).substr(0, 30), true},
        {"R 0 and log R not 0", record({0, 0.5, 21, 1, 1, 0.1, 1, 0.2, 45}), true},
        {"R and log R that are no numbers", "    abcdefgh ijklmnop\n", true},
        {"a line beyond any length", "       5.0" + long_line + "\n", true},
        {"a line beyond any length, R and log R 0", "        0.00    0.000 " + long_line + "\n", false},
    };
    for (const int library : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (library == 1 ? " (library entry)" : " (profile file)"));
            TempDir dir(true);
            // Names with blanks, so the message must give them whole.
            const std::string name = dir / (library == 1 ? "l i b.pub" : "a profile.pr");
            fixtures::write_text(name, library == 1 ? entry("NGC 3115", "cut", 'B', "ccd", five_hundred + c.after)
                                                    : profile_file(five_hundred + c.after));
            auto in = past_title(name, library == 1 ? "the profile library" : "the profile file");
            Slot slot;
            slot.title = tambor::text::fit("NGC 3115  cut", title_width);
            Reading rd;
            rd.library = library;
            const std::string out = captured([&] { fill(in, slot, rd, 0); });
            EXPECT_EQ(slot.n, 500);
            EXPECT_FLOAT_EQ(slot.rmax, 500.0f);
            // A library entry is named by the object in the slot's title, a profile file by its
            // name.
            const std::string source =
                library == 1 ? "The entry NGC 3115 of the profile library " + name : "The profile file " + name;
            EXPECT_EQ(out, c.said ? " " + source +
                                        " holds more than 500 profile records: records from 501 on are not read.\n"
                                  : "");
        }
    }
}

// At 499 records the 500th place may hold the end record: nothing is said.
TEST(Fill, FiveHundredRecordsAndTheEndRecordSayNothing)
{
    std::string records;
    for (int j = 1; j <= 499; ++j) records += simple(j);
    // 499 records, then an empty line in the 500th place and R 501 after it: the end record stops
    // the reading, so nothing is said and 499 points are read.
    records += "\n" + simple(501);
    TempDir dir(true);
    fixtures::write_text(dir / "f.pr", profile_file(records));
    auto in = past_title(dir / "f.pr", "the profile file");
    Slot slot;
    Reading rd;
    EXPECT_EQ(captured([&] { fill(in, slot, rd, 0); }), "");
    EXPECT_EQ(slot.n, 499);
}

// A stream that gives `text` and then fails with EIO, as a failing disk does.
struct FailingAfter {
    std::string text;
    std::size_t at = 0;
    // The read function of a stdio cookie: it hands out the text in pieces of at most size bytes,
    // then fails with EIO on every read.
    static ssize_t read(void* cookie, char* buf, std::size_t size)
    {
        auto* self = static_cast<FailingAfter*>(cookie);
        if (self->at == self->text.size()) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min(size, self->text.size() - self->at);
        std::memcpy(buf, self->text.data() + self->at, n);
        self->at += n;
        return static_cast<ssize_t>(n);
    }
};

// A read error after the 500th record is reported as such.
TEST(Fill, AReadErrorAfterTheLimitEndsTheRun)
{
    std::string records;
    for (int j = 1; j <= 500; ++j) records += simple(j);
    FailingAfter source{profile_file(records)};
    tambor::rec::RecordFile in;
    in.what = "the profile file";
    in.name = "f.pr";
    // fopencookie opens a read-only stream on the cookie; in.file takes the stream.
    in.file.reset(fopencookie(&source, "r", cookie_io_functions_t{&FailingAfter::read, nullptr, nullptr, nullptr}));
    ASSERT_TRUE(in.file);
    std::string r;
    // The two reads take the first record and the title, as past_title does.
    ASSERT_TRUE(tambor::rec::next(in, r));
    ASSERT_TRUE(tambor::rec::next(in, r));
    Slot slot;
    Reading rd;
    try {
        captured([&] { fill(in, slot, rd, 0); });
        FAIL() << "no failure";
    } catch (const tambor::Failure& e) {
        // Record 506 is the 500th profile record after the six leading records; the read past it
        // fails, and the message ends with the text of EIO.
        EXPECT_STREQ(e.what(), "cannot read the profile file f.pr after record 506: Input/output error");
    }
}

}  // namespace
