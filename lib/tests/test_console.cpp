// The answer reader: whole lines, first characters and list-directed reads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "console.hpp"

namespace con = tambor::con;

namespace {

// A line source over fixed lines, counting how many were taken.
struct Lines {
    std::vector<std::string> lines;
    std::size_t taken = 0;
    con::LineSource source()
    {
        return [this](std::string& l) {
            if (taken >= lines.size()) return false;
            l = lines[taken++];
            return true;
        };
    }
};

// A FILE* holding `text` (every byte of it), closed at the end of the test.
struct Input {
    std::FILE* f;
    explicit Input(const std::string& text) : f(std::tmpfile())
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
    }
    ~Input() { std::fclose(f); }
};

// A FILE* open for writing only: every read from it is a read error.
struct Unreadable {
    std::FILE* f;
    Unreadable() : f(std::fopen("/dev/null", "w")) {}
    ~Unreadable() { std::fclose(f); }
};

std::string message_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tambor::Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

// A 12-character text field holding `s`.
std::string text_field(const std::string& s = "") { return s + std::string(12 - s.size(), ' '); }

}  // namespace

TEST(AnswerLine, CutPaddedAndEmpty)
{
    Input in("NGC 1068 r band image\n\nshort\n");
    EXPECT_EQ(con::read_line("name", 8, in.f), "NGC 1068");
    EXPECT_EQ(con::read_line("name", 4, in.f), "    ");
    EXPECT_EQ(con::read_line("name", 8, in.f), "short   ");
    EXPECT_THROW(con::read_line("name", 8, in.f), tambor::Failure);
}

TEST(AnswerLine, FirstCharacter)
{
    Input in("yes\n\n n\nY");
    EXPECT_EQ(con::read_first("q", in.f), 'y');
    EXPECT_EQ(con::read_first("q", in.f), ' ');
    EXPECT_EQ(con::read_first("q", in.f), ' ');
    EXPECT_EQ(con::read_first("q", in.f), 'Y');  // a last line without a line end still counts
    try {
        con::read_first("May I overwrite? (y/<n>) ", in.f);
        FAIL() << "end of input must end the run";
    } catch (const tambor::Failure& e) {
        EXPECT_NE(std::string(e.what()).find("end of input"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("May I overwrite? (y/<n>)"), std::string::npos);
    }
}

// A line ends at its line end only: a NUL byte is part of the line, and the
// next line is read on its own.
TEST(GetLine, ANulByteDoesNotEndTheLine)
{
    using namespace std::string_literals;
    Input in("# comment\0x\ncircle(1,2,3)\nNew title\0\nn\nlast\0"s);
    std::string l;
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "# comment\0x"s);
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "circle(1,2,3)");
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "New title\0"s);
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "n");
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "last\0"s);
    EXPECT_FALSE(con::get_line(in.f, l));
    EXPECT_FALSE(std::ferror(in.f));
}

TEST(GetLine, LongLinesAndCarriageReturns)
{
    const std::string longline(2000, 'a');
    Input in(longline + "\r\n\r\nend");
    std::string l;
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, longline);
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "");
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, "end");
    EXPECT_FALSE(con::get_line(in.f, l));
}

// A read error is told apart from end of input: by the stream, and at a
// question by its message.
// A line is read up to max_line characters; a longer one is refused before
// it is read whole, in a file (named by the record reader) and at a question.
TEST(GetLine, ALineLongerThanTheBoundIsRefused)
{
    const std::string longest(con::max_line, 'a');
    Input in(longest + "\r\n" + longest + "b\nnext\n");
    std::string l;
    ASSERT_TRUE(con::get_line(in.f, l));
    EXPECT_EQ(l, longest);
    EXPECT_THROW(con::get_line(in.f, l), con::LineTooLong);

    Input answer(longest + "b\n");
    try {
        con::read_line("the object name", 12, answer.f);
        FAIL() << "read";
    } catch (const tambor::Failure& e) {
        EXPECT_EQ(std::string(e.what()), "the answer to \"the object name\" is longer than 65536 characters");
    }
    EXPECT_EQ(con::too_long("the region file ds9.reg", 3),
              "the region file ds9.reg: line 3 is longer than 65536 characters");
}

