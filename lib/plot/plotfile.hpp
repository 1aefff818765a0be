// Plot files: the files a file device of the graphics library writes (a
// hardcopy, or a file answered at the device question), written under hidden
// temporary names beside them and given their names only once whole.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "readfiles.hpp"

namespace tambor::plot {

// How a whole file of a device type ends.
enum class FileKind { postscript, pdf, svg, png };

// A device type that writes files: its name, the extension of its files,
// whether each page after the first goes into a file of its own, and how a
// whole file of it looks.
struct FileType {
    std::string_view type;
    std::string_view extension;
    bool file_per_page;
    FileKind kind;
};

// The PostScript type of the hardcopies.
const FileType& postscript_type();

// A device name taken apart: the type after the last "/" ("" for none); for
// a device that writes files, what comes before its type or its extension
// ("plots/a.ps" of "plots/a.ps/PS", "plots/a" of "plots/a.ps") and its type.
struct DeviceName {
    std::string_view type;
    std::string_view prefix;
    const FileType* file = nullptr;  // null: no file device
};

DeviceName parse_device(std::string_view name);

// The files of a file device as the graphics library names them: the file of
// a device closed after its first page, and for a format of a file per page
// the numbered page files of a device that drew more pages ("pages", the page
// number in at least four digits, "end").
struct DeviceFiles {
    std::string first;
    std::string pages;  // empty: no page files
    std::string end;
};

DeviceFiles device_files(const DeviceName& d);

// The line refusing a file device that would write over a file the run read
// (inputs::refusal), empty when it would not: its file, and in a format of a
// file per page the page files of its name that are there already.
std::string refused(const DeviceFiles& f, const inputs::Guard& guard);

// The line that says a plot file cannot be written and why:
// "cannot write the hardcopy file "<name>": <why>".
std::string cannot_write(const std::string& name, const std::string& why);

// The folder of a file name ("." for none).
std::string folder_of(const std::string& file);

// Why a file of the name must not be replaced by a plot file: `not_plain` a
// folder (the system's "Is a directory") or anything but a plain file ("not a
// plain file"), found without opening it, so a FIFO is never waited on;
// `not_writable` the system's reason why the user may not write it or the
// name cannot be looked up.  Both empty when it may be replaced, or when
// there is none.  `mode`: the permission bits of a plain file of the name,
// which a plot replacing it takes; -1 when there is none.
struct ReplaceFault {
    std::string not_plain;
    std::string not_writable;
    int mode = -1;
    bool any() const { return !not_plain.empty() || !not_writable.empty(); }
    const std::string& why() const { return not_plain.empty() ? not_writable : not_plain; }
};
ReplaceFault replace_fault(const std::string& name);

// The line refusing a device of a format of a file per page when one of the
// page files of its name already there is a folder or anything but a plain
// file (cannot_write with replace_fault's reason); empty when none is.
std::string page_files_not_plain(const DeviceFiles& f);

// The files of one open file device, under their temporary names: a single
// file made beforehand (its descriptor kept, to check and sync it through),
// or, for a format of a file per page, the files the graphics library makes
// after a reserved hidden prefix in the folder.  The library is given the
// folder through a descriptor of it, so that the name it gets is short
// whatever the folder's path.  Whatever has not taken its name is removed
// when the object goes, and a signal removes it too: only files that this
// object made, or that the library made under its prefix.
struct PlotFiles;

struct PlotFilesDeleter {
    void operator()(PlotFiles* p) const;
};
using PlotFilesPtr = std::unique_ptr<PlotFiles, PlotFilesDeleter>;

// Makes the temporary files of a device of type `type` writing `names`:
// `device` receives what to hand the graphics library to open.  Null, with
// `why` the line saying so, when they cannot be made.
PlotFilesPtr make_plot_files(const FileType& type, const DeviceFiles& names, std::string& device,
                             std::string& why);

// After the graphics library closed the device: every file it wrote is
// checked whole, given the permission bits of an older file of its name,
// synced and given its name, replacing that older file.  The page files of
// a plot take their names together: the ending signals are held over their
// renames.  Empty when done; otherwise the line saying why not (cannot_write),
// with nothing given its name that was not whole and the rest removed.
std::string publish(PlotFiles& files);

// Whether `text` is a whole file of that kind as the graphics library writes
// it: PostScript as postscript_whole checks it, PDF ended by its "%%EOF", SVG
// by its closing tag, PNG by its IEND chunk.
bool file_whole(FileKind kind, std::string_view text);

// Whether `text` is a whole PostScript file as the graphics library writes
// it: the pages its header counts ("%%Pages: N", N at least 1; "(atend)"
// takes the count of the trailer), each begun by a "%%Page:" line and shown
// by "showpage" before the next, then "%%Trailer", and "%%EOF" ending the
// last line.  The library writes a file without its page, or with its page
// cut short, when its temporary space runs out, and still ends it so.
bool postscript_whole(std::string_view text);

}  // namespace tambor::plot
