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
// the run (fclose closes the file, not the number).  Files still open when the
// pool goes are closed then, so an early end of the run loses no output.
struct FitsUnits {
    static constexpr int first = 50;
    static constexpr int count = 150;
    std::array<fitsfile*, count> file{};
    std::array<bool, count> taken{};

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
// Reads all nx*ny pixels as 32-bit reals.
void matrd(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, int& status);
// Writes all nx*ny pixels.
void matwt(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny, int& status);
// Flips `a` top to bottom in place (work: nx values), then writes it.
void matwti(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, std::span<float> work,
            int& status);
// Writes the transpose of `a`, an image ny wide and nx high (work: ny values).
void matwtir(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny,
             std::span<float> work, int& status);
// Creates extend(name, "fits") as a copy of the input's header and data unit
// with BITPIX replaced.  An existing file is never overwritten.
void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status);
// Creates a new file with an empty two-dimensional primary header.
void imgnew(FitsUnits& units, int& unit, std::string_view name, int nx, int ny, int bitpix,
            int& status);
// Prints " Error: ", I5 status, " ", A80 text when the status is not 0.
void putemsg(int status);
// Closes the file on the unit (the number stays taken); the status is kept.
void fclose(FitsUnits& units, int unit, int& status);
// Closes and deletes a file the run created, so that a run that fails half-way
// leaves no partly written image under the output name.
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

// Opens base + "." + ext as a new text file (`fname` receives the name, cut or
// blank-padded to its width; the file itself is always the whole name); asks
// before overwriting an existing file.
// code 0 when `file` is open for writing.
void opniaf(std::string_view base, std::string_view ext, std::string& fname, TextFile& file,
            int& code);

}  // namespace tambor
