// Edit descriptors and fixed-column reading, checked against what the Fortran
// runtime (libgfortran) writes and reads.  Every expected text in the tables
// below was written by that runtime for the same value and descriptor; a REAL*4
// value is given as a float literal, a REAL*8 one as a double literal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "edit.hpp"
#include "failure.hpp"

namespace {

using namespace tambor;

// Infinities and quiet NaNs of both widths, shared by the Inf/NaN table, the width sweep and the
// list-directed tables.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
const float kNaNF = std::numeric_limits<float>::quiet_NaN();

// Brackets make leading and trailing blanks visible when a comparison fails, since most expected
// fields begin or end with blanks.
std::string show(std::string_view s) { return "[" + std::string(s) + "]"; }

// ---------------------------------------------------------------- Iw, Iw.m

struct IntCase {
    // The value written; w and m are the width and minimum digit count passed to fmt::I, as the
    // failure message prints them in Iw.m form.
    long long v;
    int w, m;
    // The exact field the runtime wrote, always w characters long.
    const char* text;
};

// Worked examples: 7 under I4.3 is padded to three digits ("007") and then right-aligned in four
// columns; -1000 needs five columns for sign and digits, so I4 gives asterisks; zero under m=0
// prints no digit at all, leaving only blanks; -7 under I4.4 needs a sign plus four digits, so it
// does not fit.
const IntCase int_cases[] = {
    {12000LL, 4, 1, "****"},
    {-999LL, 4, 1, "-999"},
    {-1000LL, 4, 1, "****"},
    {9999LL, 4, 1, "9999"},
    {7LL, 4, 3, " 007"},
    {0LL, 4, 0, "    "},
    {0LL, 3, 1, "  0"},
    {5LL, 3, 0, "  5"},
    {-7LL, 5, 4, "-0007"},
    {-7LL, 4, 4, "****"},
    {0LL, 1, 1, "0"},
    {-1LL, 1, 1, "*"},
    {-1LL, 2, 2, "**"},
    {42LL, 6, 1, "    42"},
    {-2147483648LL, 11, 1, "-2147483648"},
    {2147483647LL, 10, 1, "2147483647"},
    {123LL, 2, 1, "**"},
    {3LL, 2, 2, "03"},
};

// Each row is compared as a whole bracketed string, so a wrong blank count shows up in the message
// along with the descriptor and the value.
TEST(EditI, WritesLikeTheRuntime)
{
    for (const auto& c : int_cases)
        EXPECT_EQ(show(fmt::I(c.v, c.w, c.m)), show(c.text)) << "I" << c.w << "." << c.m << " of " << c.v;
}

// The two-argument call leaves m at the default of fmt::I. The long long minimum needs 20 columns
// (a sign plus 19 digits), so width 19 must give asterisks rather than drop the sign. The maximum
// has 19 digits, so at width 20 it gets one leading blank.
TEST(EditI, ExtremesOfLongLong)
{
    EXPECT_EQ(fmt::I(std::numeric_limits<long long>::min(), 20), "-9223372036854775808");
    EXPECT_EQ(fmt::I(std::numeric_limits<long long>::min(), 19), std::string(19, '*'));
    EXPECT_EQ(fmt::I(std::numeric_limits<long long>::max(), 20), " 9223372036854775807");
}

// ---------------------------------------------------------------- Fw.d

struct FixedCase {
    // The value to write; w and d are the field width and the decimal count of Fw.d.
    double v;
    int w, d;
    const char* text;
};

// Rounding of the exact binary value to nearest, ties to even (0.125, 2.5);
// the leading zero only where a column is left for it; the minus sign of a
// negative value that rounds to zero; asterisks.
const FixedCase fixed_double_cases[] = {
    {0.125, 6, 2, "  0.12"},
    {0.125, 4, 1, " 0.1"},
    {0.25, 6, 1, "   0.2"},
    {0.375, 6, 2, "  0.38"},
    {2.5, 6, 0, "    2."},
    {2.5, 6, 1, "   2.5"},
    {3.5, 6, 0, "    4."},
    {1.5, 4, 0, "  2."},
    {-2.5, 6, 0, "   -2."},
    {1.005, 6, 2, "  1.00"},
    {1.005, 20, 15, "   1.005000000000000"},
    {0.05, 6, 1, "   0.1"},
    {0.05, 6, 2, "  0.05"},
    {0.5, 4, 1, " 0.5"},
    {0.5, 3, 1, "0.5"},
    {0.5, 2, 1, ".5"},
    {-0.5, 4, 1, "-0.5"},
    {-0.5, 3, 1, "-.5"},
    {-0.5, 2, 1, "**"},
    {-0.0, 4, 1, "-0.0"},
    {-0.0, 3, 1, "-.0"},
    {-0.0, 5, 0, "  -0."},
    {0.0, 4, 1, " 0.0"},
    {0.0, 3, 1, "0.0"},
    {0.0, 2, 0, "0."},
    {0.0, 1, 0, "*"},
    {-0.01, 4, 1, "-0.0"},
    {-0.01, 3, 1, "-.0"},
    {-0.01, 6, 3, "-0.010"},
    {-0.04, 2, 1, "**"},
    {0.4, 2, 0, "0."},
    {0.4, 1, 0, "*"},
    {0.4, 3, 0, " 0."},
    {123456.0, 6, 1, "******"},
    {123456.0, 8, 1, "123456.0"},
    {123456.0, 7, 0, "123456."},
    {123456.0, 6, 0, "******"},
    {-99.95, 6, 1, "-100.0"},
    {-99.95, 5, 1, "*****"},
    {99.95, 5, 1, "100.0"},
    {99.95, 4, 1, "****"},
    {9.96, 4, 1, "10.0"},
    {9.96, 3, 1, "***"},
    {10000000000.0, 15, 2, " 10000000000.00"},
    {10000000000.0, 12, 2, "************"},
    {1e-10, 8, 3, "   0.000"},
    {-123.456, 8, 3, "-123.456"},
    {-123.456, 7, 3, "*******"},
    {-123.456, 10, 4, " -123.4560"},
    {1234.5678, 9, 2, "  1234.57"},
    {1234.5678, 10, 4, " 1234.5678"},
    {1234.5678, 8, 0, "   1235."},
    {1e+22, 30, 1, "     10000000000000000000000.0"},
    {9.5367431640625e-07, 30, 25, "   0.0000009536743164062500000"},
};

// Each double row goes through the double overload of fmt::F.
TEST(EditF, WritesDoubleLikeTheRuntime)
{
    for (const auto& c : fixed_double_cases)
        EXPECT_EQ(show(fmt::F(c.v, c.w, c.d)), show(c.text)) << "F" << c.w << "." << c.d << " of " << c.v;
}

// Same shape as FixedCase but holding a float, so fmt::F receives a REAL*4 and writes that float's
// own binary expansion. For example, 1.005f under F20.15 gives 1.004999995231628, not the decimal
// 1.005.
struct FixedCase4 {
    float v;
    int w, d;
    const char* text;
};

// REAL*4 values: their own exact binary value is written, digit for digit.
const FixedCase4 fixed_float_cases[] = {
    {0.100000001f, 20, 15, "   0.100000001490116"},
    {0.100000001f, 12, 9, " 0.100000001"},
    {0.100000001f, 4, 1, " 0.1"},
    {1.005f, 6, 2, "  1.00"},
    {1.005f, 20, 15, "   1.004999995231628"},
    {0.0500000007f, 6, 1, "   0.1"},
    {0.0500000007f, 12, 10, "0.0500000007"},
    {2.67499995f, 6, 2, "  2.67"},
    {1e+10f, 15, 1, "  10000000000.0"},
    {3.33333325f, 10, 7, " 3.3333333"},
    {3.33333325f, 8, 3, "   3.333"},
    {-0.150000006f, 5, 1, " -0.2"},
    {16777216.0f, 12, 1, "  16777216.0"},
    {0.300000012f, 30, 27, " 0.300000011920928955078125000"},
};

// Runs the REAL*4 table through the float overload of fmt::F.
TEST(EditF, WritesFloatLikeTheRuntime)
{
    for (const auto& c : fixed_float_cases)
        EXPECT_EQ(show(fmt::F(c.v, c.w, c.d)), show(c.text)) << "F" << c.w << "." << c.d << " of " << c.v;
}

// ---------------------------------------------------------------- Ew.d, Ew.dEe

struct ExpCase {
    // The value to write, with w, d and e from Ew.dEe. Rows with e of 0 follow the Ew.d rules in
    // the comment below; for example, 1e+100 then gives "0.1+101". Rows with a nonzero e force
    // exactly e exponent digits.
    double v;
    int w, d, e;
    const char* text;
};

// "0.1234E+02"; exponents beyond 99 drop the letter ("0.1+101"); with Ee the
// exponent has exactly e digits or the field is asterisks.
const ExpCase exp_cases[] = {
    {12.34, 10, 4, 0, "0.1234E+02"},
    {12.34, 11, 4, 0, " 0.1234E+02"},
    {12.34, 12, 4, 0, "  0.1234E+02"},
    {12.34, 9, 4, 0, ".1234E+02"},
    {-12.34, 11, 4, 0, "-0.1234E+02"},
    {-12.34, 10, 4, 0, "-.1234E+02"},
    {0.0, 10, 4, 0, "0.0000E+00"},
    {0.0, 9, 4, 0, ".0000E+00"},
    {-0.0, 11, 4, 0, "-0.0000E+00"},
    {1e+100, 9, 1, 0, "  0.1+101"},
    {1e+100, 8, 1, 0, " 0.1+101"},
    {1e+100, 7, 1, 0, "0.1+101"},
    {1e+100, 12, 4, 3, " 0.1000E+101"},
    {1e+100, 12, 4, 2, "************"},
    {1e+99, 8, 1, 0, " 0.1+100"},
    {9.99995e+99, 12, 4, 0, "  0.1000+101"},
    {-1e-100, 9, 3, 0, "-.100E-99"},
    {-1e-100, 12, 3, 0, "  -0.100E-99"},
    {1e-99, 12, 4, 0, "  0.1000E-98"},
    {1e-300, 12, 4, 0, "  0.1000-299"},
    {5e-324, 12, 4, 0, "  0.4941-323"},
    {1.7976931348623157e+308, 12, 4, 0, "  0.1798+309"},
    {0.5, 10, 4, 0, "0.5000E+00"},
    {0.5, 9, 4, 0, ".5000E+00"},
    {0.5, 8, 4, 0, "********"},
    {0.125, 9, 2, 0, " 0.12E+00"},
    {0.375, 9, 2, 0, " 0.38E+00"},
    {0.99995, 10, 4, 0, "0.1000E+01"},
    {123456789.0, 15, 8, 0, " 0.12345679E+09"},
    {1000000000.0, 10, 3, 1, "**********"},
    {10000000000.0, 10, 3, 1, "**********"},
    {10000000000.0, 10, 3, 2, " 0.100E+11"},
    {0.04, 12, 4, 1, "   0.4000E-1"},
    {-1234.5, 14, 6, 3, "-0.123450E+004"},
};

// The message prints the descriptor with its e, so a row with e 0 shows as, for example, E10.4E0.
TEST(EditE, WritesLikeTheRuntime)
{
    for (const auto& c : exp_cases)
        EXPECT_EQ(show(fmt::E(c.v, c.w, c.d, c.e)), show(c.text))
            << "E" << c.w << "." << c.d << "E" << c.e << " of " << c.v;
}

// With d of 0 there is no digit to show after the point, so the whole 8-column field is asterisks
// even though 1.5 itself is small.
TEST(EditE, NoSignificantDigitsIsAsterisks) { EXPECT_EQ(fmt::E(1.5, 8, 0), "********"); }

// ---------------------------------------------------------------- Gw.d, Gw.dEe

// The F form with 4 (or e+2) trailing blanks between 0.1 and 10**d, the E form
// outside; zero in the F form with d-1 decimals.
const ExpCase general_double_cases[] = {
    {0.0, 15, 7, 0, "   0.000000    "},
    {-0.0, 15, 7, 0, "  -0.000000    "},
    {0.09999999, 15, 7, 0, "  0.9999999E-01"},
    {0.099999995, 15, 7, 0, "  0.9999999E-01"},
    {0.0999999951, 15, 7, 0, "  0.1000000    "},
    {0.1, 15, 7, 0, "  0.1000000    "},
    {0.99999994, 15, 7, 0, "  0.9999999    "},
    {0.9999999, 15, 7, 0, "  0.9999999    "},
    {0.99999995, 15, 7, 0, "   1.000000    "},
    {0.999999951, 15, 7, 0, "   1.000000    "},
    {1.0, 15, 7, 0, "   1.000000    "},
    {9.9999995, 15, 7, 0, "   10.00000    "},
    {9.99999951, 15, 7, 0, "   10.00000    "},
    {12.5, 15, 7, 0, "   12.50000    "},
    {123456.7, 15, 7, 0, "   123456.7    "},
    {1234567.0, 15, 7, 0, "   1234567.    "},
    {9999999.0, 15, 7, 0, "   9999999.    "},
    {9999999.5, 15, 7, 0, "  0.1000000E+08"},
    {10000000.0, 15, 7, 0, "  0.1000000E+08"},
    {1e-05, 15, 7, 0, "  0.1000000E-04"},
    {-1e-05, 15, 7, 0, " -0.1000000E-04"},
    {-1234.5, 15, 7, 0, "  -1234.500    "},
    {0.5, 15, 7, 0, "  0.5000000    "},
    {5.0, 15, 7, 0, "   5.000000    "},
    {10000000000.0, 15, 7, 0, "  0.1000000E+11"},
    {1e+100, 15, 7, 0, "  0.1000000+101"},
    {1e-100, 15, 7, 0, "  0.1000000E-99"},
    {0.4, 6, 1, 0, ".4    "},
    {0.4, 5, 1, 0, "*****"},
    {0.04, 6, 1, 0, ".4E-01"},
    {0.96, 6, 1, 0, "1.    "},
    {-0.4, 8, 3, 0, "********"},
    {123.456, 8, 3, 0, "123.    "},
    {123.456, 12, 4, 1, "    123.5   "},
    {123.456, 12, 4, 3, "  123.5     "},
    {0.04, 12, 4, 1, "   0.4000E-1"},
    {0.04, 12, 4, 3, " 0.4000E-001"},
    {0.0, 8, 3, 0, "0.00    "},
    {0.0, 6, 1, 0, "0.    "},
    {-0.0, 8, 3, 0, "-.00    "},
    {10000000000.0, 12, 4, 1, "************"},
    {1000.0, 10, 3, 0, " 0.100E+04"},
    {999.5, 10, 3, 0, " 0.100E+04"},
    {999.4, 10, 3, 0, "  999.    "},
};

// Each row is passed to fmt::G with its e. Rows with e 0 take the four trailing blanks in the F
// form, and the others take e+2.
TEST(EditG, WritesDoubleLikeTheRuntime)
{
    for (const auto& c : general_double_cases)
        EXPECT_EQ(show(fmt::G(c.v, c.w, c.d, c.e)), show(c.text))
            << "G" << c.w << "." << c.d << "E" << c.e << " of " << c.v;
}

// Float counterpart of ExpCase, so the float overload of fmt::G and its 32-bit limit comparisons
// are used.
struct ExpCase4 {
    float v;
    int w, d, e;
    const char* text;
};

// REAL*4 values: the runtime compares with the limits of the forms in 32-bit
// arithmetic, so a value within an ulp below a limit takes the next form.
const ExpCase4 general_float_cases[] = {
    {0.0f, 15, 7, 0, "   0.000000    "},
    {0.0999999717f, 15, 7, 0, "  0.9999997E-01"},
    {0.099999994f, 15, 7, 0, "  0.1000000    "},
    {0.100000001f, 15, 7, 0, "  0.1000000    "},
    {0.999999881f, 15, 7, 0, "  0.9999999    "},
    {0.99999994f, 15, 7, 0, "   1.000000    "},
    {1.0f, 15, 7, 0, "   1.000000    "},
    {9.99999905f, 15, 7, 0, "   10.00000    "},
    {99.9999924f, 15, 7, 0, "   100.0000    "},
    {999999.938f, 15, 7, 0, "   1000000.    "},
    {9999999.0f, 15, 7, 0, "   9999999.    "},
    {10000000.0f, 15, 7, 0, "  0.1000000E+08"},
    {9.99999975e-06f, 15, 7, 0, "  0.1000000E-04"},
    {-3.25f, 15, 7, 0, "  -3.250000    "},
    {123.456001f, 15, 7, 0, "   123.4560    "},
    {1.00000002e+30f, 15, 7, 0, "  0.1000000E+31"},
    {-1e-30f, 15, 7, 0, " -0.1000000E-29"},
};

// Runs the REAL*4 table through the float overload of fmt::G.
TEST(EditG, WritesFloatLikeTheRuntime)
{
    for (const auto& c : general_float_cases)
        EXPECT_EQ(show(fmt::G(c.v, c.w, c.d, c.e)), show(c.text))
            << "G" << c.w << "." << c.d << "E" << c.e << " of " << c.v;
}

// The same number gives different G output depending on its type, which shows that the overload
// chosen, and not just the numeric value, decides the form.
TEST(EditG, SameValueAsRealFourAndRealEightNearALimit)
{
    const float v = 0.99999994f;  // the float just below 1
    // As a float it is treated as reaching the 1.0 limit and is written in the F form with six
    // decimals, as for 1.0.
    EXPECT_EQ(fmt::G(v, 15, 7), "   1.000000    ");
    // Widened to double, it stays below the rounding point at seven digits and keeps the 0.9999999
    // form.
    EXPECT_EQ(fmt::G(static_cast<double>(v), 15, 7), "  0.9999999    ");
}

// ---------------------------------------------------------------- Infinity, NaN

struct InfNanCase {
    // Selects which of fmt::F, fmt::E or fmt::G the row is written with: 'F', 'E' or anything else
    // for G.
    char descriptor;
    double v;
    // Width and decimal count; the table checks how they decide between Inf, Infinity and
    // asterisks.
    int w, d;
    const char* text;
};

// Worked examples: under F a width of 3 fits "Inf" but not "-Inf", so -Inf gives "***"; a width of
// 8 spells "Infinity" but -Infinity needs 9 columns and falls back to "-Inf"; NaN is always
// written unsigned and right-aligned; any width below 3 gives asterisks for all three.
const InfNanCase inf_nan_cases[] = {
    {'F', kInf, 2, 0, "**"},
    {'F', -kInf, 2, 0, "**"},
    {'F', kNaN, 2, 0, "**"},
    {'F', kInf, 3, 1, "Inf"},
    {'F', -kInf, 3, 1, "***"},
    {'F', kNaN, 3, 1, "NaN"},
    {'F', kInf, 4, 1, " Inf"},
    {'F', -kInf, 4, 1, "-Inf"},
    {'F', kNaN, 4, 1, " NaN"},
    {'F', kInf, 5, 1, "  Inf"},
    {'F', -kInf, 5, 1, " -Inf"},
    {'F', kNaN, 5, 1, "  NaN"},
    {'F', kInf, 8, 1, "Infinity"},
    {'F', -kInf, 8, 1, "    -Inf"},
    {'F', kNaN, 8, 1, "     NaN"},
    {'F', kInf, 9, 1, " Infinity"},
    {'F', -kInf, 9, 1, "-Infinity"},
    {'F', kNaN, 9, 1, "      NaN"},
    {'E', kInf, 12, 4, "    Infinity"},
    {'E', -kInf, 12, 4, "   -Infinity"},
    {'E', kNaN, 12, 4, "         NaN"},
    {'G', kInf, 15, 7, "       Infinity"},
    {'G', -kInf, 15, 7, "      -Infinity"},
    {'G', kNaN, 15, 7, "            NaN"},
};

// Dispatches each row to the descriptor named in it; E and G are called without an e, which
// exercises their defaults.
TEST(EditInfNaN, WritesLikeTheRuntime)
{
    for (const auto& c : inf_nan_cases) {
        std::string got;
        // Any character other than 'F' or 'E' selects G, which covers the 'G' rows.
        switch (c.descriptor) {
        case 'F': got = fmt::F(c.v, c.w, c.d); break;
        case 'E': got = fmt::E(c.v, c.w, c.d); break;
        default: got = fmt::G(c.v, c.w, c.d); break;
        }
        EXPECT_EQ(show(got), show(c.text)) << c.descriptor << c.w << "." << c.d << " of " << c.v;
    }
    // The float overload of G gives the same text as the double row for infinity.
    EXPECT_EQ(fmt::G(kInfF, 15, 7), "       Infinity");
    // A negated NaN still prints as an unsigned "NaN", matching the double rows.
    EXPECT_EQ(fmt::G(-kNaNF, 15, 7), "            NaN");
}

// ---------------------------------------------------------------- widths

TEST(EditWidth, EveryNumericFieldIsExactlyItsWidth)
{
    // The values cover signed zeros, tiny and huge magnitudes, values that round up into an extra
    // digit (-0.96, 9.5, -99.95), the largest double, and both infinities and NaN. Each must fill
    // its field exactly, whether as digits, text or asterisks.
    const double values[] = {0.0, -0.0, 1e-300, -2.5e-7, 0.05, 0.5, -0.96, 1.0, 9.5, -99.95, 1234.5678,
                             6.02e23, -1e100, 1.7976931348623157e308, kInf, -kInf, kNaN};
    // Every width from 1 to 26 and every d below it, so d leaves at least one column for the
    // point.
    for (int w = 1; w <= 26; ++w)
        for (int d = 0; d < w; ++d)
            for (double v : values) {
                EXPECT_EQ(fmt::F(v, w, d).size(), static_cast<std::size_t>(w)) << "F" << w << "." << d << " " << v;
                // E and G are only checked for d of at least 1. F is also checked at d of 0.
                if (d == 0) continue;
                EXPECT_EQ(fmt::E(v, w, d).size(), static_cast<std::size_t>(w)) << "E" << w << "." << d << " " << v;
                EXPECT_EQ(fmt::G(v, w, d).size(), static_cast<std::size_t>(w)) << "G" << w << "." << d << " " << v;
                // The float overload with e of 2 must also keep the width. The values are narrowed
                // to float first.
                EXPECT_EQ(fmt::G(static_cast<float>(v), w, d, 2).size(), static_cast<std::size_t>(w))
                    << "G" << w << "." << d << "E2 " << v;
            }
    // A width of 0 gives an empty string rather than asterisks.
    EXPECT_EQ(fmt::F(1.0, 0, 2), "");
    EXPECT_EQ(fmt::I(1, 0), "");
}

// ---------------------------------------------------------------- Aw, nX

TEST(EditA, CutsLongTextsAndRightAlignsShortOnes)
{
    // One A descriptor case: the text, the width w, and the expected field.
    struct {
        std::string_view s;
        int w;
        const char* text;
    } const cases[] = {
        {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 5, "   ab"}, {"", 2, "  "}, {"x  ", 2, "x "},
    };
    // A text longer than w keeps its leftmost w characters ("abcdef" under A3 gives "abc"). A
    // shorter one gets leading blanks. Its own trailing blanks count as characters, so "x  " under
    // A2 gives "x ".
    for (const auto& c : cases) EXPECT_EQ(show(fmt::A(c.s, c.w)), show(c.text)) << "A" << c.w << " of " << c.s;
    // X(n) gives n blanks, and X(0) gives nothing.
    EXPECT_EQ(fmt::X(3), "   ");
    EXPECT_EQ(fmt::X(0), "");
}

// ---------------------------------------------------------------- list-directed output

struct ListFloatCase {
    // One REAL*4 list-directed item and its expected 17-column record.
    float v;
    const char* text;
};
// One REAL*8 list-directed item and its expected 26-column record.
struct ListDoubleCase {
    double v;
    const char* text;
};
// One INTEGER item and its expected 12-column record.
struct ListIntCase {
    int v;
    const char* text;
};

// `PRINT *, x` for one REAL*4 x: a blank, then 1PG16.9E2.
const ListFloatCase list_float_cases[] = {
    {0.0f, "   0.00000000    "},
    {-0.0f, "  -0.00000000    "},
    {1.0f, "   1.00000000    "},
    {-1.5f, "  -1.50000000    "},
    {0.100000001f, "  0.100000001    "},
    {0.099999994f, "   9.99999940E-02"},
    {100000000.0f, "   100000000.    "},
    {100000000.0f, "   100000000.    "},
    {999999936.0f, "   999999936.    "},
    {1e+09f, "   1.00000000E+09"},
    {0.00100000005f, "   1.00000005E-03"},
    {-9.99999975e-06f, "  -9.99999975E-06"},
    {3.14159274f, "   3.14159274    "},
    {9.99999968e+37f, "   9.99999968E+37"},
    {1.17549435e-38f, "   1.17549435E-38"},
    {1.40129846e-45f, "   1.40129846E-45"},
    {12345.6777f, "   12345.6777    "},
    {-0.5f, " -0.500000000    "},
    {kInfF, "         Infinity"},
    {-kInfF, "        -Infinity"},
    {kNaNF, "              NaN"},
};

// `PRINT *, x` for one REAL*8 x: a blank, then 1PG25.17E3.
const ListDoubleCase list_double_cases[] = {
    {0.0, "   0.0000000000000000     "},
    {-0.0, "  -0.0000000000000000     "},
    {1.0, "   1.0000000000000000     "},
    {0.1, "  0.10000000000000001     "},
    {-2.5, "  -2.5000000000000000     "},
    {0.001, "   1.0000000000000000E-003"},
    {1000000000000000.0, "   1000000000000000.0     "},
    {1e+16, "   10000000000000000.     "},
    {1e+17, "   1.0000000000000000E+017"},
    {9.999999999999998e+16, "   99999999999999984.     "},
    {0.09999999999999999, "   9.9999999999999992E-002"},
    {123.456, "   123.45600000000000     "},
    {-1e-05, "  -1.0000000000000001E-005"},
    {1.7976931348623157e+308, "   1.7976931348623157E+308"},
    {2.2250738585072014e-308, "   2.2250738585072014E-308"},
    {5e-324, "   4.9406564584124654E-324"},
    {1e+100, "   1.0000000000000000E+100"},
    {1e-100, "   1.0000000000000000E-100"},
    {kInf, "                  Infinity"},
    {kNaN, "                       NaN"},
};

// `PRINT *, i` for one INTEGER*4 i: a blank, then I11.
const ListIntCase list_int_cases[] = {
    {0, "           0"},
    {1, "           1"},
    {-3, "          -3"},
    {1000, "        1000"},
    {12345678, "    12345678"},
    {2147483647, "  2147483647"},
    {-2147483647 - 1, " -2147483648"},
};

// Each table holds one-item records, built from a braced list of a single float, double or int, so
// the item type picks the field form.
TEST(ListDirected, OneItemOfEachType)
{
    for (const auto& c : list_float_cases) EXPECT_EQ(show(fmt::list({c.v})), show(c.text)) << "REAL*4 " << c.v;
    for (const auto& c : list_double_cases) EXPECT_EQ(show(fmt::list({c.v})), show(c.text)) << "REAL*8 " << c.v;
    for (const auto& c : list_int_cases) EXPECT_EQ(show(fmt::list({c.v})), show(c.text)) << "INTEGER " << c.v;
}

TEST(ListDirected, RecordsOfSeveralItems)
{
    using std::string_view;
    const float z1 = 12.5f, z2 = 3000.25f;
    // A blank between items, except between two texts.
    EXPECT_EQ(show(fmt::list({string_view("MARVAL(RC)="), 1000})), show(" MARVAL(RC)=        1000"));
    EXPECT_EQ(show(fmt::list({string_view("z1="), z1, string_view(" z2="), z2})),
              show(" z1=   12.5000000      z2=   3000.25000    "));
    // A record that starts with a number has no extra blank: each integer is a blank plus I11, so
    // three of them make 36 columns.
    EXPECT_EQ(show(fmt::list({1, 2, 3})), show("           1           2           3"));
    // Float, double and int items in one record each keep their own width: 17, 26 and 12 columns.
    EXPECT_EQ(show(fmt::list({1.5f, 2.5, -3})), show("   1.50000000       2.5000000000000000               -3"));
    // Two texts are joined with no blank between them.
    EXPECT_EQ(show(fmt::list({string_view("a"), string_view("b")})), show(" ab"));
    // An empty text after a text adds nothing.
    EXPECT_EQ(show(fmt::list({string_view("x"), string_view("")})), show(" x"));
    // An empty text still brings its leading blank, so the integer after it starts one column
    // later: 13 columns in all.
    EXPECT_EQ(show(fmt::list({string_view(""), 1})), show("            1"));
    EXPECT_EQ(show(fmt::list({string_view("return code ="), 3000})), show(" return code =        3000"));
    EXPECT_EQ(show(fmt::list({string_view("KCODE: "), 10001})), show(" KCODE:        10001"));
    EXPECT_EQ(show(fmt::list({string_view(" N="), 5})), show("  N=           5"));
    EXPECT_EQ(show(fmt::list({string_view("Type \"p\" for re-plot")})), show(" Type \"p\" for re-plot"));
    // The integer after "ab" takes a blank plus I11. "cd" and "ef" join into "cdef". The float
    // then brings its own blank and 1PG16.9E2 field.
    EXPECT_EQ(show(fmt::list({string_view("ab"), 7, string_view("cd"), string_view("ef"), 0.25f})),
              show(" ab           7 cdef  0.250000000    "));
    // PRINT * without items: an empty line.
    EXPECT_EQ(show(fmt::list({})), show(""));
    // Items gathered at run time give the same record.
    const std::vector<fmt::Item> items = {string_view("n ="), 3, 40, string_view("x"), 0.25f};
    // The vector overload of fmt::list must build the same record as the braced-list overload for
    // the same items.
    EXPECT_EQ(show(fmt::list(items)), show(fmt::list({string_view("n ="), 3, 40, string_view("x"), 0.25f})));
    // An empty vector, like an empty braced list, gives an empty record.
    EXPECT_EQ(show(fmt::list(std::vector<fmt::Item>{})), show(""));
}

TEST(ListDirected, LongRecordsAreNotWrapped)
{
    // The runtime writes a list-directed record to standard output on one
    // line, however long.
    const std::string r = fmt::list({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
    // Eight REAL*4 items at 17 columns each make 136 columns with no line break.
    EXPECT_EQ(r.size(), 8u * 17u);
    EXPECT_EQ(r.find('\n'), std::string::npos);
}

// ---------------------------------------------------------------- numbers in answers

TEST(ParseInt, AcceptsSignedDigitStringsOf32Bits)
{
    // One accepted text and the value it must parse to.
    struct {
        std::string_view s;
        int v;
    } const ok[] = {
        {"0", 0}, {"+7", 7}, {"-0", 0}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"  12 ", 12},
    };
    // Covers an explicit plus sign, a minus zero, leading zeros, both ends of the 32-bit range,
    // and surrounding blanks.
    for (const auto& c : ok) {
        const auto v = fmt::parse_int(c.s);
        // The ASSERT stops the test before the optional is dereferenced when parsing failed.
        ASSERT_TRUE(v.has_value()) << show(c.s);
        EXPECT_EQ(*v, c.v) << show(c.s);
    }
}

TEST(ParseInt, RejectsWhatIsNotAnInteger)
{
    // Rejects a lone sign, any decimal point or exponent, inner blanks, trailing or leading
    // letters, values one beyond either end of the 32-bit range, a hex prefix and an underscore.
    for (std::string_view s : {"", " ", "-", "+", "3.5", "5.", "1e5", "1 2", "12x", "x12", "++1", "2147483648",
                               "-2147483649", "99999999999999999999", "0x10", "1_8"})
        EXPECT_FALSE(fmt::parse_int(s).has_value()) << show(s);
}

TEST(ParseReal, AcceptsFortranRealForms)
{
    // One accepted real text and the double it must equal exactly.
    struct {
        std::string_view s;
        double v;
    } const ok[] = {
        {"5", 5.0},         {"-5.", -5.0},      {"+.5", 0.5},        {".5", 0.5},        {"1.5e+2", 150.0},
        {"1.5E2", 150.0},   {"1.5d-3", 1.5e-3}, {"1.5D3", 1500.0},   {"1.5Q3", 1500.0},  {"1.5q-3", 1.5e-3},
        {"1.0+5", 1.0e5},   {"1+5", 1.0e5},     {"1.0-5", 1.0e-5},   {"-.5d+1", -5.0},   {"1e-0", 1.0},
        {"0.1", 0.1},       {"1e-400", 0.0},    {"4.9e-324", 4.9e-324}, {" 2.5 ", 2.5},
    };
    // The accepted forms include exponent letters E, D and Q in either case, an exponent given
    // only by a sign after the digits ("1+5"), and a point with no digits on one side. An
    // underflow such as 1e-400 is accepted as zero.
    for (const auto& c : ok) {
        const auto v = fmt::parse_real(c.s);
        ASSERT_TRUE(v.has_value()) << show(c.s);
        EXPECT_EQ(*v, c.v) << show(c.s);
    }
    // The minus sign survives on zero, whether written as "-0" or reached by underflow from
    // "-1e-999".
    EXPECT_TRUE(std::signbit(*fmt::parse_real("-0")));
    EXPECT_TRUE(std::signbit(*fmt::parse_real("-1e-999")));
}

TEST(ParseReal, RejectsWhatIsNotANumber)
{
    // The same texts must fail for both the double and the float parser. These include exponents
    // without digits, repeated points, inner blanks, the words NaN and Infinity, overflow such as
    // 1e400, a comma and a slash.
    for (std::string_view s : {"", "-", "+", ".", "-.", "e5", ".e5", "d2", "1e", "1e+", "5.e", "1.5E+", "1..5",
                               "1.2.3", "1e5.5", "++1", "1x3", "1 e 3", "1e 2", "0x10", "1_8", "abc", "NaN", "inf",
                               "Infinity", "1e400", "-1e400", "1,5", "1/5"}) {
        EXPECT_FALSE(fmt::parse_real(s).has_value()) << show(s);
        EXPECT_FALSE(fmt::parse_real4(s).has_value()) << show(s);
    }
}

TEST(ParseReal4, RoundsTheDecimalTextOnceToFloat)
{
    // Just above the midpoint between 1 and the next float, but so close to it
    // that a detour through double would land on the midpoint and round down.
    const std::string_view s = "1.0000000596046448";
    // parse_real4 rounds the decimal text once, straight to float, so it lands on the float just
    // above 1.
    EXPECT_EQ(*fmt::parse_real4(s), std::nextafter(1.0f, 2.0f));
    // Parsing to double first and then narrowing rounds twice and gives 1.0f instead.
    EXPECT_EQ(static_cast<float>(*fmt::parse_real(s)), 1.0f);

    EXPECT_EQ(*fmt::parse_real4("0.1"), 0.1f);
    EXPECT_EQ(*fmt::parse_real4("1.0-5"), 1.0e-5f);
    // The text of the largest float parses to exactly that value.
    EXPECT_EQ(*fmt::parse_real4("3.4028235e38"), std::numeric_limits<float>::max());
    // 1e-46 lies below the smallest float and underflows to zero rather than failing.
    EXPECT_EQ(*fmt::parse_real4("1e-46"), 0.0f);
    // 1e39 exceeds the float range, so parse_real4 rejects it even though the same text is a valid
    // double.
    EXPECT_FALSE(fmt::parse_real4("1e39").has_value());
    EXPECT_TRUE(fmt::parse_real("1e39").has_value());
}

// ---------------------------------------------------------------- reading by a layout

struct ReadCase {
    // The field is read alone as Fw.d, with w taken from its length; d is the implied decimal
    // count, and the last member is the expected double.
    std::string_view field;
    int d;
    double v;
};

TEST(ReadF, ReadsAFieldLikeTheRuntime)
{
    // Each field is read alone as Fw.d with w its length: blanks ignored,
    // implied decimals when there is no decimal point, also before an
    // exponent.
    const ReadCase cases[] = {
        {"  12 34   ", 2, 12.34},    {"12345     ", 2, 123.45},   {"12345", 0, 12345.0},   {"1234E2    ", 2, 1234.0},
        {"1.5E2     ", 2, 150.0},    {"1.0+5     ", 2, 1.0e5},    {"1.0-5     ", 2, 1.0e-5}, {"1 e 3     ", 2, 10.0},
        {"1d2       ", 2, 1.0},      {"1q2       ", 2, 1.0},      {"  -  5    ", 2, -0.05},  {"3.5       ", 2, 3.5},
        {"2147483647", 2, 21474836.47}, {"1e-400    ", 2, 0.0},  {".5        ", 2, 0.5},   {"5.        ", 2, 5.0},
        {"+.5e-3    ", 2, 5.0e-4},   {"1e2 3     ", 2, 1.0e21},  {"1.e2      ", 2, 100.0},  {"1.5e 2", 2, 150.0},
        {"          ", 2, 0.0},      {"  3.25", 2, 3.25},         {"-1.5e-3", 3, -1.5e-3},
    };
    // Each case reads from column 1 over the whole field. Worked examples: "12345" with d 2
    // becomes 123.45. "1234E2" scales to 12.34 before the exponent, giving 1234. "1e2 3" drops the
    // blank, so the exponent is 23 and the mantissa 1 scales to 0.01, giving 1e21. A field of
    // blanks reads as zero.
    for (const auto& c : cases) {
        const int w = static_cast<int>(c.field.size());
        EXPECT_EQ(fmt::read_F(c.field, 1, w, c.d), c.v) << show(c.field) << " F" << w << "." << c.d;
    }
}

TEST(ReadF, TakesTheFieldFromItsOwnColumnsOnly)
{
    // Columns count from 1, and a field at column c of width w covers columns c to c+w-1. For
    // example, column 8 with width 5 takes "-2.25".
    const std::string_view record = "   1.50-2.25  12345   7";
    EXPECT_EQ(fmt::read_F(record, 1, 7, 2), 1.5);     // "   1.50"
    EXPECT_EQ(fmt::read_F(record, 8, 5, 2), -2.25);   // "-2.25"
    EXPECT_EQ(fmt::read_F(record, 13, 7, 2), 123.45); // "  12345"
    EXPECT_EQ(fmt::read_F(record, 20, 8, 1), 0.7);    // "   7" and four columns past the end
    EXPECT_EQ(fmt::read_F(record, 30, 6, 2), 0.0);    // wholly past the end: blanks
    EXPECT_EQ(fmt::read_F("", 1, 10, 3), 0.0);        // an empty record reads as zeros
}

TEST(ReadF, ReadsRealFourStraightFromTheDecimalText)
{
    // read_F4 also honours implied decimals: "12345" under F5.2 gives 123.45f.
    EXPECT_EQ(fmt::read_F4("  0.1", 1, 5, 2), 0.1f);
    EXPECT_EQ(fmt::read_F4("12345", 1, 5, 2), 123.45f);
    // Like parse_real4, read_F4 rounds the text once to float rather than going through double.
    EXPECT_EQ(fmt::read_F4("1.0000000596046448", 1, 18, 0), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(fmt::read_F4("1e-46", 1, 5, 0), 0.0f);
    // An empty record reads as zero for REAL*4 too.
    EXPECT_EQ(fmt::read_F4("", 1, 8, 3), 0.0f);
}

TEST(ReadI, ReadsAFieldLikeTheRuntime)
{
    struct {
        std::string_view record;
        int col, w, v;
    } const cases[] = {
        {"  12 34", 1, 7, 1234},         {"  -  5", 1, 6, -5},      {"+42", 1, 3, 42},   {"      ", 1, 6, 0},
        {"2147483647", 1, 10, 2147483647}, {"1234567", 1, 6, 123456}, {"1234567", 7, 6, 7}, {"12", 5, 3, 0},
        {"-2147483648", 1, 11, -2147483647 - 1},
    };
    // Blanks inside the field are ignored ("  -  5" gives -5). A field running past the end of the
    // record reads the missing columns as blanks, so column 7 of "1234567" gives 7, and a field
    // wholly beyond the end gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(fmt::read_I(c.record, c.col, c.w), c.v) << show(c.record) << " col " << c.col << " I" << c.w;
}

// Runs f and returns the message of a Failure it throws. If f throws nothing, it returns "(no
// failure)". Exceptions of other types are not caught here.
std::string failure_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(ReadLayout, AFieldThatIsNotANumberEndsTheRunNamingColumnsAndText)
{
    // The message quotes the field without its surrounding blanks ("1x3") and names its columns as
    // a range, here 5 to 10.
    EXPECT_EQ(failure_of([] { fmt::read_F("    1x3   ", 5, 6, 2); }),
              "cannot read \"1x3\" in columns 5-10 as a number");
    EXPECT_EQ(failure_of([] { fmt::read_I("  3.5", 1, 5); }), "cannot read \"3.5\" in columns 1-5 as a number");
    // A one-column field is named as "column 1" rather than a range.
    EXPECT_EQ(failure_of([] { fmt::read_I("x", 1, 1); }), "cannot read \"x\" in column 1 as a number");
    // One above the 32-bit maximum is a readable integer text, so the message adds "(out of
    // range)" instead of rejecting it as a non-number.
    EXPECT_EQ(failure_of([] { fmt::read_I("2147483648", 1, 10); }),
              "cannot read \"2147483648\" in columns 1-10 as a number (out of range)");
    EXPECT_EQ(failure_of([] { fmt::read_F("1e400", 1, 5, 0); }),
              "cannot read \"1e400\" in columns 1-5 as a number (out of range)");
    // The out-of-range check for read_F4 uses the float range, so 1e39 fails even though read_F
    // would accept it as a double.
    EXPECT_EQ(failure_of([] { fmt::read_F4("1e39", 1, 4, 0); }),
              "cannot read \"1e39\" in columns 1-4 as a number (out of range)");
}

TEST(ReadLayout, RejectsFieldsWithoutDigitsOrWithStrayCharacters)
{
    // A lone sign or point, an exponent without a number before it, a comma
    // (which does not end a field early here: each field keeps its columns),
    // a tab, and the words Inf and NaN are not numbers in a table.
    for (std::string_view f : {"-", "+", ".", "-.", "d2", "E5", "1e", "1e+", "1.2.3", "1,5", "1.5,2", "12\t34",
                               "NaN", "inf", "1x3", "--1"}) {
        // Each bad field is read over its whole length from column 1, for both double and float
        // reads.
        const int w = static_cast<int>(f.size());
        EXPECT_THROW(fmt::read_F(f, 1, w, 2), Failure) << show(f);
        EXPECT_THROW(fmt::read_F4(f, 1, w, 2), Failure) << show(f);
    }
    // read_I also rejects exponent and decimal forms that read_F accepts ("1234E2", "1.5E2"), and
    // a lone sign even when followed by a blank.
    for (std::string_view f : {"-", "- ", "+", "1234E2", "1.5E2", "1,5", "12\t34", "1x3"})
        EXPECT_THROW(fmt::read_I(f, 1, static_cast<int>(f.size())), Failure) << show(f);
}

TEST(ReadA, TakesTheColumnsBlankFilled)
{
    // read_A keeps the text of its columns as it is, including inner blanks.
    EXPECT_EQ(show(fmt::read_A("NGC 1234  x", 1, 8)), show("NGC 1234"));
    // Columns past the end of the record are blank-filled, so the field keeps its full width of 6.
    EXPECT_EQ(show(fmt::read_A("NGC 1234", 5, 6)), show("1234  "));
    // A field starting beyond the record is all blanks.
    EXPECT_EQ(show(fmt::read_A("ab", 4, 3)), show("   "));
}

}  // namespace
