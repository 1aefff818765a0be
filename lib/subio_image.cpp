// Image files: the pool of FITS units, opening an input image under its
// resolved name, reading and writing pixels, creating output images, closing
// files and reporting FITS errors.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "fitsfd.hpp"
#include "pending.hpp"
#include "subguty.hpp"
#include "subio.hpp"

namespace tambor {

namespace {

// The file of a unit for a routine about to work on it: nullptr, with the
// status set to NULL_INPUT_PTR, when the unit names no open file.
fitsfile* open_file(const FitsUnits& units, int unit, int& status)
{
    fitsfile* f = fits_of(units, unit);
    if (f == nullptr && status <= 0) status = NULL_INPUT_PTR;
    return f;
}

// Forgets the file of a unit after it was closed; the number stays taken.
void forget(FitsUnits& units, int unit)
{
    if (unit >= FitsUnits::first && unit < FitsUnits::first + FitsUnits::count) {
        units.file[unit - FitsUnits::first] = nullptr;
        units.undefined[unit - FitsUnits::first] = 0.0f;
    }
}

void keep_file(FitsUnits& units, int unit, fitsfile* f)
{
    if (unit >= FitsUnits::first && unit < FitsUnits::first + FitsUnits::count)
        units.file[unit - FitsUnits::first] = f;
}

// The value the undefined pixels of the image on a unit are read as.
float undefined_of(const FitsUnits& units, int unit)
{
    if (unit < FitsUnits::first || unit >= FitsUnits::first + FitsUnits::count) return 0.0f;
    return units.undefined[unit - FitsUnits::first];
}

// ------------------------------------------------- files the run creates

// Whether anything stands under the name, a dangling link included, or the
// folder cannot be searched to tell (errno then says why).
bool name_taken(const std::string& name)
{
    struct stat st {};
    errno = 0;
    if (::lstat(name.c_str(), &st) == 0) {
        errno = 0;
        return true;
    }
    return errno != ENOENT;
}

// Creates the file that is to be `fname` under a temporary name, written by
// the library straight onto its descriptor (fitsfd); the unit keeps both
// names and the descriptor until fclose publishes it or it is removed.  On a
// failure `reason` says why where it is known: the name taken, the system's
// reason the temporary file could not be made, the library's table of
// drivers full.
fitsfile* create_file(FitsUnits& units, int unit, std::string fname, int& status, std::string& reason)
{
    fname.erase(0, fname.find_first_not_of(' '));
    if (const std::string fault = output_name_fault(fname); !fault.empty()) {
        status = FILE_NOT_CREATED;
        reason = fault;
        return nullptr;
    }
    errno = 0;
    if (name_taken(fname)) {
        status = FILE_NOT_CREATED;
        reason = std::strerror(errno == 0 ? EEXIST : errno);
        return nullptr;
    }
    const pending::Temp t = pending::create(fname);
    if (t.fd < 0) {
        status = FILE_NOT_CREATED;
        reason = pending::reason(t.code);
        return nullptr;
    }
    const std::string url = fitsfd::url(t.fd);
    fitsfile* f = nullptr;
    if (url.empty()) {
        // Every slot of the library's fixed table of drivers was taken
        // before the descriptor driver could have one.
        status = FILE_NOT_CREATED;
        reason = "the FITS library's table of drivers is full";
    } else {
        ffinit(&f, url.c_str(), &status);
        if (status > 0) reason = fitsfd::failure();
    }
    if (status > 0) {
        ::close(t.fd);
        ::unlink(t.name.c_str());
        pending::forget(t.name);
        return nullptr;
    }
    const std::size_t i = static_cast<std::size_t>(unit - FitsUnits::first);
    keep_file(units, unit, f);
    units.temp[i] = t.name;
    units.target[i] = fname;
    units.descriptor[i] = t.fd;
    return f;
}

// Why the closed file on `fd` is not whole: the system's reason, or how much
// of the `declared` size (header and data unit, in whole blocks) it holds.
// Empty when it is all there.
std::string not_whole(int fd, LONGLONG declared)
{
    struct stat st {};
    errno = 0;
    if (::fstat(fd, &st) != 0) return std::strerror(errno != 0 ? errno : EIO);
    if (declared > 0 && st.st_size == declared) return {};
    return "it holds " + std::to_string(st.st_size) + " bytes of the " + std::to_string(declared) +
           " its header declares";
}

// Ends the creation of the file on `unit`, which the library has closed
// (`declared`: the size its header declares, as the library last saw it).  It
// takes its name when the status is 0 and it is whole; it is removed
// otherwise, with the status set as fclose tells.  Returns the reason of a
// failure where it is known.
std::string finish_created(FitsUnits& units, int unit, LONGLONG declared, int& status)
{
    const std::size_t i = static_cast<std::size_t>(unit - FitsUnits::first);
    const std::string temp = units.temp[i], fname = units.target[i];
    const int fd = units.descriptor[i];
    units.temp[i].clear();
    units.target[i].clear();
    units.descriptor[i] = -1;
    std::string why;
    if (status > 0) {
        why = fitsfd::failure();
    } else {
        why = not_whole(fd, declared);
        if (!why.empty()) status = WRITE_ERROR;
    }
    // On the disk, through the descriptor that wrote it, before it is closed
    // and takes its name.
    if (status == 0) {
        if (const int code = pending::sync(fd); code != 0) {
            why = std::strerror(code);
            status = WRITE_ERROR;
        }
    }
    errno = 0;
    if (::close(fd) != 0 && status == 0) {
        why = std::strerror(errno != 0 ? errno : EIO);
        status = WRITE_ERROR;
    }
    if (status == 0) {
        if (const int code = pending::publish(temp, fname, false); code != 0) {
            why = std::strerror(code);
            status = code == EEXIST ? FILE_NOT_CREATED : WRITE_ERROR;
        }
    }
    if (status != 0) ::unlink(temp.c_str());
    pending::forget(temp);
    return why;
}

// Whether the current header holds the keyword.  The message of a missing
// one is cleared, and only that: earlier messages stay.
bool has_keyword(fitsfile* f, const char* key)
{
    int status = 0;
    char card[FLEN_CARD] = "";
    ffpmrk();
    ffgcrd(f, key, card, &status);
    ffcmrk();
    return status == 0;
}

// The CHECKSUM and DATASUM of a header that holds either, computed for the
// header and data unit as they stand; a header without them gets none.
void refresh_checksums(fitsfile* f, int& status)
{
    if (status > 0 || !(has_keyword(f, "CHECKSUM") || has_keyword(f, "DATASUM"))) return;
    ffpcks(f, &status);
}

// The header of the image that the tiles of `in` hold, written into the
// empty `out` as a primary header without a data unit, whatever the order of
// the tile table's keywords.  The tiles of an image extension (ZTENSION)
// would decompress into an extension after an empty primary header; the
// status -1 has the library write the image's keywords as a primary array
// instead, its mandatory keywords taken from ZBITPIX and ZNAXISn.
//
// The sums of the image (ZHECKSUM, ZDATASUM), which the library restores as
// CHECKSUM and DATASUM in the header of a compressed primary array, it leaves
// out of an image extension's header written so: they are put there under
// those names too, and fclose computes them afresh.
void decompressed_header_as_primary(fitsfile* in, fitsfile* out, int& status)
{
    if (status > 0) return;
    int as_primary = -1;
    fits_img_decompress_header(in, out, &as_primary);
    status = as_primary;
    if (status > 0 || has_keyword(out, "CHECKSUM") || has_keyword(out, "DATASUM")) return;
    char zhecksum[] = "ZHECKSUM", zdatasum[] = "ZDATASUM", checksum[] = "CHECKSUM",
         datasum[] = "DATASUM", any[] = "*", none[] = "-";
    char* sums[][2] = {{zhecksum, checksum}, {zdatasum, datasum}, {any, none}};
    fits_translate_keywords(in, out, 1, sums, 3, 0, 0, 0, &status);
}

// Has the library write nothing more of a file the run is creating and will
// remove: neither its buffers nor, on closing, its header and the data unit
// up to its last block, which for an image whose pixels were never written
// would be the whole data unit in zeros.  The library writes nothing to a
// file open read-only and drops its buffers unwritten, leaving an error
// message of its own (the system's reason of an earlier failed write stays
// first among the messages).
void write_nothing_more(fitsfile* f) { f->Fptr->writemode = READONLY; }

bool being_created(const FitsUnits& units, int unit)
{
    return unit >= FitsUnits::first && unit < FitsUnits::first + FitsUnits::count &&
           !units.target[unit - FitsUnits::first].empty();
}

// Deflate shrinks data at most 1032 times.
constexpr long long deflate_most_shrinking = 1032;

// The decompressed bytes of pixels that one byte of a tile-compressed image
// can give at most, by its compression algorithm: deflate's bound (tiles of any algorithm may fall back to it, so no smaller bound
// is taken for Rice or uncompressed tiles); a PLIO run instruction of two
// bytes stands for up to 4095 pixels of four bytes.  An H-transform tile
// whose coefficients are all zero takes a few bytes whatever its size, so
// such images have no bound (0).
long long most_expansion(fitsfile* f)
{
    int status = 0;
    char type[FLEN_VALUE] = "";
    ffgkys(f, "ZCMPTYPE", type, nullptr, &status);
    const std::string_view t = text::trim(type);
    if (t.starts_with("HCOMPRESS")) return 0;
    if (t.starts_with("PLIO")) return 4095LL * 4 / 2;
    return deflate_most_shrinking;
}

// The size check of a tile-compressed image, whose pixels live in the tiles
// of a binary table: the table must lie within the file, and the pixels
// declared must be within what its compressed bytes can give.  (The library
// itself refuses, on opening, a table without one row per tile.)
void check_compressed_table(fitsfile* f, const std::string& fname, unsigned long long pixel_bytes,
                            bool overflow, LONGLONG held, int& status)
{
    LONGLONG width = 0, rows = 0, heap = 0;
    ffgkyjj(f, "NAXIS1", &width, nullptr, &status);
    ffgkyjj(f, "NAXIS2", &rows, nullptr, &status);
    ffgkyjj(f, "PCOUNT", &heap, nullptr, &status);
    if (status > 0) return;
    // The library refuses negative sizes on opening; their product may still
    // overflow.
    unsigned long long table = 0;
    const bool too_large =
        __builtin_mul_overflow(static_cast<unsigned long long>(width), static_cast<unsigned long long>(rows),
                               &table) ||
        __builtin_add_overflow(table, static_cast<unsigned long long>(heap), &table);
    if (too_large || table > static_cast<unsigned long long>(held)) {
        con::line(" Image file too short: " + fname + " declares " +
                  (too_large ? "more than " + std::to_string(std::numeric_limits<unsigned long long>::max())
                             : std::to_string(table)) +
                  " bytes of compressed data and holds " + std::to_string(held));
        status = END_OF_FILE;
        return;
    }

    // What the compressed bytes can give; no bound where the product overflows.
    const long long most = most_expansion(f);
    unsigned long long can_give = 0;
    if (!overflow && (most == 0 ||
                      __builtin_mul_overflow(table, static_cast<unsigned long long>(most), &can_give) ||
                      pixel_bytes <= can_give))
        return;
    con::line(" Compressed image damaged: " + fname + " declares " +
              (overflow ? "more than " + std::to_string(std::numeric_limits<unsigned long long>::max())
                        : std::to_string(pixel_bytes)) +
              " bytes of pixels in " + std::to_string(table) + " compressed");
    status = READ_ERROR;
}

// The size check of an image: the pixel data that the header declares must
// lie within what the library can read of the file (for a gzip-compressed
// file, its decompressed contents; for a tile-compressed image, what its
// tiles can give), or the callers would obtain and fill memory for pixels
// that are not there.
void check_data_size(fitsfile* f, const std::string& fname, int bitpix, int& status)
{
    int naxis = 0;
    ffgidm(f, &naxis, &status);
    std::vector<LONGLONG> naxes(static_cast<std::size_t>(std::max(naxis, 1)), 0);
    ffgiszll(f, naxis, naxes.data(), &status);
    LONGLONG headstart = 0, datastart = 0, dataend = 0;
    ffghadll(f, &headstart, &datastart, &dataend, &status);
    const bool compressed = fits_is_compressed_image(f, &status) != 0;
    if (status > 0) return;

    const LONGLONG held = std::max<LONGLONG>(f->Fptr->logfilesize - datastart, 0);
    unsigned long long declared = static_cast<unsigned long long>(std::abs(bitpix) / 8);
    bool overflow = false;
    for (int k = 0; k < naxis; ++k)
        overflow = overflow || naxes[k] < 0 ||
                   __builtin_mul_overflow(declared, static_cast<unsigned long long>(naxes[k]),
                                          &declared);
    if (compressed) {
        check_compressed_table(f, fname, declared, overflow, held, status);
        return;
    }
    if (!overflow && declared <= static_cast<unsigned long long>(held)) return;
    con::line(" Image file too short: " + fname + " declares " +
              (overflow ? "more than " + std::to_string(std::numeric_limits<unsigned long long>::max())
                        : std::to_string(declared)) +
              " bytes of pixels and holds " + std::to_string(held));
    status = END_OF_FILE;
}

// The check of a gzip-compressed image before it is opened: the library
// decompresses the whole file into memory, obtaining at once the size that
// the file's last four bytes name.  A claim beyond deflate's bound comes from
// a damaged file and is refused before the library obtains memory for it.
// `fname` may also stand for fname.gz, which the library opens by itself when
// only that exists.
void check_compressed_size(const std::string& fname, int& status)
{
    std::string path = fname;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        path += ".gz";
        if (::stat(path.c_str(), &st) != 0) return;
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 18) return;
    const TextFile in(std::fopen(path.c_str(), "rb"));
    if (!in) return;
    unsigned char magic[2] = {0, 0}, tail[4] = {0, 0, 0, 0};
    if (std::fread(magic, 1, 2, in.get()) != 2 || magic[0] != 0x1f || magic[1] != 0x8b) return;
    if (std::fseek(in.get(), -4L, SEEK_END) != 0 || std::fread(tail, 1, 4, in.get()) != 4) return;
    const unsigned long long claimed = tail[0] | tail[1] << 8 | tail[2] << 16 |
                                       static_cast<unsigned long long>(tail[3]) << 24;
    if (claimed <= deflate_most_shrinking * static_cast<unsigned long long>(st.st_size)) return;
    con::line(" Compressed file damaged: " + path + " names " + std::to_string(claimed) +
              " bytes uncompressed in " + std::to_string(st.st_size) + " compressed");
    status = READ_ERROR;
}

// Whether the pixels of `f` are the tiles of a real image quantized to
// integers, whose undefined pixels the tiles mark with ZBLANK.  A real image
// is kept losslessly when its tile table has neither a ZSCALE nor a ZZERO
// column, or when ZQUANTIZ says NONE; the library decompresses it so.
bool quantized_real_tiles(fitsfile* f, int& status)
{
    if (status > 0 || fits_is_compressed_image(f, &status) == 0) return false;
    int stored = 0;
    ffgidt(f, &stored, &status);
    if (status > 0 || stored > 0) return false;
    // The columns and the keyword may be missing: the library's messages
    // saying so are cleared back to the mark, and earlier ones stay.
    ffpmrk();
    int column = 0, none = 0, missing = 0;
    bool scaled = false;
    for (const char* name : {"ZSCALE", "ZZERO"}) {
        char key[FLEN_KEYWORD] = "";
        std::strcpy(key, name);
        missing = 0;
        ffgcno(f, CASEINSEN, key, &column, &missing);
        scaled = scaled || missing == 0;
    }
    char method[FLEN_VALUE] = "";
    ffgkys(f, "ZQUANTIZ", method, nullptr, &none);
    ffcmrk();
    return scaled && !(none == 0 && text::trim(method) == "NONE");
}

// The value the undefined pixels of the image `f` are read as, the same for
// every read of the image, so that what the library keeps of tiles read
// before cannot differ from what a read gives.  A pixel of an integer image
// equal to its BLANK is undefined and reads as NaN, as an undefined pixel of
// a real image is stored: integer images, tile-compressed or not, are read
// with the library's null check (a compressed one's ZBLANK or BLANK), which
// gives that NaN.  Real images are read as stored, with no null check (0):
// the check would also turn their infinities into NaN and their smallest
// values into 0.  Only the tiles of a real image that were quantized to
// integers are read with the check: they mark their undefined pixels with
// ZBLANK (keyword or column, dithered or not), which reads as a plausible
// number without it.  Those pixels read as the NaN with every bit set, and
// the image's pixels are then what the library gives when it decompresses
// the image into a file of its own (its lossless tiles as well: their
// infinities become NaN and their smallest values 0 there too).
float undefined_value(fitsfile* f, int& status)
{
    int stored = 0;
    ffgidt(f, &stored, &status);
    if (status > 0) return 0.0f;
    if (stored > 0) return std::numeric_limits<float>::quiet_NaN();
    if (quantized_real_tiles(f, status)) return std::bit_cast<float>(0xFFFFFFFFu);
    return 0.0f;
}

// A pixel array must hold the nx*ny pixels a routine reads or writes.
void check_size(std::size_t size, int nx, int ny, const char* routine)
{
    const long long n = static_cast<long long>(nx) * ny;
    if (nx < 0 || ny < 0 || static_cast<long long>(size) < n)
        fail(std::string(routine) + ": image array of " + std::to_string(size) + " values for " +
             std::to_string(nx) + " x " + std::to_string(ny) + " pixels");
}

// Reads n pixels of a tile-compressed image from pixel `first` on, as boxes
// of the image (fits_read_subset): the library's read of a run of pixels
// takes images of up to three axes only, its read of a box up to six.  Each
// box begins where the last one ended and is as large as the rest of the run
// allows: whole rows, planes, ... up to the first axis along which it does
// not begin at the start, and as many steps along that axis as fit.  A whole
// plane is one box, any run at most 2 x NAXIS - 1 of them; each pixel is read
// once.
void read_compressed_run(fitsfile* f, float undefined, LONGLONG first, LONGLONG n, float* a,
                         int& status)
{
    int naxis = 0;
    ffgidm(f, &naxis, &status);
    if (status > 0) return;
    if (naxis < 1) {
        status = BAD_NAXIS;
        return;
    }
    const auto axes = static_cast<std::size_t>(naxis);
    std::vector<long> naxes(axes, 1), low(axes, 0), high(axes, 0), step(axes, 1);
    ffgisz(f, naxis, naxes.data(), &status);
    LONGLONG at = first - 1;  // the offset of the next pixel in the image
    if (at < 0) status = BAD_PIX_NUM;
    while (n > 0 && status <= 0) {
        LONGLONG rest = at;
        for (std::size_t k = 0; k < axes; ++k) {
            low[k] = static_cast<long>(rest % naxes[k]);
            rest /= naxes[k];
        }
        // Whole lines along the axes below k, `slice` pixels each step
        // along axis k.
        std::size_t k = 0;
        LONGLONG slice = 1;
        while (k + 1 < axes && low[k] == 0 && slice * naxes[k] <= n) slice *= naxes[k++];
        const LONGLONG steps = std::min<LONGLONG>(naxes[k] - low[k], n / slice);
        if (rest != 0 || steps < 1) {
            status = BAD_PIX_NUM;  // beyond the last pixel
            return;
        }
        for (std::size_t j = 0; j < axes; ++j) {
            high[j] = j < k ? naxes[j] : low[j] + (j == k ? static_cast<long>(steps) : 1);
            low[j] += 1;
        }
        int anynul = 0;
        ffgsve(f, 0, naxis, naxes.data(), low.data(), high.data(), step.data(), undefined, a,
               &anynul, &status);
        a += steps * slice;
        at += steps * slice;
        n -= steps * slice;
    }
}

// Reads n pixels from pixel `first` on as 32-bit reals holding their physical
// values, undefined pixels as `undefined` gives them (undefined_value).
void read_pixels(fitsfile* f, float undefined, LONGLONG first, LONGLONG n, float* a, int& status)
{
    if (fits_is_compressed_image(f, &status)) {
        read_compressed_run(f, undefined, first, n, a, status);
        return;
    }
    int anynul = 0;
    ffgpve(f, 0, first, n, undefined, a, &anynul, &status);
}

// The text the FITS library gives for a status.
std::string status_text(int status)
{
    char text30[FLEN_STATUS] = "";
    ffgerr(status, text30);
    return std::string(text::trim(text30));
}

// The pixels of the input's data unit converted into the output's type, a
// bounded part at a time, undefined pixels read as `undefined` gives them;
// with `skip_first_plane` from the second plane on.  A failed read of the
// input sets `input_failed`.
void convert_pixels(fitsfile* in, float undefined, fitsfile* out, bool skip_first_plane,
                    int& status, bool& input_failed)
{
    int naxis = 0;
    ffgidm(in, &naxis, &status);
    std::vector<LONGLONG> naxes(static_cast<std::size_t>(std::max(naxis, 1)), 0);
    ffgiszll(in, naxis, naxes.data(), &status);
    if (status > 0 || naxis == 0) return;
    LONGLONG total = 1;
    for (int k = 0; k < naxis; ++k) total *= naxes[static_cast<std::size_t>(k)];
    const LONGLONG first = skip_first_plane ? naxes[0] * (naxis > 1 ? naxes[1] : 1) + 1 : 1;
    constexpr LONGLONG part = 1 << 20;
    std::vector<float> buffer(static_cast<std::size_t>(std::clamp<LONGLONG>(total - first + 1, 0, part)));
    for (LONGLONG k = first; k <= total && status <= 0; k += part) {
        const LONGLONG n = std::min(part, total - k + 1);
        read_pixels(in, undefined, k, n, buffer.data(), status);
        if (status > 0) {
            input_failed = true;
            return;
        }
        ffppre(out, 0, k, n, buffer.data(), &status);
    }
}

bool is_file(const std::string& name)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

// Image name completion and the "./" prefix.  Candidates are built at their
// full length; one that does not fit the caller's name field is not used, so
// a name is never cut.
void resolve_name(std::string& name)
{
    const std::size_t width = name.size();
    const std::string_view base = text::trim(name);
    if (name.find('.') == std::string::npos) {
        for (const char* ext : {".fits", ".fits.gz", ".fit", ".fit.gz", ".imh"}) {
            const std::string candidate = std::string(base) + ext;
            if (candidate.size() <= width && is_file(candidate)) {
                text::assign(name, candidate);
                break;
            }
        }
    }
    if (name.find('/') == std::string::npos) {
        const std::string prefixed = "./" + std::string(text::trim(name));
        if (prefixed.size() <= width) text::assign(name, prefixed);
    }
}

// The contents of a quoted header value: from its second character up to the
// next quote (a doubled quote cuts it too), empty when there is no such quote.
std::string quoted_contents(std::string_view value)
{
    if (value.size() < 2) return {};
    const std::string_view rest = value.substr(1);
    const std::size_t q = rest.find('\'');
    if (q == std::string_view::npos) return {};
    return std::string(rest.substr(0, q));
}

}  // namespace

