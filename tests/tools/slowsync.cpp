// A library to preload into a program (LD_PRELOAD) whose first fsync() is
// slow, as on a slow disk or a network file system: it waits
// SLOW_SYNC_SECONDS (2 when unset) before it syncs.  A signal the program
// handles meanwhile ends the wait: its handler runs inside the call, as it
// would during a sync that the system can interrupt.  With SLOW_SYNC_NOTE set
// to a file name, the call first appends the number of the descriptor it
// syncs and a line end to that file, so that a test can tell which file the
// program is syncing.  Every later fsync() syncs at once.
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Read before the program starts: a signal handler may call fsync(), and
// nothing it calls may read the environment.
struct Settings {
    timespec wait{2, 0};
    std::string note;
};

Settings read_settings()
{
    Settings s;
    if (const char* w = std::getenv("SLOW_SYNC_SECONDS"); w != nullptr && *w != '\0') {
        const double seconds = std::strtod(w, nullptr);
        if (seconds >= 0.0) {
            s.wait.tv_sec = static_cast<time_t>(seconds);
            s.wait.tv_nsec = static_cast<long>((seconds - double(s.wait.tv_sec)) * 1e9);
        }
    }
    if (const char* n = std::getenv("SLOW_SYNC_NOTE"); n != nullptr) s.note = n;
    return s;
}

const Settings settings = read_settings();
std::atomic_flag waited = ATOMIC_FLAG_INIT;

// The descriptor's number and a line end, appended to the note file; only
// calls that are safe inside a signal handler.
void note(int fd)
{
    if (settings.note.empty()) return;
    char text[16];
    char* end = std::to_chars(text, text + sizeof text - 1, fd).ptr;
    *end++ = '\n';
    const int out = ::open(settings.note.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return;
    [[maybe_unused]] const ssize_t w = ::write(out, text, std::size_t(end - text));
    ::close(out);
}

}  // namespace

extern "C" int fsync(int fd)
{
    if (!waited.test_and_set()) {
        const int saved = errno;
        note(fd);
        // One wait, ended early by a handled signal.
        ::nanosleep(&settings.wait, nullptr);
        errno = saved;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
