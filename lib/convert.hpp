// Whole numbers from data values.  A 32-bit real read from a file or typed by
// the user can be far beyond the range of a 32-bit integer (-9.99e37 is a
// common "no data" value), and converting such a value is undefined; every
// conversion of a data value to an integer goes through these, which say when
// there is no such integer.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace tambor::num {

// INT(x): x truncated toward zero; nothing when that is no 32-bit integer
// (also for NaN and the infinities).
inline std::optional<int> int_part(double x)
{
    const double t = std::trunc(x);
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(t);
}

}  // namespace tambor::num
