#include "plot/display.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>

#include "pending.hpp"
#include "plot/device.hpp"

// Last: the X library's header defines macros (None, Status, True, ...).
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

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

// Whether the watched window is gone: the server destroyed it, or closed the
// connection.  Called by the watch's signal handler: only calls that are
// safe there.  Whole events only are taken from the socket, so that the X
// library can still close the connection in step.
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
        for (ssize_t at = 0; at + static_cast<ssize_t>(event_size) <= n; at += static_cast<ssize_t>(event_size))
            if (tells_destroyed(std::span<const unsigned char, event_size>(events + at, event_size), watched_window))
                return true;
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

// While an object lives, errors of X requests are passed over instead of
// going to the handler in place (the graphics library's prints each one);
// then that handler is put back as it was.  The X library's handler is the
// process's, but while the watch sets itself up only the watch's own
// connection is read, so only its errors (a window gone before it was
// looked at) come here; a request that failed tells so by its result.
class QuietErrors {
public:
    QuietErrors() : previous_(XSetErrorHandler(pass_over)) {}
    ~QuietErrors() { XSetErrorHandler(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    static int pass_over(Display*, XErrorEvent*) { return 0; }
    XErrorHandler previous_;
};

// The process that the X server records for the client owning the resource
// `xid` (X-Resource extension, version 1.2 or later, checked by the caller):
// none when that client is gone or the server does not know its process
// (a connection over the network).
std::optional<pid_t> owner_process(Display* d, XID xid)
{
    XResClientIdSpec spec{xid, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(d, 1, &spec, &count, &ids) != Success) return std::nullopt;
    std::optional<pid_t> pid;
    for (long k = 0; k < count && !pid; ++k)
        if (const pid_t p = XResGetClientPid(&ids[k]); p != -1) pid = p;
    if (ids != nullptr) XResClientIdsDestroy(count, ids);
    return pid;
}

// This process as the X server knows it: the process it records for the
// watch's own connection (through a resource made for the question), which
// it records for the graphics library's connection too.  None where the
// server cannot tell: no X-Resource extension of version 1.2 or later, a
// connection over the network.
std::optional<pid_t> own_process(Display* d, Window root)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XResQueryExtension(d, &event_base, &error_base) || XResQueryVersion(d, &major, &minor) == 0
        || major < 1 || (major == 1 && minor < 2))
        return std::nullopt;
    const Pixmap probe = XCreatePixmap(d, root, 1, 1, 1);
    const std::optional<pid_t> pid = owner_process(d, probe);
    XFreePixmap(d, probe);
    return pid;
}

// The top-level windows made since the watch's connection selected the
// root window's substructure, in the order made, less those destroyed
// meanwhile: the events queued up to the last XSync.  A window destroyed
// before the end is left out, whoever made it: its identifier could by then
// belong to a client that came after.  Events that a client sent
// (SendEvent) tell nothing.
std::vector<Window> windows_made(Display* d, Window root)
{
    std::vector<Window> made;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.xany.send_event) continue;
        if (e.type == CreateNotify && e.xcreatewindow.parent == root)
            made.push_back(e.xcreatewindow.window);
        else if (e.type == DestroyNotify)
            std::erase(made, e.xdestroywindow.window);
    }
    return made;
}

// The first of the windows `made` whose client is of the process `self`:
// standing at the last XSync, its client was connected then, so a client of
// this process (the graphics library's connection; the watch's own makes no
// window) made it.  0 when none is.
Window window_of(Display* d, const std::vector<Window>& made, pid_t self)
{
    for (const Window w : made)
        if (owner_process(d, w) == self) return w;
    return 0;
}

}  // namespace

bool tells_destroyed(std::span<const unsigned char, 32> event, std::uint32_t window)
{
    // A DestroyNotify on the wire: its code (0x80 added when sent by a
    // client), then the window of the selection at byte 4 and the window
    // destroyed at byte 8.
    if (event[0] != DestroyNotify) return false;
    std::uint32_t selected = 0, destroyed = 0;
    std::memcpy(&selected, event.data() + 4, sizeof selected);
    std::memcpy(&destroyed, event.data() + 8, sizeof destroyed);
    return selected == window && destroyed == window;
}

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
    // connection of the watch's own; the library's is the one of them that a
    // client of this process owns, as the server records it.
    OwnDisplay own(XOpenDisplay(nullptr));
    if (!own) return open_named_device(name);
    Display* d = own.get();
    const Window root = DefaultRootWindow(d);
    std::optional<pid_t> self;
    {
        const QuietErrors quiet;
        self = own_process(d, root);
        if (self) {
            XSelectInput(d, root, SubstructureNotifyMask);
            XSync(d, False);
        }
    }
    if (!self) return open_named_device(name);
    const int id = open_named_device(name);
    const QuietErrors quiet;
    XSync(d, False);
    const std::vector<Window> made = windows_made(d, root);
    XSelectInput(d, root, NoEventMask);
    const Window window = window_of(d, made, *self);
    if (window == 0) return id;
    // The window's destruction is told from here on, unless it is gone
    // already (the look-up fails).
    XSelectInput(d, window, StructureNotifyMask);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window, &attributes) == 0)
        pending::end_run(display_lost_line(DisplayString(d)), EXIT_FAILURE);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == DestroyNotify && !e.xany.send_event && e.xdestroywindow.event == window)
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
