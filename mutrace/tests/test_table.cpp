// The profile table reader on small tables made by the tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edit.hpp"
#include "failure.hpp"
#include "image_fixtures.hpp"
#include "table.hpp"

namespace tambor::mutrace {
namespace {

namespace fs = std::filesystem;

// Builds profile tables: a header of 11 records and fixed-column data rows.
struct TableText {
    std::string title = "SAMPLE";
    std::string band = "B";
    // Read as fixed-width integer fields starting at column 25 of record 4. counts_of fills it
    // with one eight-column field per profile.
    std::string counts;  // columns 25 on of record 4
    std::vector<std::string> rows;

    // Joins the records into the table text. A negative `records` gives the whole table; otherwise
    // only the first `records` lines are kept, which makes the truncated tables. A count past the
    // end is clamped to the records there are.
    std::string text(int records = -1) const
    {
        std::vector<std::string> rec;
        rec.push_back("Title      : " + title);
        rec.push_back("Band : " + band);
        rec.push_back("(record 3 is not read)");
        rec.push_back(std::string(24, ' ') + counts);
        // Records 5 to 11 are filler, so the first data row is record 12. The error messages the
        // tests expect rely on that number.
        for (int r = 5; r <= 11; ++r) rec.push_back("header record " + std::to_string(r));
        rec.insert(rec.end(), rows.begin(), rows.end());
        std::string s;
        const std::size_t n = records < 0 ? rec.size() : static_cast<std::size_t>(records);
        for (std::size_t i = 0; i < n && i < rec.size(); ++i) s += rec[i] + "\n";
        return s;
    }
};

// Each count is right-justified in eight columns, so {120, 95} gives "     120      95".
std::string counts_of(std::initializer_list<int> n)
{
    std::string s;
    for (int v : n) s += fmt::I(v, 8);
    return s;
}

// A data row: R, log R, R^(1/4), then surface brightness values, F8.3 each.
std::string row_of(double r, std::initializer_list<double> mu)
{
    // For r = 5 the second field is log10 5 = 0.69897, written as 0.699. The first test expects
    // that value at radius[9][1].
    std::string s = fmt::F(r, 8, 3) + fmt::F(std::log10(r), 8, 3) + fmt::F(std::pow(r, 0.25), 8, 3);
    for (double m : mu) s += fmt::F(m, 8, 3);
    return s;
}

class Table : public testing::Test {
protected:
    fixtures::TempDir dir;

