// Opening a new text output file, the overwrite question for one that is
// already there, and the file taking its name only when it is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "failure.hpp"
#include "field.hpp"
#include "image_fixtures.hpp"
#include "pending.hpp"
#include "subio.hpp"

namespace tambor {
namespace {

namespace fs = std::filesystem;
using fixtures::captured;
using fixtures::file_bytes;
using fixtures::StdinFrom;
using fixtures::TempDir;
using fixtures::write_text;

class Opniaf : public testing::Test {
protected:
    TempDir dir;
    std::string base = dir / "m31.fits";
    std::string table = dir / "m31.fits.ap";

    // Runs opniaf on `base` with the extension "ap" and returns what it printed.
    std::string run(NewTextFile& file, std::string& fname, int& code)
    {
        return captured([&] { opniaf(base, "ap", fname, file, code); });
    }

    std::string question() const
    {
        return "\n##### ERROR: File already exists! ... " + table +
               "\n      May I overwrite? (y/<n>) \n";
    }

    // The names in the folder other than `except`: no temporary file may be
    // left behind.
    std::vector<std::string> others(std::initializer_list<std::string> except = {}) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().string();
            if (std::find(except.begin(), except.end(), n) == except.end() &&
                e.path().filename() != "stdin.txt")
                names.push_back(e.path().filename().string());
        }
        return names;
    }
};

