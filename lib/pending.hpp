// Files the run is still writing under a temporary name: removed when a
// signal ends the run (any signal whose default action ends the process and
// that can be caught: SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ, the
// real-time signals, the faults, ...), so that an interrupted run leaves
// nothing behind; one file may instead be kept with its whole part at an
// interrupt (KeptAtInterrupt).  The signal handler only works on names and a
// descriptor prepared beforehand, with calls that are safe inside a handler;
// it then ends the run by the signal itself.
// A signal that is ignored, or that has a handler already (the sanitizer
// runtime's), when the first file is noted is left as it is.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace tambor::pending {

// Notes a file to remove if a signal ends the run, installing the handlers on
// first use.  False when the name cannot be noted (too long, table full): the
// caller must not create the file then.
bool add(std::string_view path);
// Forgets a file noted by add (it was published or removed); the keeping at
// an interrupt of that file (KeptAtInterrupt) ends with it.
void forget(std::string_view path);

// Notes the files that a library makes under names of its own choosing after
// a prefix it was given (the page files of a plot), which cannot be noted one
// by one ahead, to remove if a signal ends the run: in the folder open on
// `dir`, the file named `prefix` itself (made beforehand to hold the prefix for
// this run), `prefix` + `end`, and `prefix` + "_", a page number of at least
// four digits and `end`.  The descriptor must stay open until the prefix is
// forgotten.  False when it cannot be noted (empty, holding "/", too long,
// table full): the caller must not hand the prefix out then.
bool add_prefix(int dir, std::string_view prefix, std::string_view end);
// Removes the files of a prefix noted by add_prefix, as a signal would, and
// forgets the prefix; a prefix that is not noted is left alone, so that
// nothing is removed that the run did not make under a prefix of its own.
void remove_prefix(int dir, std::string_view prefix);

// Ends the run at once, as an interrupt ends it, from anywhere (a signal
// handler included): the file kept at an interrupt (KeptAtInterrupt) keeps
// its whole part and says so, every other noted file is removed, `line` (its
// line end included) goes to standard error, and the process exits with
// `status` without running anything more.  For an end that no signal brings:
// the X connection of the window lost, a watched object gone (Watch).  Any
// exit() that a library calls keeps and removes alike (without a line).
[[noreturn]] void end_run(std::string_view line, int status);

// A watch over something the run cannot do without and that no signal reports:
// while the object lives, a timer's signal calls `lost` every `interval_ms`
// milliseconds, wherever the run is waiting (an answer on standard input, an
// event of the X server); when it returns true the run ends as end_run(line,
// status).  `lost` may only make calls that are safe inside a signal
// handler.  The tick's handler is installed with SA_RESTART, and what the
// system restarts after it goes on as before: a read or write on a pipe, a
// terminal or a socket (an answer read from standard input, a line written), a
// wait in wait() or for a lock.  Calls that the system never restarts, whatever
// SA_RESTART says, fail with EINTR at a tick instead: poll, select,
// epoll_wait, nanosleep and the sleeps built on it, pause, sigsuspend, and
// receives and sends on a socket with a time-out set.  A caller that waits in
// one of these while a watch lives calls it again itself, as the X library
// does in its wait for the X server.  One watch at a time.
class Watch {
public:
    Watch(bool (*lost)(), std::string_view line, int status, int interval_ms);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // False when no timer could be set: nothing is watched.
    bool armed() const { return armed_; }

private:
    bool armed_ = false;
    unsigned long arming_ = 0;
};

// Holds back the signals the handler takes while the object lives: steps
// taken meanwhile (a file closed, given its name and forgotten) are one step
// for the handler, and a signal that comes during them is handled after them.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    sigset_t old_{};
};

// The longest file name a folder takes.
inline constexpr std::size_t name_max = 255;

// The n-th temporary name of this run beside `name`, hidden, then `suffix`:
// "<folder>/.<file>.<process>-<n>.part<suffix>", its last part at most
// `longest` bytes: the file's name is cut as far as needed (never inside a
// UTF-8 character), so that every name a folder takes has one.
std::string temp_name(const std::string& name, int n, std::string_view suffix = {},
                      std::size_t longest = name_max);

// What create() gives when every temporary name it tries is taken; no errno
// code has this value.
inline constexpr int no_free_name = -1;

// The reason a code of create() or publish() stands for, for a message: the
// system's text of an errno code, or "no free temporary name beside it".
std::string reason(int code);

// A new temporary file: its open descriptor (-1 when none was made), its name,
// and 0 or the reason why none was made (an errno code or no_free_name).
struct Temp {
    int fd = -1;
    std::string name;
    int code = 0;
};

// Creates a new, empty file under the first free temporary name beside `name`
// (temp_name, with `suffix` and `longest`), with the permissions of any new
// file, open for reading and writing, and notes it with add().  An existing
// file is never opened, and never noted: the signals are held while a name is
// noted and its file made.
Temp create(const std::string& name, std::string_view suffix = {}, std::size_t longest = name_max);

// Flushes the contents of the file open on `fd` to the disk through that
// descriptor, the one that wrote it, before it is closed: 0 or an errno code
// (a failed sync is a failed write).  The temporary name is never opened
// again for it: by then the name could stand for another file, and one the
// owner may neither read nor write could not be opened at all.
int sync(int fd);

// Gives the complete temporary file its name.  The caller has synced it
// (sync) and closed it first, so that a machine that stops soon after cannot
// leave an empty or partial file under the name.  Unless `replace` is set it
// never replaces a file: an atomic rename that refuses to replace, or where
// the file system has none, a second link and the removal of the first.
// 0 when done, otherwise an errno code (EEXIST: a file of that name appeared
// meanwhile and is left as it is); the temporary file then stays.
int publish(const std::string& temp, const std::string& name, bool replace);

// One file whose whole part an interrupt keeps instead of removing it: the
// records of an interactive session stand when the session is cut short, and
// those of a file being kept when the interrupt comes during its last sync.
// While an object of this type lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE
// (the console's reader gone), before they end the run, cut the file `temp`
// to the length last marked whole, sync it through `fd` (the descriptor that
// writes it), give it its name as publish() does (replacing a file of that
// name only with `replace`) and write the line marked for that on standard
// output.  Nothing is kept while no length above 0 is marked; every other
// signal removes the file as any temporary file.  One such file at a time;
// `fd` must stay open while the object lives, or until the file is forgotten
// (forget), which ends the keeping: its owner closes it, gives it its name
// and forgets it while the signals are held (Held), so that an interrupt
// never finds it closed and still kept.
class KeptAtInterrupt {
public:
    KeptAtInterrupt(int fd, std::string_view temp, std::string_view name, bool replace);
    ~KeptAtInterrupt();
    KeptAtInterrupt(const KeptAtInterrupt&) = delete;
    KeptAtInterrupt& operator=(const KeptAtInterrupt&) = delete;
    // False when the names do not fit the table the signal handler reads:
    // an interrupt then removes the file.
    bool armed() const { return armed_; }

private:
    bool armed_ = false;
    unsigned long arming_ = 0;  // which arming of the kept file is this object's
};

// The first `length` bytes of the file kept at an interrupt are whole and on
// its descriptor: an interrupt keeps them and writes `kept`, or `lost` when
// they cannot be kept (each written as it stands, line ends included).
// Nothing happens while no KeptAtInterrupt lives.
void mark_whole(long long length, std::string_view kept, std::string_view lost);

}  // namespace tambor::pending
