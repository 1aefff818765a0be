#include "pending.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tambor::pending {

namespace {

// The table the signal handler reads.  It is the one piece of process-wide
// state of the library: a signal handler can reach nothing else.  A slot is
// written only while the signals are blocked, and marked used after its name
// is complete.
constexpr int slots = 150;
constexpr std::size_t name_capacity = 1024;
char names[slots][name_capacity];
volatile std::sig_atomic_t used[slots];
bool installed = false;

// The signals whose default action ends the process and that a process can
// catch: those that end it plainly, those that end it with a core dump
// (among them the faults a program's own error raises), and the real-time
// signals (added in ending_signals()).  SIGKILL cannot be caught.
constexpr int fixed_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM,
    SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fixed_signals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

extern "C" void remove_pending(int sig)
{
    for (int i = 0; i < slots; ++i)
        if (used[i] != 0) ::unlink(names[i]);
    // End the run by the signal itself, so that the caller sees how it ended.
    // The signal stays blocked until the handler returns; a fault signal
    // comes again from the faulting instruction in any case.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Blocks the handled signals for the lifetime of the object.
struct Blocked {
    sigset_t old{};
    Blocked()
    {
        const sigset_t set = ending_signals();
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;
};

// Takes every ending signal that still has its default action.  A signal
// the run was started to ignore stays ignored (a closed standard output then
// makes writes fail instead), and a handler already there stays: the
// sanitizer runtime's own for the faults it reports, a debugging tool's.
void install()
{
    if (installed) return;
    installed = true;
    const sigset_t set = ending_signals();
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&set, s) != 1) continue;
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction act {};
        act.sa_handler = remove_pending;
        act.sa_mask = set;
        sigaction(s, &act, nullptr);
    }
}

}  // namespace

bool add(std::string_view path)
{
    if (path.empty() || path.size() >= name_capacity || path.find('\0') != std::string_view::npos)
        return false;
    const Blocked blocked;
    install();
    for (int i = 0; i < slots; ++i) {
        if (used[i] != 0) continue;
        std::memcpy(names[i], path.data(), path.size());
        names[i][path.size()] = '\0';
        used[i] = 1;
        return true;
    }
    return false;
}

void forget(std::string_view path)
{
    const Blocked blocked;
    for (int i = 0; i < slots; ++i) {
        if (used[i] != 0 && path.size() < name_capacity &&
            std::memcmp(names[i], path.data(), path.size()) == 0 && names[i][path.size()] == '\0') {
            used[i] = 0;
            return;
        }
    }
}

std::string temp_name(const std::string& name, int n)
{
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
}

std::string reason(int code)
{
    return code == no_free_name ? "no free temporary name beside it" : std::strerror(code);
}

Temp create(const std::string& name, std::string_view suffix)
{
    // Temporary names tried before giving up.
    constexpr int tries = 100;
    for (int k = 0; k < tries; ++k) {
        Temp t;
        t.name = temp_name(name, k);
        t.name += suffix;
        if (!add(t.name)) return {-1, {}, ENAMETOOLONG};
        errno = 0;
        t.fd = ::open(t.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (t.fd >= 0) return t;
        const int code = errno != 0 ? errno : EIO;
        forget(t.name);
        if (code != EEXIST) return {-1, {}, code};
    }
    return {-1, {}, no_free_name};
}

int sync(int fd)
{
    errno = 0;
    return ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int publish(const std::string& temp, const std::string& name, bool replace)
{
    errno = 0;
    if (replace) return std::rename(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::link(temp.c_str(), name.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
}

}  // namespace tambor::pending
