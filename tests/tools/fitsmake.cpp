// fitsmake: writes a small FITS image for test fixtures.
//
//   fitsmake FILE NX NY [options]
//     --bitpix B         8, 16, 32, -32 (default) or -64
//     --naxis N          1, 2 or 3 (default 2; 3 adds an axis of length 2)
//     --planes N         three axes, the third N long; the ramp and the pixel
//                        file then cover every plane
//     --fourth M         four axes, the fourth M long (the third N long by
//                        --planes, or 1): N x M planes
//     --pixels FILE      values from a text file, row by row (NAXIS1 fastest);
//                        nan gives a NaN
//     --from IMAGE       the pixels of the first plane of another image
//     --ramp             pixel (i, j) = i + 100 j (the default), plus 10000
//                        for each plane after the first with --planes
//     --const V          every pixel V
//     --set I J V        pixel (I, J) of the first plane set to V, which may
//                        also be inf, -inf or nan; nan in an integer image
//                        is its BLANK value (give --key BLANK=...)
//     --key NAME=VALUE   a header keyword: 'text', an integer, or a real
//     --scale S Z        BSCALE S and BZERO Z (integer images)
//     --compress TYPE    tile-compressed, lossless, in extension 1: rice or gzip
//     --checksum         CHECKSUM and DATASUM written for the image
//     --extension        the image in extension 1, after an empty primary
//                        header (not with --compress)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fitsio.h>

namespace {

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "fitsmake: %s\n", why);
    std::exit(2);
}

