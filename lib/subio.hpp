// Kept as part of the library's collection, called by no program (only tests): clargd, imgnew, imgdrop, matwti, matwtir, getkeyj, getkeys, putkeye, putkeyj, putkeys.
// Image files, header keywords, history records, command-line readers and text
// output files: the only places where the programs touch FITS images, their own
// command line and their text output files.
//
// Conventions, as in every routine of the package:
// - An image array holds nx*ny 32-bit reals, the first index (NAXIS1) fastest:
//   pixel (i, j), i = 1..nx, j = 1..ny, is a[(i-1) + (j-1)*nx].
// - A text field is a std::string whose size() is its width (field.hpp).
// - A FITS status is 0 for success and a positive CFITSIO error code otherwise;
//   an image routine given a positive status returns it unchanged with nothing
//   done (fclose excepted), the keyword and history routines clear it on entry.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fitsio.h>

namespace tambor {

// ---------------------------------------------------------------- arguments

// The command-line arguments of the run, without the program's own name.
using Args = std::vector<std::string>;
Args args_of(int argc, char** argv);

// Argument status of the command-line readers.
constexpr int arg_read = 0;         // the argument was read
constexpr int arg_none = 12;        // the program was started without any argument
constexpr int arg_missing = 14;     // argument number outside the arguments given
constexpr int arg_not_number = 16;  // not a number of the wanted type

// Argument iarg (from 1) as text into `value` (cut or blank-padded to its width).
void clargc(const Args& args, int iarg, std::string& value, int& status);
// Argument iarg as text of `width` characters, or `fallback` (cut or padded to
// that width) when the argument status is not 0.
std::string clargc_or(const Args& args, int iarg, std::size_t width, std::string_view fallback);
// Argument iarg as a name (of a file) into `value`, blank-padded to its width;
// the status as for clargc.  A name longer than the field is never cut, as
// the cut name could be another file: it throws Failure naming `what` and
// the name (con::assign_name).
void clargn(const Args& args, int iarg, std::string_view what, std::string& value, int& status);
// Argument iarg as a name of `width` characters (clargn), or `fallback` when
// the argument status is not 0.
std::string clargn_or(const Args& args, int iarg, std::string_view what, std::size_t width,
                      std::string_view fallback);
// Argument iarg read as one free-format item of the first 20 characters.
void clargi(const Args& args, int iarg, int& value, int& status);
void clargr(const Args& args, int iarg, float& value, int& status);
void clargd(const Args& args, int iarg, double& value, int& status);

// --------------------------------------------------------------- FITS units

// The FITS units of one run: numbers 50 to 199, each naming one file that the
// library opened or created.  A number once taken stays taken for the rest of
// the run (fclose closes the file, not the number).  A file the run creates is
// written under a temporary name beside its own and takes its name only when
// fclose closes it complete.  When the pool goes, files still open are closed,
// and those being created are removed: an early end leaves no partial output.
struct FitsUnits {
    static constexpr int first = 50;
    static constexpr int count = 150;
    std::array<fitsfile*, count> file{};
    std::array<bool, count> taken{};
    // For a file being created: its temporary name, the name it is to take,
    // and the descriptor the library writes it on.
    std::array<std::string, count> temp{};
    std::array<std::string, count> target{};
    std::array<int, count> descriptor{};
    // For an image opninp opened: the value its undefined pixels are read as
    // (matrd, imgcopy), decided once for the image when it was opened; 0 has
    // the pixels read as stored.
    std::array<float, count> undefined{};

    FitsUnits() = default;
    FitsUnits(const FitsUnits&) = delete;
    FitsUnits& operator=(const FitsUnits&) = delete;
    ~FitsUnits();
};

// Takes the lowest free unit number; status 103 and unit 0 when all are taken.
// Does nothing when the status is already positive.
void take_unit(FitsUnits& units, int& unit, int& status);
// The open file of a unit, nullptr when the unit names no open file.
fitsfile* fits_of(const FitsUnits& units, int unit);

// --------------------------------------------------------------- image files

// Obtains the resolved image name (argument iarg, or the prompt), opens the
// image with `mode` (0 read-only, 1 read-write), returns its size and OBJECT
// text and prints the four report lines.  iarg 0 takes `name` as given.
void opninp(FitsUnits& units, const Args& args, int iarg, int& unit, int mode, std::string& name,
            std::string& object, int& nx, int& ny, int& status);
// Reads all nx*ny pixels as 32-bit reals holding their physical values.  A
// pixel of an integer image equal to its BLANK is undefined and reads as NaN,
// the undefined pixel of a real image; pixels of real images read as stored.
void matrd(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, int& status);
// Writes all nx*ny pixels.
void matwt(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny, int& status);
// Flips `a` top to bottom in place (work: nx values), then writes it.
void matwti(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, std::span<float> work,
            int& status);
// Writes the transpose of `a`, an image ny wide and nx high (work: ny values).
void matwtir(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny,
             std::span<float> work, int& status);
// Why an output image name cannot be used, empty when it can.  An output name
// is a plain file name: one that the FITS library would read as more than that
// (a leading "!" to replace a file, "[...]" or "(...)" parts, a "://" type) is
// refused, and so is a name that leaves nothing before the extension (".fits").
// `fname` is the file name, after any extension was put on.
std::string output_name_fault(std::string_view fname);
// True when the output file name `fname`, after any extension was put on,
// names no file of its own: nothing after its last "/", or nothing before its
// extension (".fits", "/.ps").
bool names_no_file(std::string_view fname);

// What the caller of imgcopy does with the copy's pixels.  `kept`: the copy
// holds all the input's pixels.  `rewritten`: the caller writes the nx*ny
// pixels of the first plane (matwt) before closing it, so only the planes
// after the first are copied; the file written is the same byte for byte.
enum class ImageData { kept, rewritten };

// Creates extend(name, "fits") as a copy of the input's header and data unit
// with BITPIX replaced: the pixels hold the input's physical values in the new
// type, undefined pixels as NaN (see matrd).  A tile-compressed input gives a
// plain image.  An existing file is never overwritten, and a name
// that output_name_fault refuses creates nothing: status FILE_NOT_CREATED.
void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data = ImageData::kept);
// The same; when the file is not created, `reason` receives why where it is
// known ("File exists", "No such file or directory", "Permission denied",
// the FITS library's table of drivers full), and is empty otherwise.
void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data, std::string& reason);
// Which part of a failed imgcopy failed: the creation of the output image
// (its writing included), or the reading of the input's header or of its
// pixels after the first plane.
enum class CopyStep { creation, input_header, input_pixels };
// The same; `failed` tells which part failed, and `reason` why: for the
// input, the FITS library's text of the status ("illegal BITPIX keyword
// value").
void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data, std::string& reason, CopyStep& failed);
// Creates a new file with an empty two-dimensional primary header.
void imgnew(FitsUnits& units, int& unit, std::string_view name, int nx, int ny, int bitpix,
            int& status);
