// Symbol codes and the Gaussian star profile.
#include <gtest/gtest.h>

#include <cmath>

#include "plot/star.hpp"
#include "plot/style.hpp"

namespace tambor::plot {
namespace {

// For profiles 1 to 10, initial_style(k) gives code k - 1, line style 1 and marker markers[k - 1].
TEST(Style, ProfilesStartWithCodesKMinusOneAndTheirMarkers)
{
    const int markers[] = {17, 21, 16, 0, 5, 2, 13, 7, 3, 1};
    for (int k = 1; k <= 10; ++k) {
        const Style s = initial_style(k);
        EXPECT_EQ(s.code, k - 1);
        EXPECT_EQ(s.marker, markers[k - 1]);
        EXPECT_EQ(s.line, 1);
    }
}

TEST(Style, NewSymbolCodes)
{
    struct C {
        int code;
        bool taken;
        int want_code, want_marker, want_line;
    };
    // Start: code 2 (filled square, marker 16), line style 1.
    for (const C& c : {C{8, true, 8, 3, 1}, C{0, true, 0, 17, 1}, C{9, true, 9, 1, 1},
                       C{-1, true, -1, 16, 1}, C{-3, true, -3, 16, 3}, C{-5, true, -5, 16, 5},
                       C{12, false, 2, 16, 1}, C{10, false, 2, 16, 1}, C{-6, false, 2, 16, 1}}) {
        // Codes 0 to 9 take the marker initial_style(code + 1) gives (8 gives 3, 0 gives 17).
        // Codes -1 to -5 set line style -code and keep marker 16. Any other code is refused and
        // changes nothing.
        Style s = initial_style(3);
        EXPECT_EQ(set_symbol(s, c.code), c.taken) << c.code;
        EXPECT_EQ(s.code, c.want_code) << c.code;
        EXPECT_EQ(s.marker, c.want_marker) << c.code;
        EXPECT_EQ(s.line, c.want_line) << c.code;
    }
}

TEST(Style, LineStyleKeepsTheMarkerForALaterMarkerCode)
{
    Style s = initial_style(1);
    // -4 sets line style 4 and keeps marker 17; 5 then sets marker 2 (markers[5]) and leaves the
    // line style at 4.
    set_symbol(s, -4);
    set_symbol(s, 5);
    EXPECT_EQ(s.code, 5);
    EXPECT_EQ(s.marker, 2);
    EXPECT_EQ(s.line, 4) << "the line style stays for a later line code";
}

TEST(Star, WidthsThatDrawAStar)
{
    struct C {
        float sigma;
        bool ok;
    };
    // Accepted widths run from just above 0.0001 up to 10 inclusive; zero and negative widths are
    // refused.
    for (const C& c : {C{0, false}, C{0.0001f, false}, C{0.00011f, true}, C{2, true}, C{10, true},
                       C{10.0001f, false}, C{11, false}, C{-1, false}})
        EXPECT_EQ(star_sigma_ok(c.sigma), c.ok) << c.sigma;
}

TEST(Star, RadiiOfAGaussianByMagnitudeOffset)
{
    const StarProfile s = star_profile(2.0f, 17.5f, 300);
    ASSERT_EQ(s.r.size(), 300u);
    ASSERT_EQ(s.mu.size(), 300u);
    // Offset 0 is 0.001 and offset j is 0.04 j. r = sqrt(d / k) with k = 2.5 log10(e) / (2
    // sigma^2), which is 0.13572 for sigma 2. So d 0.001 gives r 0.0858, and d 0.04 gives r
    // 0.5429.
    EXPECT_NEAR(s.r[0], 0.0858, 5e-5) << "d = 0.001";
    EXPECT_NEAR(s.r[1], 0.5429, 5e-5) << "d = 0.04";
    const double k = 0.542868 / 4.0;
    for (int j : {2, 10, 299}) {
        const double d = 0.04 * j;
        EXPECT_NEAR(s.r[j], std::sqrt(d / k), 1e-5 * std::sqrt(d / k));
        EXPECT_NEAR(s.mu[j], 17.5 + d, 1e-4);
        EXPECT_NEAR(s.logr[j], std::log10(s.r[j]), 1e-6);
        EXPECT_NEAR(s.r4[j], std::pow(s.r[j], 0.25), 1e-6);
    }
    EXPECT_FLOAT_EQ(s.mu[0], 17.5f + 0.001f);
    // A Gaussian: 2.5 log10(e) r^2 / (2 sigma^2) magnitudes fainter at r.
    EXPECT_NEAR(s.mu[150] - 17.5, 1.0857362 * s.r[150] * s.r[150] / (2 * 4.0), 1e-4);
}

TEST(Star, LabelIsTwentyFiveCharacters)
{
    // The sigma is printed in five columns with two decimals after "= ". Blanks then fill to 25
    // characters: 3 + 2 + 5 + 2 + 2 + 5 for escapes, text and number, 1 for the mark, 5 blanks.
    EXPECT_EQ(star_label(2.0f), "\\gs\\dstar \\u=  2.00\"     ");
    EXPECT_EQ(star_label(0.6f), "\\gs\\dstar \\u=  0.60\"     ");
    EXPECT_EQ(star_label(10.0f), "\\gs\\dstar \\u= 10.00\"     ");
    EXPECT_EQ(star_label(2.0f).size(), 25u);
}

}  // namespace
}  // namespace tambor::plot
