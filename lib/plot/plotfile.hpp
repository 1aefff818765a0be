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

// Why a file of the name is no place for a plot file: a folder or anything
// but a plain file (found without opening it, so a FIFO is never waited on).
// "" for a plain file or none.
std::string plain_file_fault(const std::string& name);

// Why a file of the name must not be replaced by a plot file, empty when it
// may (or when there is none): a folder, anything but a plain file, or a
// file the user may not write.
std::string replace_fault(const std::string& name);

// The files of one open file device, under their temporary names: a single
// file made beforehand (its descriptor kept, to check and sync it through),
// or, for a format of a file per page, the files the graphics library makes
// after a reserved hidden prefix in the folder.  Whatever has not taken its
// name is removed when the object goes, and a signal removes it too.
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
// checked whole, synced and given its name, replacing an older file of that
// name.  Empty when done; otherwise the line saying why not (cannot_write),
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
