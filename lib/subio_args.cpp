// Command-line readers: argument iarg (from 1) as text, name, integer, 32-bit
// or 64-bit real.  They never print; the argument status tells the caller
// whether to fall back on a prompt or a default.  Only a name that does not
// fit its field ends the run.
#include <string>

#include "console.hpp"
#include "field.hpp"
#include "subio.hpp"

namespace tambor {

namespace {

// Width of the text a numeric argument is read from.
constexpr std::size_t number_width = 20;

// Status 12 or 14 when argument iarg is not there, 0 when it is.
int presence(const Args& args, int iarg)
{
    if (args.empty()) return arg_none;
    if (iarg < 1 || static_cast<std::size_t>(iarg) > args.size()) return arg_missing;
    return arg_read;
}

// Reads one free-format item of the argument's first 20 characters into
// `value`.  Text that is not such an item, and a blank or empty argument,
// give status 16 and the value 0; a null item (a leading comma or slash)
// leaves the value as the caller had it.
template <class T>
void clarg_number(const Args& args, int iarg, T& value, int& status)
{
    status = presence(args, iarg);
    if (status != arg_read) {
        value = T(0);
        return;
    }
    const std::string text = text::fit(args[static_cast<std::size_t>(iarg) - 1], number_width);
    T read = value;
    const con::Target target[] = {con::Target(&read)};
    try {
        con::read_text(text, "command-line argument " + std::to_string(iarg), target);
    } catch (const Failure&) {
        status = arg_not_number;
        value = T(0);
        return;
    }
    value = read;
}

}  // namespace

Args args_of(int argc, char** argv)
{
    Args args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void clargc(const Args& args, int iarg, std::string& value, int& status)
{
    status = presence(args, iarg);
    if (status != arg_read) {
        value = text::blank(value.size());
        return;
    }
    text::assign(value, args[static_cast<std::size_t>(iarg) - 1]);
}

void clargi(const Args& args, int iarg, int& value, int& status)
{
    clarg_number(args, iarg, value, status);
}

void clargr(const Args& args, int iarg, float& value, int& status)
{
    clarg_number(args, iarg, value, status);
}

void clargd(const Args& args, int iarg, double& value, int& status)
{
    clarg_number(args, iarg, value, status);
}

void clargn(const Args& args, int iarg, std::string_view what, std::string& value, int& status)
{
    status = presence(args, iarg);
    if (status != arg_read) {
        value = text::blank(value.size());
        return;
    }
    con::assign_name(value, args[static_cast<std::size_t>(iarg) - 1], what);
}

std::string clargn_or(const Args& args, int iarg, std::string_view what, std::size_t width,
                      std::string_view fallback)
{
    std::string value = text::blank(width);
    int status = 0;
    clargn(args, iarg, what, value, status);
    return status == arg_read ? value : text::fit(fallback, width);
}

std::string clargc_or(const Args& args, int iarg, std::size_t width, std::string_view fallback)
{
    std::string value = text::blank(width);
    int status = 0;
    clargc(args, iarg, value, status);
    return status == arg_read ? value : text::fit(fallback, width);
}

}  // namespace tambor
