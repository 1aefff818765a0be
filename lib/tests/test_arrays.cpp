// The image arrays of the programs: whole, at their alignment, and refused
// with std::bad_alloc when their size cannot be had.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "arrays.hpp"

namespace tambor {
namespace {

TEST(Arrays, WholeAtTheirAlignment)
{
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    struct Case {
        std::size_t n, align;
    } cases[] = {{0, 64}, {1, 64}, {1000, 64}, {0, huge_page}, {3, huge_page},
                 {huge_page, huge_page}, {huge_page / 4 + 1, huge_page}};
    for (const Case& c : cases) {
        const FloatArray a = float_array(c.n, c.align);
        ASSERT_NE(a.data, nullptr);
        EXPECT_EQ(a.size, c.n);
        EXPECT_EQ(a.span().size(), c.n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data.get()) % c.align, 0u) << c.n;
        // Every value can be written and read back.
        for (std::size_t k = 0; k < c.n; ++k) a.data[k] = float(k);
        if (c.n > 0) {
            EXPECT_EQ(a.data[c.n - 1], float(c.n - 1));
        }
    }
    // The image arrays: 2 MiB aligned, small and large.
    for (const std::size_t n : {std::size_t{1}, std::size_t{3} << 20}) {
        const FloatArray a = image_array(n);
        EXPECT_EQ(a.size, n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data.get()) % huge_page, 0u) << n;
    }
}

// Sizes no object can have are refused before the allocator is asked (so
// also in a sanitizer build, whose allocator would end the run instead).
TEST(Arrays, SizesBeyondAnyObjectAreRefused)
{
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    const auto largest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    const std::size_t huge_page = std::size_t{2} << 20;
    for (const std::size_t n : {most, most / 4, largest / 4, (largest - huge_page) / 4 + 1})
        EXPECT_THROW(image_array(n), std::bad_alloc) << n;
}

}  // namespace
}  // namespace tambor
