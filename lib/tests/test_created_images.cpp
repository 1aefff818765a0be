// Output images that cannot be created: the reason imgcopy gives, and the
// FITS library's table of drivers full.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "field.hpp"
#include "image_fixtures.hpp"
#include "subio.hpp"

// The library's driver interface; its header lacks the C++ guards.
extern "C" {
#include <fitsio2.h>
}

using namespace tambor;
using fixtures::captured;
using fixtures::TempDir;
namespace fs = std::filesystem;

namespace {

// The names in the working folder, sorted.
std::vector<std::string> folder_names()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// imgcopy of in.fits onto `out`: its status and reason.
struct Created {
    int status = 0;
    std::string reason;
};

Created copy_to(const std::string& out)
{
    FitsUnits units;
    std::string name = text::fit("in", 80), object(40, ' ');
    int unit = 0, nx = 0, ny = 0, outunit = 0;
    Created c;
    captured([&] { opninp(units, {}, 0, unit, 0, name, object, nx, ny, c.status); });
    EXPECT_EQ(c.status, 0);
    imgcopy(units, unit, outunit, -32, text::fit(out, 80), c.status, ImageData::kept, c.reason);
    return c;
}

struct Refused {
    const char* label;
    const char* output;  // the name given, without extension
    const char* reason;
    bool needs_permissions;  // the case relies on permissions, which root bypasses
};

class OutputRefused : public testing::TestWithParam<Refused> {};

TEST_P(OutputRefused, ReasonGiven)
{
    const Refused& p = GetParam();
    if (p.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    fixtures::make_float_image("taken.fits", 1, 1);
    fs::create_directory("locked");
    ::chmod("locked", 0555);
    const std::vector<std::string> before = folder_names();

    const Created c = copy_to(p.output);
    ::chmod("locked", 0755);
    EXPECT_EQ(c.status, FILE_NOT_CREATED);
    EXPECT_EQ(c.reason, p.reason);
    EXPECT_EQ(folder_names(), before);
    EXPECT_TRUE(fs::is_empty("locked"));
}

INSTANTIATE_TEST_SUITE_P(
    CopyImage, OutputRefused,
    testing::Values(Refused{"existing", "taken", "File exists", false},
                    Refused{"missing_folder", "nodir/out", "No such file or directory", false},
                    Refused{"folder_not_writable", "locked/out", "Permission denied", true}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.label); });

// Outputs are written through a driver of the library's fixed table of
// drivers; with every slot taken before it is registered, the creation says
// so and leaves nothing behind.  (Each test runs in a process of its own, so
// the table filled here is this test's alone.)
TEST(CopyImage, DriverTableFull)
{
    TempDir dir(true);
    fixtures::make_float_image("in.fits", 2, 2);
    const std::vector<std::string> before = folder_names();
    // The library registers its own drivers on its first open.
    fitsfile* f = nullptr;
    int status = 0;
    ffopen(&f, "in.fits", READONLY, &status);
    ffclos(f, &status);
    ASSERT_EQ(status, 0);
    bool full = false;
    for (int k = 0; k < 1000 && !full; ++k) {
        std::string prefix = "filler" + std::to_string(k) + "://";
        full = fits_register_driver(prefix.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != 0;
    }
    ASSERT_TRUE(full);

    const Created c = copy_to("out");
    EXPECT_EQ(c.status, FILE_NOT_CREATED);
    EXPECT_EQ(c.reason, "the FITS library's table of drivers is full");
    EXPECT_EQ(folder_names(), before);
}

}  // namespace
