// A run state built outside the program's main routine: its contour records
// kept off the files it read, and its command prompt's help listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "image_fixtures.hpp"
#include "mufit.hpp"
#include "readfiles.hpp"

namespace {

using namespace tambor::mufit;
using fixtures::captured;
using fixtures::StdinFrom;
using fixtures::TempDir;
using MufitRun = tambor::mufit::Run;  // the test fixture has a Run of its own

// The contour records lead into the run that holds them: no copy or move
// could leave them with another run's list of files read.
static_assert(!std::is_copy_constructible_v<MufitRun> && !std::is_move_constructible_v<MufitRun>);
static_assert(!std::is_copy_assignable_v<MufitRun> && !std::is_move_assignable_v<MufitRun>);

TEST(RunState, BuiltAnywhereItKeepsTheContourRecordsOffItsInputs)
{
    TempDir dir(true);
    fixtures::write_text("ChiEll.dat", "a profile source\n");
    MufitRun r;
    std::FILE* source = std::fopen("ChiEll.dat", "r");
    ASSERT_NE(source, nullptr);
    tambor::inputs::note(r.reading.read, source);
    std::fclose(source);
    const std::string out = captured([&] { put_record(r.records, "a contour record"); });
    EXPECT_EQ(out, " ChiEll.dat is a file this run read: this run writes no contour records\n");
    EXPECT_EQ(fixtures::file_bytes("ChiEll.dat"), "a profile source\n");
    EXPECT_TRUE(r.records.off);
}

TEST(CommandPrompt, QuestionMarkPrintsTheHelpListing)
{
    TempDir dir;
    const std::string listing = captured([] { help(); });
    ASSERT_NE(listing.find(" OPTIONS:  ? = Type this HELP listing"), std::string::npos);
    for (int mode : {0, 1}) {
        MufitRun r;
        r.mode = mode;
        StdinFrom in(dir, "?\nq\n");
        Next next = Next::menu;
        const std::string out = captured([&] { next = command_loop(r); });
        EXPECT_EQ(out, "command: " + listing + "command: ") << "mode " << mode;
        EXPECT_EQ(next, Next::quit);
    }
}

}  // namespace
