// Small FITS fixtures for the image, keyword and history tests: a private
// temporary folder (optionally the working directory while it lives), images
// written with CFITSIO, header cards and pixels read back, and standard input
// fed from a text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fitsio.h>

namespace fixtures {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
// With `enter`, it is the working directory while it lives.
class TempDir {
public:
    explicit TempDir(bool enter = false)
    {
        std::string tmpl = (fs::temp_directory_path() / "tambor-img-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        if (enter) {
            old_ = fs::current_path();
            fs::current_path(path_);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ec;
        if (!old_.empty()) fs::current_path(old_, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
    fs::path old_;
};

// Writes an image: BITPIX, axis lengths, extra cards (written before the
// pixels, so BSCALE/BZERO apply to them), pixels given as physical values.
inline void make_image(const std::string& path, int bitpix, std::vector<long> naxes,
                       const std::vector<double>& pixels, const std::vector<std::string>& cards = {})
{
    fitsfile* f = nullptr;
    int status = 0;
    fs::remove(path);
    ffinit(&f, path.c_str(), &status);
    ffphpr(f, 1, bitpix, static_cast<int>(naxes.size()), naxes.data(), 0, 1, 1, &status);
    for (const std::string& c : cards) ffprec(f, c.c_str(), &status);
    ffrdef(f, &status);
    if (!pixels.empty())
        ffpprd(f, 0, 1, static_cast<LONGLONG>(pixels.size()), const_cast<double*>(pixels.data()),
               &status);
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("fixture " + path + ": FITS status " + std::to_string(status));
}

// Writes a lossless tile-compressed image in extension 1 of `path`: real
// pixels (BITPIX -32) compressed with GZIP_1 as they are, 16-bit pixels with
// RICE_1 from their stored values `stored` (the library compresses integer
// pixels given in their own type only).  Cards as for make_image.  With
// `in_extension`, the tiles hold an image extension (ZTENSION 'IMAGE', as
// fpack writes for one) that follows an empty primary header.  With
// `quantized`, real pixels are quantized to integers at the library's default
// level and compressed with RICE_1 (their ZSCALE and ZZERO columns).
inline void make_compressed_image(const std::string& path, int bitpix, std::vector<long> naxes,
                                  const std::vector<double>& stored,
                                  const std::vector<std::string>& cards = {},
                                  bool in_extension = false, bool quantized = false)
{
    fitsfile* f = nullptr;
    int status = 0;
    fs::remove(path);
    ffinit(&f, path.c_str(), &status);
    if (in_extension) ffcrim(f, BYTE_IMG, 0, nullptr, &status);
    const bool lossless_reals = bitpix < 0 && !quantized;
    fits_set_compression_type(f, lossless_reals ? GZIP_1 : RICE_1, &status);
    if (lossless_reals) fits_set_quantize_level(f, 0.0f, &status);
    ffcrimll(f, bitpix, static_cast<int>(naxes.size()), std::vector<LONGLONG>(naxes.begin(), naxes.end()).data(),
             &status);
    // The library's compressor names the kind of unit only for fpack.
    // in the order of the header it stands for: ZTENSION in place of XTENSION
    // before ZBITPIX, ZPCOUNT and ZGCOUNT after the last axis.
    if (in_extension) {
        char card[FLEN_CARD];
        int nkeys = 0, next = 0;
        ffgcrd(f, "ZBITPIX", card, &status);
        ffghps(f, &nkeys, &next, &status);
        ffirec(f, next - 1, "ZTENSION= 'IMAGE   '", &status);
        ffgcrd(f, ("ZNAXIS" + std::to_string(naxes.size())).c_str(), card, &status);
        ffghps(f, &nkeys, &next, &status);
        ffirec(f, next, "ZPCOUNT =                    0", &status);
        ffirec(f, next + 1, "ZGCOUNT =                    1", &status);
    }
    for (const std::string& c : cards) ffprec(f, c.c_str(), &status);
    ffrdef(f, &status);
    // The whole image as one box: the library writes a run of pixels into
    // a compressed image of up to three axes only, a box into one of up to six.
    std::vector<long> first(naxes.size(), 1);
    if (bitpix < 0) {
        fits_write_subset(f, TDOUBLE, first.data(), naxes.data(), const_cast<double*>(stored.data()),
                          &status);
    } else {
        ffpscl(f, 1.0, 0.0, &status);
        std::vector<short> v(stored.begin(), stored.end());
        fits_write_subset(f, TSHORT, first.data(), naxes.data(), v.data(), &status);
    }
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("fixture " + path + ": FITS status " + std::to_string(status));
}

// A float image of nx x ny pixels numbered 1, 2, 3, ... with extra cards.
inline void make_float_image(const std::string& path, long nx, long ny,
                             const std::vector<std::string>& cards = {})
{
    std::vector<double> px(static_cast<std::size_t>(nx * ny));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<double>(i + 1);
    make_image(path, -32, {nx, ny}, px, cards);
}

// The header cards of the primary unit, trailing blanks cut.
inline std::vector<std::string> header_cards(const std::string& path)
{
    fitsfile* f = nullptr;
    int status = 0, n = 0;
    std::vector<std::string> cards;
    ffopen(&f, path.c_str(), READONLY, &status);
    ffghsp(f, &n, nullptr, &status);
    for (int i = 1; i <= n && status == 0; ++i) {
        char card[FLEN_CARD] = "";
        ffgrec(f, i, card, &status);
        std::string s(card);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        cards.push_back(s);
    }
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("reading " + path + ": FITS status " + std::to_string(status));
    return cards;
}

// The card of a keyword ("" when absent).
inline std::string card_of(const std::string& path, const std::string& key)
{
    for (const std::string& c : header_cards(path)) {
        std::string k = c.substr(0, 8);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        if (k == key) return c;
    }
    return {};
}

// How many cards carry a keyword.
inline int count_of(const std::string& path, const std::string& key)
{
    int n = 0;
    for (const std::string& c : header_cards(path)) {
        std::string k = c.substr(0, 8);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        if (k == key) ++n;
    }
    return n;
}

// The first `n` pixels of the primary array as the library scales them, or
// raw (BSCALE/BZERO ignored) with `raw`.
inline std::vector<float> pixels_of(const std::string& path, long n, bool raw = false)
{
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    std::vector<float> px(static_cast<std::size_t>(n));
    ffopen(&f, path.c_str(), READONLY, &status);
    if (raw) ffpscl(f, 1.0, 0.0, &status);
    ffgpve(f, 0, 1, n, 0.0f, px.data(), &anynul, &status);
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("reading " + path + ": FITS status " + std::to_string(status));
    return px;
}

// BITPIX and the first two axis lengths of the primary header.
struct ImageParams {
    int bitpix = 0, naxis = 0;
    long nx = 0, ny = 0;
};

inline ImageParams image_params(const std::string& path)
{
    fitsfile* f = nullptr;
    int status = 0, simple = 0, extend = 0;
    long naxes[2] = {0, 0}, pcount = 0, gcount = 0;
    ImageParams p;
    ffopen(&f, path.c_str(), READONLY, &status);
    ffghpr(f, 2, &simple, &p.bitpix, &p.naxis, naxes, &pcount, &gcount, &extend, &status);
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("reading " + path + ": FITS status " + std::to_string(status));
    p.nx = naxes[0];
    p.ny = naxes[1];
    return p;
}

inline std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Standard input read from `text` while it lives.
class StdinFrom {
public:
    StdinFrom(const TempDir& dir, const std::string& text)
    {
        const std::string path = dir / "stdin.txt";
        write_text(path, text);
        std::fflush(stdout);
        saved_ = ::dup(0);
        if (std::freopen(path.c_str(), "r", stdin) == nullptr) throw std::runtime_error("freopen");
    }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;
    ~StdinFrom()
    {
        std::fflush(stdin);  // drops what was read ahead from the text
        ::dup2(saved_, 0);
        ::close(saved_);
        std::clearerr(stdin);
    }

private:
    int saved_ = -1;
};

// Everything printed on standard output by `body`.
template <class F>
std::string captured(F&& body)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        std::forward<F>(body)();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace fixtures
