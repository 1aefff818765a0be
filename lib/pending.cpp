#include "pending.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tambor::pending {

namespace {

// The table the signal handler reads.  It and the kept file below are the
// process-wide state of the library: a signal handler can reach nothing
// else.  A slot is written only while the signals are blocked, and marked
// used after its name is complete.
constexpr int slots = 150;
constexpr std::size_t name_capacity = 1024;
char names[slots][name_capacity];
volatile std::sig_atomic_t used[slots];
bool installed = false;

// The prefixes of files made under names a library chooses (add_prefix):
// the folder's descriptor and the prefix, and a buffer for the folder's
// entries, read by the handler with the system call itself.
constexpr int prefix_slots = 8;
constexpr std::size_t prefix_capacity = 256;
constexpr std::size_t end_capacity = 16;
struct Prefix {
    volatile std::sig_atomic_t used;
    int dir;
    char text[prefix_capacity];
    std::size_t size;
    char end[end_capacity];
    std::size_t end_size;
};
Prefix prefixes[prefix_slots];
alignas(8) char entries[16384];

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

// The file an interrupt keeps in part (KeptAtInterrupt), read by the signal
// handler like the table of names, and written likewise only while the
// signals are blocked.
constexpr std::size_t line_capacity = 4096;
struct Keeper {
    volatile std::sig_atomic_t armed;
    unsigned long arming;  // counts the armings: which object armed it
    int fd;
    bool replace;
    long long length;  // whole bytes; nothing is kept while 0
    char temp[name_capacity];
    char name[name_capacity];
    char kept[line_capacity];
    std::size_t kept_size;
    char lost[line_capacity];
    std::size_t lost_size;
};
Keeper keeper;

// Gives the file `temp` the name `name`: over a file of that name only with
// `replace`, otherwise an atomic rename that refuses to replace, or where the
// file system has none, a second link and the removal of the first.  0 or an
// errno code.  Only calls that are safe inside a signal handler.
int give_name(const char* temp, const char* name, bool replace)
{
    errno = 0;
    if (replace) return std::rename(temp, name) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::link(temp, name) != 0) return errno;
    ::unlink(temp);
    return 0;
}

// Writes the whole text to the descriptor as far as it goes, with calls that
// are safe inside a signal handler.
void write_all(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        size -= std::size_t(n);
    }
}

// Writes the whole text to standard output as far as it goes, inside the
// signal handler: a reader that went away makes the write fail instead of
// raising SIGPIPE, which would end the run by another signal.
void write_out(const char* text, std::size_t size)
{
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool ignoring = sigaction(SIGPIPE, &ignore, &old) == 0;
    write_all(STDOUT_FILENO, text, size);
    if (ignoring) sigaction(SIGPIPE, &old, nullptr);
}

// The whole part of the kept file takes its name, synced, and the line
// marked for the outcome goes to standard output.  Where the name is given
// through a second link, the temporary name that stays is removed with the
// other temporary files.
void keep_now()
{
    if (keeper.armed == 0 || keeper.length <= 0) return;
    const int saved = errno;
    const bool kept = ::ftruncate(keeper.fd, off_t(keeper.length)) == 0 && ::fsync(keeper.fd) == 0
                      && give_name(keeper.temp, keeper.name, keeper.replace) == 0;
    if (kept)
        write_out(keeper.kept, keeper.kept_size);
    else
        write_out(keeper.lost, keeper.lost_size);
    keeper.armed = 0;
    errno = saved;
}

// At an interrupt (SIGINT, SIGTERM, SIGHUP, SIGPIPE) the kept file is kept.
void keep_interrupted(int sig)
{
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGPIPE) keep_now();
}

// Whether `name` is one of the names a prefix stands for: the prefix itself,
// the prefix and its end, or the prefix, "_", at least four digits and the
// end.  An empty prefix stands for none.  Safe inside a signal handler.
bool named_after(const char* name, const char* prefix, std::size_t size, const char* end, std::size_t end_size)
{
    if (size == 0 || std::strncmp(name, prefix, size) != 0) return false;
    const char* rest = name + size;
    if (*rest == '\0') return true;
    if (*rest == '_') {
        std::size_t digits = 0;
        while (rest[1 + digits] >= '0' && rest[1 + digits] <= '9') ++digits;
        if (digits < 4) return false;
        rest += 1 + digits;
    }
    return std::strlen(rest) == end_size && std::strncmp(rest, end, end_size) == 0;
}

