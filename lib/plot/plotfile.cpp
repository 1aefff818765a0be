#include "plot/plotfile.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "field.hpp"
#include "pending.hpp"
#include "subio.hpp"

namespace tambor::plot {

namespace {

// The device types that write a file, and the file extensions that make a
// name without a type such a device.
constexpr FileType file_types[] = {
    {"ps", "ps", false, FileKind::postscript},   {"cps", "ps", false, FileKind::postscript},
    {"vps", "ps", false, FileKind::postscript},  {"eps", "eps", true, FileKind::postscript},
    {"pdf", "pdf", false, FileKind::pdf},        {"vpdf", "pdf", false, FileKind::pdf},
    {"svg", "svg", true, FileKind::svg},         {"png", "png", true, FileKind::png},
};
constexpr std::string_view file_extensions[] = {"ps", "eps", "pdf", "svg", "png"};

const FileType* file_type(std::string_view type)
{
    for (const FileType& t : file_types)
        if (text::same_ignoring_case(type, t.type)) return &t;
    return nullptr;
}

// Whether a file name ends in an extension the library writes as it stands
// (it puts one after a name without).
bool has_file_extension(std::string_view name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
           std::any_of(std::begin(file_extensions), std::end(file_extensions),
                       [&](std::string_view e) { return text::same_ignoring_case(name.substr(dot + 1), e); });
}

// Whether `text` holds `part`, letters compared in either case.
bool holds(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           }) != text.end();
}

// The folder of a file name ("." for none) and the name's text after it.
std::pair<std::string, std::string> folder_and_name(const std::string& file)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return {".", file};
    return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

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

// The system's reason why the library lost a page: its PostScript writer
// keeps the page in an unnamed temporary file (in /tmp) until the device is
// closed, and a write there that fails leaves the page out of the file
// without a word.  A block written into such a file the same way finds it
// (no room there).  Empty when the block is written.
std::string temp_space_error()
{
    errno = 0;
    const TextFile f(std::tmpfile());
    if (!f) return std::string("no temporary file in /tmp (") + std::strerror(errno) + ")";
    const std::string block(65536, '\n');
    if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size() || std::fflush(f.get()) != 0)
        return std::string("no room in /tmp for the page (") + std::strerror(errno != 0 ? errno : EIO) + ")";
    return {};
}

// The whole of the closed file `fd` of `size` bytes; false when it cannot
// be read.
bool read_whole(int fd, off_t size, std::string& text)
{
    text.assign(static_cast<std::size_t>(size), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Why the file that the library wrote and closed is not whole, empty when it
// is (file_whole): empty, cut short or without its page.  It is read through
// `fd`, never by its name again.  The library tells no reason; write_error
// and temp_space_error find it where they can.
std::string not_whole(int fd, FileKind kind)
{
    struct stat st {};
    std::string text;
    std::string why;
    errno = 0;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a plain file";
    } else if (!read_whole(fd, st.st_size, text)) {
        why = std::strerror(errno != 0 ? errno : EIO);
    } else if (!file_whole(kind, text)) {
        why = write_error(fd, st.st_size);
        if (why.empty() && kind == FileKind::postscript) why = temp_space_error();
        if (why.empty()) why = "the graphics library did not write it whole";
    }
    return why;
}

// Checks the closed file on `fd` whole, gives it the permission bits `mode`
// (those of the older file it replaces; none for -1), and syncs it through
// that descriptor, then closes it: empty when done, otherwise the reason.
std::string finish_file(int fd, FileKind kind, int mode)
{
    std::string why = not_whole(fd, kind);
    if (why.empty() && mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) why = std::strerror(errno);
    if (why.empty())
        if (const int code = pending::sync(fd); code != 0) why = std::strerror(code);
    errno = 0;
    if (::close(fd) != 0 && why.empty()) why = std::strerror(errno != 0 ? errno : EIO);
    return why;
}

// The name of a page file: the page number in at least four digits between
// the two texts, as the library numbers them.
std::string page_name(const std::string& start, int page, const std::string& end)
{
    std::array<char, 16> number{};
    std::snprintf(number.data(), number.size(), "%04d", page);
    return start + number.data() + end;
}

// The page files of a device's name that are in its folder already: the
// names the library would give its pages ("pages", at least four digits,
// "end"), with their folder.
std::vector<std::string> page_files_there(const DeviceFiles& f)
{
    std::vector<std::string> there;
    if (f.pages.empty()) return there;
    const auto [folder, start] = folder_and_name(f.pages);
    const Dir dir(::opendir(folder.c_str()));
    if (!dir) return there;
    const std::string path_start = f.pages.substr(0, f.pages.size() - start.size());
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(start) || !name.ends_with(f.end) || name.size() < start.size() + 4 + f.end.size())
            continue;
        const std::string_view number = name.substr(start.size(), name.size() - start.size() - f.end.size());
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            there.push_back(path_start + std::string(name));
    }
    std::sort(there.begin(), there.end());
    return there;
}

