// The fixed-column record reader: records in order, fields from their own
// columns, and every failure naming the file and the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "failure.hpp"
#include "image_fixtures.hpp"
#include "records.hpp"

namespace tambor {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_text;

class Records : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "p.pr";

    rec::RecordFile open_text(const std::string& text)
    {
        write_text(path, text);
        return rec::open(path, "the profile file");
    }
};

// The message of the Failure that `body` throws, "" when it throws none.
template <class F>
std::string failure_of(F&& body)
{
    try {
        body();
    } catch (const Failure& e) {
        return e.what();
    }
    return "";
}

TEST_F(Records, FieldsFromTheirOwnColumnsOfEachRecord)
{
    rec::RecordFile f = open_text("head\n    1234   2.5  x NGC\n\n");
    std::string r;
    ASSERT_TRUE(rec::next(f, r));
    EXPECT_EQ(r, "head");
    EXPECT_EQ(f.record, 1);
    r = rec::need(f, "record 2");
    EXPECT_EQ(f.record, 2);
    EXPECT_EQ(rec::I(f, r, 1, 8), 1234);
    EXPECT_FLOAT_EQ(rec::F4(f, r, 1, 8, 2), 12.34f);  // implied decimals
    EXPECT_DOUBLE_EQ(rec::F(f, r, 9, 6, 0), 2.5);
    EXPECT_EQ(rec::A(r, 19, 5), "NGC  ");             // short record: blanks beyond its end
    EXPECT_DOUBLE_EQ(rec::F(f, r, 30, 10, 2), 0.0);    // all-blank field
    ASSERT_TRUE(rec::next(f, r));                       // an empty record is a record
    EXPECT_EQ(r, "");
    EXPECT_EQ(f.record, 3);
    EXPECT_FALSE(rec::next(f, r));  // end of file: no record, no failure
    EXPECT_EQ(f.record, 3);
}

TEST_F(Records, LastRecordWithoutLineEndIsARecord)
{
    rec::RecordFile f = open_text("one\ntwo");
    std::string r;
    ASSERT_TRUE(rec::next(f, r));
    ASSERT_TRUE(rec::next(f, r));
    EXPECT_EQ(r, "two");
    EXPECT_FALSE(rec::next(f, r));
}

// A look at the start of a record: its first columns only, a record beyond
// any length included, without the line end or a carriage return before it.
TEST_F(Records, StartOfARecordWithoutItsLength)
{
    const struct {
        std::string text, start;
        bool got;
    } cases[] = {
        {"head\n", "head", true},
        {"head\r\n", "head", true},
        {"head\r", "head", true},
        {"\n", "", true},
        {"a record longer than the look\n", "a recor", true},
        {std::string(100000, 'x'), "xxxxxxx", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        rec::RecordFile f = open_text(c.text);
        std::string r = "stale";
        EXPECT_EQ(rec::next_start(f, 7, r), c.got) << c.text.substr(0, 40);
        EXPECT_EQ(r, c.start) << c.text.substr(0, 40);
        EXPECT_EQ(f.record, c.got ? 1 : 0);
    }
}

TEST_F(Records, EveryFailureNamesTheFileAndTheRecord)
{
    const std::string file = "the profile file " + path;
    struct Case {
        std::string text;
        std::function<void(rec::RecordFile&)> read;
        std::string message;
    };
    const Case cases[] = {
        {"a\nb\n", [](rec::RecordFile& f) { rec::need(f, "r1"); rec::need(f, "r2"); rec::need(f, "the title"); },
         file + " ends after record 2: the title is missing"},
        {"", [](rec::RecordFile& f) { rec::need(f, "record 1"); },
         file + " ends after record 0: record 1 is missing"},
        {"x\n  12x4\n",
         [](rec::RecordFile& f) { rec::need(f, "1"); rec::I(f, rec::need(f, "2"), 1, 8); },
         file + ", record 2: cannot read \"12x4\" in columns 1-8 as a number"},
        {"   1.5.2\n", [](rec::RecordFile& f) { rec::F4(f, rec::need(f, "1"), 1, 8, 2); },
         file + ", record 1: cannot read \"1.5.2\" in columns 1-8 as a number"},
        {"     abc\n", [](rec::RecordFile& f) { rec::F(f, rec::need(f, "1"), 4, 5, 0); },
         file + ", record 1: cannot read \"abc\" in columns 4-8 as a number"},
        {"a\n", [](rec::RecordFile& f) { rec::need(f, "1"); rec::fail_at(f, "too many points"); },
         file + ", record 1: too many points"},
    };
    for (const Case& c : cases) {
        const std::string msg = failure_of([&] {
            rec::RecordFile f = open_text(c.text);
            c.read(f);
        });
        EXPECT_EQ(msg, c.message) << c.text;
    }
}

TEST_F(Records, MissingFileIsReportedAndNotCreated)
{
    const std::string p = dir / "none.pr";
    EXPECT_FALSE(rec::try_open(p, "the profile file"));
    EXPECT_EQ(failure_of([&] { rec::open(p, "the profile file"); }),
              "the profile file " + p + " does not exist");
    EXPECT_FALSE(fs::exists(p));
}

TEST_F(Records, ReadErrorIsNoEndOfFile)
{
    // A folder opens for reading but every read of it fails.
    rec::RecordFile f = rec::open(dir.path().string(), "the profile library");
    std::string r;
    EXPECT_EQ(failure_of([&] { rec::next(f, r); }),
              "cannot read the profile library " + dir.path().string() + " after record 0: Is a directory");
}

}  // namespace
}  // namespace tambor
