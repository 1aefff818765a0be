/*
 * Implements the blank-padded fixed-width field helpers: building, cutting and padding fields,
 * trimming trailing blanks, and comparing fields.
 */
#include "field.hpp"

#include <algorithm>
#include <cctype>

namespace tambor::text {

std::string blank(std::size_t width) { return std::string(width, ' '); }

std::string fit(std::string_view s, std::size_t width)
{
    // substr clamps to the text's length, so a shorter text is copied whole and resize pads it:
    // fit("ab", 4) gives "ab  ".
    std::string r(s.substr(0, width));
    r.resize(width, ' ');
    return r;
}

void assign(std::string& field, std::string_view s) { field = fit(s, field.size()); }

std::size_t len_trim(std::string_view s)
{
    // Only spaces count here; tabs are kept, unlike in strip.
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

std::string_view trim(std::string_view s) { return s.substr(0, len_trim(s)); }

bool same(std::string_view a, std::string_view b) { return trim(a) == trim(b); }

std::string_view strip(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    // Cast to unsigned char because std::tolower on a negative char is undefined.
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // Sizes are compared first because this std::equal form reads b for as many characters as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace tambor::text
