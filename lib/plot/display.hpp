// The X display under the graphics library's windows.  The library reaches
// the X server through the X library, whose own end at a lost connection (a
// message and exit) would pass by what an interrupt does for the run's files,
// and whose waits for the cursor never end when the window is destroyed.
#pragma once

#include <cstdint>
#include <span>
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
// window through a connection of its own to the X server: when the server
// destroys the window, or ends, the run ends as above within a second,
// wherever it waits (for the cursor, which the graphics library would wait
// for in vain, or for an answer).  Only the server's word counts: a
// DestroyNotify that another client sends about the window (SendEvent)
// is passed over.  The window watched is the new top-level window that the
// server records as made by a client of this process (the X-Resource
// extension gives the process of the client owning a window, compared with
// the one it gives for the watch's own connection), so that a window that
// another program opens meanwhile, of the same graphics library and title
// or not, is never taken for it, and no window of another client is looked
// at by name: one that vanishes meanwhile makes no error message.  Where the
// server cannot tell the process of a client (no X-Resource extension of
// version 1.2 or later, a connection over the network), or no such window
// is found, the window opens unwatched: a lost connection still ends the
// run (end_run_when_display_lost), but a window destroyed while the server
// goes on leaves it waiting.  The watch ends when the device is closed
// (close_device).  One watched window at a time.  Returns the library's
// identifier.
int open_watched_window(std::string_view name);

// Whether the X event `event`, 32 bytes as they came from the server on a
// connection in this machine's byte order, tells that the server destroyed
// the window `window`: a DestroyNotify made by the server (not one that a
// client sent with SendEvent, whose first byte carries 0x80 more) for a
// selection on that window itself.  Only calls that are safe inside a
// signal handler.
bool tells_destroyed(std::span<const unsigned char, 32> event, std::uint32_t window);

// Ends the watch of the device `id`, if it is watched (close_device).
void end_watch(int id);

}  // namespace tambor::plot
