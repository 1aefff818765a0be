// A file kept with its whole part when an interrupt ends the run: each case
// runs in a child process that writes the file, marks its whole part and is
// then ended by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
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

}  // namespace
}  // namespace tambor
