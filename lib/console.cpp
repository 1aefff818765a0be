#include "console.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "field.hpp"

namespace tambor::con {

namespace {

// Ends the run when the writes just made to standard output failed.
void check_written()
{
    if (!std::ferror(stdout)) return;
    const int code = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    fail(std::string("cannot write to standard output: ") + std::strerror(code));
}

}  // namespace

void put(std::string_view s)
{
    errno = 0;
    if (!s.empty()) std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
    check_written();
}

void line(std::string_view s)
{
    errno = 0;
    if (!s.empty()) std::fwrite(s.data(), 1, s.size(), stdout);
    // Written as a block, which a line-buffered stream sends out at its line
    // end however it was used before.
    std::fwrite("\n", 1, 1, stdout);
    check_written();
}

void say(std::initializer_list<fmt::Item> items) { line(fmt::list(items)); }

LineTooLong::LineTooLong() : Failure("a line longer than " + std::to_string(max_line) + " characters") {}

std::string too_long(std::string_view source, long n)
{
    return std::string(source) + ": line " + std::to_string(n) + " is longer than " + std::to_string(max_line) +
           " characters";
}

bool get_line(std::FILE* in, std::string& line)
{
    // Byte by byte up to the line end: a NUL is a byte of the line like any
    // other, where a C-string reader would take it for the end of the text.
    line.clear();
    bool any = false;
    for (int c; (c = std::getc(in)) != EOF;) {
        any = true;
        if (c == '\n') break;
        // One byte more than max_line: a carriage return before the line end
        // does not count.
        if (line.size() > max_line) throw LineTooLong();
        line += static_cast<char>(c);
    }
    if (std::ferror(in)) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_line) throw LineTooLong();
    return any;
}

namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(text::trim(s)) + "\""; }

[[noreturn]] void end_of_input(std::string_view what)
{
    fail("end of input while waiting for an answer to " + quoted(what));
}

// The next answer line of `in`; false at end of input, a read error ends the run.
bool next_answer(std::FILE* in, std::string_view what, std::string& l)
{
    errno = 0;
    try {
        if (get_line(in, l)) return true;
    } catch (const LineTooLong&) {
        fail("the answer to " + quoted(what) + " is longer than " + std::to_string(max_line) + " characters");
    }
    if (std::ferror(in)) {
        const int err = errno != 0 ? errno : EIO;
        fail("cannot read the answer to " + quoted(what) + ": " + std::strerror(err));
    }
    return false;
}