// Why a file of the name is no place for a plot file: a folder or anything
// but a plain file, told from `st`.  "" for a plain file.
std::string not_plain(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    return {};
}

// The word that the hidden prefix of page files is made of.  The library
// numbers the pages of a prefix that holds its extension after the text
// before the prefix's first ".", so the prefix holds no file name of the
// user's (which may hold it): ".plot.<process>-<n>.part".
constexpr std::string_view page_files_word = "plot";

// The longest device name before its type that the graphics library takes
// whole (it cuts a longer one).
constexpr std::size_t library_name_max = 256;

// Removes the temporary file `temp` that this run made and noted, in one step
// for the signal handler.
void drop_temp(const std::string& temp)
{
    const pending::Held held;
    ::unlink(temp.c_str());
    pending::forget(temp);
}

// Why the library made no file of the name: a file made there the same way
// finds the reason (no room for a new file in the folder).  The library
// tells none.
std::string no_file_made(const std::string& name)
{
    const pending::Temp t = pending::create(name);
    if (t.fd < 0) return pending::reason(t.code);
    ::close(t.fd);
    drop_temp(t.name);
    return "the graphics library did not write it";
}

}  // namespace

struct PlotFiles {
    const FileType* type = nullptr;
    DeviceFiles names;
    // The folder of the files: its descriptor and its name.
    int dir = -1;
    std::string folder;
    // A single file: its temporary name and the descriptor that made it.
    std::string temp;
    int fd = -1;
    // Page files: the reserved prefix (also the name of an empty file that
    // holds it), once it is noted (pending::add_prefix).
    std::string prefix;

    PlotFiles() = default;
    PlotFiles(const PlotFiles&) = delete;
    PlotFiles& operator=(const PlotFiles&) = delete;
    ~PlotFiles();
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // The folder as the graphics library is given it: through its descriptor.
    std::string library_folder() const { return "/proc/self/fd/" + std::to_string(dir) + "/"; }
};

PlotFiles::~PlotFiles()
{
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) drop_temp(temp);
    if (!prefix.empty()) {
        // The pages the library made under the prefix, and the empty file
        // that holds it.
        pending::remove_prefix(dir, prefix);
        pending::forget(path(prefix));
    }
    if (dir >= 0) ::close(dir);
}

void PlotFilesDeleter::operator()(PlotFiles* p) const { delete p; }

const FileType& postscript_type() { return file_types[0]; }

DeviceName parse_device(std::string_view name)
{
    DeviceName d;
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) d.type = name.substr(slash + 1);
    if ((d.file = file_type(d.type)) != nullptr) {
        d.prefix = name.substr(0, slash);
        return d;
    }
    if (has_file_extension(name)) {
        const auto dot = name.rfind('.');
        d.type = {};
        d.prefix = name.substr(0, dot);
        d.file = file_type(name.substr(dot + 1));
    }
    return d;
}

// The prefix is the text before the type or the extension, white space at
// its end cut, or "giza" when there is none.  The file of a device closed
// after its first page is the prefix, with the extension put after it unless
// it holds the extension already ("s.pub.ps" of "s.pub.ps/PS" and of
// "s.pub/PS", "t.prf.ps" of "t.prf/CPS").  A format of a file per page writes
// its pages into files numbered from 0 once there is a second page: "_", at
// least four digits and the extension after the prefix, or, when the prefix
// holds the extension, after the prefix's text before its first ".".
DeviceFiles device_files(const DeviceName& d)
{
    std::string prefix(d.prefix);
    if (prefix.empty()) {
        prefix = "giza";
    } else {
        while (!prefix.empty() && std::isspace(static_cast<unsigned char>(prefix.back()))) prefix.pop_back();
    }
    DeviceFiles f;
    f.end = "." + std::string(d.file->extension);
    const bool named = holds(prefix, f.end);
    f.first = named ? prefix : prefix + f.end;
    if (d.file->file_per_page) f.pages = (named ? prefix.substr(0, prefix.find('.')) : prefix) + "_";
    return f;
}

