#include "plot/device.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <cpgplot.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "pending.hpp"
#include "plot/display.hpp"
#include "subio.hpp"

namespace tambor::plot {

namespace {

constexpr int roman_font = 2;

// The device prompt, asked here rather than by the graphics library: the
// library's own prompt asks again for ever once standard input has ended.
// "?" lists the devices the library knows and asks again.
std::string ask_device()
{
    for (;;) {
        con::put(device_question);
        // Read whole: a file in a deep folder has a long name.
        const std::string answer = con::read_whole_line("the graphics device question");
        const std::string_view a = text::strip(answer);
        if (a.empty()) return std::string(default_device);
        // An answer beginning with "?" would make the library ask by itself.
        if (a.front() != '?') return std::string(a);
        cpgldev();
    }
}

// Why a file device cannot write its file in its folder, found before its
// temporary file is made, so that the line names the folder: the folder is
// missing or not writable.  "" when nothing stands in the way.
std::string folder_problem(const std::string& file)
{
    const std::string folder = folder_of(file);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "no folder \"" + folder + "\" (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written in (" + std::strerror(errno) + ")";
    return "";
}

// The window types (the library knows no abbreviations).
constexpr std::string_view window_types[] = {"xw", "xwin", "xwindow", "xs", "xserve"};

bool window_type(std::string_view type)
{
    return std::any_of(std::begin(window_types), std::end(window_types),
                       [&](std::string_view w) { return text::same_ignoring_case(w, type); });
}

// Why the library refused to open the device.
std::string open_problem(const DeviceName& d)
{
    if (window_type(d.type)) return "no window could be opened (no X server reached)";
    if (d.type.empty()) return "no device type (? lists them)";
    return "unknown device type \"/" + std::string(d.type) + "\" (? lists them)";
}

// The device answered at the device prompt, opened.  A device that would
// write over a file the run read is refused with the guard's line, a file
// that is no place for a plot file with the line of a hardcopy, one that
// cannot be opened is named with the reason in one line, and the prompt asks
// again.  A file device writes its files under temporary names (PlotFiles),
// which take their names when it is closed.  End of input at the prompt
// throws Failure (ask_device).
Device open_asked_device(const inputs::Guard& guard)
{
    for (;;) {
        const std::string name = ask_device();
        const DeviceName d = parse_device(name);
        if (d.file == nullptr) {
            if (const int id = cpgopen(name.c_str()); id > 0) return Device(id);
            con::line("Cannot open the graphics device \"" + name + "\": " + open_problem(d));
            continue;
        }
        const DeviceFiles files = device_files(d);
        if (const std::string line = refused(files, guard); !line.empty()) {
            con::say({line});
            continue;
        }
        std::string problem = folder_problem(files.first);
        if (problem.empty()) {
            const ReplaceFault fault = replace_fault(files.first);
            std::string line = fault.not_plain.empty() ? page_files_not_plain(files)
                                                       : cannot_write(files.first, fault.not_plain);
            if (!line.empty()) {
                con::say({line});
                continue;
            }
            if (!fault.not_writable.empty())
                problem = "the file \"" + files.first + "\" cannot be written (" + fault.not_writable + ")";
        }
        if (!problem.empty()) {
            con::line("Cannot open the graphics device \"" + name + "\": " + problem);
            continue;
        }
        Device dev;
        std::string device, why;
        dev.files = make_plot_files(*d.file, files, device, why);
        if (!dev.files) {
            con::say({why});
            continue;
        }
        if (const int id = cpgopen(device.c_str()); id > 0) {
            dev.id = id;
            return dev;
        }
        con::line("Cannot open the graphics device \"" + name + "\": " + open_problem(d));
    }
}

}  // namespace

int open_named_device(std::string_view name)
{
    end_run_when_display_lost();
    const std::string n(text::strip(name));
    const int id = cpgopen(n.c_str());
    if (id <= 0) fail("cannot open the graphics device \"" + n + "\"");
    cpgask(0);
    return id;
}

Device open_device(std::string_view spec, const inputs::Guard& guard)
{
    const std::string_view name = text::strip(spec);
    if (!name.empty() && name.front() != '?') return Device(open_named_device(name));
    end_run_when_display_lost();
    Device d = open_asked_device(guard);
    cpgask(0);
    return d;
}

void close_device(int id)
{
    // The watch of a window ends before the library destroys the window.
    end_watch(id);
    cpgslct(id);
    cpgclos();
}

std::string close_device(Device& d)
{
    if (d.id > 0) {
        // The library writes the page of a file device on which nothing was
        // drawn only once the device is updated: every format then has its
        // page, blank or not (a PNG file would otherwise not be written).
        if (d.files) {
            cpgslct(d.id);
            cpgupdt();
        }
        close_device(std::exchange(d.id, 0));
    }
    const PlotFilesPtr files = std::move(d.files);
    return files ? publish(*files) : std::string();
}

Device::Device(Device&& other) noexcept : id(std::exchange(other.id, 0)), files(std::move(other.files)) {}

Device& Device::operator=(Device&& other) noexcept
{
    if (this != &other) {
        abandon();
        id = std::exchange(other.id, 0);
        files = std::move(other.files);
    }
    return *this;
}

Device::~Device() { abandon(); }

void Device::abandon() noexcept
{
    if (id > 0) close_device(std::exchange(id, 0));
    files.reset();
}

std::string write_hardcopy(std::string_view file, const std::function<void()>& draw)
{
    const std::string name(text::trim(file));
    if (names_no_file(name)) return "No hardcopy file name given";
    if (const ReplaceFault fault = replace_fault(name); fault.any()) return cannot_write(name, fault.why());
    // The name is taken as it stands: the temporary file ends in ".ps", and
    // the file takes the name given.
    Device d;
    std::string device, why;
    d.files = make_plot_files(postscript_type(), DeviceFiles{name, {}, {}}, device, why);
    if (!d.files) return why;
    try {
        d.id = open_named_device(device);
    } catch (const Failure&) {
        return cannot_write(name, "the graphics library cannot open it");
    }
    cpgscf(roman_font);
    draw();
    return close_device(d);
}

void close_screen(Session& s)
{
    if (std::string failed = close_device(s.screen); !failed.empty()) {
        con::say({failed});
        s.lost.push_back(std::move(failed));
    }
}

bool hardcopy(Session& s, std::string_view file, const std::function<void()>& draw)
{
    bool drawn = false;
    std::string failed = write_hardcopy(file, [&] {
        drawn = true;
        draw();
    });
    if (failed.empty()) return true;
    con::say({failed});
    if (drawn) s.lost.push_back(std::move(failed));
    return false;
}

void end_session(Session& s)
{
    if (std::string failed = close_device(s.screen); !failed.empty()) s.lost.push_back(std::move(failed));
    if (s.lost.empty()) return;
    std::string lines;
    for (const std::string& l : s.lost) lines += (lines.empty() ? "" : "\n") + l;
    fail(lines);
}

std::string screen_device(std::string_view arg, std::span<const DevicePrefix> prefixes)
{
    for (const DevicePrefix& p : prefixes)
        if (arg.substr(0, p.prefix.size()) == p.prefix) return std::string(p.device);
    return "?";
}

}  // namespace tambor::plot