std::string answer_line(std::string_view what, std::FILE* in)
{
    std::string l;
    if (!next_answer(in, what, l)) end_of_input(what);
    return l;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// An unquoted number ends at a blank, a comma or a slash; an unquoted text at
// a blank or a comma only.
bool ends_item(char c, bool text) { return is_blank(c) || c == ',' || (c == '/' && !text); }

bool is_text(const Target& t)
{
    return std::holds_alternative<std::string*>(t) || std::holds_alternative<Name>(t);
}

// Walks the answer lines of one list-directed read.
struct Scanner {
    const LineSource& src;
    std::string_view what;
    std::string line;
    std::size_t pos = 0;
    bool started = false;
    // The separator since the last item already holds a comma (one that
    // followed a value on its line, or the comma of a null item).
    bool comma_seen = false;
    // A line end was crossed with no comma in the separator yet: the next
    // comma, after blanks and line ends, belongs to that separator and is no
    // null item ("1" then ",2" on the next line reads 1 and 2).
    bool after_line_end = false;

    // Next line of input; end of input while a value is owed ends the run.
    void next_line()
    {
        if (!src(line)) end_of_input(what);
        if (started && !comma_seen) after_line_end = true;
        pos = 0;
        started = true;
    }
    // Skips blanks, line ends and the comma that may follow a line end, up to
    // the next character that matters.
    char peek_value()
    {
        if (!started) next_line();
        for (;;) {
            while (pos < line.size() && is_blank(line[pos])) ++pos;
            if (pos < line.size()) {
                if (line[pos] != ',' || !after_line_end) return line[pos];
                ++pos;
                after_line_end = false;
                continue;
            }
            next_line();
        }
    }
    // A null item: its comma is the separator that follows it.
    void null_item()
    {
        ++pos;
        comma_seen = true;
        after_line_end = false;
    }
    // After a value: blanks, then at most one comma, within the line.
    // Returns true when a "/" ends the list.
    bool eat_separator()
    {
        after_line_end = false;
        comma_seen = false;
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos < line.size() && line[pos] == ',') {
            ++pos;
            comma_seen = true;
            return false;
        }
        if (pos < line.size() && line[pos] == '/') return true;
        return false;
    }
    // A slash that ends the list: always where a number is wanted; where a
    // text is, only one standing alone (a name may begin with a slash).
    bool at_slash(bool text) const
    {
        if (line[pos] != '/') return false;
        if (!text) return true;
        return pos + 1 >= line.size() || is_blank(line[pos + 1]) || line[pos + 1] == ',';
    }
    // An undelimited item or a quoted text, without its separator.
    std::string item(bool& was_quoted, bool text)
    {
        was_quoted = false;
        const char q = line[pos];
        if (q == '\'' || q == '"') {
            was_quoted = true;
            std::string s;
            ++pos;
            for (;;) {
                if (pos >= line.size()) {  // a quoted text may go on over a line end
                    next_line();
                    continue;
                }
                if (line[pos] == q) {
                    if (pos + 1 < line.size() && line[pos + 1] == q) {
                        s += q;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    return s;
                }
                s += line[pos++];
            }
        }
        const std::size_t start = pos;
        while (pos < line.size() && !ends_item(line[pos], text)) ++pos;
        return line.substr(start, pos - start);
    }
};

[[noreturn]] void bad_value(std::string_view what, std::string_view text, const char* kind)
{
    fail("cannot read \"" + std::string(text) + "\" as " + kind + " (answer to " + quoted(what) + ")");
}

void store(const Target& t, const std::string& text, bool was_quoted, std::string_view what)
{
    if (auto p = std::get_if<std::string*>(&t)) {
        text::assign(**p, text);
        return;
    }
    if (auto p = std::get_if<Name>(&t)) {
        assign_name(*p->field, text, what);
        return;
    }
    if (was_quoted) bad_value(what, text, "a number");
    if (auto p = std::get_if<int*>(&t)) {
        auto v = fmt::parse_int(text);
        if (!v) bad_value(what, text, "an integer");
        **p = *v;
    } else if (auto p = std::get_if<float*>(&t)) {
        auto v = fmt::parse_real4(text);
        if (!v) bad_value(what, text, "a number");
        **p = *v;
    } else if (auto p = std::get_if<double*>(&t)) {
        auto v = fmt::parse_real(text);
        if (!v) bad_value(what, text, "a number");
        **p = *v;
    }
}

// Splits "r*c" into the repeat count r and the constant c (empty for r nulls).
bool repeat_of(const std::string& s, int& r, std::string& c)
{
    const auto star = s.find('*');
    if (star == std::string::npos || star == 0) return false;
    for (std::size_t i = 0; i < star; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    auto n = fmt::parse_int(s.substr(0, star));
    if (!n || *n < 1) return false;
    r = *n;
    c = s.substr(star + 1);
    return true;
}

}  // namespace

std::string read_line(std::string_view what, std::size_t width, std::FILE* in)
{
    return text::fit(answer_line(what, in), width);
}

std::string read_whole_line(std::string_view what, std::FILE* in) { return answer_line(what, in); }

std::string read_name_line(std::string_view what, std::size_t width, std::FILE* in)
{
    std::string field = text::blank(width);
    assign_name(field, answer_line(what, in), what);
    return field;
}

void assign_name(std::string& field, std::string_view name, std::string_view what)
{
    const std::string_view used = text::trim(name);
    if (used.size() > field.size())
        fail(std::string(what) + " \"" + std::string(used) + "\" is longer than " +
             std::to_string(field.size()) + " characters");
    text::assign(field, used);
}

char read_first(std::string_view what, std::FILE* in)
{
    const std::string l = answer_line(what, in);
    return l.empty() ? ' ' : l[0];
}

ListEnd read_list(const LineSource& src, std::string_view what, std::span<const Target> targets)
{
    Scanner sc{src, what, {}, 0, false};
    std::size_t k = 0;
    while (k < targets.size()) {
        const char c = sc.peek_value();
        const bool text = is_text(targets[k]);
        if (sc.at_slash(text)) return ListEnd::slash;
        if (c == ',') {  // a null value: the target keeps what it had
            sc.null_item();
            ++k;
            continue;
        }
        bool was_quoted = false;
        std::string item = sc.item(was_quoted, text);
        int repeat = 1;
        std::string value;
        if (!was_quoted && repeat_of(item, repeat, value)) {
            bool null = value.empty();
            if (!null && (value[0] == '\'' || value[0] == '"')) {
                // r*'text': the quoted constant starts right after the star
                sc.pos -= item.size() - (item.find('*') + 1);
                value = sc.item(was_quoted, text);
            }
            for (int i = 0; i < repeat && k < targets.size(); ++i, ++k)
                if (!null) store(targets[k], value, was_quoted, what);
        } else {
            store(targets[k], item, was_quoted, what);
            ++k;
        }
        if (sc.eat_separator()) return k < targets.size() ? ListEnd::slash : ListEnd::complete;
    }
    return ListEnd::complete;
}

ListEnd read_list(std::FILE* in, std::string_view what, std::span<const Target> targets)
{
    return read_list([&](std::string& l) { return next_answer(in, what, l); }, what, targets);
}

ListEnd read_name(std::string_view what, std::string& field)
{
    const Target target[] = {Name{&field}};
    return read_list(stdin, what, target);
}

ListEnd read_text(std::string_view text, std::string_view what, std::span<const Target> targets)
{
    bool given = false;
    const LineSource one_line = [&](std::string& l) {
        if (given) return false;
        given = true;
        l = text;
        return true;
    };
    return read_list(one_line, what, targets);
}

std::string ask_line(std::string_view prompt, std::string_view what, std::size_t width)
{
    put(prompt);
    return read_line(what, width);
}

char ask_first(std::string_view prompt, std::string_view what)
{
    put(prompt);
    return read_first(what);
}

void menu(std::span<const std::string_view> lines, std::string_view lead, bool prompt)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string l = std::string(lead) + std::string(lines[i]);
        if (prompt && i + 1 == lines.size())
            put(l);
        else
            line(l);
    }
}

