// Opening devices: by name, through the device prompt read from standard
// input, PostScript hardcopies, and closing on the way out of a failed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cpgplot.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/stat.h>

#include "failure.hpp"
#include "pending.hpp"
#include "plot/device.hpp"
#include "readfiles.hpp"
#include "render.hpp"

namespace tambor::plot {
namespace {

using namespace testing_support;

std::string contents(const fs::path& p) { return fixtures::file_bytes(p.string()); }

class Devices : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override { unsetenv("DISPLAY"); }  // no X server: /xw cannot open
    // The Failure message of opening `spec`, or "" when it opened.
    std::string open_failure(const std::string& spec)
    {
        try {
            Device d = open_device(spec);
            close_device(d);
        } catch (const Failure& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Devices, OpensTheNullDeviceWithoutPagePrompts)
{
    Device d = open_device("/NULL");
    EXPECT_GT(d.id, 0);
    cpgpage();
    cpgpage();  // no " Press RETURN" question eats standard input
    EXPECT_EQ(close_device(d), "");
}

TEST_F(Devices, DevicesThatCannotOpenFailNamingThem)
{
    for (const char* spec : {"/xterm", "/XTERM", "/nosuch", "/VCPS", "/xser", "/xw"}) {
        const std::string msg = open_failure(spec);
        EXPECT_NE(msg.find(std::string("\"") + spec + "\""), std::string::npos) << spec << ": " << msg;
    }
}

TEST_F(Devices, PromptTakesTheAnswerFromStandardInput)
{
    for (const char* spec : {"?", "?inq", "", "   "}) {
        const fixtures::StdinFrom in(dir, "/NULL\n");
        testing::internal::CaptureStdout();
        const std::string msg = open_failure(spec);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(msg, "") << spec;
        EXPECT_EQ(out, "Graphics device/type (? to see list, default /xw): ") << spec;
    }
}

TEST_F(Devices, PromptAnswerOfAFileOpensItAsPostScript)
{
    const fs::path ps = dir.path() / "answer.ps";
    const fixtures::StdinFrom in(dir, ps.string() + "/PS\n");
    Device d = open_device("?");
    cpgenv(0, 1, 0, 1, 0, 0);
    EXPECT_EQ(close_device(d), "");
    EXPECT_EQ(contents(ps).substr(0, 4), "%!PS");
}

TEST_F(Devices, EndOfInputAtThePromptFailsInsteadOfAskingForEver)
{
    const fixtures::StdinFrom in(dir, "");
    testing::internal::CaptureStdout();
    const std::string msg = open_failure("?");
    testing::internal::GetCapturedStdout();
    EXPECT_NE(msg.find("end of input"), std::string::npos) << msg;
}

TEST_F(Devices, QuestionMarkListsTheDevicesAndAsksAgain)
{
    const fixtures::StdinFrom in(dir, "?\n/NULL\n");
    testing::internal::CaptureStdout();
    const std::string msg = open_failure("?");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(msg, "");
    const std::string q(device_question);
    const auto first = out.find(q);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find(q, first + q.size()), std::string::npos) << out;
}

TEST_F(Devices, EmptyAnswerMeansTheXWindow)
{
    const fixtures::StdinFrom in(dir, "\n");
    testing::internal::CaptureStdout();
    const std::string msg = open_failure("?");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Cannot open the graphics device \"/xw\""), std::string::npos) << out;
    EXPECT_NE(msg.find("end of input"), std::string::npos) << msg;
}

// The device answered at the question; what was printed goes to `out`.
Device asked(const TempDir& dir, const std::string& answers, std::string& out)
{
    const fixtures::StdinFrom in(dir, answers);
    testing::internal::CaptureStdout();
    Device d;
    try {
        d = open_device("?");
    } catch (const Failure& e) {
        ADD_FAILURE() << answers << ": " << e.what();
    }
    out = testing::internal::GetCapturedStdout();
    return d;
}