std::string refused(const DeviceFiles& f, const inputs::Guard& guard)
{
    if (guard.read == nullptr) return {};
    if (std::string line = inputs::refusal(guard, f.first); !line.empty()) return line;
    for (const std::string& page : page_files_there(f))
        if (std::string line = inputs::refusal(guard, page); !line.empty()) return line;
    return {};
}

std::string cannot_write(const std::string& name, const std::string& why)
{
    return "cannot write the hardcopy file \"" + name + "\": " + why;
}

std::string folder_of(const std::string& file) { return folder_and_name(file).first; }

ReplaceFault replace_fault(const std::string& name)
{
    ReplaceFault f;
    struct stat st {};
    errno = 0;
    if (::stat(name.c_str(), &st) != 0) {
        if (errno != ENOENT) f.not_writable = std::strerror(errno != 0 ? errno : EIO);
    } else if (f.not_plain = not_plain(st); f.not_plain.empty()) {
        if (::access(name.c_str(), W_OK) != 0) f.not_writable = std::strerror(errno);
        f.mode = static_cast<int>(st.st_mode & 0777);
    }
    return f;
}

std::string page_files_not_plain(const DeviceFiles& f)
{
    for (const std::string& page : page_files_there(f))
        if (const ReplaceFault fault = replace_fault(page); !fault.not_plain.empty())
            return cannot_write(page, fault.not_plain);
    return {};
}