// ------------------------------------------------------------------ units

FitsUnits::~FitsUnits()
{
    for (int i = 0; i < count; ++i) {
        imgdrop(*this, first + i);
        if (!target[i].empty()) {
            int dropped = FILE_NOT_CREATED;
            finish_created(*this, first + i, 0, dropped);
        }
    }
}

void take_unit(FitsUnits& units, int& unit, int& status)
{
    if (status > 0) return;
    for (int i = 0; i < FitsUnits::count; ++i) {
        if (!units.taken[i]) {
            units.taken[i] = true;
            unit = FitsUnits::first + i;
            return;
        }
    }
    unit = 0;
    status = TOO_MANY_FILES;
}

fitsfile* fits_of(const FitsUnits& units, int unit)
{
    if (unit < FitsUnits::first || unit >= FitsUnits::first + FitsUnits::count) return nullptr;
    return units.file[unit - FitsUnits::first];
}

// ---------------------------------------------------------------- opening

void opninp(FitsUnits& units, const Args& args, int iarg, int& unit, int mode, std::string& name,
            std::string& object, int& nx, int& ny, int& status)
{
    if (iarg != 0) {
        clargn(args, iarg, "input image name", name, status);
        if (status != 0) {
            con::put("Enter         input  image name: ");
            name = con::read_name_line("input image name", name.size());
            status = 0;
        }
    }

    resolve_name(name);
    const std::string fname(text::trim(name));
    con::line(" Input file: " + fname);

    take_unit(units, unit, status);
    if (status > 0) return;
    check_compressed_size(fname, status);
    if (status > 0) return;

    fitsfile* f = nullptr;
    ffopen(&f, fname.c_str(), mode, &status);
    if (status > 0) return;
    keep_file(units, unit, f);

    int simple = 0, bitpix = 0, naxis = 0, extend = 0;
    long naxes[2] = {0, 0}, pcount = 0, gcount = 0;
    ffghpr(f, 2, &simple, &bitpix, &naxis, naxes, &pcount, &gcount, &extend, &status);
    if (status > 0) return;

    // The callers size their image arrays from NAXIS1 and NAXIS2: an image
    // without both axes, or with an empty or oversized one, cannot be used.
    if (naxis < 2) {
        con::line(" Not a two-dimensional image: " + fname + " has NAXIS = " +
                  std::to_string(naxis));
        status = BAD_NAXIS;
        return;
    }
    if (naxes[0] < 1 || naxes[1] < 1 || naxes[0] > INT_MAX || naxes[1] > INT_MAX) {
        con::line(" Unusable image size: " + fname + " has NAXIS1 = " + std::to_string(naxes[0]) +
                  " and NAXIS2 = " + std::to_string(naxes[1]));
        status = BAD_NAXES;
        return;
    }
    check_data_size(f, fname, bitpix, status);
    if (status > 0) return;
    units.undefined[static_cast<std::size_t>(unit - FitsUnits::first)] = undefined_value(f, status);
    if (status > 0) return;
    nx = static_cast<int>(naxes[0]);
    ny = static_cast<int>(naxes[1]);

    char value[FLEN_VALUE] = "";
    char comment[FLEN_COMMENT] = "";
    ffgkey(f, "OBJECT", value, comment, &status);
    if (status > 0) {
        text::assign(object, "Unknown");
        status = 0;
    } else {
        text::assign(object, quoted_contents(value));
    }

    con::line("     Object :" + object);
    con::line("     Image size =" + fmt::I(nx, 4) + " x" + fmt::I(ny, 4));
    con::line("     Bitpix     =" + fmt::I(bitpix, 4));
    status = 0;
}

