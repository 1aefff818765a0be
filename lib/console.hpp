// The console dialogue: prompts and lines on standard output, answers from
// standard input.
//
// Everything goes through the C stdio streams, so that the graphics library's
// own device prompt, which reads standard input itself, takes its answer in
// step with the program's answers.  A number that cannot be read and end of
// input at any question throw Failure, naming the question.
#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "edit.hpp"
#include "failure.hpp"

namespace tambor::con {

// Writes s as it stands (a prompt: no line end) and flushes.  Standard
// output that cannot be written (a reader that went away while SIGPIPE is
// ignored, a full disk) throws Failure with the system's reason, so that the
// run ends without its outputs; here and in line().
void put(std::string_view s);
// Writes s and a line end.
void line(std::string_view s = {});
// A free-format line (`PRINT *, items`): one blank, then the items.
void say(std::initializer_list<fmt::Item> items);

// The longest line read from a file or from standard input: far above any
// record (a profile record has 111 columns) or answer, so that a source
// without line ends (a device, a damaged file) is refused instead of growing
// one line until memory runs out.
inline constexpr std::size_t max_line = 65536;

// What get_line throws on a line longer than max_line, read up to that length
// only.  Callers that know the source catch it and name the file and the line.
struct LineTooLong : Failure {
    LineTooLong();
};

// Reads one line of `in`, without its line end (and a carriage return before
// it).  A line ends at its line end only, whatever bytes it holds, a NUL
// among them.  False at end of input and on a read error, which
// std::ferror(in) then tells apart (errno holds the reason); a line cut short
// by a read error is not returned.  A line longer than max_line throws
// LineTooLong.
bool get_line(std::FILE* in, std::string& line);

// The message for a line of a file longer than max_line:
// "<source>: line <n> is longer than 65536 characters".
std::string too_long(std::string_view source, long n);

// One whole answer line cut or blank-padded to `width` (an empty line gives
// blanks).  `what` names the question in messages.  End of input and a read
// error at any question throw Failure, each saying which it was.
std::string read_line(std::string_view what, std::size_t width, std::FILE* in = stdin);
// One whole answer line as it was typed, neither cut nor padded (up to the
// longest line read, max_line).
std::string read_whole_line(std::string_view what, std::FILE* in = stdin);
// The same for an answer that is a name (of a file): a name longer than
// `width` throws Failure instead of being cut (assign_name).
std::string read_name_line(std::string_view what, std::size_t width, std::FILE* in = stdin);
// The first character of an answer line, a blank for an empty line.
char read_first(std::string_view what, std::FILE* in = stdin);

// Puts the name (of a file) `name` into `field`, blank-padded to the field's
// width.  A name longer than the field (trailing blanks do not count) throws
// Failure naming `what` and the name: cut, it could name another file.
void assign_name(std::string& field, std::string_view name, std::string_view what);

// A text field that takes a name: filled by assign_name.
struct Name {
    std::string* field;
};

// What a list-directed read fills: a 32-bit integer, a 32-bit or 64-bit real,
// a text field (its size() is its width; the text is cut or blank-padded) or
// a name field.
using Target = std::variant<int*, float*, double*, std::string*, Name>;

// How a list-directed read ended: every target had its item (or a null item
// that left it unchanged), or a "/" ended the list early.
enum class ListEnd { complete, slash };

// Source of input lines for a list-directed read; false at end of input.
using LineSource = std::function<bool(std::string&)>;

// A list-directed (free-format) READ: items separated by blanks or commas,
// possibly over several lines (empty lines are skipped while values are
// owed), null items and "/" leave targets unchanged, r*c repeats c r times.
// An unquoted number ends at a blank, a comma or a slash; an unquoted text
// or name only at a blank or a comma, so that a path such as results/m51 is
// read as typed.  A slash standing alone ("/", or one followed by a blank or
// a comma) ends the list also where a text is wanted.
// The rest of the last line read is discarded.  A value that cannot be read
// throws Failure naming `what` and the text; so does end of input while a
// value is still owed.
ListEnd read_list(const LineSource& src, std::string_view what, std::span<const Target> targets);

// read_list of the answer lines of `in`; end of input and a read error while
// a value is still owed throw Failure, each saying which it was.
ListEnd read_list(std::FILE* in, std::string_view what, std::span<const Target> targets);

// read_list of one text (an argument, part of a record) as its only line: the
// end of the text while a value is still owed throws Failure.
ListEnd read_text(std::string_view text, std::string_view what, std::span<const Target> targets);

// read_list from standard input:  con::read(prompt, a, b);
template <class... T>
ListEnd read(std::string_view what, T&... values)
{
    const Target targets[] = {Target(&values)...};
    return read_list(stdin, what, targets);
}

// read_list of one name from standard input into `field` (assign_name).
ListEnd read_name(std::string_view what, std::string& field);

// A question and its answer: `prompt` written as it stands (no line end),
// then the answer read as read(), read_line() or read_first() read it; `what`
// names the question in messages.
template <class... T>
ListEnd ask(std::string_view prompt, std::string_view what, T&... values)
{
    put(prompt);
    return read(what, values...);
}
std::string ask_line(std::string_view prompt, std::string_view what, std::size_t width);
char ask_first(std::string_view prompt, std::string_view what);

// A fixed menu: every line with `lead` in front (" " for free-format lines,
// "" for lines laid out as they stand) and a line end; with `prompt` the last
// line is the question and stays without its line end.
void menu(std::span<const std::string_view> lines, std::string_view lead = " ", bool prompt = false);

// Runs a program's main body.  First each of the standard descriptors 0, 1
// and 2 that the program was started without is opened on /dev/null (input
// empty, output and error refusing writes as the closed descriptor did), so
// that no file the run opens becomes one of them.  Standard output goes out
// line by line, so that a reader that goes away ends the run at the first
// line it does not take (by SIGPIPE, or by a failed write where SIGPIPE is
// ignored), before any output that comes after it takes its name.  A Failure
// thrown anywhere ends the run: the message goes to standard error as
// "prog: message" and the exit status is 1.
// So does any other standard exception (a routine refusing its arguments with
// std::invalid_argument, memory running out): none leaves the run uncaught.
int run_main(std::string_view prog, const std::function<int()>& body);

}  // namespace tambor::con
