// Whole numbers from data values: INT where there is one, nothing elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "convert.hpp"

namespace {

// int_part truncates toward zero: 2147483647.9 gives 2147483647 and -0.5 gives 0. NaN, the
// infinities and values past the int range, such as 2147483648.0, give nothing.
TEST(IntPart, TruncatesTowardZeroWithinTheIntegerRange)
{
    struct Case {
        double x;
        // -2147483647 - 1 spells the least int because 2147483648 alone is not an int literal.
        std::optional<int> want;
    } cases[] = {
        {17.9, 17},
        {-17.9, -17},
        {-0.5, 0},
        {2147483647.9, 2147483647},
        {-2147483648.9, -2147483647 - 1},
        {2147483648.0, std::nullopt},
        {-2147483649.0, std::nullopt},
        {-9.99e37, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tambor::num::int_part(c.x), c.want) << c.x;
}

}  // namespace