PlotFilesPtr make_plot_files(const FileType& type, const DeviceFiles& names, std::string& device,
                             std::string& why)
{
    PlotFilesPtr files(new PlotFiles);
    files->type = &type;
    files->names = names;
    const std::string kind = "/" + std::string(type.type);
    files->folder = folder_of(names.first);
    files->dir = ::open(files->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (files->dir < 0) {
        why = cannot_write(names.first, std::strerror(errno));
        return nullptr;
    }
    const std::string via = files->library_folder();
    if (!type.file_per_page) {
        // One file: made here under a name that ends in the extension, which
        // the library then writes as it stands.  The name is cut to what the
        // library takes after the folder's descriptor.
        pending::Temp t = pending::create(names.first, "." + std::string(type.extension),
                                          std::min(pending::name_max, library_name_max - via.size()));
        if (t.fd < 0) {
            why = cannot_write(names.first, pending::reason(t.code));
            return nullptr;
        }
        files->temp = t.name;
        files->fd = t.fd;
        device = via + folder_and_name(t.name).second + kind;
        return files;
    }
    // Page files: the library names them after the prefix, which an empty
    // file of that name holds for this run; the prefix is noted before it is
    // handed out, and only then does the object remove files under it.
    pending::Temp t = pending::create(files->path(std::string(page_files_word)));
    if (t.fd < 0) {
        why = cannot_write(names.first, pending::reason(t.code));
        return nullptr;
    }
    ::close(t.fd);
    const std::string prefix = folder_and_name(t.name).second;
    if (!pending::add_prefix(files->dir, prefix, names.end)) {
        drop_temp(t.name);
        why = cannot_write(names.first, std::strerror(ENAMETOOLONG));
        return nullptr;
    }
    files->prefix = prefix;
    device = via + files->prefix + kind;
    return files;
}

std::string publish(PlotFiles& files)
{
    const FileKind kind = files.type->kind;
    if (files.fd >= 0) {
        const std::string& name = files.names.first;
        const ReplaceFault fault = replace_fault(name);
        if (fault.any()) return cannot_write(name, fault.why());
        if (const std::string why = finish_file(std::exchange(files.fd, -1), kind, fault.mode); !why.empty())
            return cannot_write(name, why);
        if (const int code = pending::publish(files.temp, name, true); code != 0)
            return cannot_write(name, std::strerror(code));
        pending::forget(std::exchange(files.temp, {}));
        return {};
    }
    // The pages the library wrote: one file after the prefix, or the files
    // numbered from 0.
    struct Page {
        std::string temp, name;
    };
    std::vector<Page> pages;
    const std::string end = files.names.end;
    const auto here = [&](const std::string& name) {
        struct stat st {};
        return ::fstatat(files.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (!here(page_name(files.prefix + "_", 0, end))) {
        pages.push_back({files.prefix + end, files.names.first});
    } else {
        for (int page = 0; page < 1000000 && here(page_name(files.prefix + "_", page, end)); ++page)
            pages.push_back({page_name(files.prefix + "_", page, end), page_name(files.names.pages, page, end)});
    }
    for (const Page& p : pages) {
        const ReplaceFault fault = replace_fault(p.name);
        if (fault.any()) return cannot_write(p.name, fault.why());
        errno = 0;
        const int fd = ::openat(files.dir, p.temp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return cannot_write(p.name, no_file_made(files.path(p.temp)));
        if (fd < 0) return cannot_write(p.name, std::strerror(errno != 0 ? errno : EIO));
        if (const std::string why = finish_file(fd, kind, fault.mode); !why.empty()) return cannot_write(p.name, why);
    }
    // All the pages or none: no signal ends the run between two renames.
    const pending::Held held;
    for (const Page& p : pages)
        if (const int code = pending::publish(files.path(p.temp), p.name, true); code != 0)
            return cannot_write(p.name, std::strerror(code));
    return {};
}

bool file_whole(FileKind kind, std::string_view text)
{
    // The end of the text without the white space after its last mark.
    const auto ends_with = [&](std::string_view mark) {
        std::string_view t = text;
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
        return t.ends_with(mark);
    };
    switch (kind) {
    case FileKind::postscript:
        return postscript_whole(text);
    case FileKind::pdf:
        return text.starts_with("%PDF-") && ends_with("%%EOF");
    case FileKind::svg:
        return text.find("<svg") != std::string_view::npos && ends_with("</svg>");
    case FileKind::png: {
        constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
        constexpr std::string_view iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        return text.size() >= signature.size() + iend.size() && text.starts_with(signature) && text.ends_with(iend);
    }
    }
    return false;
}

bool postscript_whole(std::string_view text)
{
    constexpr std::string_view pages_comment = "%%Pages:";
    constexpr std::string_view page_comment = "%%Page:";
    constexpr std::string_view end = "%%EOF\n";
    // A page count as a comment gives it: digits, or -1 for "(atend)", -2 for
    // anything else.
    const auto count = [&](std::string_view v) {
        v = text::strip(v);
        if (v == "(atend)") return -1;
        if (v.empty() || v.size() > 6 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -2;
        return std::stoi(std::string(v));
    };
    if (!text.ends_with(end)) return false;
    int declared = -2;     // the count of the header, then of the trailer
    bool header = true;    // in the header comments
    int pages = 0;         // pages begun
    bool unshown = false;  // the last page begun has not been shown yet
    bool trailer = false;  // "%%Trailer" seen
    std::size_t at = 0;
    while (at < text.size()) {
        auto next = text.find('\n', at);
        if (next == std::string_view::npos) next = text.size();
        const std::string_view line = text.substr(at, next - at);
        at = next + 1;
        if (header) {
            if (line.starts_with(pages_comment) && declared == -2) declared = count(line.substr(pages_comment.size()));
            if (line == "%%EndComments" || !line.starts_with("%")) header = false;
            continue;
        }
        if (line.starts_with(page_comment)) {
            if (unshown || trailer) return false;
            ++pages;
            unshown = true;
        } else if (pages > 0 && (line == "showpage" || line.ends_with(" showpage"))) {
            unshown = false;
        } else if (line == "%%Trailer") {
            if (unshown || trailer) return false;
            trailer = true;
        } else if (trailer && declared == -1 && line.starts_with(pages_comment)) {
            declared = count(line.substr(pages_comment.size()));
        }
    }
    return trailer && !unshown && declared >= 1 && pages == declared;
}

}  // namespace tambor::plot
