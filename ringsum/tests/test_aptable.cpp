// The aperture table at an end other than the normal one: which endings keep
// the records measured, cut after the last whole record, and what the console
// says then.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "aptable.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "images.hpp"
#include "subio.hpp"

using namespace tambor;
using namespace tambor::ringsum;

namespace {

namespace fs = std::filesystem;

const std::string header = " Obj   Xc     Yc     peak   D(\")   Npix   F     Count";
const std::string record1 = "   1  20.33  25.58   574.38  7.0    38.9 2.0   10.52405      Ok ";
const std::string record2 = "   1  20.33  25.58   574.38  8.0    49.8 2.0   11.11806      Ok ";
const std::string two_records = header + "\n" + record1 + "\n" + record2 + "\n";

enum class Ending { answer, table_write, batch_stopped };

struct Case {
    const char* what;
    bool interactive;
    Ending ending;
    int records;     // records written before the end (each object begun anew after them)
    bool appeared;   // a file of the table's name appeared during the run
    bool kept;       // the table takes its name with the records
    const char* console;
};

const Case cases[] = {
    {"an answer ends a session", true, Ending::answer, 2, false, true,
     "\n The aperture table ./m51.fits.ap keeps the 2 records measured.\n"},
    {"one record", true, Ending::answer, 1, false, true,
     "\n The aperture table ./m51.fits.ap keeps the 1 record measured.\n"},
    {"a session without records", true, Ending::answer, 0, false, false, ""},
    {"a failed write of the table", true, Ending::table_write, 2, false, false, ""},
    {"a batch stopped by a circle off the image", false, Ending::batch_stopped, 2, false, true,
     "\n The aperture table ./m51.fits.ap keeps the 2 records measured.\n"},
    {"a batch that failed otherwise", false, Ending::answer, 2, false, false, ""},
    {"a table that appeared meanwhile stays", true, Ending::answer, 2, true, false,
     "\n The aperture table ./m51.fits.ap could not be kept: File exists\n"},
};

const std::string appeared = "written by another run\n";

TEST(ApertureTable, AnEndOtherThanTheNormalOneKeepsTheWholeRecords)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir(true);
        {
            NewTextFile file;
            std::string fname(80, ' ');
            int code = -1;
            opniaf("./m51.fits", "ap", fname, file, code);
            ASSERT_EQ(code, 0);
            ApertureTable t = aperture_table(file, c.interactive);

            bool went_on = false;  // the ending went on as it came
            const std::string console = fixtures::captured([&] {
                try {
                    measure_into(file, t, [&] {
                        write_line(t, header, false);
                        const std::string* records[] = {&record1, &record2};
                        for (int k = 0; k < c.records; ++k) write_line(t, *records[k], true);
                        // The next object begun: its header, not measured yet.
                        write_line(t, header, false);
                        if (c.appeared) fixtures::write_text("m51.fits.ap", appeared);
                        switch (c.ending) {
                        case Ending::answer: fail("cannot read \"x\" as a number");
                        case Ending::table_write: throw TableNotWritten("cannot write the table");
                        case Ending::batch_stopped: throw BatchStopped("the batch stopped there");
                        }
                    });
                } catch (const TableNotWritten&) {
                    went_on = c.ending == Ending::table_write;
                } catch (const BatchStopped&) {
                    went_on = c.ending == Ending::batch_stopped;
                } catch (const Failure&) {
                    went_on = c.ending == Ending::answer;
                }
            });
            EXPECT_TRUE(went_on);
            EXPECT_EQ(console, c.console);
            const std::string want = c.records == 1 ? header + "\n" + record1 + "\n" : two_records;
            if (c.kept)
                EXPECT_EQ(fixtures::file_bytes("m51.fits.ap"), want);
            else if (c.appeared)
                EXPECT_EQ(fixtures::file_bytes("m51.fits.ap"), appeared);
            else
                EXPECT_FALSE(fs::exists("m51.fits.ap"));
        }
        // Once the run is over (its table gone), no temporary file stays.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename(), "m51.fits.ap");
    }
}

// A line that cannot be written, on a disk without room: a record of the
// interactive mode, flushed as it is written, and a batch line on a stream
// without a buffer.  The failure names the table and the system's reason.
TEST(ApertureTable, AFailedWriteNamesTheTable)
{
    struct Write {
        const char* what;
        bool interactive, record;
    };
    for (const Write& w : {Write{"a record of the interactive mode", true, true},
                           Write{"a header line of a batch", false, false}}) {
        SCOPED_TRACE(w.what);
        const TextFile full(std::fopen("/dev/full", "w"));
        ASSERT_TRUE(full);
        if (!w.interactive) std::setvbuf(full.get(), nullptr, _IONBF, 0);
        ApertureTable t;
        t.file = full.get();
        t.name = "./m51.fits.ap";
        t.through = w.interactive;
        try {
            write_line(t, w.record ? record1 : header, w.record);
            ADD_FAILURE() << "written";
        } catch (const TableNotWritten& e) {
            EXPECT_STREQ(e.what(), "cannot write the aperture table ./m51.fits.ap: No space left on device");
        }
        EXPECT_EQ(t.records, 0);
    }
}

}  // namespace
