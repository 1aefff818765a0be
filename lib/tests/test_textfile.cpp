// Opening a new text output file, and the overwrite question for one that is
// already there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "failure.hpp"
#include "field.hpp"
#include "subio.hpp"

namespace tambor {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class Opniaf : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "opniaf-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        base = (dir / "m31.fits").string();
        table = dir / "m31.fits.ap";
    }
    void TearDown() override
    {
        answer("");  // leave standard input at its end, not on our answers
        fs::remove_all(dir);
    }

    // Makes `answers` the standard input of the next questions.
    void answer(const std::string& answers)
    {
        const fs::path p = dir / "answers.txt";
        write_file(p, answers);
        ASSERT_NE(std::freopen(p.c_str(), "r", stdin), nullptr);
    }

    // Runs opniaf on base "m31.fits", extension "ap", and returns what it printed.
    std::string run(TextFile& file, std::string& fname, int& code)
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        try {
            opniaf(base, "ap", fname, file, code);
        } catch (...) {
            std::fflush(stdout);
            testing::internal::GetCapturedStdout();
            throw;
        }
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::string question() const
    {
        return "\n##### ERROR: File already exists! ... " + table.string() +
               "\n      May I overwrite? (y/<n>) \n";
    }

    fs::path dir;
    std::string base;
    fs::path table;
};

TEST_F(Opniaf, CreatesANewFileSilently)
{
    TextFile file;
    std::string fname(80, '#');
    int code = -1;
    EXPECT_EQ(run(file, fname, code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fname, text::fit(table.string(), 80));
    ASSERT_TRUE(file);
    std::fputs("row 1\n", file.get());
    file.reset();
    EXPECT_EQ(contents(table), "row 1\n");
}

TEST_F(Opniaf, BaseNameLosesItsTrailingBlanks)
{
    base += "     ";
    TextFile file;
    std::string fname(80, ' ');
    int code = -1;
    run(file, fname, code);
    EXPECT_EQ(code, 0);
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
        write_file(table, old);
        answer(c.answers);
        TextFile file;
        std::string fname(80, ' ');
        int code = -1;
        EXPECT_EQ(run(file, fname, code), question());
        EXPECT_EQ(fname, text::fit(table.string(), 80));
        if (c.overwrite) {
            EXPECT_EQ(code, 0);
            ASSERT_TRUE(file);
            std::fputs("new\n", file.get());
            file.reset();
            EXPECT_EQ(contents(table), "new\n");
        } else {
            EXPECT_EQ(code, EEXIST);
            EXPECT_FALSE(file);
            EXPECT_EQ(contents(table), old);
        }
    }
}

TEST_F(Opniaf, EndOfInputAtTheQuestionEndsTheRunAndKeepsTheFile)
{
    write_file(table, "keep me\n");
    answer("");
    TextFile file;
    std::string fname(80, ' ');
    int code = -1;
    EXPECT_THROW(run(file, fname, code), Failure);
    EXPECT_FALSE(file);
    EXPECT_EQ(contents(table), "keep me\n");
}

TEST_F(Opniaf, AFileThatCannotBeCreatedIsNotCalledExisting)
{
    base = (dir / "no-such-directory" / "m31.fits").string();
    const std::string name = base + ".ap";
    answer("y\n");
    TextFile file;
    std::string fname(80, ' ');
    int code = 0;
    const std::string out = run(file, fname, code);
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(file);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_NE(out.find(name), std::string::npos) << out;
    EXPECT_NE(out.find(std::strerror(ENOENT)), std::string::npos) << out;
    EXPECT_EQ(out.find("already exists"), std::string::npos) << out;
    EXPECT_EQ(out.find("overwrite"), std::string::npos) << out;
    // The answer was not read.
    EXPECT_EQ(std::getc(stdin), 'y');
}

TEST_F(Opniaf, ADirectoryInTheWayIsNotOverwritten)
{
    fs::create_directory(table);
    answer("y\n");
    TextFile file;
    std::string fname(80, ' ');
    int code = 0;
    EXPECT_EQ(run(file, fname, code), question());
    EXPECT_NE(code, 0);
    EXPECT_FALSE(file);
    EXPECT_TRUE(fs::is_directory(table));
}

}  // namespace
}  // namespace tambor