// ----------------------------------------------------------------- pixels

void matrd(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, int& status)
{
    if (status > 0) return;
    check_size(a.size(), nx, ny, "matrd");
    fitsfile* f = open_file(units, unit, status);
    if (f == nullptr) return;
    read_pixels(f, undefined_of(units, unit), 1, static_cast<LONGLONG>(nx) * ny, a.data(), status);
}

void matwt(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny, int& status)
{
    if (status > 0) return;
    check_size(a.size(), nx, ny, "matwt");
    fitsfile* f = open_file(units, unit, status);
    if (f == nullptr) return;
    // The library takes a non-const pointer but only reads the pixels.
    ffppre(f, 0, 1, static_cast<LONGLONG>(nx) * ny, const_cast<float*>(a.data()), &status);
}

void matwti(FitsUnits& units, int unit, std::span<float> a, int nx, int ny, std::span<float> work,
            int& status)
{
    if (status > 0) return;
    check_size(a.size(), nx, ny, "matwti");
    check_size(work.size(), nx, 1, "matwti work row");
    const std::size_t w = static_cast<std::size_t>(nx);
    for (int j = 1; j <= ny / 2; ++j) {
        float* low = a.data() + (j - 1) * w;
        float* high = a.data() + (ny - j) * w;
        std::copy(low, low + w, work.begin());
        std::copy(high, high + w, low);
        std::copy(work.begin(), work.begin() + w, high);
    }
    matwt(units, unit, a, nx, ny, status);
}