    // Every call writes the same file t.prf, replacing the previous table in the fixture's
    // temporary directory.
    std::string write(const std::string& text)
    {
        const std::string p = dir / "t.prf";
        fixtures::write_text(p, text);
        return p;
    }
    // Reads the whole table; returns the Failure message, "" when it was read.
    std::string read(const std::string& text, ProfileTable& t)
    {
        // The table is read in file order: title, then the counts of record 4, then the rows. The
        // rows can only be read once the counts say how many there are.
        try {
            TableFile in = open_table(write(text));
            t.title = read_title(in);
            read_counts(in, t);
            read_rows(in, t);
        } catch (const Failure& e) {
            return e.what();
        }
        return "";
    }
};

// The largest count (120) sets nmax and the number of rows read. Row j = 120 has R = 0.5 * 120 =
// 60 and mu = 18 + 0.05 * 120 = 24. For row 95 the second mu is 19 + 0.05 * 95 = 23.75.
TEST_F(Table, CountsAboveTheProfilesChooseProfilesAndRows)
{
    TableText tt;
    tt.counts = counts_of({120, 95});
    for (int j = 1; j <= 120; ++j) tt.rows.push_back(row_of(0.5 * j, {18 + 0.05 * j, 19 + 0.05 * j}));
    ProfileTable t;
    ASSERT_EQ(read(tt.text(), t), "");
    EXPECT_EQ(t.title, "SAMPLE" + std::string(34, ' '));
    EXPECT_EQ(t.band, "B ");
    EXPECT_EQ(t.nprof, 2);
    EXPECT_EQ(t.nmax, 120);
    EXPECT_EQ(t.n[0], 120);
    EXPECT_EQ(t.n[1], 95);
    ASSERT_EQ(t.radius.size(), 120u);
    EXPECT_FLOAT_EQ(t.radius[119][0], 60.0f);
    EXPECT_FLOAT_EQ(t.radius[9][1], 0.699f);
    EXPECT_FLOAT_EQ(t.mu[119][0], 24.0f);
    EXPECT_FLOAT_EQ(t.mu[94][1], 23.75f);
}

// With counts 0, 80 and 60 the test expects two profiles. The zero-count column is kept, and the
// third column is never stored, so mu[79][2] stays 0. nmax is the largest count read, 80.
TEST_F(Table, LeadingZeroCountLeavesItsColumnInThePlotAndDropsTheLast)
{
    TableText tt;
    tt.counts = counts_of({0, 80, 60});
    // The third column is never read: it may hold anything.
    for (int j = 1; j <= 80; ++j) tt.rows.push_back(row_of(j, {20, 21}) + " garbage");
    ProfileTable t;
    ASSERT_EQ(read(tt.text(), t), "");
    EXPECT_EQ(t.nprof, 2);
    EXPECT_EQ(t.nmax, 80);
    EXPECT_FLOAT_EQ(t.mu[79][1], 21.0f);
    EXPECT_FLOAT_EQ(t.mu[79][2], 0.0f);
}

// A single count of 3 gives one profile of three rows. The third row's four fields fill columns 1
// to 32, and 48 blanks bring it to column 80, so "xyz" starts at column 81.
TEST_F(Table, FieldsAsFortranReadsThem)
{
    TableText tt;
    tt.counts = "       3";
    // No decimal point: a whole number; blanks inside a field are ignored; an
    // all-blank field is 0; a short record reads as blanks; columns after 80
    // are not read.
    tt.rows = {"       1" "    0.00" "       1" "   20.5 ",
               "   2.000" "        " "   1.189",
               "       3" "    0.47" "   1.316" "  2 1. 5" + std::string(48, ' ') + "xyz"};
    ProfileTable t;
    ASSERT_EQ(read(tt.text(), t), "");
    EXPECT_FLOAT_EQ(t.radius[0][0], 1.0f);
    EXPECT_FLOAT_EQ(t.radius[0][2], 1.0f);
    EXPECT_FLOAT_EQ(t.mu[0][0], 20.5f);
    EXPECT_FLOAT_EQ(t.radius[1][1], 0.0f);
    EXPECT_FLOAT_EQ(t.mu[1][0], 0.0f);
    EXPECT_FLOAT_EQ(t.mu[2][0], 21.5f);
}

// The title is cut to its first 40 characters. The test also expects the band label to be exactly
// 30 characters long.
TEST_F(Table, TitleBandAndYLabel)
{
    TableText tt;
    tt.title = "NGC 4565 R band, 2 nights; the title ends here at 40|cut";
    tt.band = "B";
    tt.counts = counts_of({1});
    tt.rows = {row_of(1, {20})};
    ProfileTable t;
    ASSERT_EQ(read(tt.text(), t), "");
    EXPECT_EQ(t.title, "NGC 4565 R band, 2 nights; the title end");
    EXPECT_EQ(y_label(t.band), "\\gm\\dB \\u  (mag arcsec\\u-2\\d) ");
    EXPECT_EQ(y_label(t.band).size(), 30u);
}

// Opening a missing table must fail with the path in the message, and must leave no file behind.
TEST_F(Table, MissingTableIsReportedAndNotCreated)
{
    const fs::path p = dir.path() / "galaxy.prf";
    try {
        open_table(p.string());
        FAIL() << "opened";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(p));
}

// A table that cannot be read is no short table: the message names the
// file and the reason (here a directory in the table's place).
TEST_F(Table, AReadErrorNamesTheReason)
{
    // A directory in the table's place makes the first read fail with EISDIR. No record has been
    // read yet, so the message says "after record 0".
    const fs::path p = dir.path() / "galaxy.prf";
    fs::create_directory(p);
    try {
        TableFile in = open_table(p.string());
        read_title(in);
        FAIL() << "read";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot read the profile table " + p.string() + " after record 0: " + std::strerror(EISDIR));
    }
}

TEST_F(Table, TruncatedTablesNameTheMissingRecord)
{
    TableText tt;
    tt.counts = counts_of({3});
    tt.rows = {row_of(1, {20}), row_of(2, {21}), row_of(3, {22})};
    struct C {
        int records;
        const char* missing;
    };
    // Each case keeps only the first `records` lines. Keeping 11 leaves the whole header but no
    // rows. Keeping 13 leaves rows 1 and 2, so the reader is missing row 3 of 3.
    for (const C& c : {C{0, "record 1 (the title)"}, C{3, "record 4 (the point counts)"},
                       C{9, "record 10"}, C{11, "data row 1 of 3"}, C{13, "data row 3 of 3"}}) {
        ProfileTable t;
        const std::string msg = read(tt.text(c.records), t);
        EXPECT_NE(msg.find(c.missing), std::string::npos) << c.records << ": " << msg;
        EXPECT_NE(msg.find("ends after record " + std::to_string(c.records)), std::string::npos) << msg;
    }
}

TEST_F(Table, FieldsThatAreNotNumbersNameTheRecord)
{
    struct C {
        std::string counts;
        std::string row;
        const char* record;
    };
    // A field that is not a number is reported by its record. The counts are in record 4; the
    // first data row is record 12, whether the bad field is its R or its mu.
    for (const C& c : {C{"     1x1", row_of(1, {20}), "record 4"},
                       C{counts_of({1}), "   abc  " + row_of(1, {20}).substr(8), "record 12"},
                       C{counts_of({1}), row_of(1, {}) + "  20.x  ", "record 12"}}) {
        TableText tt;
        tt.counts = c.counts;
        tt.rows = {c.row};
        ProfileTable t;
        const std::string msg = read(tt.text(), t);
        EXPECT_NE(msg.find(c.record), std::string::npos) << msg;
    }
}

TEST_F(Table, AThousandRowsAtMost)
{
    // The second profile's count alone decides the number of rows. 1000 rows are accepted and 1001
    // are refused.
    for (int n : {1000, 1001}) {
        TableText tt;
        tt.counts = counts_of({5, n});
        for (int j = 1; j <= n; ++j) tt.rows.push_back(row_of(j, {20, 21}));
        ProfileTable t;
        const std::string msg = read(tt.text(), t);
        if (n == 1000) {
            EXPECT_EQ(msg, "");
            EXPECT_EQ(t.mu.size(), 1000u);
        } else {
            EXPECT_NE(msg.find("1001 points, more than the 1000 rows"), std::string::npos) << msg;
        }
    }
}

TEST_F(Table, NoProfileToPlot)
{
    // Each case is expected to report "no profile". The empty string leaves record 4 with only its
    // 24 leading blanks, so no count field holds anything.
    for (const std::string& counts : {counts_of({0, 0}), counts_of({-5, 0, -1}), std::string()}) {
        TableText tt;
        tt.counts = counts;
        tt.rows = {row_of(1, {20})};
        ProfileTable t;
        const std::string msg = read(tt.text(), t);
        EXPECT_NE(msg.find("no profile"), std::string::npos) << msg;
    }
}

}  // namespace
}  // namespace tambor::mutrace
