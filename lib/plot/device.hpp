// Opening and closing graphics devices through the graphics library, shared by
// the programs that plot (mutrace, mufit, ringsum).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plot/plotfile.hpp"
#include "readfiles.hpp"

namespace tambor::plot {

// The question the device prompt asks, and the device an empty answer gives.
inline constexpr std::string_view device_question =
    "Graphics device/type (? to see list, default /xw): ";
inline constexpr std::string_view default_device = "/xw";

// An open graphics device: the graphics library's identifier (0 when none is
// open) and, for a file device answered at the device question, the files it
// writes under temporary names until it is closed (close_device).  A device
// still open when the object goes (a run that fails) is closed and its files
// are removed: an older file of their names stays as it was.
struct Device {
    int id = 0;
    PlotFilesPtr files;

    Device() = default;
    explicit Device(int device) : id(device) {}
    Device(Device&& other) noexcept;
    Device& operator=(Device&& other) noexcept;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

private:
    void abandon() noexcept;
};

// Opens the device named by `spec` ("/XWINDOW", "/XSERVE", "/NULL", ...).  A
// blank spec or "?" asks the user for the device (the device prompt), reading
// the answer from standard input in step with the program's other answers;
// end of input there throws Failure instead of asking again.  An answer of a
// device that would write a file the run read (`guard`: the file it writes,
// whatever the spelling, and the page files of its name of a format of a file
// per page) is refused with the guard's line; one whose file, or one of those
// page files, is a folder or anything but a plain file with the line a
// hardcopy gives ("cannot write the hardcopy file ..."); one that cannot be
// opened, or whose temporary files cannot be made, with its reason; the
// prompt then asks again.  A file device answered there writes
// under hidden temporary names beside its files, so that an older file of
// their names stays as it was until the device is closed.  Page prompting is
// turned off.  A device named that cannot be opened throws Failure naming it.
Device open_device(std::string_view spec, const inputs::Guard& guard = {});

// Opens the device named, as the library names devices ("name.ps/PS" writes
// name.ps itself); a device that cannot be opened throws Failure naming it.
// Page prompting is turned off.  Returns the library's identifier.
int open_named_device(std::string_view name);

// Closes the device with that identifier (and selects nothing else).
void close_device(int id);

// Closes the device.  The files of a file device then take their names, each
// checked whole and synced first, replacing older files of those names; a
// file device on which nothing was drawn writes its blank page.  Empty when
// done (or for a device without files); otherwise the line saying why a file
// could not be written ("cannot write the hardcopy file "<name>": <reason>"),
// with nothing left behind and an older file as it was.
std::string close_device(Device& d);

// Closes the device whose identifier it watches when it goes, also when a
// Failure ends the run; an identifier of 0 or less (a device already closed)
// is left alone.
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

// A plotting session: its screen device, and the plot files of the session
// that were drawn but could not be written whole ("lost"), each a line of
// cannot_write, in the order they were found.
struct Session {
    Device screen;
    std::vector<std::string> lost;
};

// Closes the session's screen device (close_device).  A plot file that
// cannot be written whole is told on standard output and remembered; the
// session goes on.
void close_screen(Session& s);

// Writes a hardcopy (write_hardcopy).  One refused before it is drawn (no
// name, a file that cannot be made there) is told; one drawn that cannot be
// written whole is told and remembered.  True when it was written.
bool hardcopy(Session& s, std::string_view file, const std::function<void()>& draw);

// Ends the session: the screen device is closed, and when a plot file of the
// session was lost (the screen's included, told only here) the run fails
// with the line of each, one a line (Failure).
void end_session(Session& s);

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
// (postscript_whole), on the disk (close_device).  The name is taken as it stands
// (the library would put ".ps" after a name not ending in it; the temporary
// name ends in ".ps").
// Returns an empty text when the hardcopy was written; otherwise, with nothing
// left behind and an older file of that name as it was, the line saying why:
//   "No hardcopy file name given"
//   "cannot write the hardcopy file "<file>": <reason>"
// A Failure thrown by `draw` removes the temporary file and goes on.
std::string write_hardcopy(std::string_view file, const std::function<void()>& draw);

}  // namespace tambor::plot