void matwtir(FitsUnits& units, int unit, std::span<const float> a, int nx, int ny,
             std::span<float> work, int& status)
{
    if (status > 0) return;
    check_size(a.size(), nx, ny, "matwtir");
    check_size(work.size(), ny, 1, "matwtir work row");
    fitsfile* f = open_file(units, unit, status);
    if (f == nullptr) return;
    const std::size_t w = static_cast<std::size_t>(nx);
    for (int k = 1; k <= nx; ++k) {
        for (int l = 1; l <= ny; ++l) work[l - 1] = a[(nx - k) + (l - 1) * w];
        ffppre(f, 0, static_cast<LONGLONG>(nx - k) * ny + 1, ny, work.data(), &status);
    }
}

// -------------------------------------------------------------- creating

void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data)
{
    std::string reason;
    imgcopy(units, inunit, outunit, bitpix, name, status, data, reason);
}

void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data, std::string& reason)
{
    CopyStep failed = CopyStep::creation;
    imgcopy(units, inunit, outunit, bitpix, name, status, data, reason, failed);
}

void imgcopy(FitsUnits& units, int inunit, int& outunit, int bitpix, std::string_view name,
             int& status, ImageData data, std::string& reason, CopyStep& failed)
{
    reason.clear();
    failed = CopyStep::creation;
    if (status > 0) return;
    fitsfile* in = open_file(units, inunit, status);
    if (in == nullptr) return;
    take_unit(units, outunit, status);
    if (status > 0) return;

    const std::string fname(text::trim(extend(text::trim(name), "fits")));
    fitsfile* out = create_file(units, outunit, fname, status, reason);
    if (status > 0) return;

    // The header alone, with the room for 20 more keywords that a copy of
    // the whole unit would leave.  A tile-compressed image gets the header of
    // the image its tiles hold, as a primary header, so that the copy is one
    // plain image.
    constexpr int room = 20;
    if (fits_is_compressed_image(in, &status)) {
        decompressed_header_as_primary(in, out, status);
        ffhdef(out, room, &status);
    } else {
        int nkeys = 0, nspace = 0;
        ffcphd(in, out, &status);
        ffghsp(in, &nkeys, &nspace, &status);
        if (nspace < room) ffhdef(out, room, &status);
    }
    // The header takes the new BITPIX and the data unit its size.
    int naxis = 0;
    ffgidm(out, &naxis, &status);
    std::vector<LONGLONG> naxes(static_cast<std::size_t>(std::max(naxis, 1)), 0);
    ffgiszll(out, naxis, naxes.data(), &status);
    ffrsimll(out, bitpix, naxis, naxes.data(), &status);
    ffukyj(out, "BITPIX", bitpix, "", &status);
    if (bitpix < 0) {
        // Floating-point pixels hold the physical values themselves: a copied
        // BSCALE/BZERO would go on scaling them, and BLANK has no meaning.
        for (const char* key : {"BSCALE", "BZERO", "BLANK"}) {
            if (status > 0) break;
            ffdkey(out, key, &status);
            if (status == KEY_NO_EXIST) {
                status = 0;
                ffcmsg();
            }
        }
    }
    ffrdef(out, &status);
    if (status > 0) {
        // A failed write of the output leaves the system's reason (fitsfd);
        // any other failure here lies in the input's header, which the
        // library could not take.
        reason = fitsfd::failure();
        if (reason.empty()) {
            failed = CopyStep::input_header;
            reason = status_text(status);
        }
        return;
    }
    // The pixels in the new type, their physical values; the first plane is
    // left to a caller that writes it.  The fill after the last pixel is
    // written as zeros on closing.
    bool input_failed = false;
    convert_pixels(in, undefined_of(units, inunit), out, data == ImageData::rewritten, status,
                   input_failed);
    if (status > 0 && input_failed) {
        failed = CopyStep::input_pixels;
        reason = status_text(status);
        ffcmsg();
    } else if (status > 0) {
        reason = fitsfd::failure();
    }
}

