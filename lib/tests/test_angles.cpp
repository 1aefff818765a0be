// Direction angles and the unit roundoff.
#include <gtest/gtest.h>

#include <cmath>

#include "subguty.hpp"

namespace tambor {
namespace {

// 32-bit degrees: the constant 57.29578 and atan2f leave a few units in the
// sixth digit.
constexpr float angle_tolerance = 1.0e-4f;

// Each case gives a vector (x, y) and its direction in degrees, counted from +x towards +y, so
// every result must fall in 0 up to but not including 360. For example, (-2, -1e-3) lies just
// below the -x axis: atan(1e-3/2) is about 0.0286479 degrees, which is added to 180.
TEST(Arctan, GivesTheDirectionFromPlusXTowardsPlusY)
{
    struct Case {
        float x, y, angle;
        // Cases with exact set are compared with EXPECT_EQ; the others only need to be within
        // angle_tolerance.
        bool exact;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 45.0f, false},
        {-1.0f, 1.0f, 135.0f, false},
        {-1.0f, -1.0f, 225.0f, false},
        {1.0f, -1.0f, 315.0f, false},
        {1.0f, std::sqrt(3.0f), 60.0f, false},
        {-2.0f, -1.0e-3f, 180.0f + 0.0286479f, false},
        // The axis directions are exact.
        {0.0f, 2.0f, 90.0f, true},
        {0.0f, -2.0f, 270.0f, true},
        {3.0f, 0.0f, 0.0f, true},
        {-3.0f, 0.0f, 180.0f, true},
        {1.0e-21f, 1.0e-3f, 90.0f, true},
        {-1.0e-21f, -1.0e-3f, 270.0f, true},
        {1.0e-3f, 1.0e-21f, 0.0f, true},
        {-1.0e-3f, -1.0e-21f, 180.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("arctan(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        // The -1 start values show that arctan wrote both outputs: a kept -1 fails the range and
        // ierr checks.
        float angle = -1.0f;
        int ierr = -1;
        arctan(c.x, c.y, angle, ierr);
        EXPECT_EQ(ierr, 0);
        if (c.exact)
            EXPECT_EQ(angle, c.angle);
        else
            EXPECT_NEAR(angle, c.angle, angle_tolerance);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 360.0f);
    }
}

// Each case has components no larger than 9.9e-21 in magnitude, and each gives ierr 1000 without
// touching the angle.
TEST(Arctan, ANullVectorHasNoDirection)
{
    const float cases[][2] = {{1.0e-21f, 5.0e-21f}, {0.0f, 0.0f}, {-9.9e-21f, 9.9e-21f}};
    for (const auto& c : cases) {
        float angle = 123.0f;
        int ierr = 0;
        arctan(c[0], c[1], angle, ierr);
        EXPECT_EQ(ierr, 1000);
        EXPECT_EQ(angle, 123.0f);  // left as the caller had it
    }
}

// 2^-24 and 2^-53 are half the machine epsilon of IEEE single and double precision, the unit
// roundoff under round-to-nearest.
TEST(Meps, FindsTheUnitRoundoffOfBothPrecisions)
{
    float eps = 0.0f;
    double deps = 0.0;
    meps(eps, deps);
    EXPECT_EQ(eps, std::ldexp(1.0f, -24));
    EXPECT_EQ(deps, std::ldexp(1.0, -53));
}

}  // namespace
}  // namespace tambor
