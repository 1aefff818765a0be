#include "plot/device.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <cpgplot.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "pending.hpp"
#include "subio.hpp"

namespace tambor::plot {

namespace {

// Longest device answer kept: a file name of a few directories and its type.
constexpr std::size_t answer_width = 256;
constexpr int roman_font = 2;

std::string_view strip(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The device prompt, asked here rather than by the graphics library: the
// library's own prompt asks again for ever once standard input has ended.
// "?" lists the devices the library knows and asks again.
std::string ask_device()
{
    for (;;) {
        con::put(device_question);
        const std::string answer = con::read_line("the graphics device question", answer_width);
        const std::string_view a = strip(answer);
        if (a.empty()) return std::string(default_device);
        // An answer beginning with "?" would make the library ask by itself.
        if (a.front() != '?') return std::string(a);
        cpgldev();
    }
}

// The last bytes the graphics library writes into a PostScript file.
constexpr std::string_view postscript_trailer = "%%EOF\n";

std::string cannot_write(const std::string& name, const std::string& why)
{
    return "cannot write the hardcopy file \"" + name + "\": " + why;
}

// Why a file of the hardcopy's name must not be replaced, empty when it may
// (or when there is none): a folder, anything but a plain file, or a file the
// user may not write.
std::string replace_fault(const std::string& name)
{
    struct stat st {};
    errno = 0;
    if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    if (::access(name.c_str(), W_OK) != 0) return std::strerror(errno);
    return {};
}

// The system's reason why a file cut short could not be written on: a block
// of the size the library writes at a time, written where it stopped, finds
// it (a full disk, a file-size limit).  Empty when the block is written.
std::string write_error(int fd, off_t end)
{
    const std::string block(65536, '\n');
    for (std::size_t done = 0; done < block.size();) {
        errno = 0;
        const ssize_t n = ::pwrite(fd, block.data() + done, block.size() - done, end + static_cast<off_t>(done));
        if (n <= 0) return std::strerror(errno != 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return std::strerror(errno);
    return {};
}

// Why the closed hardcopy `temp` is not whole, empty when it is: empty or cut
// short (no trailer at its end), or not on the disk.  The library tells no
// reason; write_error finds it where it can.
std::string not_whole(const std::string& temp)
{
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string tail(postscript_trailer.size(), '\0');
    const auto n = static_cast<off_t>(tail.size());
    std::string why;
    errno = 0;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (st.st_size < n || ::pread(fd, tail.data(), tail.size(), st.st_size - n) != n ||
               tail != postscript_trailer) {
        why = write_error(fd, st.st_size);
        if (why.empty()) why = "the graphics library did not write it whole";
    } else if (::fsync(fd) != 0) {
        why = std::strerror(errno);
    }
    ::close(fd);
    return why;
}

// The temporary file of a hardcopy being written: the device is closed and
// the file removed however the hardcopy ends, unless it took its name.
struct TempHardcopy {
    std::string name;  // empty once published
    int id = 0;        // the open device, 0 when none
    explicit TempHardcopy(std::string temp) : name(std::move(temp)) {}
    TempHardcopy(const TempHardcopy&) = delete;
    TempHardcopy& operator=(const TempHardcopy&) = delete;
    ~TempHardcopy()
    {
        if (id > 0) close_device(id);
        if (name.empty()) return;
        ::unlink(name.c_str());
        pending::forget(name);
    }
};

}  // namespace

int open_device(std::string_view spec)
{
    std::string name(strip(spec));
    if (name.empty() || name.front() == '?') name = ask_device();
    const int id = cpgopen(name.c_str());
    if (id <= 0) fail("cannot open the graphics device \"" + name + "\"");
    cpgask(0);
    return id;
}

void close_device(int id)
{
    cpgslct(id);
    cpgclos();
}

std::string write_hardcopy(std::string_view file, const std::function<void()>& draw)
{
    const std::string name(text::trim(file));
    if (names_no_file(name)) return "No hardcopy file name given";
    if (const std::string why = replace_fault(name); !why.empty()) return cannot_write(name, why);
    pending::Temp t = pending::create(name, ".ps");
    if (t.fd < 0) return cannot_write(name, pending::reason(t.code));
    ::close(t.fd);
    TempHardcopy temp{t.name};
    try {
        temp.id = open_device(temp.name + "/PS");
    } catch (const Failure&) {
        return cannot_write(name, "the graphics library cannot open it");
    }
    cpgscf(roman_font);
    draw();
    close_device(temp.id);
    temp.id = 0;
    if (const std::string why = not_whole(temp.name); !why.empty()) return cannot_write(name, why);
    if (const int code = pending::publish(temp.name, name, true); code != 0)
        return cannot_write(name, std::strerror(code));
    pending::forget(temp.name);
    temp.name.clear();
    return {};
}

std::string screen_device(std::string_view arg, std::span<const DevicePrefix> prefixes)
{
    for (const DevicePrefix& p : prefixes)
        if (arg.substr(0, p.prefix.size()) == p.prefix) return std::string(p.device);
    return "?";
}

}  // namespace tambor::plot
