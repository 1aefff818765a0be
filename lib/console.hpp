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

// Writes s as it stands (a prompt: no line end) and flushes.
void put(std::string_view s);
// Writes s and a line end.
void line(std::string_view s = {});
// A free-format line (`PRINT *, items`): one blank, then the items.
void say(std::initializer_list<fmt::Item> items);

// Reads one line of `in`, without its line end; false at end of input.
bool get_line(std::FILE* in, std::string& line);

// One whole answer line cut or blank-padded to `width` (an empty line gives
// blanks).  `what` names the question in messages.
std::string read_line(std::string_view what, std::size_t width, std::FILE* in = stdin);
// The first character of an answer line, a blank for an empty line.
char read_first(std::string_view what, std::FILE* in = stdin);

// What a list-directed read fills: a 32-bit integer, a 32-bit or 64-bit real,
// or a text field (its size() is its width; the text is cut or blank-padded).
using Target = std::variant<int*, float*, double*, std::string*>;

// How a list-directed read ended: every target had its item (or a null item
// that left it unchanged), or a "/" ended the list early.
enum class ListEnd { complete, slash };

// Source of input lines for a list-directed read; false at end of input.
using LineSource = std::function<bool(std::string&)>;

// A list-directed (free-format) READ: items separated by blanks or commas,
// possibly over several lines (empty lines are skipped while values are
// owed), null items and "/" leave targets unchanged, r*c repeats c r times.
// The rest of the last line read is discarded.  A value that cannot be read
// throws Failure naming `what` and the text; so does end of input while a
// value is still owed.
ListEnd read_list(const LineSource& src, std::string_view what, std::span<const Target> targets);

// read_list of one text (an argument, part of a record) as its only line: the
// end of the text while a value is still owed throws Failure.
ListEnd read_text(std::string_view text, std::string_view what, std::span<const Target> targets);

// read_list from standard input:  con::read(prompt, a, b);
template <class... T>
ListEnd read(std::string_view what, T&... values)
{
    const Target targets[] = {Target(&values)...};
    return read_list([](std::string& l) { return get_line(stdin, l); }, what, targets);
}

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

// Runs a program's main body.  A Failure thrown anywhere ends the run: the
// message goes to standard error as "prog: message" and the exit status is 1.
// So does any other standard exception (a routine refusing its arguments with
// std::invalid_argument, memory running out): none leaves the run uncaught.
int run_main(std::string_view prog, const std::function<int()>& body);

}  // namespace tambor::con
