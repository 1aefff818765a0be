#include "plot/display.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/socket.h>

#include "pending.hpp"
#include "plot/device.hpp"

// Last: the X library's header defines macros (None, Status, True, ...).
#include <X11/Xlib.h>

namespace tambor::plot {

namespace {

// The X library calls this when the connection to the X server is lost; it
// must not return.
int on_lost_connection(Display* d)
{
    std::fflush(stdout);
    pending::end_run(display_lost_line(d != nullptr ? DisplayString(d) : ""), EXIT_FAILURE);
}

// The watched window, read by the signal handler of the watch: the socket of
// the watch's own connection to the X server and the window's identifier.
// These and the watch below are process-wide, as the timer's signal is; they
// are written only while no watch is armed.
int watched_socket = -1;
std::uint32_t watched_window = 0;

// The size of an X event on the wire.  The watch's connection asks nothing
// of the server once it watches, so only events (and errors) of that size
// come on it.
constexpr std::size_t event_size = 32;

// Whether the watched window is gone: its DestroyNotify has come, or the
// server closed the connection.  Called by the watch's signal handler: only
// calls that are safe there.  Whole events only are taken from the socket,
// so that the X library can still close the connection in step.
bool window_lost()
{
    unsigned char events[event_size * 64];
    for (;;) {
        ssize_t n = ::recv(watched_socket, events, sizeof events, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        n -= n % static_cast<ssize_t>(event_size);
        if (n == 0) return false;
        n = ::recv(watched_socket, events, static_cast<std::size_t>(n), MSG_DONTWAIT);
        if (n <= 0) return n == 0;
        for (ssize_t at = 0; at + static_cast<ssize_t>(event_size) <= n; at += static_cast<ssize_t>(event_size)) {
            std::uint32_t window = 0;
            std::memcpy(&window, events + at + 8, sizeof window);
            if ((events[at] & 0x7f) == DestroyNotify && window == watched_window) return true;
        }
    }
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using OwnDisplay = std::unique_ptr<Display, DisplayCloser>;

// The watch of one window: its device, the watch's own connection, the timer.
struct WindowWatch {
    int device = 0;
    OwnDisplay own;
    std::optional<pending::Watch> watch;
};
std::optional<WindowWatch> window_watch;

// The window's title as the graphics library gives it: the device name's
// text before its last "/", or "giza".
std::string window_title(std::string_view name)
{
    const auto slash = name.rfind('/');
    const std::string_view title = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
    return title.empty() ? "giza" : std::string(title);
}

bool titled(Display* d, Window w, const std::string& title)
{
    char* name = nullptr;
    const bool same = XFetchName(d, w, &name) != 0 && name != nullptr && title == name;
    if (name != nullptr) XFree(name);
    return same;
}

}  // namespace

std::string display_lost_line(std::string_view display)
{
    return std::string(program_invocation_short_name) + ": the X display " + std::string(display)
           + " was lost (the window was closed or the X server ended)\n";
}

void end_run_when_display_lost() { XSetIOErrorHandler(on_lost_connection); }

int open_watched_window(std::string_view name)
{
    end_run_when_display_lost();
    if (window_watch) return open_named_device(name);
    // The windows made on the server while the device opens are seen on a
    // connection of the watch's own; the library's is the one of them with
    // the device's title.
    OwnDisplay own(XOpenDisplay(nullptr));
    if (!own) return open_named_device(name);
    Display* d = own.get();
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    const int id = open_named_device(name);
    XSync(d, False);
    const std::string title = window_title(name);
    Window window = 0;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify && window == 0 && titled(d, e.xcreatewindow.window, title))
            window = e.xcreatewindow.window;
    }
    XSelectInput(d, root, NoEventMask);
    if (window == 0) return id;
    XSelectInput(d, window, StructureNotifyMask);
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == DestroyNotify && e.xdestroywindow.window == window)
            pending::end_run(display_lost_line(DisplayString(d)), EXIT_FAILURE);
    }
    watched_socket = ConnectionNumber(d);
    watched_window = static_cast<std::uint32_t>(window);
    window_watch.emplace();
    window_watch->device = id;
    window_watch->watch.emplace(window_lost, display_lost_line(DisplayString(d)), EXIT_FAILURE, 500);
    window_watch->own = std::move(own);
    return id;
}

void end_watch(int id)
{
    if (!window_watch || window_watch->device != id) return;
    window_watch->watch.reset();
    watched_socket = -1;
    window_watch.reset();
}

}  // namespace tambor::plot