// Every answer of the prompt that cannot be opened is named with the reason
// in one line, and the prompt asks again; the session goes on with the
// device that opens.
TEST_F(Devices, PromptAsksAgainForADeviceThatCannotBeOpened)
{
    const fs::path missing = dir.path() / "plots";
    const fs::path ps = dir.path() / "good.ps";
    const fs::path folder_ps = dir.path() / "folder.ps";
    fs::create_directory(folder_ps);
    const std::string answers = "/nul\nplot/XYZ\n" + (missing / "a.ps").string() + "/PS\n" +
                                (missing / "b.ps").string() + "\n" + folder_ps.string() + "/PS\n/xw\n" +
                                ps.string() + "/PS\n";
    std::string out;
    Device d = asked(dir, answers, out);
    ASSERT_GT(d.id, 0);
    cpgenv(0, 1, 0, 1, 0, 0);
    EXPECT_EQ(close_device(d), "");
    EXPECT_EQ(contents(ps).substr(0, 4), "%!PS");
    EXPECT_FALSE(fs::exists(missing)) << "nothing is made for a device that fails";

    const std::string q(device_question);
    const std::string folder = "no folder \"" + missing.string() + "\" (No such file or directory)";
    const std::vector<std::string> want = {
        q + "Cannot open the graphics device \"/nul\": unknown device type \"/nul\" (? lists them)",
        q + "Cannot open the graphics device \"plot/XYZ\": unknown device type \"/XYZ\" (? lists them)",
        q + "Cannot open the graphics device \"" + (missing / "a.ps").string() + "/PS\": " + folder,
        q + "Cannot open the graphics device \"" + (missing / "b.ps").string() + "\": " + folder,
        q + " cannot write the hardcopy file \"" + folder_ps.string() + "\": Is a directory",
        q + "Cannot open the graphics device \"/xw\": no window could be opened (no X server reached)",
        q};
    std::string expected;
    for (std::size_t k = 0; k < want.size(); ++k) expected += want[k] + (k + 1 < want.size() ? "\n" : "");
    EXPECT_EQ(out, expected);
}

// A plot that draws a frame and a title.
void frame_and_title()
{
    cpgenv(0, 1, 0, 1, 0, 0);
    cpglab("x", "y", "A hardcopy title");
}

// An answer at the prompt whose device would write a file the run read is
// refused with the guard's line naming that file, the file is left as it
// was, and the prompt asks again.  The file named is the one the library
// writes for the answer (checked by opening the device without the guard):
// the name with the device's extension put after it unless it holds it
// already, white space before the type cut; and, for formats of a file per
// page, the numbered file of a later page, named after the text before the
// first "." when the name holds the extension.
TEST_F(Devices, PromptRefusesADeviceThatWouldWriteAFileTheRunRead)
{
    const struct {
        std::string answer, file;
        int pages;  // pages drawn when the library writes the file
    } cases[] = {
        {"s.pub.ps/PS", "s.pub.ps", 1},
        {"s.pub/CPS", "s.pub.ps", 1},
        {"./s.pub.ps/vps", "./s.pub.ps", 1},
        {"S.PUB.PS/PS", "S.PUB.PS", 1},
        {"t.ps.prf/PS", "t.ps.prf", 1},
        {"t.eps/CPS", "t.eps.ps", 1},
        {"t.ps /PS", "t.ps", 1},
        {"t.PNG", "t.png", 1},
        {"d/t.pdf", "d/t.pdf", 1},
        {"d/t/VPDF", "d/t.pdf", 1},
        {"d/../t.svg", "d/../t.svg", 1},
        {"/EPS", "giza.eps", 1},
        {"t/PNG", "t_0001.png", 2},
        {"t.png.prf/PNG", "t_0000.png", 2},
        {"d/t.svg/SVG", "d/t_0002.svg", 3},
        {"d.v/t.eps/EPS", "d_0001.eps", 2},
    };
    const std::string q(device_question);
    for (const auto& c : cases) {
        const TempDir here(true);
        fs::create_directory("d");
        fs::create_directory("d.v");
        std::ofstream(c.file) << "input";
        inputs::ReadFiles read;
        {
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(c.file.c_str(), "r"), std::fclose);
            inputs::note(read, f.get());
        }
        {
            const fixtures::StdinFrom in(here, c.answer + "\n/NULL\n");
            testing::internal::CaptureStdout();
            try {
                Device d = open_device("?", {&read, "an input"});
                EXPECT_EQ(close_device(d), "");
            } catch (const Failure& e) {
                ADD_FAILURE() << c.answer << ": " << e.what();
            }
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(out, q + " Output file " + c.file + " is an input: not written\n" + q) << c.answer;
        }
        EXPECT_EQ(contents(c.file), "input") << c.answer;
        // Without the guard the library writes over that very file.
        const int id = open_named_device(c.answer);
        for (int page = 0; page < c.pages; ++page) frame_and_title();
        close_device(id);
        EXPECT_NE(contents(c.file), "input") << c.answer;
    }
}

TEST_F(Devices, EndOfInputAfterADeviceThatCannotBeOpenedFails)
{
    const fixtures::StdinFrom in(dir, "/nosuch\n");
    testing::internal::CaptureStdout();
    const std::string msg = open_failure("?");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(msg.find("end of input"), std::string::npos) << msg;
    const std::string q(device_question);
    EXPECT_EQ(out, q + "Cannot open the graphics device \"/nosuch\": "
                       "unknown device type \"/nosuch\" (? lists them)\n" + q);
}

