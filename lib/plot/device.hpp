// Opening and closing graphics devices through the graphics library, shared by
// the programs that plot (mutrace, mufit, ringsum).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "readfiles.hpp"

namespace tambor::plot {

// The question the device prompt asks, and the device an empty answer gives.
inline constexpr std::string_view device_question =
    "Graphics device/type (? to see list, default /xw): ";
inline constexpr std::string_view default_device = "/xw";

// Opens the device named by `spec` ("/XWINDOW", "/XSERVE", "name.ps/PS",
// "/NULL", ...).  A blank spec or "?" asks the user for the device (the device
// prompt), reading the answer from standard input in step with the program's
// other answers; end of input there throws Failure instead of asking again.
// An answer of a device that would write a file the run read (`guard`: the
// file it writes, whatever the spelling, and the page files of its name of a
// format of a file per page) is refused with the guard's line, and so is one
// that cannot be opened, with its reason; the prompt then asks again.
// Page prompting is turned off.  A device that cannot be opened throws Failure
// naming it.  Returns the graphics library's device identifier.
int open_device(std::string_view spec, const inputs::Guard& guard = {});

// Closes the device with that identifier (and selects nothing else).
void close_device(int id);

// Closes the device whose identifier it watches when it goes, also when a
// Failure ends the run, so that a plot file is finished; an identifier of 0
// or less (a device already closed) is left alone.
struct DeviceGuard {
    int& id;
    explicit DeviceGuard(int& device) : id(device) {}
    DeviceGuard(const DeviceGuard&) = delete;
    DeviceGuard& operator=(const DeviceGuard&) = delete;
    ~DeviceGuard()
    {
        if (id > 0) close_device(id);
    }
};

// A screen device chosen by the first characters of a device argument.
struct DevicePrefix {
    std::string_view prefix;  // compared case-sensitively with the argument's start
    std::string_view device;  // the device it gives ("/xwindow")
};

// The device of the first prefix the argument begins with, in the order
// given; "?" (the device prompt at every opening) when none matches.
std::string screen_device(std::string_view arg, std::span<const DevicePrefix> prefixes);

// The viewport of a hardcopy, in both directions, as fractions of the page.
inline constexpr float hardcopy_vp_lo = 0.15f;
inline constexpr float hardcopy_vp_hi = 0.85f;

// Writes a PostScript hardcopy of the plot that `draw` draws into the file
// `file` (trailing blanks cut), on the roman font.  The plot is written under
// a temporary name beside the file (removed if a signal ends the run) and
// takes the file's name only once the graphics library has written it whole:
// then it replaces an older file of that name in one step.  The library
// reports no failure itself, so the closed file is checked: whole PostScript
// (postscript_whole), on the disk.  The name is taken as it stands
// (the library would put ".ps" after a name not ending in it; the temporary
// name ends in ".ps").
// Returns an empty text when the hardcopy was written; otherwise, with nothing
// left behind and an older file of that name as it was, the line saying why:
//   "No hardcopy file name given"
//   "cannot write the hardcopy file "<file>": <reason>"
// A Failure thrown by `draw` removes the temporary file and goes on.
std::string write_hardcopy(std::string_view file, const std::function<void()>& draw);

// Whether `text` is a whole PostScript file as the graphics library writes
// it: the pages its header counts ("%%Pages: N", N at least 1; "(atend)"
// takes the count of the trailer), each begun by a "%%Page:" line and shown
// by "showpage" before the next, then "%%Trailer", and "%%EOF" ending the
// last line.  The library writes a file without its page, or with its page
// cut short, when its temporary space runs out, and still ends it so.
bool postscript_whole(std::string_view text);

}  // namespace tambor::plot
