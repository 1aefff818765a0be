// A file kept with its whole part when an interrupt ends the run: each case
// runs in a child process that writes the file, marks its whole part and is
// then ended by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "image_fixtures.hpp"
#include "pending.hpp"

namespace tambor {
namespace {

namespace fs = std::filesystem;
using fixtures::file_bytes;
using fixtures::TempDir;
using fixtures::write_text;

const std::string whole = "record 1\nrecord 2\n";
const std::string kept_line = "\n kept 2\n";
const std::string lost_line = "\n not kept\n";

// How the keeping stands when the signal comes.
enum class Ended {
    no,         // the object lives
    object,     // the object is gone
    published,  // the object lives, but its owner gave the file its name
};

struct Case {
    const char* what;
    int sig;
    bool older;       // a file of that name is there before the run
    bool replace;     // the run may replace it
    bool marked;      // the whole part is marked (else nothing was measured)
    Ended ended;
    const char* file;  // what the name holds afterwards ("whole", "older",
                       // "written": all written); nullptr: nothing
    const char* out;   // what the run wrote on standard output
};

const std::string older = "older table\n";
const std::string begun = "record 3 cut sh";

const Case cases[] = {
    {"SIGINT keeps the whole part", SIGINT, false, false, true, Ended::no, "whole", "kept"},
    {"SIGTERM keeps it", SIGTERM, false, false, true, Ended::no, "whole", "kept"},
    {"SIGHUP keeps it", SIGHUP, false, false, true, Ended::no, "whole", "kept"},
    {"SIGPIPE keeps it", SIGPIPE, false, false, true, Ended::no, "whole", "kept"},
    {"another signal removes it", SIGUSR1, false, false, true, Ended::no, nullptr, ""},
    {"nothing marked leaves nothing", SIGINT, false, false, false, Ended::no, nullptr, ""},
    {"a replacement agreed to replaces", SIGINT, true, true, true, Ended::no, "whole", "kept"},
    {"a file there is not replaced unasked", SIGINT, true, false, true, Ended::no, "older", "lost"},
    {"after the keeping ended it is removed", SIGINT, false, false, true, Ended::object, nullptr, ""},
    {"once its owner gave it its name it stands as written", SIGTERM, false, false, true,
     Ended::published, "written", ""},
};

// What the child does: the file written under its temporary name, its whole
// part marked, a record begun after it, then the signal (after the owner gave
// the file its name as a keep does, where the case says so).
[[noreturn]] void child(const Case& c, const std::string& name, const std::string& out)
{
    // A run started in the background has SIGINT ignored; this one takes it.
    std::signal(c.sig, SIG_DFL);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || ::dup2(o, STDOUT_FILENO) < 0) ::_exit(90);
    pending::Temp t = pending::create(name);
    if (t.fd < 0) ::_exit(91);
    if (::write(t.fd, whole.data(), whole.size()) != ssize_t(whole.size())) ::_exit(92);
    {
        pending::KeptAtInterrupt keeping(t.fd, t.name, name, c.replace);
        if (!keeping.armed()) ::_exit(93);
        if (c.marked) pending::mark_whole(static_cast<long long>(whole.size()), kept_line, lost_line);
        if (::write(t.fd, begun.data(), begun.size()) != ssize_t(begun.size())) ::_exit(94);
        if (c.ended == Ended::published) {
            const pending::Held held;
            if (pending::sync(t.fd) != 0 || ::close(t.fd) != 0) ::_exit(96);
            if (pending::publish(t.name, name, c.replace) != 0) ::_exit(97);
            pending::forget(t.name);
        }
        if (c.ended != Ended::object) ::raise(c.sig);
    }
    ::raise(c.sig);
    ::_exit(95);
}

TEST(KeptAtInterrupt, TheWholePartTakesItsNameAtAnInterruptOnly)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir / "m51.fits.ap";
        const std::string out = dir / "out.txt";
        if (c.older) write_text(name, older);
        std::fflush(stdout);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child(c, name, out);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.sig);

        const std::string want_out = std::string(c.out) == "kept" ? kept_line
                                     : std::string(c.out) == "lost" ? lost_line
                                                                     : "";
        EXPECT_EQ(file_bytes(out), want_out);
        if (c.file == nullptr) {
            EXPECT_FALSE(fs::exists(name));
        } else {
            const std::string f = c.file;
            EXPECT_EQ(file_bytes(name), f == "whole" ? whole : f == "older" ? older : whole + begun);
        }
        // No temporary file stays: only the table and the captured output.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::vector<std::string> want{"out.txt"};
        if (c.file != nullptr) want.push_back("m51.fits.ap");
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
    }
}