// Removes the files of the folder open on `p.dir` that the prefix stands for
// (named_after), and nothing else.  Only calls that are safe inside a signal
// handler: the entries are read by the system call, not through a directory
// stream.  Entries removed while the folder is read may move the others, so
// the folder is read again while a reading removed something (a few times at
// most: the files are the pages of one plot).
void remove_prefixed(const Prefix& p)
{
    if (p.size == 0) return;
    for (int round = 0; round < 4; ++round) {
        bool removed = false;
        if (::lseek(p.dir, 0, SEEK_SET) != 0) return;
        for (;;) {
            const ssize_t n = ::getdents64(p.dir, entries, sizeof entries);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
                at += e->d_reclen;
                if (!named_after(e->d_name, p.text, p.size, p.end, p.end_size)) continue;
                if (::unlinkat(p.dir, e->d_name, 0) == 0) removed = true;
            }
        }
        if (!removed) return;
    }
}

// Removes every file noted.
void remove_all()
{
    for (int i = 0; i < slots; ++i)
        if (used[i] != 0) ::unlink(names[i]);
    for (const Prefix& p : prefixes)
        if (p.used != 0) remove_prefixed(p);
}

void remove_pending(int sig)
{
    keep_interrupted(sig);
    remove_all();
    // End the run by the signal itself, so that the caller sees how it ended.
    // The signal stays blocked until the handler returns; a fault signal
    // comes again from the faulting instruction in any case.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// The watch (Watch): the check its timer's signal makes, and what ends the
// run when the check finds its object lost.  Written only while the signals
// are blocked.
struct Watching {
    volatile std::sig_atomic_t armed;
    unsigned long arming;  // counts the armings: which object armed it
    bool (*lost)();
    timer_t timer;
    char line[line_capacity];
    std::size_t line_size;
    int status;
};
Watching watching;

// The signal of the watch's timer; a signal of that number sent by anyone
// else interrupts the run like any other.
int watch_signal() { return SIGRTMIN + 4; }

// The end of a run that no signal brings: every signal blocked first, so
// that no interrupt comes in between, the kept file kept as at an interrupt
// and every noted file removed.  Only calls that are safe inside a signal
// handler.
void keep_and_remove()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    keep_now();
    remove_all();
}

// Ends the run at once: kept and removed as above, the line on standard
// error, the status.
[[noreturn]] void end_now(const char* line, std::size_t size, int status)
{
    keep_and_remove();
    write_all(STDERR_FILENO, line, size);
    ::_exit(status);
}

extern "C" void on_signal(int sig, siginfo_t* info, void*)
{
    if (sig == watch_signal() && info != nullptr && info->si_code == SI_TIMER) {
        // A tick of the watch; one that comes after the watch ended is
        // passed over.
        const int saved = errno;
        if (watching.armed != 0 && watching.lost()) end_now(watching.line, watching.line_size, watching.status);
        errno = saved;
        return;
    }
    remove_pending(sig);
}

// Any exit a library calls, and the end of main, keep and remove as an
// interrupt does: a run whose files were all published or removed has
// nothing noted by then.
extern "C" void keep_at_exit() { keep_and_remove(); }

// The keeping at an interrupt ends when the kept file, whose temporary name
// is `path`, took its name or was removed.  Signals held.
void end_keeping(std::string_view path)
{
    if (keeper.armed != 0 && path.size() < name_capacity
        && std::memcmp(keeper.temp, path.data(), path.size()) == 0 && keeper.temp[path.size()] == '\0') {
        keeper.armed = 0;
        keeper.length = 0;
    }
}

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
        // A tick of the watch returns to what it interrupted: a read of an
        // answer, a write, is restarted by the system (SA_RESTART); a wait
        // that the system does not restart (poll, a sleep) fails with EINTR
        // and is waited again by its caller (the X library's wait for the
        // X server).  Every other signal ends the run in the handler.
        struct sigaction act {};
        act.sa_sigaction = on_signal;
        act.sa_flags = SA_SIGINFO | SA_RESTART;
        act.sa_mask = set;
        sigaction(s, &act, nullptr);
    }
    std::atexit(keep_at_exit);
}

}  // namespace

Held::Held()
{
    const sigset_t set = ending_signals();
    sigprocmask(SIG_BLOCK, &set, &old_);
}

Held::~Held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

bool add(std::string_view path)
{
    if (path.empty() || path.size() >= name_capacity || path.find('\0') != std::string_view::npos)
        return false;
    const Held held;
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
    const Held held;
    end_keeping(path);
    for (int i = 0; i < slots; ++i) {
        if (used[i] != 0 && path.size() < name_capacity &&
            std::memcmp(names[i], path.data(), path.size()) == 0 && names[i][path.size()] == '\0') {
            used[i] = 0;
            return;
        }
    }
}

bool add_prefix(int dir, std::string_view prefix, std::string_view end)
{
    if (dir < 0 || prefix.empty() || prefix.size() >= prefix_capacity || end.size() >= end_capacity
        || prefix.find('\0') != std::string_view::npos || prefix.find('/') != std::string_view::npos
        || end.find('\0') != std::string_view::npos || end.find('/') != std::string_view::npos)
        return false;
    const Held held;
    install();
    for (Prefix& p : prefixes) {
        if (p.used != 0) continue;
        p.dir = dir;
        std::memcpy(p.text, prefix.data(), prefix.size());
        p.text[prefix.size()] = '\0';
        p.size = prefix.size();
        std::memcpy(p.end, end.data(), end.size());
        p.end[end.size()] = '\0';
        p.end_size = end.size();
        p.used = 1;
        return true;
    }
    return false;
}

