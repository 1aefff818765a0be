// fitsmake: writes a small FITS image for test fixtures.
//
//   fitsmake FILE NX NY [options]
//     --bitpix B         8, 16, 32, -32 (default) or -64
//     --naxis N          1, 2 or 3 (default 2; 3 adds an axis of length 2)
//     --pixels FILE      values from a text file, row by row (NAXIS1 fastest);
//                        nan gives a NaN
//     --ramp             pixel (i, j) = i + 100 j (the default)
//     --const V          every pixel V
//     --key NAME=VALUE   a header keyword: 'text', an integer, or a real
//     --scale S Z        BSCALE S and BZERO Z (integer images)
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
    std::vector<double> pixels(static_cast<std::size_t>(nx * ny));
    for (long j = 0; j < ny; ++j)
        for (long i = 0; i < nx; ++i) pixels[j * nx + i] = (i + 1) + 100.0 * (j + 1);
    std::vector<std::string> keys;
    double bscale = 1, bzero = 0;
    bool scaled = false;
    for (int k = 4; k < argc; ++k) {
        const std::string a = argv[k];
        auto next = [&]() -> std::string {
            if (k + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++k];
        };
        if (a == "--bitpix") bitpix = std::atoi(next().c_str());
        else if (a == "--naxis") naxis = std::atoi(next().c_str());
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
        } else if (a == "--key") keys.push_back(next());
        else if (a == "--scale") {
            bscale = std::atof(next().c_str());
            bzero = std::atof(next().c_str());
            scaled = true;
        } else usage(("unknown option " + a).c_str());
    }
    int status = 0;
    fitsfile* f = nullptr;
    ffinit(&f, ("!" + name).c_str(), &status);
    check(status);
    long axes[3] = {nx, ny, 2};
    long n = nx * ny;
    ffcrim(f, bitpix, naxis, axes, &status);
    if (naxis == 1) n = nx;
    for (const std::string& kv : keys) {
        const auto eq = kv.find('=');
        if (eq == std::string::npos) usage("--key wants NAME=VALUE");
        const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        if (!value.empty() && value.front() == '\'') {
            std::string s = value.substr(1, value.size() >= 2 ? value.size() - 2 : 0);
            ffpkys(f, key.c_str(), s.c_str(), "", &status);
        } else if (value.find_first_of(".eEdD") == std::string::npos) {
            ffpkyj(f, key.c_str(), std::atol(value.c_str()), "", &status);
        } else {
            ffpkyd(f, key.c_str(), std::atof(value.c_str()), -10, "", &status);
        }
    }
    if (scaled) {
        ffpkyd(f, "BSCALE", bscale, -10, "", &status);
        ffpkyd(f, "BZERO", bzero, -10, "", &status);
        ffrdef(f, &status);
    }
    ffpprd(f, 0, 1, n, pixels.data(), &status);
    ffclos(f, &status);
    check(status);
    return 0;
}
