// Header keywords: read one keyword as a real, an integer or a text, trying
// the other numeric form when the first fails, and write one keyword.  The
// readers warn when a keyword cannot be read at all and leave the decision to
// the caller; none of the routines ends the run.
#include <climits>
#include <cmath>
#include <string>

#include "console.hpp"
#include "convert.hpp"
#include "field.hpp"
#include "subio.hpp"

namespace tambor {

namespace {

// The open file of a unit, or nullptr with status NULL_INPUT_PTR.
fitsfile* keyed_file(const FitsUnits& units, int unit, int& status)
{
    fitsfile* f = fits_of(units, unit);
    if (f == nullptr) status = NULL_INPUT_PTR;
    return f;
}

void warn_missing(std::string_view key)
{
    con::line("Warning: keyword " + std::string(key) + " not found");
}

void warn_write(std::string_view key) { con::line("Keyword:" + std::string(key)); }

// value + 0.5 (in 32-bit arithmetic) cut toward zero, when it fits 32 bits.
bool round_to_int(float value, int& result)
{
    const float sum = value + 0.5f;
    const std::optional<int> v = num::int_part(sum);
    if (!v) return false;
    result = *v;
    return true;
}

}  // namespace

void getkeye(FitsUnits& units, int unit, std::string_view key, float& value, int& status)
{
    status = 0;
    const std::string name(text::trim(key));
    char comment[FLEN_COMMENT] = "";
    if (fitsfile* f = keyed_file(units, unit, status)) {
        float e = 0.0f;
        ffgkye(f, name.c_str(), &e, comment, &status);
        if (status == 0) {
            value = e;
            return;
        }
        status = 0;
        long j = 0;
        ffgkyj(f, name.c_str(), &j, comment, &status);
        if (status == 0) {
            value = static_cast<float>(j);
            return;
        }
    }
    warn_missing(key);
}

void getkeyj(FitsUnits& units, int unit, std::string_view key, int& value, int& status)
{
    status = 0;
    const std::string name(text::trim(key));
    char comment[FLEN_COMMENT] = "";
    if (fitsfile* f = keyed_file(units, unit, status)) {
        long j = 0;
        ffgkyj(f, name.c_str(), &j, comment, &status);
        if (status == 0) {
            // The library reads into a long: a value beyond the 32-bit range
            // is an overflow here, never a wrapped number.
            if (j >= INT_MIN && j <= INT_MAX) {
                value = static_cast<int>(j);
                return;
            }
            status = NUM_OVERFLOW;
        } else {
            status = 0;
            float e = 0.0f;
            ffgkye(f, name.c_str(), &e, comment, &status);
            if (status == 0) {
                int rounded = 0;
                if (round_to_int(e, rounded)) {
                    value = rounded;
                    return;
                }
                status = NUM_OVERFLOW;
            }
        }
    }
    warn_missing(key);
}

void getkeys(FitsUnits& units, int unit, std::string_view key, std::string& value, int& status)
{
    status = 0;
    const std::string name(text::trim(key));
    char comment[FLEN_COMMENT] = "";
    if (fitsfile* f = keyed_file(units, unit, status)) {
        char* longstr = nullptr;
        ffgkls(f, name.c_str(), &longstr, comment, &status);
        if (status == 0) text::assign(value, longstr);
        if (longstr != nullptr) {
            int freed = 0;
            fffree(longstr, &freed);
        }
        if (status == 0) return;
    }
    warn_missing(key);
}

void putkeye(FitsUnits& units, int unit, std::string_view key, float value, int decimals,
             std::string_view comment, int& status)
{
    status = 0;
    const std::string name(text::trim(key)), comm(text::trim(comment));
    if (fitsfile* f = keyed_file(units, unit, status))
        ffpkyf(f, name.c_str(), value, decimals, comm.c_str(), &status);
    if (status != 0) warn_write(key);
}

void putkeys(FitsUnits& units, int unit, std::string_view key, std::string_view value,
             std::string_view comment, int& status)
{
    status = 0;
    // Trailing blanks of a string value carry no meaning in a header.
    const std::string name(text::trim(key)), val(text::trim(value)), comm(text::trim(comment));
    if (fitsfile* f = keyed_file(units, unit, status))
        ffpkys(f, name.c_str(), val.c_str(), comm.c_str(), &status);
    if (status != 0) warn_write(key);
}

void putkeyj(FitsUnits& units, int unit, std::string_view key, int value, std::string_view comment,
             int& status)
{
    status = 0;
    const std::string name(text::trim(key)), comm(text::trim(comment));
    if (fitsfile* f = keyed_file(units, unit, status))
        ffpkyj(f, name.c_str(), value, comm.c_str(), &status);
    if (status != 0) warn_write(key);
}

}  // namespace tambor