// The names in the folder, sorted.
std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Devices, HardcopyIsPostScriptInTheRomanFont)
{
    const fs::path ps = dir.path() / "plot.ps";
    int font = 0;
    const std::string failed = write_hardcopy(ps.string() + "   ", [&] {
        cpgqcf(&font);
        frame_and_title();
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(font, 2);
    const std::string text = contents(ps);
    EXPECT_EQ(text.substr(0, 4), "%!PS");
    EXPECT_NE(text.find("(A hardcopy title)"), std::string::npos);
}

// The library would put ".ps" after these names; the plot must still land in
// the file named, and nothing else in the folder may change.
TEST_F(Devices, HardcopyKeepsTheNameAsked)
{
    std::ofstream(dir.path() / "plot.ps") << "someone else's plot";
    for (const char* name : {"plot", "plot.eps", "plot.PS", "figure.ps"}) {
        const fs::path ps = dir.path() / name;
        EXPECT_EQ(write_hardcopy(ps.string(), frame_and_title), "") << name;
        EXPECT_EQ(contents(ps).substr(0, 4), "%!PS") << name;
    }
    EXPECT_EQ(contents(dir.path() / "plot.ps"), "someone else's plot");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"figure.ps", "plot", "plot.PS", "plot.eps", "plot.ps"}));
}

// A hardcopy is a file like any other the user makes: its permissions are
// those the file-creation mask leaves, whatever the name (not the private
// ones of the temporary file it is written under).
TEST_F(Devices, HardcopyHasTheUsualPermissions)
{
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        const mode_t old = ::umask(mask);
        for (const char* name : {"plot", "plot.eps", "plot.ps"}) {
            const fs::path ps = dir.path() / (std::to_string(mask) + name);
            EXPECT_EQ(write_hardcopy(ps.string(), frame_and_title), "");
            struct stat st {};
            ASSERT_EQ(::stat(ps.c_str(), &st), 0) << ps;
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << ps;
        }
        ::umask(old);
    }
}