void imgnew(FitsUnits& units, int& unit, std::string_view name, int nx, int ny, int bitpix,
            int& status)
{
    const std::string fname = std::string(name.substr(0, name.find(' '))) + ".fits";
    take_unit(units, unit, status);
    if (status != 0) return;

    std::string reason;
    fitsfile* f = create_file(units, unit, fname, status, reason);
    if (status != 0) return;

    long naxes[2] = {nx, ny};
    ffphpr(f, 1, bitpix, 2, naxes, 0, 1, 0, &status);
}

// ------------------------------------------------------- errors, closing

void putemsg(int status)
{
    char text30[FLEN_STATUS] = "";
    ffgerr(status, text30);
    if (status == 0) return;
    con::line(" Error: " + fmt::I(status, 5) + " " + text::fit(text30, 80));
}

void fits_fail(int status, const std::string& message)
{
    putemsg(status);
    fail(message);
}

bool names_no_file(std::string_view fname)
{
    std::string_view name = text::trim(fname);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Nothing before the extension: the file would be a hidden ".fits".
    return base.empty() || base.rfind('.') == 0;
}

std::string output_name_fault(std::string_view fname)
{
    std::string_view name = text::trim(fname);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    if (names_no_file(name))
        return "No output image name given";
    if (name.front() == '!' || name.find_first_of("[]()") != std::string_view::npos ||
        name.find("://") != std::string_view::npos)
        return "Output image name " + std::string(name) + " is not a plain file name";
    return {};
}