void remove_prefix(int dir, std::string_view prefix)
{
    const Held held;
    for (Prefix& p : prefixes) {
        if (p.used != 0 && p.dir == dir && std::string_view(p.text, p.size) == prefix) {
            remove_prefixed(p);
            p.used = 0;
            return;
        }
    }
}

void end_run(std::string_view line, int status)
{
    install();
    end_now(line.data(), line.size(), status);
}

Watch::Watch(bool (*lost)(), std::string_view line, int status, int interval_ms)
{
    if (lost == nullptr || interval_ms <= 0) return;
    const Held held;
    install();
    if (watching.armed != 0) return;
    // The timer's signal must reach the handler: not where the run was
    // started with it ignored or handled otherwise.
    struct sigaction now {};
    if (sigaction(watch_signal(), nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) == 0
        || now.sa_sigaction != on_signal)
        return;
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = watch_signal();
    if (::timer_create(CLOCK_MONOTONIC, &ev, &watching.timer) != 0) return;
    watching.lost = lost;
    watching.line_size = std::min(line.size(), line_capacity);
    std::memcpy(watching.line, line.data(), watching.line_size);
    watching.status = status;
    struct itimerspec every {};
    every.it_interval.tv_sec = interval_ms / 1000;
    every.it_interval.tv_nsec = long(interval_ms % 1000) * 1000000L;
    every.it_value = every.it_interval;
    if (::timer_settime(watching.timer, 0, &every, nullptr) != 0) {
        ::timer_delete(watching.timer);
        return;
    }
    watching.arming += 1;
    arming_ = watching.arming;
    watching.armed = 1;
    armed_ = true;
}

Watch::~Watch()
{
    if (!armed_) return;
    const Held held;
    if (watching.armed == 0 || watching.arming != arming_) return;
    watching.armed = 0;
    ::timer_delete(watching.timer);
}

std::string temp_name(const std::string& name, int n, std::string_view suffix, std::size_t longest)
{
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string tail = "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
    tail += suffix;
    // The file's name cut to leave room for the dot before it and the tail,
    // back to the start of a UTF-8 character.
    const std::size_t room = longest > tail.size() + 1 ? longest - tail.size() - 1 : 0;
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return dir + "." + base + tail;
}

std::string reason(int code)
{
    return code == no_free_name ? "no free temporary name beside it" : std::strerror(code);
}

Temp create(const std::string& name, std::string_view suffix, std::size_t longest)
{
    // Temporary names tried before giving up.
    constexpr int tries = 100;
    for (int k = 0; k < tries; ++k) {
        Temp t;
        t.name = temp_name(name, k, suffix, longest);
        // Held while the name is noted and not yet made: a signal in between
        // would remove a file of that name that is not this run's.
        const Held held;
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
    return give_name(temp.c_str(), name.c_str(), replace);
}

KeptAtInterrupt::KeptAtInterrupt(int fd, std::string_view temp, std::string_view name,
                                 bool replace)
{
    if (fd < 0 || temp.empty() || name.empty() || temp.size() >= name_capacity
        || name.size() >= name_capacity || temp.find('\0') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return;
    const Held held;
    install();
    if (keeper.armed != 0) return;
    keeper.fd = fd;
    keeper.replace = replace;
    keeper.length = 0;
    keeper.kept_size = keeper.lost_size = 0;
    std::memcpy(keeper.temp, temp.data(), temp.size());
    keeper.temp[temp.size()] = '\0';
    std::memcpy(keeper.name, name.data(), name.size());
    keeper.name[name.size()] = '\0';
    keeper.arming += 1;
    arming_ = keeper.arming;
    keeper.armed = 1;
    armed_ = true;
}

KeptAtInterrupt::~KeptAtInterrupt()
{
    if (!armed_) return;
    const Held held;
    // A keeping that ended with its file (forget) may have given way to
    // another one since.
    if (keeper.armed == 0 || keeper.arming != arming_) return;
    keeper.armed = 0;
    keeper.length = 0;
}

void mark_whole(long long length, std::string_view kept, std::string_view lost)
{
    const Held held;
    if (keeper.armed == 0) return;
    keeper.length = length;
    keeper.kept_size = std::min(kept.size(), line_capacity);
    std::memcpy(keeper.kept, kept.data(), keeper.kept_size);
    keeper.lost_size = std::min(lost.size(), line_capacity);
    std::memcpy(keeper.lost, lost.data(), keeper.lost_size);
}

}  // namespace tambor::pending
