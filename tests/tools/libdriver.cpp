// libdriver [input image] [output image]: a small program on the common
// library alone, for the end-to-end tests of the library itself.  It opens an
// image, prints its clipped statistics, asks for a scale factor, and writes the
// scaled image as a 32-bit copy with a history record.
#include <cstdlib>
#include <string>
#include <vector>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "subio.hpp"
#include "substat.hpp"

using namespace tambor;

namespace {

int run(const Args& args)
{
    FitsUnits units;
    int inunit = 0, outunit = 0, nx = 0, ny = 0, status = 0;
    std::string name(80, ' '), object(40, ' ');

    con::line();
    opninp(units, args, 1, inunit, 0, name, object, nx, ny, status);
    if (status != 0) {
        putemsg(status);
        return EXIT_FAILURE;
    }
    std::vector<float> a(static_cast<std::size_t>(nx) * ny);
    matrd(units, inunit, a, nx, ny, status);
    if (status != 0) {
        putemsg(status);
        return EXIT_FAILURE;
    }

    float vmax = 0, vmin = 0, mean = 0, sigma = 0;
    int nrej = 0, ierr = 0;
    statrj(a, nx, ny, 1, nx, 1, ny, 3.0f, 2, vmax, vmin, mean, sigma, nrej, ierr);
    con::line("MEAN=" + fmt::F(mean, 10, 3) + " SIGMA=" + fmt::F(sigma, 10, 3) + " NREJ=" + fmt::I(nrej, 6) +
              " IERR=" + fmt::I(ierr, 6));

    float factor = 1.0f;
    const char* ask = "Enter scale factor ===> ";
    con::put(ask);
    con::read(ask, factor);

    int astat = 0;
    clargc(args, 2, name, astat);
    if (astat != 0) {
        const char* ask2 = "Enter output image name: ";
        con::put(ask2);
        con::read(ask2, name);
    }
    imgcopy(units, inunit, outunit, -32, name, status);
    if (status != 0) {
        putemsg(status);
        return EXIT_FAILURE;
    }
    // From here on a failure must not leave a half-written image behind.
    struct Drop {
        FitsUnits& units;
        int unit;
        bool done = false;
        ~Drop()
        {
            if (!done) imgdrop(units, unit);
        }
    } drop{units, outunit};

    std::string history(50, ' ');
    text::assign(history, "SCALED BY FACTOR" + fmt::F(factor, 8, 3));
    adhstry(units, outunit, "LIBDRIVER", 9, history, status);
    for (float& v : a) v *= factor;
    matwt(units, outunit, a, nx, ny, status);
    fclose(units, inunit, status);
    fclose(units, outunit, status);
    if (status != 0) {
        putemsg(status);
        return EXIT_FAILURE;
    }
    drop.done = true;
    con::say({"Written, factor", factor});
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const Args args = args_of(argc, argv);
    return con::run_main("libdriver", [&] { return run(args); });
}