// An older file of the name is replaced only by a whole hardcopy, and while
// the plot is drawn it is still there as it was.
TEST_F(Devices, HardcopyReplacesAnOlderFileOnlyWhenWhole)
{
    const fs::path ps = dir.path() / "plot.ps";
    std::ofstream(ps) << "the older plot";
    std::string during;
    std::vector<std::string> names_during;
    EXPECT_EQ(write_hardcopy(ps.string(),
                             [&] {
                                 frame_and_title();
                                 during = contents(ps);
                                 names_during = names_in(dir.path());
                             }),
              "");
    EXPECT_EQ(during, "the older plot");
    ASSERT_EQ(names_during.size(), 2u);
    EXPECT_TRUE(names_during[0].starts_with(".plot.ps.") && names_during[0].ends_with(".part.ps")) << names_during[0];
    const std::string text = contents(ps);
    EXPECT_EQ(text.substr(0, 4), "%!PS");
    EXPECT_TRUE(text.ends_with("%%EOF\n"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.ps"});
}

// What the library writes when its temporary space runs out is told from a
// whole file: real one- and two-page files, and the same cut as it cuts them
// (a file whose page was left out, or cut short, still gets its trailer).
TEST_F(Devices, WholePostScriptHasItsPagesAndTrailer)
{
    const fs::path one = dir.path() / "one.ps";
    ASSERT_EQ(write_hardcopy(one.string(), frame_and_title), "");
    const fs::path two = dir.path() / "two.ps";
    const int id = open_named_device(two.string() + "/PS");
    frame_and_title();
    frame_and_title();
    close_device(id);
    const std::string a = contents(one);
    const std::string b = contents(two);
    // The text between `from` and `to` (each the start of a line) left out.
    const auto cut = [](const std::string& t, const std::string& from, const std::string& to) {
        const auto i = t.find("\n" + from);
        const auto j = t.find("\n" + to, i + 1);
        EXPECT_NE(i, std::string::npos) << from;
        EXPECT_NE(j, std::string::npos) << to;
        return t.substr(0, i + 1) + t.substr(j + 1);
    };
    const auto replaced = [](std::string t, const std::string& from, const std::string& to) {
        const auto i = t.find(from);
        EXPECT_NE(i, std::string::npos) << from;
        return t.replace(i, from.size(), to);
    };
    const std::string page_two = b.substr(b.find("\n%%Page: 2 2"));
    const struct {
        std::string what, text;
        bool whole;
    } cases[] = {
        {"one page", a, true},
        {"two pages", b, true},
        {"the count at the end", replaced(replaced(a, "%%Pages: 1\n", "%%Pages: (atend)\n"), "%%Trailer\n",
                                          "%%Trailer\n%%Pages: 1\n"), true},
        {"without its page", cut(a, "%%Page: 1 1", "%%Trailer"), false},
        {"its page cut short", a.substr(0, a.find("\nshowpage") - 40) + "\n%%Trailer\n%%EOF\n", false},
        {"without its second page", cut(b, "%%Page: 2 2", "%%Trailer"), false},
        {"the second page cut short", b.substr(0, b.find("\n%%Page: 2 2") + page_two.size() / 2) +
                                          "\n%%Trailer\n%%EOF\n", false},
        {"without the trailer", cut(a, "%%Trailer", "%%EOF"), false},
        {"without the end", a.substr(0, a.size() - 6), false},
        {"the end without its line end", a.substr(0, a.size() - 1), false},
        {"no count", replaced(a, "%%Pages: 1\n", ""), false},
        {"a count of none", cut(replaced(a, "%%Pages: 1\n", "%%Pages: 0\n"), "%%Page: 1 1", "%%Trailer"), false},
        {"the count at the end missing", replaced(a, "%%Pages: 1\n", "%%Pages: (atend)\n"), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(postscript_whole(c.text), c.whole) << c.what;
}

// Names that name no file, a missing folder, a folder of the name and
// anything but a plain file: one line naming the file and the reason, nothing
// drawn, nothing left behind, the folder as it was.
TEST_F(Devices, HardcopyThatCannotBeWrittenIsToldAndLeavesNothing)
{
    fs::create_directory(dir.path() / "folder.ps");
    const std::string d = dir.path().string();
    const struct {
        std::string name, line;
    } cases[] = {
        {"/", "No hardcopy file name given"},
        {d + "/", "No hardcopy file name given"},
        {d + "/.ps", "No hardcopy file name given"},
        {d + "/no-such-folder/plot.ps",
         "cannot write the hardcopy file \"" + d + "/no-such-folder/plot.ps\": No such file or directory"},
        {d + "/folder.ps", "cannot write the hardcopy file \"" + d + "/folder.ps\": Is a directory"},
        {"/dev/null", "cannot write the hardcopy file \"/dev/null\": not a plain file"},
    };
    for (const auto& c : cases) {
        bool drawn = false;
        EXPECT_EQ(write_hardcopy(c.name, [&] { drawn = true; }), c.line) << c.name;
        EXPECT_FALSE(drawn) << c.name;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder.ps"}) << c.name;
    }
}

// A hardcopy cut short (here by a file-size limit, as a full disk cuts it)
// is told with its reason; the older file of the name stays as it was.
TEST_F(Devices, HardcopyCutShortIsToldAndTheOlderFileKept)
{
    const fs::path ps = dir.path() / "plot.ps";
    std::ofstream(ps) << "the older plot";
    const auto run = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string failed = write_hardcopy(ps.string(), [] {
            for (int i = 0; i < 50; ++i) frame_and_title();
        });
        std::fprintf(stderr, "[%s]\n", failed.c_str());
        std::fflush(stderr);
        std::_Exit(failed.empty() ? 1 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "\\[cannot write the hardcopy file \".*/plot.ps\": File too large\\]");
    EXPECT_EQ(contents(ps), "the older plot");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.ps"});
}

// A signal in the middle of a hardcopy removes its temporary file and leaves
// the older file of the name as it was.
TEST_F(Devices, SignalDuringAHardcopyLeavesTheOlderFile)
{
    const fs::path ps = dir.path() / "plot.ps";
    std::ofstream(ps) << "the older plot";
    for (const int sig : {SIGTERM, SIGINT}) {
        const auto run = [&] {
            write_hardcopy(ps.string(), [&] {
                frame_and_title();
                std::raise(sig);
            });
            std::_Exit(0);
        };
        EXPECT_EXIT(run(), testing::KilledBySignal(sig), "");
        EXPECT_EQ(contents(ps), "the older plot");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.ps"});
    }
}

// A run that fails while drawing the hardcopy leaves no file behind.
TEST_F(Devices, FailureWhileDrawingAHardcopyLeavesNothing)
{
    const fs::path ps = dir.path() / "plot.ps";
    EXPECT_THROW(write_hardcopy(ps.string(),
                                [] {
                                    frame_and_title();
                                    throw Failure("the run ends");
                                }),
                 Failure);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// A file device answered at the device question: what the user typed, the
// files the library writes for the pages drawn, and how a whole one ends.
struct PlotFileCase {
    std::string answer;
    int pages;
    std::vector<std::string> files;
    FileKind kind;
};

const std::vector<PlotFileCase>& plot_file_cases()
{
    static const std::vector<PlotFileCase> cases = {
        {"plot.ps/PS", 1, {"plot.ps"}, FileKind::postscript},
        {"plot/CPS", 2, {"plot.ps"}, FileKind::postscript},
        {"plot/VPS", 1, {"plot.ps"}, FileKind::postscript},
        {"plot.eps", 1, {"plot.eps"}, FileKind::postscript},
        {"pp/EPS", 3, {"pp_0000.eps", "pp_0001.eps", "pp_0002.eps"}, FileKind::postscript},
        {"plot/PDF", 1, {"plot.pdf"}, FileKind::pdf},
        {"plot.pdf/VPDF", 2, {"plot.pdf"}, FileKind::pdf},
        {"plot.svg", 1, {"plot.svg"}, FileKind::svg},
        {"pp.svg/SVG", 2, {"pp_0000.svg", "pp_0001.svg"}, FileKind::svg},
        {"plot.PNG", 1, {"plot.png"}, FileKind::png},
        {"pp/PNG", 2, {"pp_0000.png", "pp_0001.png"}, FileKind::png},
        {"t.png.prf/PNG", 2, {"t_0000.png", "t_0001.png"}, FileKind::png},
    };
    return cases;
}

// Writes "the older plot" into each file of the case (and the file of one
// page of a format of a file per page, which a plot of more pages leaves
// alone).
std::vector<std::string> older_files(const PlotFileCase& c)
{
    std::vector<std::string> names = c.files;
    if (c.pages > 1 && c.files.size() > 1) {
        const DeviceName d = parse_device(c.answer);
        names.push_back(device_files(d).first);
    }
    for (const std::string& n : names) std::ofstream(n) << "the older plot";
    return names;
}

// Every file type: the older files stay as they were while the device is
// open, its pages going to hidden files beside them; at the close every
// file drawn takes its name whole, and nothing else is left.
TEST_F(Devices, FileAnsweredAtTheQuestionTakesItsNameWholeAtTheClose)
{
    for (const PlotFileCase& c : plot_file_cases()) {
        const TempDir here(true);
        const std::vector<std::string> older = older_files(c);
        std::string out;
        Device d = asked(dir, c.answer + "\n", out);
        ASSERT_GT(d.id, 0) << c.answer;
        EXPECT_EQ(out, std::string(device_question)) << c.answer;
        for (int page = 0; page < c.pages; ++page) frame_and_title();
        for (const std::string& n : older) EXPECT_EQ(contents(n), "the older plot") << c.answer << " " << n;
        const std::vector<std::string> during = names_in(here.path());
        EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](const std::string& n) { return n.starts_with("."); }))
            << c.answer << ": no hidden file while drawing";
        EXPECT_EQ(close_device(d), "") << c.answer;
        EXPECT_EQ(d.id, 0);
        for (const std::string& n : c.files) EXPECT_TRUE(file_whole(c.kind, contents(n))) << c.answer << " " << n;
        std::vector<std::string> want = older;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(here.path()), want) << c.answer;
        for (const std::string& n : older) {
            if (std::find(c.files.begin(), c.files.end(), n) == c.files.end()) {
                EXPECT_EQ(contents(n), "the older plot") << c.answer << " " << n;
            }
        }
    }
}

// A run that fails with the device open publishes nothing: the older files
// stay as they were and no temporary file is left.
TEST_F(Devices, DeviceNotClosedLeavesTheOlderFiles)
{
    for (const PlotFileCase& c : plot_file_cases()) {
        const TempDir here(true);
        const std::vector<std::string> older = older_files(c);
        try {
            std::string out;
            Device d = asked(dir, c.answer + "\n", out);
            for (int page = 0; page < c.pages; ++page) frame_and_title();
            throw Failure("end of input");
        } catch (const Failure&) {
        }
        for (const std::string& n : older) EXPECT_EQ(contents(n), "the older plot") << c.answer << " " << n;
        EXPECT_EQ(names_in(here.path()).size(), older.size()) << c.answer;
    }
}

// A signal while the device is open removes its temporary files, page files
// included, and the run ends by it; the older files stay as they were.
TEST_F(Devices, SignalWhileAFileDeviceIsOpenLeavesTheOlderFiles)
{
    for (const char* answer : {"plot.ps/PS", "pp/PNG", "pp.svg/SVG"}) {
        for (const int sig : {SIGTERM, SIGHUP}) {
            const PlotFileCase c{answer, 2, {}, FileKind::png};
            const TempDir here(true);
            const std::vector<std::string> older = older_files(c);
            const auto run = [&] {
                std::string out;
                Device d = asked(dir, std::string(answer) + "\n", out);
                frame_and_title();
                frame_and_title();
                frame_and_title();
                std::raise(sig);
                std::_Exit(0);
            };
            EXPECT_EXIT(run(), testing::KilledBySignal(sig), "") << answer;
            for (const std::string& n : older) EXPECT_EQ(contents(n), "the older plot") << answer << " " << n;
            EXPECT_EQ(names_in(here.path()).size(), older.size()) << answer;
        }
    }
}

// A plot file cut short (here by a file-size limit, as a full disk cuts it)
// is told at the close with its reason; the older file stays as it was and
// nothing is left behind.
TEST_F(Devices, FileDeviceCutShortIsToldAtTheClose)
{
    const struct {
        std::string answer, file;
    } cases[] = {
        {"plot.ps/PS", "plot.ps"},
        {"plot/PDF", "plot.pdf"},
        {"pp/PNG", "pp_0000.png"},
        {"pp/SVG", "pp_0000.svg"},
    };
    for (const auto& c : cases) {
        const TempDir here(true);
        std::ofstream(c.file) << "the older plot";
        const auto run = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            std::string out;
            Device d = asked(dir, c.answer + "\n", out);
            const struct rlimit limit = {2048, 2048};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            for (int i = 0; i < 20; ++i) frame_and_title();
            const std::string failed = close_device(d);
            std::fprintf(stderr, "[%s]\n", failed.c_str());
            std::fflush(stderr);
            std::_Exit(failed.empty() ? 1 : 0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                    "\\[cannot write the hardcopy file \"" + c.file + "\": File too large\\]")
            << c.answer;
        EXPECT_EQ(contents(c.file), "the older plot") << c.answer;
        EXPECT_EQ(names_in(here.path()), std::vector<std::string>{c.file}) << c.answer;
    }
}

// A FIFO, a folder or anything but a plain file of the name is refused at
// the question with the line of a hardcopy, without being opened (a FIFO
// would wait for a reader), and the question is asked again.
TEST_F(Devices, FileDeviceOntoAFifoOrAFolderIsRefusedAtTheQuestion)
{
    const TempDir here(true);
    ASSERT_EQ(::mkfifo("f.ps", 0666), 0);
    fs::create_directory("d.png");
    fs::create_symlink("/dev/null", "n.ps");
    std::string out;
    Device d = asked(dir, "f.ps/PS\nd.png\nn/PS\n/NULL\n", out);
    EXPECT_GT(d.id, 0);
    EXPECT_EQ(close_device(d), "");
    const std::string q(device_question);
    EXPECT_EQ(out, q + " cannot write the hardcopy file \"f.ps\": not a plain file\n" + q +
                       " cannot write the hardcopy file \"d.png\": Is a directory\n" + q +
                       " cannot write the hardcopy file \"n.ps\": not a plain file\n" + q);
    EXPECT_EQ(names_in(here.path()), (std::vector<std::string>{"d.png", "f.ps", "n.ps"}));
}

// A FIFO or a folder under the name of one of the page files a format of a
// file per page would write is refused at the question as one under the
// first name is, before anything is drawn.
TEST_F(Devices, PageFilesOntoAFifoOrAFolderAreRefusedAtTheQuestion)
{
    const TempDir here(true);
    ASSERT_EQ(::mkfifo("pp_0001.png", 0666), 0);
    fs::create_directory("pp_0000.svg");
    std::ofstream("pp_0000.png") << "the older plot";
    std::string out;
    Device d = asked(dir, "pp/PNG\npp/SVG\n/NULL\n", out);
    EXPECT_GT(d.id, 0);
    EXPECT_EQ(close_device(d), "");
    const std::string q(device_question);
    EXPECT_EQ(out, q + " cannot write the hardcopy file \"pp_0001.png\": not a plain file\n" + q +
                       " cannot write the hardcopy file \"pp_0000.svg\": Is a directory\n" + q);
    EXPECT_EQ(names_in(here.path()), (std::vector<std::string>{"pp_0000.png", "pp_0000.svg", "pp_0001.png"}));
    EXPECT_EQ(contents("pp_0000.png"), "the older plot");
}

// A page device whose temporary files cannot be made (here every temporary
// name beside them taken; a full disk in the end-to-end tests) is refused at
// the question and removes nothing: every file of the folder stays as it
// was, the hidden ones too.
TEST_F(Devices, PageDeviceThatCannotStartRemovesNothing)
{
    const TempDir here(true);
    std::vector<std::string> files = {"galaxy.prf", "pp.png", "pp.svg", "pp.eps", "notes.txt", ".hidden"};
    for (int k = 0; k < 100; ++k) files.push_back(fs::path(pending::temp_name("./plot", k)).filename().string());
    for (const std::string& n : files) std::ofstream(n) << "the user's " << n;
    std::string out;
    Device d = asked(dir, "pp/PNG\npp/SVG\npp/EPS\n/NULL\n", out);
    EXPECT_GT(d.id, 0);
    EXPECT_EQ(close_device(d), "");
    const std::string q(device_question);
    std::string want;
    for (const char* f : {"pp.png", "pp.svg", "pp.eps"})
        want += q + " cannot write the hardcopy file \"" + f + "\": no free temporary name beside it\n";
    EXPECT_EQ(out, want + q);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(names_in(here.path()), files);
    for (const std::string& n : files) EXPECT_EQ(contents(n), "the user's " + n) << n;
}

// Every name a folder takes is written, however long (the hidden temporary
// name is cut to fit), and in a folder of any depth (the graphics library,
// which takes device names of 256 characters at most, is given the folder
// through a descriptor).
TEST_F(Devices, NamesOfAnyLengthInFoldersOfAnyDepthAreWritten)
{
    const TempDir here(true);
    std::string deep = "f";
    for (int k = 0; k < 40; ++k) deep += "/folder" + std::to_string(k);
    fs::create_directories(deep);
    std::string accented;
    for (int k = 0; k < 124; ++k) accented += "\xc3\xa9";
    const struct {
        std::string answer;
        int pages;
        std::vector<std::string> files;
        FileKind kind;
    } cases[] = {
        {std::string(236, 'n') + ".ps/PS", 1, {std::string(236, 'n') + ".ps"}, FileKind::postscript},
        {std::string(251, 'n') + ".ps/PS", 1, {std::string(251, 'n') + ".ps"}, FileKind::postscript},
        {std::string(250, 'n') + "/PDF", 1, {std::string(250, 'n') + ".pdf"}, FileKind::pdf},
        {accented + "x.ps/PS", 1, {accented + "x.ps"}, FileKind::postscript},
        {std::string(250, 'n') + "/PNG", 1, {std::string(250, 'n') + ".png"}, FileKind::png},
        {std::string(246, 'n') + "/PNG", 2, {std::string(246, 'n') + "_0000.png", std::string(246, 'n') + "_0001.png"},
         FileKind::png},
        {deep + "/plot.ps/PS", 1, {deep + "/plot.ps"}, FileKind::postscript},
        {deep + "/plot/PDF", 2, {deep + "/plot.pdf"}, FileKind::pdf},
        {deep + "/pg/PNG", 2, {deep + "/pg_0000.png", deep + "/pg_0001.png"}, FileKind::png},
        {deep + "/pg.svg", 1, {deep + "/pg.svg"}, FileKind::svg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.size() > 60 ? c.answer.substr(c.answer.size() - 60) : c.answer);
        std::string out;
        Device d = asked(dir, c.answer + "\n", out);
        ASSERT_GT(d.id, 0);
        EXPECT_EQ(out, std::string(device_question));
        for (int page = 0; page < c.pages; ++page) frame_and_title();
        EXPECT_EQ(close_device(d), "");
        for (const std::string& f : c.files) {
            EXPECT_TRUE(file_whole(c.kind, contents(f))) << f;
            fs::remove(f);
        }
    }
    EXPECT_EQ(names_in(here.path()), std::vector<std::string>{"f"});
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_EQ(write_hardcopy(deep + "/h.ps", frame_and_title), "");
    EXPECT_TRUE(postscript_whole(contents(deep + "/h.ps")));
}

// A file device on which nothing was drawn writes its blank page, whatever
// its format, and a whole one: no failure where nothing failed.
TEST_F(Devices, NothingDrawnWritesTheBlankPage)
{
    for (const PlotFileCase& c : plot_file_cases()) {
        if (c.pages != 1) continue;
        const TempDir here(true);
        std::string out;
        Device d = asked(dir, c.answer + "\n", out);
        ASSERT_GT(d.id, 0) << c.answer;
        EXPECT_EQ(close_device(d), "") << c.answer;
        EXPECT_TRUE(file_whole(c.kind, contents(c.files.front()))) << c.answer;
        EXPECT_EQ(names_in(here.path()), c.files) << c.answer;
    }
}

// A plot file or a hardcopy that replaces an older file gives the new file
// the older one's permission bits (a private plot stays private); a new one
// has those any new file has.
TEST_F(Devices, AReplacedFileKeepsItsPermissionBits)
{
    const mode_t old_mask = ::umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        const TempDir here(true);
        for (const char* n : {"h.ps", "plot.ps", "pp_0000.png", "pp_0001.png"}) {
            std::ofstream(n) << "the older plot";
            ::chmod(n, mode);
        }
        EXPECT_EQ(write_hardcopy("h.ps", frame_and_title), "");
        for (const char* answer : {"plot.ps/PS", "pp/PNG", "new/SVG"}) {
            std::string out;
            Device d = asked(dir, std::string(answer) + "\n", out);
            frame_and_title();
            frame_and_title();
            EXPECT_EQ(close_device(d), "") << answer;
        }
        const auto mode_of = [](const char* n) {
            struct stat st {};
            return ::stat(n, &st) == 0 ? st.st_mode & 07777 : mode_t(0);
        };
        for (const char* n : {"h.ps", "plot.ps", "pp_0000.png", "pp_0001.png"}) {
            EXPECT_EQ(mode_of(n), mode) << n;
            EXPECT_NE(contents(n), "the older plot") << n;
        }
        EXPECT_EQ(mode_of("new_0000.svg"), mode_t(0644));
    }
    ::umask(old_mask);
}

