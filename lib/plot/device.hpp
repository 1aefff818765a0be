// Opening and closing graphics devices through the graphics library, shared by
// the programs that plot (mutrace, mufit, ringsum).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tambor::plot {

// The question the device prompt asks, and the device an empty answer gives.
inline constexpr std::string_view device_question =
    "Graphics device/type (? to see list, default /xw): ";
inline constexpr std::string_view default_device = "/xw";

// Opens the device named by `spec` ("/XWINDOW", "/XSERVE", "name.ps/PS",
// "/NULL", ...).  A blank spec or "?" asks the user for the device (the device
// prompt), reading the answer from standard input in step with the program's
// other answers; end of input there throws Failure instead of asking again.
// Page prompting is turned off.  A device that cannot be opened throws Failure
// naming it.  Returns the graphics library's device identifier.
int open_device(std::string_view spec);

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

// A PostScript hardcopy open as a device.  The library puts ".ps" after a
// file name that does not end in it, so such a file is written under a
// temporary name beside it and moved to its own name when it is closed.
struct Hardcopy {
    int id = 0;
    std::string file;     // the name asked for
    std::string written;  // the name the library writes
};

// Opens the PostScript file `file` (trailing blanks cut) as a device and
// selects the roman font.  Throws Failure, before anything is drawn, when the
// file cannot be written.
Hardcopy open_hardcopy(std::string_view file);

// Closes the hardcopy, which leaves the plot in the file asked for.
void close_hardcopy(const Hardcopy& h);

}  // namespace tambor::plot
