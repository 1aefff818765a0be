// Fortran edit descriptors, written and read the way the Fortran runtime
// (libgfortran) does it, so that console lines and file records come out digit
// for digit as the programs always wrote them.
//
// Digits come from the C library's exact decimal conversion of the binary value
// ("%.*f" and "%.*e" round the exact value to nearest, ties to even), which is
// also where the Fortran runtime takes its digits from.  The layout rules on top
// (optional leading zero, signed zero, asterisks, three-digit exponents, the
// choice between the F and E forms of G) follow that runtime.
#include "edit.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "failure.hpp"

namespace tambor::fmt {

namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }
std::string stars(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), '*'); }

// snprintf into a string, for the "%.*f" / "%.*e" conversions of one value.
std::string printf_value(const char* format, int precision, double a)
{
    char small[64];
    const int n = std::snprintf(small, sizeof small, format, precision, a);
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, precision, a);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Infinity and NaN in a numeric field: "Infinity" when it fits, else "Inf";
// a negative infinity needs a column for its sign.
std::string inf_nan(double v, int w)
{
    if (w < 3) return stars(w);
    std::string out = blanks(w);
    const auto at = [&](int pos, std::string_view s) { out.replace(static_cast<std::size_t>(pos), s.size(), s); };
    if (std::isnan(v)) {
        at(w - 3, "NaN");
        return out;
    }
    const bool neg = std::signbit(v);
    if (neg && w == 3) return stars(w);
    if (w >= (neg ? 9 : 8)) {
        at(w - 8, "Infinity");
        if (neg) out[static_cast<std::size_t>(w - 9)] = '-';
    } else {
        at(w - 3, "Inf");
        if (neg) out[static_cast<std::size_t>(w - 4)] = '-';
    }
    return out;
}

// Lays out sign, integer digits, point and decimals right-aligned in w columns.
// An integer part of zero is written as "0" only when a column is left for it.
// A negative value keeps its minus sign even when it rounds to zero.
std::string fixed_layout(bool neg, std::string_view int_digits, std::string_view decimals, int w)
{
    const bool zero_int = int_digits == "0";
    const int nbefore = zero_int ? 0 : static_cast<int>(int_digits.size());
    int nblanks = w - (nbefore + 1 + static_cast<int>(decimals.size())) - (neg ? 1 : 0);
    const bool lead_zero = nbefore == 0 && nblanks > 0;
    if (lead_zero) --nblanks;
    if (nblanks < 0 || w == 1 || (w == 2 && neg)) return stars(w);
    std::string out = blanks(nblanks);
    if (neg) out += '-';
    if (lead_zero) out += '0';
    if (nbefore > 0) out += int_digits;
    out += '.';
    out += decimals;
    return out;
}

// Fw.d of a finite value.
std::string f_edit(double v, int w, int d)
{
    const std::string s = printf_value("%.*f", d, std::fabs(v));
    const auto point = s.find('.');
    const std::string_view all(s);
    if (point == std::string::npos) return fixed_layout(std::signbit(v), all, {}, w);
    return fixed_layout(std::signbit(v), all.substr(0, point), all.substr(point + 1), w);
}

// The exponent part of the E form: "E+dd", or "+ddd" without the letter for
// exponents beyond 99; with e digits asked for, "E+" and exactly e digits.
// Empty when the exponent does not fit.
std::string exponent_text(int x, int e)
{
    const int ax = std::abs(x);
    char buf[16];
    if (e <= 0) {
        if (ax <= 99) {
            std::snprintf(buf, sizeof buf, "E%c%02d", x < 0 ? '-' : '+', ax);
        } else if (ax <= 999) {
            std::snprintf(buf, sizeof buf, "%c%03d", x < 0 ? '-' : '+', ax);
        } else {
            return {};
        }
        return buf;
    }
    int ndig = 1;
    for (int t = ax; t >= 10; t /= 10) ++ndig;
    if (ndig > e || e > 9) return {};
    std::snprintf(buf, sizeof buf, "E%c%0*d", x < 0 ? '-' : '+', e, ax);
    return buf;
}

// The E form with `nbefore` digits (0 or 1) before the point and `nafter`
// after it: Ew.d is nbefore 0, nafter d ("0.1234E+02"); the list-directed form
// is nbefore 1 ("1.23400000E+01").
std::string e_edit(double v, int w, int nbefore, int nafter, int e)
{
    const int sig = nbefore + nafter;
    if (sig < 1) return stars(w);
    const double a = std::fabs(v);
    const std::string s = printf_value("%.*e", sig - 1, a);  // "d.ddde+xx"
    const auto epos = s.find('e');
    std::string digits;
    digits.reserve(static_cast<std::size_t>(sig));
    for (std::size_t i = 0; i < epos; ++i)
        if (s[i] != '.') digits += s[i];
    const int x = a == 0.0 ? 0 : std::atoi(s.c_str() + epos + 1) + 1 - nbefore;
    const std::string expo = exponent_text(x, e);
    if (expo.empty()) return stars(w);
    std::string body = fixed_layout(std::signbit(v), nbefore ? std::string_view(digits).substr(0, 1) : "0",
                                    std::string_view(digits).substr(static_cast<std::size_t>(nbefore)),
                                    w - static_cast<int>(expo.size()));
    if (body.empty() || body.find('*') != std::string::npos) return stars(w);
    return body + expo;
}

