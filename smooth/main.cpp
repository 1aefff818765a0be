// smooth: smooths a FITS image in one of four modes and writes the result as
// a new 32-bit floating-point image whose header copies the input's, with
// history records naming the mode and its parameter.
//
//   smooth [input image] [output image]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.hpp"
#include "field.hpp"
#include "smooth.hpp"
#include "subguty.hpp"
#include "subio.hpp"
#include "subsmth.hpp"

namespace {

using namespace tambor;

// The output image of the run: deleted again unless the run reaches its end,
// so that a failed run leaves no partly written image under the output name.
struct OutputGuard {
    FitsUnits& units;
    int unit;
    std::string fname;  // removed by name when the file was closed unfinished
    bool closed = false;
    bool done = false;
    ~OutputGuard()
    {
        if (done) return;
        if (fits_of(units, unit) != nullptr) imgdrop(units, unit);
        else if (closed) std::remove(fname.c_str());
    }
};

// The end of a run on a FITS error: the error line and a failed exit.
int failed(int status)
{
    putemsg(status);
    return EXIT_FAILURE;
}

int run(const Args& args)
{
    FitsUnits units;
    std::string name = text::blank(80), object = text::blank(40);
    int in = 0, out = 0, nx = 0, ny = 0, status = 0;

    // Input image, then the output image as a copy of its header with 32-bit
    // floating-point pixels.
    con::line();
    opninp(units, args, 1, in, 0, name, object, nx, ny, status);
    if (status != 0) return failed(status);
    smooth::ask_output_name(args, name, status);
    imgcopy(units, in, out, -32, name, status);
    OutputGuard guard{units, out, std::string(text::trim(extend(text::trim(name), "fits")))};
    if (status != 0) return failed(status);

    // All pixels into the image array; the input is then closed.
    std::vector<float> a(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    matrd(units, in, a, nx, ny, status);
    if (status != 0) return failed(status);
    fclose(units, in, status);
    if (status != 0) return failed(status);

    // Padded image and margin value.
    std::vector<float> p(smooth::padded_size(nx, ny));
    const float marv = smooth::margin_value(a, nx, ny, p);

    // The mode, recorded in the history area, and its smoothing.  A full
    // history area has been reported by adhstry; the image is written all the
    // same.
    const int mode = smooth::ask_mode();
    adhstry(units, out, "SMOOTH", 6, text::fit(smooth::mode_line(mode), 50), status);
    status = 0;
    smooth::Pattern w{};
    const std::string param = smooth::run_mode(mode, a, p, nx, ny, marv, w);
    if (!param.empty()) {
        adhstry(units, out, "SMOOTH", 0, text::fit(param, 50), status);
        status = 0;
    }

    // The smoothed pixels into the output image.
    con::line();
    matwt(units, out, a, nx, ny, status);
    if (status != 0) return failed(status);
    guard.closed = true;
    fclose(units, out, status);
    if (status != 0) return failed(status);
    guard.done = true;
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    const tambor::Args args = tambor::args_of(argc, argv);
    return tambor::con::run_main("smooth", [&] { return run(args); });
}