TEST(GetLine, ReadErrorIsNotEndOfInput)
{
    Unreadable in;
    std::string l;
    EXPECT_FALSE(con::get_line(in.f, l));
    EXPECT_TRUE(std::ferror(in.f));
    for (const auto& ask : std::vector<std::function<void()>>{
             [&] { con::read_line("Title: ", 40, in.f); },
             [&] { con::read_first("Title: ", in.f); },
             [&] {
                 int i = 0;
                 const con::Target t[] = {&i};
                 con::read_list(in.f, "Title: ", t);
             }}) {
        const std::string m = message_of(ask);
        EXPECT_NE(m.find("cannot read the answer to \"Title:\""), std::string::npos) << m;
        EXPECT_EQ(m.find("end of input"), std::string::npos) << m;
    }
}

TEST(AnswerLine, ANulByteDoesNotSwallowTheNextAnswer)
{
    using namespace std::string_literals;
    Input in("New title\0\nn\n"s);
    EXPECT_EQ(con::read_line("title", 12, in.f), "New title\0  "s);
    EXPECT_EQ(con::read_first("question", in.f), 'n');
}

// A name that does not fit its field is refused, naming it; one that fits is
// blank-padded; trailing blanks do not count.
TEST(AnswerLine, NamesAreNeverCut)
{
    Input in("results/m51.fits   \n" + std::string(31, 'r') + ".reg\n\n");
    EXPECT_EQ(con::read_name_line("output image name", 20, in.f), "results/m51.fits    ");
    const std::string m = message_of([&] { con::read_name_line("region file name", 30, in.f); });
    EXPECT_EQ(m, "region file name \"" + std::string(31, 'r') + ".reg\" is longer than 30 characters");
    EXPECT_EQ(con::read_name_line("name", 4, in.f), "    ");
}

TEST(AssignName, FitsOrFails)
{
    std::string field(8, '#');
    con::assign_name(field, "abcdefgh  ", "name");
    EXPECT_EQ(field, "abcdefgh");
    con::assign_name(field, "", "name");
    EXPECT_EQ(field, "        ");
    EXPECT_THROW(con::assign_name(field, "abcdefghi", "name"), tambor::Failure);
    EXPECT_EQ(field, "        ");  // unchanged by the refusal
}