namespace {

// Puts /dev/null on each of the descriptors 0, 1 and 2 that the run was
// started without, before anything else is opened: a file opened later would
// otherwise take the lowest free number and become standard input (its bytes
// read as answers), output or error (receiving prompts or error lines).
// Standard input reads as empty, so the first question meets end of input;
// standard output and error are opened for reading only, so that a write to
// them fails with EBADF as it did on the closed descriptor.  False when one
// cannot be opened.
bool open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open, so the open takes this one.
        errno = 0;
        if (::open("/dev/null", O_RDONLY) < 0) return false;
    }
    return true;
}

}  // namespace

int run_main(std::string_view prog, const std::function<int()>& body)
{
    if (!open_standard_descriptors()) {
        const int code = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "%.*s: cannot open /dev/null in place of a closed standard descriptor: %s\n",
                     static_cast<int>(prog.size()), prog.data(), std::strerror(code));
        return EXIT_FAILURE;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int status = EXIT_FAILURE;
    std::string message;
    try {
        status = body();
    } catch (const Failure& e) {
        message = e.what();
    } catch (const std::bad_alloc&) {
        message = "not enough memory";
    } catch (const std::exception& e) {
        // A routine refusing what it was given (std::invalid_argument,
        // std::out_of_range, ...) ends the run like any other failure.
        message = e.what();
        if (message.empty()) message = "internal error";
    }
    std::fflush(stdout);
    if (!message.empty()) {
        // A message of several lines: each line after the program's name.
        for (std::string_view rest = message;;) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(prog.size()), prog.data(),
                         static_cast<int>(line.size()), line.data());
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return EXIT_FAILURE;
    }
    return status;
}

}  // namespace tambor::con
