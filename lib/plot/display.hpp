// The X display under the graphics library's windows.  The library reaches
// the X server through the X library, whose own end at a lost connection (a
// message and exit) would pass by what an interrupt does for the run's files,
// and whose waits for the cursor never end when the window is destroyed.
#pragma once

#include <string>
#include <string_view>

namespace tambor::plot {

// The line that ends a run whose X display was lost:
// "<program>: the X display <name> was lost (the window was closed or the X
// server ended)".
std::string display_lost_line(std::string_view display);

// Makes a lost connection to the X server end the run as an interrupt ends
// it (pending::end_run): the records of a session kept, every temporary file
// removed, display_lost_line on standard error, status 1.  A connection is
// lost when the X server ends or when it cuts the client off (a window
// manager closing a window whose client does not take the request to delete
// it).  Called whenever a device is opened.
void end_run_when_display_lost();

// Opens the window device `name` (as open_named_device) and watches its
// window through a connection of its own to the X server: when the window is
// destroyed, or the X server ends, the run ends as above within a second,
// wherever it waits (for the cursor, which the graphics library would wait
// for in vain, or for an answer).  The watch ends when the device is closed
// (close_device).  One watched window at a time; where no watch can be set
// up the window opens unwatched.  Returns the library's identifier.
int open_watched_window(std::string_view name);

// Ends the watch of the device `id`, if it is watched (close_device).
void end_watch(int id);

}  // namespace tambor::plot