void check(int status)
{
    if (status) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        std::fprintf(stderr, "fitsmake: %s\n", text);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) usage("usage: fitsmake FILE NX NY [options]");
    const std::string name = argv[1];
    const long nx = std::atol(argv[2]), ny = std::atol(argv[3]);
    int bitpix = FLOAT_IMG, naxis = 2;
    long planes = 1, third = 1, fourth = 1;
    // A first pass for the options that size the image.
    for (int k = 4; k + 1 < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--planes") {
            third = std::atol(argv[k + 1]);
            naxis = std::max(naxis, 3);
        } else if (a == "--fourth") {
            fourth = std::atol(argv[k + 1]);
            naxis = 4;
        }
    }
    planes = third * fourth;
    const long plane = nx * ny;
    std::vector<double> pixels(static_cast<std::size_t>(plane * planes));
    for (long p = 0; p < planes; ++p)
        for (long j = 0; j < ny; ++j)
            for (long i = 0; i < nx; ++i)
                pixels[p * plane + j * nx + i] = (i + 1) + 100.0 * (j + 1) + 10000.0 * p;
    std::vector<std::string> keys;
    struct Set {
        long i, j;
        double v;
    };
    std::vector<Set> sets;
    double bscale = 1, bzero = 0;
    bool scaled = false;
    int compress = 0;
    bool extension = false, checksum = false;
    for (int k = 4; k < argc; ++k) {
        const std::string a = argv[k];
        auto next = [&]() -> std::string {
            if (k + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++k];
        };
        if (a == "--bitpix") bitpix = std::atoi(next().c_str());
        else if (a == "--naxis") naxis = std::atoi(next().c_str());
        else if (a == "--planes" || a == "--fourth") next();
        else if (a == "--ramp") {}
        else if (a == "--const") {
            const double v = std::atof(next().c_str());
            for (auto& p : pixels) p = v;
        } else if (a == "--pixels") {
            // Each value as strtod reads it, so that nan and -0 are values too.
            std::ifstream in(next());
            std::string word;
            for (auto& p : pixels) {
                if (!(in >> word)) usage("too few values in the pixel file");
                char* end = nullptr;
                p = std::strtod(word.c_str(), &end);
                if (end == word.c_str() || *end != '\0') usage(("not a number in the pixel file: " + word).c_str());
            }
        } else if (a == "--from") {
            int status = 0, anynul = 0;
            fitsfile* in = nullptr;
            ffopen(&in, next().c_str(), READONLY, &status);
            ffgpvd(in, 0, 1, plane, 0.0, pixels.data(), &anynul, &status);
            ffclos(in, &status);
            check(status);
        } else if (a == "--set") {
            const long i = std::atol(next().c_str());
            const long j = std::atol(next().c_str());
            const double v = std::strtod(next().c_str(), nullptr);
            if (i < 1 || i > nx || j < 1 || j > ny) usage("--set outside the image");
            sets.push_back({i, j, v});
        } else if (a == "--key") keys.push_back(next());
        else if (a == "--scale") {
            bscale = std::atof(next().c_str());
            bzero = std::atof(next().c_str());
            scaled = true;
        } else if (a == "--compress") {
            const std::string type = next();
            if (type == "rice") compress = RICE_1;
            else if (type == "gzip") compress = GZIP_1;
            else usage("--compress takes rice or gzip");
        } else if (a == "--extension") extension = true;
        else if (a == "--checksum") checksum = true;
        else usage(("unknown option " + a).c_str());
    }
    int status = 0;
    fitsfile* f = nullptr;
    ffinit(&f, ("!" + name).c_str(), &status);
    check(status);
    if (compress != 0) {
        // Lossless: real pixels are compressed as they are, not quantized.
        fits_set_compression_type(f, compress, &status);
        if (bitpix < 0) fits_set_quantize_level(f, 0.0f, &status);
        check(status);
    }
    if (extension) {
        if (compress != 0) usage("--extension is not for --compress");
        ffcrim(f, BYTE_IMG, 0, nullptr, &status);
    }
    long axes[4] = {nx, ny, naxis == 3 && planes == 1 ? 2 : third, fourth};
    long n = plane * planes;
    ffcrim(f, bitpix, naxis, axes, &status);
    if (naxis == 1) n = nx;
    long long blank = 0;
    bool has_blank = false;
    for (const std::string& kv : keys) {
        const auto eq = kv.find('=');
        if (eq == std::string::npos) usage("--key wants NAME=VALUE");
        const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        if (!value.empty() && value.front() == '\'') {
            std::string s = value.substr(1, value.size() >= 2 ? value.size() - 2 : 0);
            ffpkys(f, key.c_str(), s.c_str(), "", &status);
        } else if (value.find_first_of(".eEdD") == std::string::npos) {
            ffpkyj(f, key.c_str(), std::atol(value.c_str()), "", &status);
            if (key == "BLANK") {
                blank = std::atoll(value.c_str());
                has_blank = true;
            }
        } else {
            ffpkyd(f, key.c_str(), std::atof(value.c_str()), -10, "", &status);
        }
    }
    if (scaled) {
        ffpkyd(f, "BSCALE", bscale, -10, "", &status);
        ffpkyd(f, "BZERO", bzero, -10, "", &status);
        ffrdef(f, &status);
    }
    // An undefined pixel of an integer image holds the BLANK value, stored as
    // the physical value that scales to it.
    for (const Set& x : sets) {
        double v = x.v;
        if (std::isnan(v) && bitpix > 0) {
            if (!has_blank) usage("nan in an integer image needs --key BLANK=...");
            v = bzero + bscale * static_cast<double>(blank);
        }
        pixels[(x.j - 1) * nx + (x.i - 1)] = v;
    }
    if (compress != 0 && bitpix > 0) {
        // The library compresses integer pixels given in the image's own
        // type only: the stored values, scaled here.
        ffpscl(f, 1.0, 0.0, &status);
        std::vector<long long> raw(static_cast<std::size_t>(n));
        for (long k = 0; k < n; ++k) raw[k] = std::llround((pixels[k] - bzero) / bscale);
        if (bitpix == 16) {
            std::vector<short> v(raw.begin(), raw.end());
            ffppri(f, 0, 1, n, v.data(), &status);
        } else if (bitpix == 32) {
            std::vector<int> v(raw.begin(), raw.end());
            ffpprk(f, 0, 1, n, v.data(), &status);
        } else {
            std::vector<unsigned char> v(raw.begin(), raw.end());
            ffpprb(f, 0, 1, n, v.data(), &status);
        }
    } else {
        ffpprd(f, 0, 1, n, pixels.data(), &status);
    }
    if (checksum) ffpcks(f, &status);
    ffclos(f, &status);
    check(status);
    return 0;
}