// Prints " Error: ", I5 status, " ", A80 text when the status is not 0.
void putemsg(int status);
// Ends the run on a FITS error: the putemsg line, then Failure with `message`.
[[noreturn]] void fits_fail(int status, const std::string& message);
// Closes the file on the unit (the number stays taken); the status is kept.
// A file the run created takes its name now, when the status is 0 and the
// file is whole on the disk: every write of the library done, the file as
// long as its header declares (header and data unit, in whole 2880-byte
// blocks), synced.  Otherwise it is removed, with status WRITE_ERROR (the
// library's own status when it failed first), or FILE_NOT_CREATED when a file
// has appeared under that name meanwhile; `reason` then receives the system's
// reason where it is known ("No space left on device", "File exists"), and
// is empty otherwise.
void fclose(FitsUnits& units, int unit, int& status, std::string& reason);
void fclose(FitsUnits& units, int unit, int& status);
// Closes and deletes a file the run created, so that a run that fails half-way
// leaves no partly written image behind.
void imgdrop(FitsUnits& units, int unit);

// ------------------------------------------------------------ header keywords

void getkeye(FitsUnits& units, int unit, std::string_view key, float& value, int& status);
void getkeys(FitsUnits& units, int unit, std::string_view key, std::string& value, int& status);
void getkeyj(FitsUnits& units, int unit, std::string_view key, int& value, int& status);
void putkeye(FitsUnits& units, int unit, std::string_view key, float value, int decimals,
             std::string_view comment, int& status);
void putkeys(FitsUnits& units, int unit, std::string_view key, std::string_view value,
             std::string_view comment, int& status);
void putkeyj(FitsUnits& units, int unit, std::string_view key, int value, std::string_view comment,
             int& status);

// ------------------------------------------------------------ history records

// Appends a history record (TAMBR001..TAMBR999) to the header; nprog <= 0
// makes a continuation record.  Status 1 when the history area is full.
void adhstry(FitsUnits& units, int unit, std::string_view prog, int nprog, std::string_view text,
             int& status);

// --------------------------------------------------------- text output files

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// An open text file; closed when it goes.
using TextFile = std::unique_ptr<std::FILE, FileCloser>;

// A new text output file.  It is written under a temporary name in the
// folder of its own name and takes that name only through keep(), once it is
// complete, so that a run that fails half-way leaves no partial file under
// the name and an existing file as it was.  The temporary file goes with this
// unless kept.
struct NewTextFile {
    TextFile file;         // open for writing
    std::string name;      // the name it takes when kept
    std::string temp;      // the name it is written under; empty when none
    bool replace = false;  // the user agreed to replace a file of that name

    NewTextFile() = default;
    NewTextFile(const NewTextFile&) = delete;
    NewTextFile& operator=(const NewTextFile&) = delete;
    ~NewTextFile();
};

// Opens base + "." + ext as a new text file (`fname` receives the name, cut or
// blank-padded to its width; the file itself is always the whole name); asks
// before replacing an existing file, which stays as it is until keep().
// code 0 when `file` is open for writing; EEXIST only when the user declined
// to replace the file; otherwise the reason the file could not be made, an
// errno code or pending::no_free_name (every temporary name beside it taken).
void opniaf(std::string_view base, std::string_view ext, std::string& fname, NewTextFile& file,
            int& code);

// Closes the file and gives it its name: over the file it replaces when the
// user agreed to that, otherwise only while no file of that name exists.
// 0 when done; else an errno code (EEXIST: a file of that name appeared in the
// meantime, and is left as it is) and the temporary file is removed.  A file
// kept at an interrupt (pending::KeptAtInterrupt) stays kept by it until it
// has its name or is removed.
int keep(NewTextFile& file);

// keep() of the file's first `length` bytes only (0 up to the bytes written,
// which its callers count): what was written after them
// (a record cut short, lines that belong to nothing kept) is cut off first.
// Codes as keep(); a file that could not be written whole up to there is not
// kept.
int keep_first(NewTextFile& file, long long length);

}  // namespace tambor