void fclose(FitsUnits& units, int unit, int& status, std::string& reason)
{
    reason.clear();
    fitsfile* f = fits_of(units, unit);
    if (f == nullptr) {
        if (status == 0) status = NULL_INPUT_PTR;
        return;
    }
    const bool created = being_created(units, unit);
    LONGLONG declared = 0;
    if (created && status == 0) {
        // Sums copied with the header of the input no longer hold for these
        // pixels: they are computed afresh.
        refresh_checksums(f, status);
        // The size the header declares, taken while the file is open; the
        // size check after the close compares the file with it.
        LONGLONG headstart = 0, datastart = 0;
        ffghadll(f, &headstart, &datastart, &declared, &status);
    }
    // The close writes out the library's buffers and the header; a failed
    // write there comes back in its status (`closed`), as the injected
    // failures of the last writes show, so no flush of its own comes first.
    // A file whose failure is known already is removed without more writes.
    if (created && status != 0) write_nothing_more(f);
    int closed = 0;
    ffclos(f, &closed);
    forget(units, unit);
    if (status == 0) status = closed;
    if (created) reason = finish_created(units, unit, declared, status);
}

void fclose(FitsUnits& units, int unit, int& status)
{
    std::string reason;
    fclose(units, unit, status, reason);
}

void imgdrop(FitsUnits& units, int unit)
{
    fitsfile* f = fits_of(units, unit);
    if (f == nullptr) return;
    // Only a file the run created is deleted, with nothing more written:
    // an input image is closed.
    const bool created = being_created(units, unit);
    if (created) write_nothing_more(f);
    int status = 0;
    ffclos(f, &status);
    forget(units, unit);
    if (created) {
        int dropped = FILE_NOT_CREATED;
        finish_created(units, unit, 0, dropped);
    }
}

}  // namespace tambor
