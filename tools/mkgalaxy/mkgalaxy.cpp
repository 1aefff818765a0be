// mkgalaxy: writes the sample galaxy image (galaxy_model.hpp) as a FITS file.
//
//   mkgalaxy FILE [N [NSUB]]
//     N     image size in pixels (default 256, the sample image)
//     NSUB  samples per pixel along each axis (default 4)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fitsio.h>

#include "galaxy_model.hpp"

namespace {

void check(int status)
{
    if (status == 0) return;
    char text[FLEN_STATUS];
    ffgerr(status, text);
    std::fprintf(stderr, "mkgalaxy: %s\n", text);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: mkgalaxy FILE [N [NSUB]]\n");
        return 2;
    }
    const int n = argc > 2 ? std::atoi(argv[2]) : 256;
    const int nsub = argc > 3 ? std::atoi(argv[3]) : 4;
    if (n < 1 || nsub < 1) {
        std::fprintf(stderr, "mkgalaxy: size and samples must be positive\n");
        return 2;
    }
    const std::vector<float> img = tambor::mkgalaxy::render(n, nsub);

    int status = 0;
    fitsfile* f = nullptr;
    const std::string name = std::string("!") + argv[1];
    ffinit(&f, name.c_str(), &status);
    long naxes[2] = {n, n};
    ffcrim(f, FLOAT_IMG, 2, naxes, &status);
    ffpkys(f, "OBJECT", "SAMPLE GALAXY", "synthetic bulge and disk with stars", &status);
    const double scale = 256.0 / n;
    ffpkye(f, "CDELT1", static_cast<float>(-1.1111111e-4 * scale), 7, "degrees per pixel (0.4 arcsec at 256 pixels)", &status);
    ffpkye(f, "CDELT2", static_cast<float>(1.1111111e-4 * scale), 7, "degrees per pixel", &status);
    ffpkyf(f, "EXPTIME", 600.0, 1, "seconds", &status);
    ffppre(f, 0, 1, static_cast<LONGLONG>(img.size()), const_cast<float*>(img.data()), &status);
    ffclos(f, &status);
    check(status);
    return 0;
}