// The ends that no signal brings: the run ended at once (a lost X display),
// an exit() that a library calls, and a watch whose check finds its object
// gone.  Each keeps the kept file's whole part and says so, as an interrupt
// does, and removes every other file noted, page files of a prefix included.
enum class Way { end_run, library_exit, watch };

// The watch's check in the child: the object is gone from the third tick on.
volatile std::sig_atomic_t ticks = 0;
bool gone_at_third_tick()
{
    ticks = ticks + 1;
    return ticks >= 3;
}

[[noreturn]] void ending_child(Way way, const std::string& name, const std::string& out, const std::string& err)
{
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0) ::_exit(90);
    pending::Temp t = pending::create(name);
    pending::Temp other = pending::create(name + ".other");
    if (t.fd < 0 || other.fd < 0) ::_exit(91);
    const std::string folder = fs::path(name).parent_path().string();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || !pending::add_prefix(dir, ".pages", ".png")) ::_exit(92);
    write_text(folder + "/.pages_0000.png", "page");
    if (::write(t.fd, whole.data(), whole.size()) != ssize_t(whole.size())) ::_exit(93);
    pending::KeptAtInterrupt keeping(t.fd, t.name, name, false);
    pending::mark_whole(static_cast<long long>(whole.size()), kept_line, lost_line);
    if (::write(t.fd, begun.data(), begun.size()) != ssize_t(begun.size())) ::_exit(94);
    switch (way) {
    case Way::end_run:
        pending::end_run("the display went away\n", 1);
    case Way::library_exit:
        std::exit(3);
    case Way::watch: {
        const pending::Watch watch(gone_at_third_tick, "the display went away\n", 1, 20);
        if (!watch.armed()) ::_exit(95);
        for (;;) ::pause();
    }
    }
    ::_exit(96);
}

TEST(KeptAtInterrupt, EndsWithoutASignalKeepAndRemoveAlike)
{
    const struct {
        const char* what;
        Way way;
        int status;
        const char* err;
    } ways[] = {
        {"the run ended at once", Way::end_run, 1, "the display went away\n"},
        {"an exit a library calls", Way::library_exit, 3, ""},
        {"a watch that finds its object gone", Way::watch, 1, "the display went away\n"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        TempDir dir;
        const std::string name = dir / "m51.fits.ap";
        const std::string out = dir / "out.txt";
        const std::string err = dir / "err.txt";
        std::fflush(stdout);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ending_child(w.way, name, out, err);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), w.status);
        EXPECT_EQ(file_bytes(out), kept_line);
        EXPECT_EQ(file_bytes(err), w.err);
        EXPECT_EQ(file_bytes(name), whole);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "m51.fits.ap", "out.txt"}));
    }
}

// The ticks of a watch whose object stands leave what they interrupt as the
// system's restarting (SA_RESTART) leaves it: a read of an answer that waits
// over several ticks is restarted and returns it, while a poll, which the
// system never restarts, fails with EINTR at the first tick and is for its
// caller to call again.  Once the watch is gone no tick comes.
TEST(KeptAtInterrupt, TicksOfAWatchRestartAWaitingReadAndNotAPoll)
{
    enum class Wait { read, poll };
    const struct {
        const char* what;
        Wait wait;
    } waits[] = {
        {"a read of an answer on a pipe goes on", Wait::read},
        {"a poll fails with EINTR", Wait::poll},
    };
    for (const auto& w : waits) {
        SCOPED_TRACE(w.what);
        int answers[2];
        ASSERT_EQ(::pipe(answers), 0);
        std::fflush(stdout);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(answers[1]);
            static volatile std::sig_atomic_t seen = 0;
            int after = 0;
            {
                const pending::Watch watch(
                    [] {
                        seen = seen + 1;
                        return false;
                    },
                    "gone\n", 1, 20);
                if (!watch.armed()) ::_exit(80);
                if (w.wait == Wait::read) {
                    char answer[8] = {};
                    const ssize_t n = ::read(answers[0], answer, sizeof answer);
                    if (n != 3 || std::string(answer, 3) != "10\n") ::_exit(81);
                    if (seen < 3) ::_exit(82);
                } else {
                    pollfd answer{answers[0], POLLIN, 0};
                    const int n = ::poll(&answer, 1, -1);
                    if (n != -1 || errno != EINTR) ::_exit(84);
                    if (seen < 1) ::_exit(85);
                }
            }
            after = seen;
            ::usleep(100000);
            ::_exit(seen == after ? 0 : 83);
        }
        // The read end stays open here until the answer is written: a child
        // whose poll ended has closed its own.
        ::usleep(300000);
        ASSERT_EQ(::write(answers[1], "10\n", 3), 3);
        ::close(answers[0]);
        ::close(answers[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace tambor
