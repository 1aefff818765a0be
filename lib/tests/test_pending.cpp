// Temporary names and the removal of files made under a prefix: a run
// removes only what it made itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "image_fixtures.hpp"
#include "pending.hpp"

namespace tambor {
namespace {

namespace fs = std::filesystem;
using fixtures::file_bytes;
using fixtures::TempDir;
using fixtures::write_text;

std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `s` is whole UTF-8: no character cut.
bool whole_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// `n` letters of two bytes each in UTF-8.
std::string accented(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k) s += "\xc3\xa9";
    return s;
}

// Every name a folder takes has a temporary name beside it that the folder
// takes too: the file's name is cut as far as needed, never inside a
// character, and the tail that makes it this run's own stays whole.
TEST(TempNames, EveryNameAFolderTakesHasOne)
{
    const TempDir dir;
    const std::string tail = "." + std::to_string(::getpid()) + "-7.part";
    const struct {
        std::string name, suffix;
        std::size_t longest;
    } cases[] = {
        {"plot.ps", ".ps", pending::name_max},
        {std::string(235, 'n') + ".ps", ".ps", pending::name_max},
        {std::string(251, 'n') + ".ps", ".ps", pending::name_max},
        {std::string(250, 'n') + ".fits", "", pending::name_max},
        {std::string(124, 'n') + accented(64) + ".ps", ".ps", pending::name_max},
        {accented(4) + ".ps", ".ps", 24},
        {std::string(100, 'n') + ".pdf", ".pdf", 60},
    };
    for (const auto& c : cases) {
        const std::string name = dir / c.name;
        const std::string t = pending::temp_name(name, 7, c.suffix, c.longest);
        const std::string last = fs::path(t).filename().string();
        SCOPED_TRACE(last);
        EXPECT_EQ(fs::path(t).parent_path(), dir.path());
        EXPECT_LE(last.size(), c.longest);
        EXPECT_TRUE(last.ends_with(tail + c.suffix));
        EXPECT_TRUE(whole_utf8(last));
        // The file's name, cut or not, stands after the dot.
        const std::string kept = last.substr(1, last.size() - 1 - tail.size() - c.suffix.size());
        EXPECT_TRUE(c.name.starts_with(kept));
        if (c.name.size() + 1 + tail.size() + c.suffix.size() <= c.longest) {
            EXPECT_EQ(kept, c.name);
        }
        const pending::Temp made = pending::create(name, c.suffix, c.longest);
        ASSERT_GE(made.fd, 0) << pending::reason(made.code);
        ::close(made.fd);
        ::unlink(made.name.c_str());
        pending::forget(made.name);
    }
}

// The files a prefix stands for: the file holding it, the prefix and its
// end, and the prefix, "_", four or more digits and the end.  Nothing else
// in the folder goes, however its name begins, whether the files are removed
// in order or by a signal.
TEST(PrefixedFiles, OnlyTheNamesOfTheRunsOwnPrefixGo)
{
    const std::vector<std::string> made = {".plot.9-0.part", ".plot.9-0.part.png", ".plot.9-0.part_0000.png",
                                           ".plot.9-0.part_12345.png"};
    const std::vector<std::string> others = {
        ".plot.9-0.part_001.png",  ".plot.9-0.part_0000.svg", ".plot.9-0.partX.png", ".plot.9-0.part.png.bak",
        ".plot.9-0.part_0000.pngx", ".plot.9-01.part.png",    ".plot.9-0.par",       "galaxy.prf",
        "pp.png",                   "pp_0000.png"};
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "by a signal" : "in order");
        const TempDir dir;
        for (const std::string& n : made) write_text(dir / n, "made");
        for (const std::string& n : others) write_text(dir / n, "the user's");
        const auto run = [&] {
            const int d = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            if (d < 0 || !pending::add_prefix(d, ".plot.9-0.part", ".png")) std::_Exit(2);
            if (by_signal) std::raise(SIGTERM);
            pending::remove_prefix(d, ".plot.9-0.part");
            std::_Exit(0);
        };
        if (by_signal)
            EXPECT_EXIT(run(), testing::KilledBySignal(SIGTERM), "");
        else
            EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
        std::vector<std::string> want = others;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(dir.path()), want);
        for (const std::string& n : others) EXPECT_EQ(file_bytes(dir / n), "the user's") << n;
    }
}

// A prefix that cannot be noted is refused, and one that is not noted
// removes nothing: an empty prefix would stand for every file of the folder.
TEST(PrefixedFiles, APrefixNotNotedRemovesNothing)
{
    const TempDir dir;
    for (const char* n : {"galaxy.prf", "pp.png", ".plot.1-0.part"}) write_text(dir / n, "the user's");
    const int d = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(d, 0);
    EXPECT_FALSE(pending::add_prefix(d, "", ".png"));
    EXPECT_FALSE(pending::add_prefix(d, "a/b", ".png"));
    EXPECT_FALSE(pending::add_prefix(-1, ".plot.1-0.part", ".png"));
    pending::remove_prefix(d, "");
    pending::remove_prefix(d, ".plot.1-0.part");
    ::close(d);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".plot.1-0.part", "galaxy.prf", "pp.png"}));
}

}  // namespace
}  // namespace tambor