// A plotting session: a plot file drawn but not written whole (its name taken
// by a folder while it was open) is told and remembered; a hardcopy refused
// before it is drawn is told only; the end of the session fails the run with
// every remembered line, the screen's own included.
TEST_F(Devices, ASessionRemembersThePlotsItLost)
{
    const TempDir here(true);
    Session s;
    std::string out;
    s.screen = asked(dir, "m.ps/PS\n", out);
    frame_and_title();
    fs::create_directory("m.ps");
    testing::internal::CaptureStdout();
    close_screen(s);
    EXPECT_FALSE(hardcopy(s, "nodir/h.ps", frame_and_title));
    EXPECT_TRUE(hardcopy(s, "h.ps", frame_and_title));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " cannot write the hardcopy file \"m.ps\": Is a directory\n"
                   " cannot write the hardcopy file \"nodir/h.ps\": No such file or directory\n");
    s.screen = asked(dir, "m2.ps/PS\n", out);
    frame_and_title();
    fs::create_directory("m2.ps");
    try {
        end_session(s);
        ADD_FAILURE() << "the session ended in order";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write the hardcopy file \"m.ps\": Is a directory\n"
                                         "cannot write the hardcopy file \"m2.ps\": Is a directory");
    }
    EXPECT_EQ(s.screen.id, 0);
    Session fine;
    fine.screen = asked(dir, "m3.ps/PS\n", out);
    EXPECT_NO_THROW(end_session(fine));
    EXPECT_TRUE(postscript_whole(contents("m3.ps")));
}

