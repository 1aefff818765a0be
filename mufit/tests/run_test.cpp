// A run state built outside the program's main routine, and its command
// prompt: the help listing of "?".
#include <gtest/gtest.h>

#include <string>

#include "image_fixtures.hpp"
#include "mufit.hpp"

namespace {

using namespace tambor::mufit;
using fixtures::captured;
using fixtures::StdinFrom;
using fixtures::TempDir;
using MufitRun = tambor::mufit::Run;  // the test fixture has a Run of its own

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
