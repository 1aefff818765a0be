// History records: what a program did to an image, kept in the image's own
// header as string keywords TAMBR001 to TAMBR999 (the history area).
//
// A head record's value holds the program name in columns 1-8, "@" in column
// 9, the date YYYYMMDD in columns 10-17, a blank and the text from column 19;
// a continuation record holds eight blanks and its text from column 9.
#include <string>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "subguty.hpp"
#include "subio.hpp"

namespace tambor {

namespace {

constexpr int history_slots = 999;
constexpr std::size_t record_width = 70;
// A string value longer than this does not fit one header card.
constexpr std::size_t card_value_width = 68;

// Columns 1-9 of a head record: the name in eight columns and "@".  A name
// longer than eight characters keeps its first seven and its last one.
std::string head_of(std::string_view prog, int nprog)
{
    const std::string name = text::fit(prog, static_cast<std::size_t>(nprog));
    std::string head = text::blank(9);
    if (nprog <= 8)
        head.replace(0, name.size(), name);
    else
        head.replace(0, 8, name.substr(0, 7) + name.back());
    head[8] = '@';
    return head;
}

std::string history_key(int i) { return "TAMBR" + fmt::I(i, 3, 3); }

}  // namespace

void adhstry(FitsUnits& units, int unit, std::string_view prog, int nprog, std::string_view text,
             int& status)
{
    status = 0;
    fitsfile* f = fits_of(units, unit);
    if (f == nullptr) {
        status = NULL_INPUT_PTR;
        return;
    }

    std::string record;
    if (nprog > 0)
        record = head_of(prog, nprog) + getdate() + " " + std::string(text);
    else
        record = text::blank(8) + std::string(text);
    record = text::fit(record, record_width);

    for (int i = 1; i <= history_slots; ++i) {
        const std::string key = history_key(i);
        char value[FLEN_VALUE] = "";
        char comment[FLEN_COMMENT] = "";
        int read = 0;
        ffgkys(f, key.c_str(), value, comment, &read);
        // Only a keyword that is not there frees its slot; one that is there
        // with a value that is no text (or none) stays taken.
        if (read != KEY_NO_EXIST) continue;
        ffcmsg();

        // One card holds 68 characters of a string value; trailing blanks
        // carry no meaning.
        const std::string card(text::trim(record.substr(0, card_value_width)));
        // The library only writes the header out when the file is flushed or
        // closed, so a file that cannot take the record (opened read-only)
        // fails at fclose, which its caller tests.
        int written = 0;
        ffpkys(f, key.c_str(), card.c_str(), "", &written);
        return;
    }

    status = 1;
    con::say({"Warning: History area for TAMBOR was overfllowed"});
    con::say({"Warning: History was not recorded!"});
}

}  // namespace tambor