// 10**d in the value's own precision, as the runtime computes it.
template <class T>
T power_of_ten(int d)
{
    T r = 1;
    for (int i = 0; i < (d >= 0 ? d : -d); ++i) r *= 10;
    return d >= 0 ? r : static_cast<T>(1.0 / r);
}

// Gw.d: the F form when the value, rounded to d significant digits, lies
// between 0.1 and 10**d, followed by n blanks (n = 4, or e+2 for Gw.dEe), and
// the E form otherwise.  The runtime makes this choice with the magnitude
// limits computed in the value's own precision (REAL*4 or REAL*8), which for a
// 32-bit value just below a limit can pick the F form where exact rounding
// would not; we follow it so that the digits agree.  `nbefore` is 1 for the
// list-directed form, whose E form has one digit before the point.
template <class T>
std::string g_edit(T v, int w, int d, int e, int nbefore)
{
    if (!std::isfinite(v)) return inf_nan(v, w);
    const T m = std::fabs(v);
    if (d <= 0) return e_edit(v, w, nbefore, d - nbefore, e);
    const T r = static_cast<T>(0.5);
    const T exp_d = power_of_ten<T>(d);
    const T r_sc = 1 - r / exp_d;
    volatile T temp = static_cast<T>(0.1 * r_sc);
    if (m > 0 && (m < temp || r >= exp_d - m)) return e_edit(v, w, nbefore, d - nbefore, e);

    // mid - 1 = the number of digits before the point in the F form.
    int mid = 0, low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
        mid = (low + high) / 2;
        temp = power_of_ten<T>(mid - 1) * r_sc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    int npad = e <= 0 ? 4 : e + 2;
    if (npad >= w) npad = w - 1;
    const int decimals = m == 0 ? d - 1 : d + 1 - mid;
    const std::string f = f_edit(v, w - npad, decimals);
    if (f.find('*') != std::string::npos) return stars(w);
    return f + blanks(npad);
}

}  // namespace

std::string I(long long v, int w, int m)
{
    if (w <= 0) return {};
    if (v == 0 && m <= 0) return blanks(w);
    const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(mag);
    if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    const int len = static_cast<int>(digits.size()) + (v < 0 ? 1 : 0);
    if (len > w) return stars(w);
    return blanks(w - len) + (v < 0 ? "-" : "") + digits;
}

std::string F(double v, int w, int d)
{
    if (w <= 0) return {};
    if (!std::isfinite(v)) return inf_nan(v, w);
    return f_edit(v, w, d < 0 ? 0 : d);
}

std::string E(double v, int w, int d, int e)
{
    if (w <= 0) return {};
    if (!std::isfinite(v)) return inf_nan(v, w);
    return e_edit(v, w, 0, d, e);
}

std::string G(double v, int w, int d, int e)
{
    if (w <= 0) return {};
    return g_edit<double>(v, w, d, e, 0);
}

std::string G(float v, int w, int d, int e)
{
    if (w <= 0) return {};
    return g_edit<float>(v, w, d, e, 0);
}

std::string A(std::string_view s, int w)
{
    if (w <= 0) return {};
    if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return blanks(w - static_cast<int>(s.size())) + std::string(s);
}

std::string X(int n) { return blanks(n); }

std::string list(std::initializer_list<Item> items)
{
    return list(std::span<const Item>(items.begin(), items.size()));
}

std::string list(std::span<const Item> items)
{
    // The runtime writes a blank before the first item and one between items,
    // except between two texts; INTEGER*4 takes 11 columns, REAL*4 the form
    // 1PG16.9E2 and REAL*8 the form 1PG25.17E3.
    std::string out;
    bool first = true;
    bool prev_text = false;
    for (const Item& item : items) {
        const bool text = std::holds_alternative<std::string_view>(item);
        if (first || !(text && prev_text)) out += ' ';
        first = false;
        prev_text = text;
        if (const auto* i = std::get_if<int>(&item)) {
            out += I(*i, 11);
        } else if (const auto* f = std::get_if<float>(&item)) {
            out += g_edit<float>(*f, 16, 9, 2, 1);
        } else if (const auto* g = std::get_if<double>(&item)) {
            out += g_edit<double>(*g, 25, 17, 3, 1);
        } else {
            out += std::get<std::string_view>(item);
        }
    }
    return out;
}