struct ListCase {
    const char* name;
    std::vector<std::string> lines;
    int i0, j0;       // values before the read
    float x0;
    int i, j;         // values after the read
    float x;
    con::ListEnd end;
    std::size_t lines_taken;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListRead : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListRead, IntegersAndReal)
{
    const ListCase& c = GetParam();
    Lines src{c.lines};
    int i = c.i0, j = c.j0;
    float x = c.x0;
    const con::Target t[] = {&i, &j, &x};
    EXPECT_EQ(con::read_list(src.source(), "iw,jw,x", t), c.end);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(src.taken, c.lines_taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListRead,
    ::testing::Values(
        ListCase{"blanks", {"1 2 3.5"}, 0, 0, 0, 1, 2, 3.5f, con::ListEnd::complete, 1},
        ListCase{"commas_rest_ignored", {"1,2,3.5 and more"}, 0, 0, 0, 1, 2, 3.5f, con::ListEnd::complete, 1},
        ListCase{"blanks_around_commas", {"  4 ,  5 , 2e1  "}, 0, 0, 0, 4, 5, 20.0f, con::ListEnd::complete, 1},
        // values spread over lines, empty lines skipped while values are owed
        ListCase{"over_lines", {"", "7", "", "  8", "0.25"}, 0, 0, 0, 7, 8, 0.25f, con::ListEnd::complete, 5},
        // null values keep what the variable had
        ListCase{"null_middle", {"1,,2.5"}, 9, 9, 9, 1, 9, 2.5f, con::ListEnd::complete, 1},
        ListCase{"null_first", {",5", "2.5"}, 9, 9, 9, 9, 5, 2.5f, con::ListEnd::complete, 2},
        ListCase{"nulls_two", {", , 1.5"}, 9, 9, 9, 9, 9, 1.5f, con::ListEnd::complete, 1},
        // a slash ends the list early
        ListCase{"slash_early", {"3 /", "4 5"}, 9, 9, 9, 3, 9, 9, con::ListEnd::slash, 1},
        ListCase{"slash_alone", {"/"}, 9, 9, 9, 9, 9, 9, con::ListEnd::slash, 1},
        ListCase{"slash_after_all", {"1 2 3/"}, 9, 9, 9, 1, 2, 3, con::ListEnd::complete, 1},
        // repeat counts
        ListCase{"repeat", {"2*4 1.5"}, 0, 0, 0, 4, 4, 1.5f, con::ListEnd::complete, 1},
        ListCase{"repeat_nulls", {"2* 1.5"}, 9, 9, 0, 9, 9, 1.5f, con::ListEnd::complete, 1},
        ListCase{"comma_at_line_end", {"1", "2,", "3D0"}, 0, 0, 0, 1, 2, 3, con::ListEnd::complete, 3},
        // a comma that follows a line end belongs to that separator: no null
        ListCase{"comma_after_line_end", {"1", " ,2", "3"}, 9, 9, 9, 1, 2, 3, con::ListEnd::complete, 3},
        ListCase{"commas_after_line_ends", {"1", ",", "", ",2 3"}, 9, 9, 9, 1, 2, 3, con::ListEnd::complete, 4},
        ListCase{"empty_line_then_comma", {"", ",5 6 7"}, 9, 9, 9, 5, 6, 7, con::ListEnd::complete, 2},
        ListCase{"nulls_then_comma_after_line_end", {"2*", ",5"}, 9, 9, 9, 9, 9, 5, con::ListEnd::complete, 2},
        // ... but only one: a second comma is a null item
        ListCase{"null_after_line_end_comma", {"1", ",,2"}, 9, 9, 9, 1, 9, 2, con::ListEnd::complete, 2},
        // a comma before the line end already made the separator: the next is a null
        ListCase{"comma_before_line_end", {"1,", ",2"}, 9, 9, 9, 1, 9, 2, con::ListEnd::complete, 2},
        ListCase{"null_then_line_end", {",", ",5"}, 9, 9, 9, 9, 9, 5, con::ListEnd::complete, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListRead, BadNumbersEndTheRunNamingTheQuestion)
{
    struct Bad {
        std::string line;
        const char* shown;
    } cases[] = {{"abc", "\"abc\""}, {"3.5 4", "\"3.5\""}, {"1 x", "\"x\""}, {"99999999999", "\"99999999999\""},
                 {"'4' 5", "\"4\""}};
    for (const auto& b : cases) {
        Lines src{{b.line}};
        int i = 0, j = 0;
        const con::Target t[] = {&i, &j};
        try {
            con::read_list(src.source(), "Enter half width of filter (iw,jw; max. 4) ===> ", t);
            ADD_FAILURE() << b.line << " was accepted";
        } catch (const tambor::Failure& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(b.shown), std::string::npos) << m;
            EXPECT_NE(m.find("Enter half width of filter (iw,jw; max. 4) ===>\""), std::string::npos) << m;
        }
    }
}

TEST(ListRead, EndOfInputWhileAValueIsOwed)
{
    for (std::vector<std::string> lines : {std::vector<std::string>{}, {""}, {"1"}, {"1", "  "}}) {
        Lines src{lines};
        int i = 0, j = 0;
        const con::Target t[] = {&i, &j};
        EXPECT_THROW(con::read_list(src.source(), "iw,jw", t), tambor::Failure);
    }
}

TEST(ListRead, TextItems)
{
    Lines src{{"out.fits, second", "'a b''c' 2*x9"}};
    std::string name(10, ' '), next(3, ' '), quoted(6, ' '), r1(2, ' '), r2(2, ' ');
    const con::Target t[] = {&name};
    con::read_list(src.source(), "name", t);
    EXPECT_EQ(name, "out.fits  ");
    const con::Target t2[] = {&quoted, &r1, &r2};
    con::read_list(src.source(), "texts", t2);
    EXPECT_EQ(quoted, "a b'c ");
    EXPECT_EQ(r1, "x9");
    EXPECT_EQ(r2, "x9");
    (void)next;
}

// An unquoted text or name goes on over slashes: a path is read as typed.  A
// slash standing alone still ends the list; numbers still end at a slash.
TEST(ListRead, TextGoesOnOverSlashes)
{
    struct Case {
        std::vector<std::string> lines;
        std::string a, b;  // the two texts after the read ('.' = untouched)
        con::ListEnd end;
    } cases[] = {
        {{"results/m51 sub/g"}, "results/m51", "sub/g", con::ListEnd::complete},
        {{"/data/m51,../x/"}, "/data/m51", "../x/", con::ListEnd::complete},
        {{"a/b /"}, "a/b", ".", con::ListEnd::slash},
        {{"/"}, ".", ".", con::ListEnd::slash},
        {{"  / x"}, ".", ".", con::ListEnd::slash},
        {{"/,x"}, ".", ".", con::ListEnd::slash},
        {{"", "sub/g", "h"}, "sub/g", "h", con::ListEnd::complete},
        {{"'a/b' c/d/"}, "a/b", "c/d/", con::ListEnd::complete},
        {{"2*p/q"}, "p/q", "p/q", con::ListEnd::complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        Lines src{c.lines};
        std::string a = text_field(), b = text_field();
        const con::Target t[] = {&a, con::Name{&b}};
        EXPECT_EQ(con::read_list(src.source(), "names", t), c.end);
        EXPECT_EQ(a, c.a == "." ? text_field() : text_field(c.a));
        EXPECT_EQ(b, c.b == "." ? text_field() : text_field(c.b));
    }
    Lines src{{"3/4 5"}};
    int i = 0, j = 9;
    const con::Target t[] = {&i, &j};
    EXPECT_EQ(con::read_list(src.source(), "numbers", t), con::ListEnd::slash);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 9);
}

TEST(ListRead, NameThatDoesNotFitEndsTheRun)
{
    Lines src{{"sub/galaxy_with_long_name"}};
    std::string name(10, ' ');
    const con::Target t[] = {con::Name{&name}};
    const std::string m = message_of([&] { con::read_list(src.source(), "profile-table name", t); });
    EXPECT_EQ(m, "profile-table name \"sub/galaxy_with_long_name\" is longer than 10 characters");
}

TEST(ListRead, DoubleKeepsFullPrecisionAndFloatRoundsOnce)
{
    Lines src{{"0.1 0.1 1.5D0 -2.5e-3"}};
    double d = 0, d2 = 0;
    float f = 0, f2 = 0;
    const con::Target t[] = {&d, &f, &d2, &f2};
    con::read_list(src.source(), "values", t);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d2, 1.5);
    EXPECT_EQ(f2, -2.5e-3f);
}

TEST(RunMain, FailureEndsWithMessageAndStatus)
{
    testing::internal::CaptureStderr();
    const int rc = con::run_main("prog", [] () -> int { tambor::fail("cannot read \"x\""); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, EXIT_FAILURE);
    EXPECT_EQ(err, "prog: cannot read \"x\"\n");
    EXPECT_EQ(con::run_main("prog", [] { return 0; }), 0);
}

TEST(RunMain, OtherStandardExceptionsEndTheRunTheSameWay)
{
    struct Case {
        std::function<int()> body;
        std::string err;
    };
    const Case cases[] = {
        {[]() -> int { throw std::invalid_argument("fit range needs 2 points"); },
         "prog: fit range needs 2 points\n"},
        {[]() -> int { throw std::out_of_range("vector::at"); }, "prog: vector::at\n"},
        {[]() -> int { throw std::bad_alloc(); }, "prog: not enough memory\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int rc = con::run_main("prog", c.body);
        EXPECT_EQ(rc, EXIT_FAILURE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

// Standard output whose reader went away while SIGPIPE is ignored: the
// dialogue line that cannot be written ends the run, through run_main, with
// the system's reason, whether it is a line or a prompt.
TEST(RunMain, StandardOutputThatCannotBeWrittenEndsTheRun)
{
    for (const bool prompt : {false, true}) {
        const auto run = [prompt] {
            std::signal(SIGPIPE, SIG_IGN);
            int ends[2];
            if (::pipe(ends) != 0) std::_Exit(2);
            ::close(ends[0]);
            std::fflush(stdout);
            ::dup2(ends[1], STDOUT_FILENO);
            bool went_on = false;
            const int rc = con::run_main("prog", [&] {
                if (prompt)
                    con::put("Enter a number ===> ");
                else
                    con::line(" a line of the dialogue");
                went_on = true;
                return 0;
            });
            std::_Exit(rc == EXIT_FAILURE && !went_on ? 0 : 1);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "^prog: cannot write to standard output: Broken pipe\n$")
            << (prompt ? "prompt" : "line");
    }
}