TEST_F(Opniaf, CreatesANewFileSilently)
{
    NewTextFile file;
    std::string fname(80, '#');
    int code = -1;
    EXPECT_EQ(run(file, fname, code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fname, text::fit(table, 80));
    ASSERT_TRUE(file.file);
    std::fputs("row 1\n", file.file.get());
    // Under its own name only once kept.
    EXPECT_FALSE(fs::exists(table));
    EXPECT_EQ(keep(file), 0);
    EXPECT_EQ(file_bytes(table), "row 1\n");
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

// keep_first cuts off what follows the whole part, also what is still in
// the stream's buffer, before the file takes its name.
TEST_F(Opniaf, KeepFirstKeepsTheWholePartOnly)
{
    NewTextFile file;
    std::string fname(80, ' ');
    int code = -1;
    run(file, fname, code);
    ASSERT_EQ(code, 0);
    std::fputs("row 1\nrow 2\n", file.file.get());
    std::fflush(file.file.get());
    std::fputs("header of the next\nrow 3 cut", file.file.get());
    EXPECT_EQ(keep_first(file, 12), 0);
    EXPECT_EQ(file_bytes(table), "row 1\nrow 2\n");
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

// A run that fails before keeping its file leaves nothing: neither the file
// nor its temporary.
TEST_F(Opniaf, AFileNotKeptLeavesNothing)
{
    {
        NewTextFile file;
        std::string fname(80, ' ');
        int code = -1;
        run(file, fname, code);
        ASSERT_EQ(code, 0);
        std::fputs("header only\n", file.file.get());
        std::fflush(file.file.get());
        EXPECT_EQ(others().size(), 1u);  // the temporary file
    }
    EXPECT_EQ(others(), std::vector<std::string>{});
}

// A file of the same name that appears while the new one is written is left
// as it is: the new file is dropped and keep() says so.
TEST_F(Opniaf, AFileThatAppearedMeanwhileIsNotReplaced)
{
    NewTextFile file;
    std::string fname(80, ' ');
    int code = -1;
    run(file, fname, code);
    ASSERT_EQ(code, 0);
    std::fputs("new\n", file.file.get());
    write_text(table, "another run's table\n");
    EXPECT_EQ(keep(file), EEXIST);
    EXPECT_EQ(file_bytes(table), "another run's table\n");
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

TEST_F(Opniaf, BaseNameLosesItsTrailingBlanks)
{
    base += "     ";
    NewTextFile file;
    std::string fname(80, ' ');
    int code = -1;
    run(file, fname, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(keep(file), 0);
    EXPECT_TRUE(fs::exists(table));
}

TEST_F(Opniaf, OverwritesAnExistingFileOnlyAfterALowerCaseY)
{
    const std::string old = "an older aperture table, longer than the new one\n";
    struct Case {
        std::string answers;
        bool overwrite;
    };
    const Case cases[] = {
        {"y\n", true}, {"yes please\n", true}, {"n\n", false},
        {"Y\n", false}, {"\n", false},          {" y\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.answers + "\"");
        write_text(table, old);
        StdinFrom in(dir, c.answers);
        NewTextFile file;
        std::string fname(80, ' ');
        int code = -1;
        EXPECT_EQ(run(file, fname, code), question());
        EXPECT_EQ(fname, text::fit(table, 80));
        if (c.overwrite) {
            EXPECT_EQ(code, 0);
            ASSERT_TRUE(file.file);
            std::fputs("new\n", file.file.get());
            // The old file stays until the new one is kept, then gives way.
            EXPECT_EQ(file_bytes(table), old);
            EXPECT_EQ(keep(file), 0);
            EXPECT_EQ(file_bytes(table), "new\n");
        } else {
            EXPECT_EQ(code, EEXIST);
            EXPECT_FALSE(file.file);
            EXPECT_EQ(file_bytes(table), old);
        }
        EXPECT_EQ(others({table}), std::vector<std::string>{});
    }
}

TEST_F(Opniaf, EndOfInputAtTheQuestionEndsTheRunAndKeepsTheFile)
{
    write_text(table, "keep me\n");
    StdinFrom in(dir, "");
    NewTextFile file;
    std::string fname(80, ' ');
    int code = -1;
    EXPECT_THROW(run(file, fname, code), Failure);
    EXPECT_FALSE(file.file);
    EXPECT_EQ(file_bytes(table), "keep me\n");
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

// The user agreed to replace the file, but the run fails before its end:
// the old file is as it was.
TEST_F(Opniaf, AReplacementNotKeptLeavesTheOldFile)
{
    write_text(table, "keep me\n");
    {
        StdinFrom in(dir, "y\n");
        NewTextFile file;
        std::string fname(80, ' ');
        int code = -1;
        run(file, fname, code);
        ASSERT_EQ(code, 0);
        std::fputs("half a table\n", file.file.get());
    }
    EXPECT_EQ(file_bytes(table), "keep me\n");
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

TEST_F(Opniaf, AFileThatCannotBeCreatedIsNotCalledExisting)
{
    base = dir / "no-such-directory/m31.fits";
    const std::string name = base + ".ap";
    StdinFrom in(dir, "y\n");
    NewTextFile file;
    std::string fname(80, ' ');
    int code = 0;
    const std::string out = run(file, fname, code);
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(file.file);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_NE(out.find(name), std::string::npos) << out;
    EXPECT_NE(out.find(std::strerror(ENOENT)), std::string::npos) << out;
    EXPECT_EQ(out.find("already exists"), std::string::npos) << out;
    EXPECT_EQ(out.find("overwrite"), std::string::npos) << out;
    // The answer was not read.
    EXPECT_EQ(std::getc(stdin), 'y');
}

// Every temporary name beside the file taken, for a new file and for a
// replacement the user agreed to: a result of its own, never the EEXIST of a
// declined replacement.
TEST_F(Opniaf, NoFreeTemporaryNameIsNotADeclinedReplacement)
{
    for (int k = 0; k < 100; ++k) write_text(pending::temp_name(table, k), "");
    for (const bool existing : {false, true}) {
        if (existing) write_text(table, "the older table");
        StdinFrom in(dir, "y\n");
        NewTextFile file;
        std::string fname(80, ' ');
        int code = 0;
        const std::string out = run(file, fname, code);
        EXPECT_EQ(code, pending::no_free_name) << existing;
        EXPECT_FALSE(file.file);
        if (!existing) {
            EXPECT_NE(out.find("Cannot create file " + table + ": no free temporary name beside it"),
                      std::string::npos) << out;
            EXPECT_FALSE(fs::exists(table));
        } else {
            EXPECT_EQ(file_bytes(table), "the older table");
        }
    }
}

TEST_F(Opniaf, ADirectoryInTheWayIsNotOverwritten)
{
    fs::create_directory(table);
    StdinFrom in(dir, "y\n");
    NewTextFile file;
    std::string fname(80, ' ');
    int code = 0;
    EXPECT_EQ(run(file, fname, code), question());
    EXPECT_NE(code, 0);
    EXPECT_FALSE(file.file);
    EXPECT_TRUE(fs::is_directory(table));
    EXPECT_EQ(others({table}), std::vector<std::string>{});
}

// A name longer than the caller's field: the field shows it cut, but the file
// made is the whole name, never the file the cut name would point at (here
// the image itself, whose name fills the field).
TEST_F(Opniaf, ALongNameIsNeverCut)
{
    const std::string image = dir / "m31.fits";
    write_text(image, "image");
    base = image;
    table = image + ".ap";
    std::string fname(image.size(), ' ');  // cut, it would name the image
    StdinFrom in(dir, "y\n");                 // an answer, should it be asked
    NewTextFile file;
    int code = -1;
    EXPECT_EQ(run(file, fname, code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fname, image);
    ASSERT_TRUE(file.file);
    std::fputs("table\n", file.file.get());
    EXPECT_EQ(keep(file), 0);
    EXPECT_EQ(file_bytes(table), "table\n");
    EXPECT_EQ(file_bytes(image), "image");
}

}  // namespace
}  // namespace tambor
