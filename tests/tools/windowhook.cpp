// A library to preload into a program (LD_PRELOAD) that runs the shell
// command in WINDOW_HOOK, and waits for it to end, when the program is about
// to create its first X window (XCreateSimpleWindow, as the graphics library
// creates its window): a test makes other X clients act at that moment, as
// they may while the window opens.  The command runs once, without the
// preload and without WINDOW_HOOK in its environment; a program started
// without WINDOW_HOOK creates its windows as it would.
#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace {

void run_hook_once()
{
    const char* hook = std::getenv("WINDOW_HOOK");
    if (hook == nullptr) return;
    const std::string command = hook;
    ::unsetenv("WINDOW_HOOK");
    ::unsetenv("LD_PRELOAD");
    [[maybe_unused]] const int status = std::system(command.c_str());
}

}  // namespace

extern "C" Window XCreateSimpleWindow(Display* d, Window parent, int x, int y, unsigned int width,
                                      unsigned int height, unsigned int border_width, unsigned long border,
                                      unsigned long background)
{
    using Create = Window (*)(Display*, Window, int, int, unsigned int, unsigned int, unsigned int,
                              unsigned long, unsigned long);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "XCreateSimpleWindow"));
    run_hook_once();
    return real(d, parent, x, y, width, height, border_width, border, background);
}