// Files of every kind as the library writes them are whole; cut short
// anywhere, or empty, they are not.
TEST_F(Devices, WholeFilesOfEveryKind)
{
    for (const PlotFileCase& c : plot_file_cases()) {
        if (c.pages != 1) continue;
        const TempDir here(true);
        const int id = open_named_device(c.answer);
        frame_and_title();
        close_device(id);
        const std::string text = contents(c.files.front());
        EXPECT_TRUE(file_whole(c.kind, text)) << c.answer;
        for (const std::size_t cut : {std::size_t(7), std::size_t(12), text.size() / 2, text.size()})
            EXPECT_FALSE(file_whole(c.kind, text.substr(0, text.size() - cut))) << c.answer << " less " << cut;
    }
}

TEST_F(Devices, GuardFinishesThePlotFileWhenARunFails)
{
    const fs::path ps = dir.path() / "unfinished.ps";
    try {
        int id = open_named_device(ps.string() + "/PS");
        DeviceGuard guard(id);
        cpgenv(0, 1, 0, 1, 0, 0);
        throw Failure("the run ends");
    } catch (const Failure&) {
    }
    const std::string text = contents(ps);
    EXPECT_NE(text.find("%%EOF"), std::string::npos) << "the PostScript file was not finished";
}

TEST_F(Devices, GuardLeavesAClosedDeviceAlone)
{
    int id = open_named_device("/NULL");
    {
        DeviceGuard guard(id);
        close_device(id);
        id = 0;
    }
    SUCCEED();
}

}  // namespace
}  // namespace tambor::plot
