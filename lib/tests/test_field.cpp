// Fixed-length text fields.
#include <gtest/gtest.h>

#include "field.hpp"

namespace text = tambor::text;

TEST(Field, FitCutsOrPads)
{
    // fit pads with blanks or cuts to exactly the given length.
    EXPECT_EQ(text::fit("CDELT1", 8), "CDELT1  ");
    EXPECT_EQ(text::fit("a longer name", 6), "a long");
    EXPECT_EQ(text::fit("", 3), "   ");
    std::string f(5, 'x');
    // assign keeps the target's length of 5, padding or cutting the new text to fit.
    text::assign(f, "ab");
    EXPECT_EQ(f, "ab   ");
    text::assign(f, "abcdefgh");
    EXPECT_EQ(f, "abcde");
}

TEST(Field, TrimAndCompareAsBlankFilled)
{
    // Only trailing blanks are removed; leading blanks stay.
    EXPECT_EQ(text::trim("m31  "), "m31");
    EXPECT_EQ(text::trim("  m31"), "  m31");
    EXPECT_EQ(text::len_trim("    "), 0u);
    // Texts compare as if the shorter were blank-filled, so case and leading blanks matter, and an
    // empty text equals all blanks.
    EXPECT_TRUE(text::same("yes", "yes      "));
    EXPECT_FALSE(text::same("yes", " yes"));
    EXPECT_FALSE(text::same("Yes", "yes"));
    EXPECT_TRUE(text::same("", "   "));
}
