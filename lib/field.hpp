// Fixed-length text fields.
//
// Every text the programs pass around has a fixed width and is padded with
// blanks, as the dialogue and the file records were laid out for.  A field is a
// std::string whose size() is its width; these helpers cut, pad, trim and
// compare such fields so that a width is written once, where the field is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambor::text {

// A field of `width` blanks.
std::string blank(std::size_t width);

// `s` cut to `width` characters or padded with blanks up to it.
std::string fit(std::string_view s, std::size_t width);

// Puts `s` into `field`, cut or blank-padded to the field's own width.
void assign(std::string& field, std::string_view s);

// Length without trailing blanks (0 for an all-blank text).
std::size_t len_trim(std::string_view s);

// The text without its trailing blanks.
std::string_view trim(std::string_view s);

// Compares two texts as blank-filled fields: trailing blanks do not count.
bool same(std::string_view a, std::string_view b);

// The text without the blanks and tabs at either end (an answer typed with
// room around it).
std::string_view strip(std::string_view s);

// Whether two texts are the same, letters compared in either case (device
// types, file extensions).
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tambor::text
