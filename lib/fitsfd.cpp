#include "fitsfd.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

// The header of the library's driver interface declares C functions without
// the C++ guards of its main header.
extern "C" {
#include <fitsio2.h>
}

namespace tambor::fitsfd {

namespace {

// The prefix the library knows the driver by.  A user cannot name it: an
// output name with "://" is refused before any file is made.
constexpr std::string_view prefix = "tamborfd://";
// The mark of a system reason among the library's error messages.
constexpr std::string_view mark = "system: ";

// Leaves the system's reason for the call that just failed among the
// library's error messages, and gives the library's status for it.
int failed(int status)
{
    const std::string message = std::string(mark) + std::strerror(errno != 0 ? errno : EIO);
    ffpmsg(message.c_str());
    return status;
}

// The driver: its handle is the descriptor itself, whose file offset is the
// position in the file.
extern "C" int fd_create(char* name, int* handle)
{
    int fd = 0;
    const std::string_view digits(name);
    if (digits.empty() || digits.size() > 9) return FILE_NOT_CREATED;
    for (char c : digits) {
        if (c < '0' || c > '9') return FILE_NOT_CREATED;
        fd = fd * 10 + (c - '0');
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return FILE_NOT_CREATED;
    *handle = fd;
    return 0;
}

extern "C" int fd_truncate(int fd, LONGLONG size)
{
    errno = 0;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : failed(WRITE_ERROR);
}

// The descriptor stays the caller's.
extern "C" int fd_close(int) { return 0; }

extern "C" int fd_size(int fd, LONGLONG* size)
{
    struct stat st {};
    errno = 0;
    if (::fstat(fd, &st) != 0) return failed(READ_ERROR);
    *size = st.st_size;
    return 0;
}

extern "C" int fd_seek(int fd, LONGLONG offset)
{
    errno = 0;
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset ? 0 : failed(SEEK_ERROR);
}

extern "C" int fd_read(int fd, void* buffer, long nbytes)
{
    char* p = static_cast<char*>(buffer);
    for (long left = nbytes; left > 0;) {
        errno = 0;
        const ssize_t n = ::read(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(READ_ERROR);
        if (n == 0) return END_OF_FILE;
        p += n;
        left -= n;
    }
    return 0;
}

extern "C" int fd_write(int fd, void* buffer, long nbytes)
{
    const char* p = static_cast<const char*>(buffer);
    for (long left = nbytes; left > 0;) {
        errno = 0;
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(WRITE_ERROR);
        p += n;
        left -= n;
    }
    return 0;
}

bool register_driver()
{
    std::string name(prefix);
    return fits_register_driver(name.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, fd_create, fd_truncate, fd_close, nullptr, fd_size,
                                nullptr, fd_seek, fd_read, fd_write) == 0;
}

}  // namespace

std::string url(int fd)
{
    // Registered once in the library's table of drivers.
    static const bool registered = register_driver();
    if (!registered || fd < 0) return {};
    return std::string(prefix) + std::to_string(fd);
}

std::string failure()
{
    std::string reason;
    char message[FLEN_ERRMSG] = "";
    while (ffgmsg(message) > 0) {
        const std::string_view m(message);
        if (reason.empty() && m.substr(0, mark.size()) == mark) reason = m.substr(mark.size());
    }
    return reason;
}

}  // namespace tambor::fitsfd