namespace {

// A number as Fortran input writes it, taken apart: optional sign, a digit
// string with at most one decimal point, then optionally an exponent, either a
// letter (E, D or Q in either case) with an optionally signed digit string or a
// sign and digits alone ("1.0+5").  No blanks.
struct Number {
    bool neg = false;
    std::string mantissa;  // digits and perhaps a point, without sign
    bool has_point = false;
    bool has_exponent = false;
    long exponent = 0;  // clamped far outside any finite value's range
};

std::optional<Number> scan_number(std::string_view s, bool integer_only)
{
    Number n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.neg = s[i++] == '-';
    bool digit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !n.has_point && !integer_only) {
            n.has_point = true;
        } else {
            break;
        }
        n.mantissa += c;
    }
    if (!digit) return std::nullopt;
    if (i == s.size()) return n;
    if (integer_only) return std::nullopt;
    switch (s[i]) {
    case 'e': case 'E': case 'd': case 'D': case 'q': case 'Q':
        ++i;
        break;
    case '+': case '-':
        break;
    default:
        return std::nullopt;
    }
    n.has_exponent = true;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    long x = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        if (x < 1000000) x = 10 * x + (s[i] - '0');
    }
    n.exponent = eneg ? -x : x;
    return n;
}

// The decimal value of a scanned number, times 10**shift, rounded once to T.
// Values beyond T's range give nothing; values below its smallest denormal
// give a zero of the number's sign.
template <class T>
std::optional<T> value_of(const Number& n, long shift)
{
    std::string text = n.mantissa;
    const long x = n.exponent + shift;
    text += 'e';
    text += std::to_string(x);
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the place of the first significant digit.
        const auto point = n.mantissa.find('.');
        const long int_len = static_cast<long>(point == std::string::npos ? n.mantissa.size() : point);
        long pos = 0;
        for (char c : n.mantissa) {
            if (c == '.') continue;
            if (c != '0') break;
            ++pos;
        }
        const long first = int_len - 1 - pos + x;  // power of ten of the first non-zero digit
        if (first >= 0) return std::nullopt;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return n.neg ? -v : v;
}

std::string_view strip_blanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<int> int_of(const Number& n)
{
    long long v = 0;
    for (char c : n.mantissa) {
        v = 10 * v + (c - '0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (n.neg) v = -v;
    if (v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<int> parse_int(std::string_view item)
{
    const auto n = scan_number(strip_blanks(item), true);
    if (!n) return std::nullopt;
    return int_of(*n);
}

std::optional<double> parse_real(std::string_view item)
{
    const auto n = scan_number(strip_blanks(item), false);
    if (!n) return std::nullopt;
    return value_of<double>(*n, 0);
}

std::optional<float> parse_real4(std::string_view item)
{
    const auto n = scan_number(strip_blanks(item), false);
    if (!n) return std::nullopt;
    return value_of<float>(*n, 0);
}

namespace {

// The w columns from column col (counted from 1) of a record, blank-filled
// where the record is shorter.
std::string field_text(std::string_view record, int col, int w)
{
    std::string f = blanks(w);
    for (int k = 0; k < w; ++k) {
        const long pos = static_cast<long>(col) - 1 + k;
        if (pos >= 0 && pos < static_cast<long>(record.size())) f[static_cast<std::size_t>(k)] = record[static_cast<std::size_t>(pos)];
    }
    return f;
}

std::string columns(int col, int w)
{
    if (w <= 1) return "column " + std::to_string(col);
    return "columns " + std::to_string(col) + "-" + std::to_string(col + w - 1);
}

[[noreturn]] void bad_field(std::string_view field, int col, int w, std::string_view why = {})
{
    fail("cannot read \"" + std::string(strip_blanks(field)) + "\" in " + columns(col, w) + " as a number" +
         std::string(why));
}

// The field with its blanks taken out; blanks in a field count for nothing.
std::string without_blanks(std::string_view field)
{
    std::string s;
    for (char c : field)
        if (c != ' ') s += c;
    return s;
}

template <class T>
T read_real(std::string_view record, int col, int w, int d)
{
    const std::string field = field_text(record, col, w);
    const std::string s = without_blanks(field);
    if (s.empty()) return 0;
    const auto n = scan_number(s, false);
    if (!n) bad_field(field, col, w);
    // Without a decimal point the last d digits are decimals.
    const auto v = value_of<T>(*n, n->has_point ? 0 : -static_cast<long>(d));
    if (!v) bad_field(field, col, w, " (out of range)");
    return *v;
}

}  // namespace

int read_I(std::string_view record, int col, int w)
{
    const std::string field = field_text(record, col, w);
    const std::string s = without_blanks(field);
    if (s.empty()) return 0;
    const auto n = scan_number(s, true);
    if (!n) bad_field(field, col, w);
    const auto v = int_of(*n);
    if (!v) bad_field(field, col, w, " (out of range)");
    return *v;
}

double read_F(std::string_view record, int col, int w, int d) { return read_real<double>(record, col, w, d); }

float read_F4(std::string_view record, int col, int w, int d) { return read_real<float>(record, col, w, d); }

std::string read_A(std::string_view record, int col, int w) { return field_text(record, col, w); }

}  // namespace tambor::fmt
