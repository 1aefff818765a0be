// History records: the slot search over TAMBR001..TAMBR999, the head and
// continuation layouts, the cut at one card, and the full history area.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "field.hpp"
#include "image_fixtures.hpp"
#include "subguty.hpp"
#include "subio.hpp"

using namespace tambor;
using fixtures::captured;
using fixtures::TempDir;

namespace {

// An output image with the given header cards, open read-write on a unit.
class HistoryRecord : public testing::Test {
protected:
    TempDir dir{true};
    FitsUnits units;
    int unit = 0;
    const std::string date = getdate();
    std::vector<std::string> made;  // the header as the fixture wrote it

    void open(const std::vector<std::string>& cards = {})
    {
        fixtures::make_float_image("out.fits", 2, 2, cards);
        made = fixtures::header_cards("out.fits");
        std::string name = text::fit("out", 80), object(40, ' ');
        int nx = 0, ny = 0, status = 0;
        captured([&] { opninp(units, {}, 0, unit, 1, name, object, nx, ny, status); });
        ASSERT_EQ(status, 0);
    }

    // Adds one record, expecting status 0 and no output.
    void add(std::string_view prog, int nprog, std::string_view text)
    {
        int status = 104;  // overwritten on entry
        const std::string out = captured([&] { adhstry(units, unit, prog, nprog, text, status); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, "");
    }

    // The header cards after closing the file.
    std::string card(const std::string& key)
    {
        close();
        return fixtures::card_of("out.fits", key);
    }

    // The card of a head record with its date read as <DATE> when it is the
    // day the test began or the day the card is read: a record added across
    // midnight carries either.
    std::string dated_card(const std::string& key)
    {
        std::string c = card(key);
        for (const std::string& day : {date, getdate()}) {
            const auto at = c.find("@" + day);
            if (at != std::string::npos) return c.replace(at + 1, day.size(), "<DATE>");
        }
        return c;
    }

    void close()
    {
        if (fits_of(units, unit) == nullptr) return;
        int status = 0;
        fclose(units, unit, status);
        ASSERT_EQ(status, 0);
    }
};

std::string history_card(const std::string& key, const std::string& value)
{
    return key + "= '" + value + "'";
}

// Cards TAMBR001 .. TAMBR999, every slot of the history area taken.
std::vector<std::string> full_history_area()
{
    std::vector<std::string> cards;
    for (int i = 1; i <= 999; ++i) {
        char key[9];
        std::snprintf(key, sizeof key, "TAMBR%03d", i);
        cards.push_back(std::string(key) + "= 'x'");
    }
    return cards;
}


TEST_F(HistoryRecord, HeadThenContinuation)
{
    ASSERT_EQ(date.size(), 8u);
    open();
    add("SMOOTH", 6, text::fit("MODE: Asymp. median filter", 50));
    add("SMOOTH", 0, text::fit("Half width = 2 x 3", 50));
    EXPECT_EQ(dated_card("TAMBR001"),
              history_card("TAMBR001", "SMOOTH  @<DATE> MODE: Asymp. median filter"));
    EXPECT_EQ(card("TAMBR002"), history_card("TAMBR002", "        Half width = 2 x 3"));
}

TEST_F(HistoryRecord, GapFilledBeforeNumberingGoesOn)
{
    open({"TAMBR001= 'first'", "TAMBR003= 'third'"});
    add("SMOOTH", 0, "second");
    add("SMOOTH", 0, "fourth");
    EXPECT_EQ(card("TAMBR002"), history_card("TAMBR002", "        second"));
    EXPECT_EQ(card("TAMBR004"), history_card("TAMBR004", "        fourth"));
    EXPECT_EQ(fixtures::count_of("out.fits", "TAMBR001"), 1);
    EXPECT_EQ(fixtures::count_of("out.fits", "TAMBR003"), 1);
}

TEST_F(HistoryRecord, AnyKeywordThereHoldsItsSlot)
{
    // a number and a keyword without a value are records of some other kind
    open({"TAMBR001=                   42", "TAMBR002="});
    add("SMOOTH", 0, "text");
    EXPECT_EQ(card("TAMBR003"), history_card("TAMBR003", "        text"));
    EXPECT_EQ(fixtures::count_of("out.fits", "TAMBR001"), 1);
    EXPECT_EQ(fixtures::count_of("out.fits", "TAMBR002"), 1);
}

struct NameCase {
    std::string prog;
    int nprog;
    std::string head;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.prog << " " << c.nprog; }

class HistoryName : public HistoryRecord, public testing::WithParamInterface<NameCase> {};

TEST_P(HistoryName, EightColumnsAndAt)
{
    open();
    add(GetParam().prog, GetParam().nprog, "t");
    EXPECT_EQ(dated_card("TAMBR001"), history_card("TAMBR001", GetParam().head + "<DATE> t"));
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryName,
                         testing::Values(NameCase{"SMOOTH", 6, "SMOOTH  @"},
                                         NameCase{"SMOOTH", 3, "SMO     @"},
                                         NameCase{"ABCDEFGH", 8, "ABCDEFGH@"},
                                         // longer: first seven and the last one
                                         NameCase{"ABCDEFGHIJ", 10, "ABCDEFGJ@"},
                                         NameCase{"ABCDEFGHIJ", 9, "ABCDEFGI@"}));

TEST_F(HistoryRecord, TextCutToOneCard)
{
    const std::string sixty = "123456789A123456789B123456789C123456789D123456789E123456789F";
    open();
    add("SMOOTH", 6, sixty);  // columns 19-68: its first 50 characters
    add("SMOOTH", 0, sixty + sixty);  // columns 9-68: its first 60
    const std::string head = dated_card("TAMBR001");
    EXPECT_EQ(head, history_card("TAMBR001", "SMOOTH  @<DATE> " + sixty.substr(0, 50)));
    EXPECT_EQ(card("TAMBR002"), history_card("TAMBR002", "        " + sixty));
}

TEST_F(HistoryRecord, TrailingBlanksDropped)
{
    open();
    add("SMOOTH", 0, text::fit("MODE: Reduction smoothing", 62));
    EXPECT_EQ(card("TAMBR001"), history_card("TAMBR001", "        MODE: Reduction smoothing"));
}

TEST_F(HistoryRecord, FullAreaRecordsNothing)
{
    open(full_history_area());
    int status = 0;
    const std::string out =
        captured([&] { adhstry(units, unit, "SMOOTH", 6, "MODE: Reduction smoothing", status); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              " Warning: History area for TAMBOR was overfllowed\n"
              " Warning: History was not recorded!\n");
    close();
    EXPECT_EQ(fixtures::header_cards("out.fits"), made);
}

}  // namespace
