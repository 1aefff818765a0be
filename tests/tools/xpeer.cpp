// xpeer: another client of the X server, doing what other programs on the
// same display may do while a program under test has its window open.
//
//   xpeer destroy-notify WINDOW   sends a DestroyNotify about WINDOW (a number,
//                                 decimal or 0x...) to the clients that watch its
//                                 structure, with SendEvent: the window stays
//   xpeer churn COUNT             creates and destroys COUNT top-level windows,
//                                 one after the other
//   xpeer giza-window FILE        opens a window of the graphics library (the
//                                 device /xw, titled "giza") in a process of its
//                                 own that keeps it, and returns once it is open,
//                                 with "PROCESS WINDOW" and a line end in FILE;
//                                 that process ends when it is sent SIGTERM or
//                                 when the X server ends
//
// Exit status: 0 done, 1 failed, 2 wrong arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cpgplot.h>

// Last: the X library's header defines macros (None, Status, True, ...).
#include <X11/Xlib.h>

namespace {

int quiet(Display*, XErrorEvent*) { return 0; }

int destroy_notify(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long window = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || window == 0) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    XEvent e{};
    e.xdestroywindow.type = DestroyNotify;
    e.xdestroywindow.display = d;
    e.xdestroywindow.event = window;
    e.xdestroywindow.window = window;
    const Status sent = XSendEvent(d, window, False, StructureNotifyMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0 ? 0 : 1;
}

int churn(const char* text)
{
    const int count = std::atoi(text);
    if (count < 1) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    const Window root = DefaultRootWindow(d);
    for (int k = 0; k < count; ++k) {
        const Window w = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
        XSync(d, False);
        XDestroyWindow(d, w);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return 0;
}

// The top-level windows titled "giza".  A window that goes away meanwhile is
// passed over (the errors of its look-up are ignored).
std::vector<Window> giza_windows(Display* d)
{
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return found;
    for (unsigned int k = 0; k < n; ++k) {
        char* name = nullptr;
        if (XFetchName(d, children[k], &name) != 0 && name != nullptr && std::strcmp(name, "giza") == 0)
            found.push_back(children[k]);
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The process that keeps the window: detached from the caller's session and
// descriptors, so that the program under test that ran this tool never
// waits for it.  Tells `ready` 'y' once the window is open and noted.
[[noreturn]] void keep_giza_window(const char* file, int ready)
{
    ::setsid();
    if (::dup2(ready, 3) != 3) ::_exit(1);
    ready = 3;
    for (int fd = 4; fd < 1024; ++fd) ::close(fd);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) ::_exit(1);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    if (null > 3) ::close(null);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) ::_exit(1);
    XSetErrorHandler(quiet);
    const std::vector<Window> before = giza_windows(d);
    if (cpgopen("/xw") <= 0) ::_exit(1);
    XSetErrorHandler(quiet);
    Window window = 0;
    for (const Window w : giza_windows(d))
        if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
    if (window == 0) ::_exit(1);
    {
        std::ofstream out(file);
        out << ::getpid() << ' ' << window << '\n';
        if (!out.flush()) ::_exit(1);
    }
    if (::write(ready, "y", 1) != 1) ::_exit(1);
    ::close(ready);
    // Until the X server ends (the X library then ends the process) or a
    // signal does.
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

int giza_window(const char* file)
{
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        ::close(ready[0]);
        keep_giza_window(file, ready[1]);
    }
    ::close(ready[1]);
    char c = 0;
    ssize_t n;
    do n = ::read(ready[0], &c, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    return n == 1 && c == 'y' ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc == 3 ? argv[1] : "";
    int status = 2;
    if (what == "destroy-notify") status = destroy_notify(argv[2]);
    else if (what == "churn") status = churn(argv[2]);
    else if (what == "giza-window") status = giza_window(argv[2]);
    if (status == 2)
        std::fprintf(stderr, "usage: xpeer destroy-notify WINDOW | churn COUNT | giza-window FILE\n");
    else if (status != 0)
        std::fprintf(stderr, "xpeer %s: failed\n", what.c_str());
    return status;
}
