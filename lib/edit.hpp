// Kept as part of the library's collection, called by no program (only tests): A, G with an exponent width, read_F (through rec::F).
// Fortran-style edit descriptors: how numbers and texts are laid out in the
// console lines and file records, and read back from fixed columns.
//
// Output: every function returns exactly the field's width (nothing for a
// width below 1); a value that does not fit is written as w asterisks, as a
// Fortran runtime writes it.  A REAL*4 value is passed as float, a REAL*8 one
// as double: the list-directed form and the choice of form in G depend on it.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tambor::fmt {

// Iw and Iw.m (at least m digits).
std::string I(long long v, int w, int m = 1);
// Fw.d
std::string F(double v, int w, int d);
// Ew.d and Ew.dEe (e exponent digits; e = 0 takes the default form).
std::string E(double v, int w, int d, int e = 0);
// Gw.d and Gw.dEe.  The runtime chooses between the F and the E form with the
// value's own precision, so a REAL*4 value goes to the float overload.
std::string G(double v, int w, int d, int e = 0);
std::string G(float v, int w, int d, int e = 0);
// Aw: the first w characters of a longer text, a shorter one right-aligned.
std::string A(std::string_view s, int w);
// nX: n blanks.
std::string X(int n);

// One item of a list-directed (free-format) output record.
using Item = std::variant<int, float, double, std::string_view>;

// The record `PRINT *, items` writes: it begins with one blank, then the items
// as the runtime lays them out (numbers in their list-directed widths, texts as
// they stand).  Without items it is an empty line.
std::string list(std::initializer_list<Item> items);
// The same for items gathered at run time, as many as the data hold.
std::string list(std::span<const Item> items);

// Numeric items as Fortran input reads them.  An integer is an optionally
// signed digit string that fits 32 bits; a real is an optionally signed digit
// string with at most one decimal point and at least one digit, and may carry
// an exponent (E, D or Q in either case, or a sign alone: "1.0+5").  Blanks
// around the item are ignored, none may stand inside.  Words (Inf, NaN) and
// values beyond the type's range give nothing; a value too small for it reads
// as zero.
std::optional<int> parse_int(std::string_view item);
std::optional<double> parse_real(std::string_view item);
// The same read straight into a 32-bit real (one rounding, from the decimal text).
std::optional<float> parse_real4(std::string_view item);

// Reading by a layout: the field of w columns starting at column col (from 1)
// of the record.  Blanks inside the field are ignored, an all-blank field is 0,
// a record shorter than the layout reads as if filled with blanks; an Fw.d field
// without a decimal point gets d implied decimals (also before an exponent:
// "1234E2" in F8.2 is 1234).  A field that is not a number (no digit, a stray
// character, a word, a value beyond the type's range) throws Failure naming
// its columns and its text.
int read_I(std::string_view record, int col, int w);
double read_F(std::string_view record, int col, int w, int d);
float read_F4(std::string_view record, int col, int w, int d);
std::string read_A(std::string_view record, int col, int w);

}  // namespace tambor::fmt
