// smooth: smooths a FITS image in one of four modes and writes the result as
// a new 32-bit floating-point image whose header copies the input's, with
// history records naming the mode and its parameter.
//
//   smooth [input image] [output image]
#include <cstdlib>
#include <span>
#include <string>

#include "arrays.hpp"
#include "console.hpp"
#include "field.hpp"
#include "smooth.hpp"
#include "subguty.hpp"
#include "subio.hpp"
#include "subsmth.hpp"

namespace {

using namespace tambor;

int run(const Args& args)
{
    // The output image is written under a temporary name and takes its own
    // only when fclose closes it complete; the units remove it on any other
    // end of the run.
    FitsUnits units;
    std::string name = text::blank(80), object = text::blank(40);
    int in = 0, out = 0, nx = 0, ny = 0, status = 0;

    // Input image, then the output image as a copy of its header with 32-bit
    // floating-point pixels.
    con::line();
    opninp(units, args, 1, in, 0, name, object, nx, ny, status);
    const std::string input(text::trim(name));
    if (status != 0) fits_fail(status, "cannot open the image " + input);
    smooth::ask_output_name(args, name, status);
    std::string why;
    CopyStep failed = CopyStep::creation;
    imgcopy(units, in, out, -32, name, status, ImageData::rewritten, why, failed);
    const std::string output(text::trim(extend(text::trim(name), "fits")));
    const std::string because = why.empty() ? "" : ": " + why;
    if (status != 0 && failed == CopyStep::input_header)
        fits_fail(status, "cannot read the header of the image " + input + because);
    if (status != 0 && failed == CopyStep::input_pixels)
        fits_fail(status, "cannot read the pixels of " + input + because);
    if (status != 0) fits_fail(status, "cannot create the output image " + output + because);

    // All pixels into the image array; the input is then closed.  The image
    // array and the padded image are written before they are read, so their
    // memory is not cleared first.
    const FloatArray image = image_array(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    const std::span<float> a = image.span();
    matrd(units, in, a, nx, ny, status);
    if (status != 0) fits_fail(status, "cannot read the pixels of " + input);
    fclose(units, in, status);
    if (status != 0) fits_fail(status, "cannot close the image " + input);

    // Padded image and margin value.
    const FloatArray padded = image_array(smooth::padded_size(nx, ny));
    const std::span<float> p = padded.span();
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

    // The smoothed pixels into the output image, which then takes its name
    // once it is whole on the disk; a failed write removes it, with the
    // system's reason where it is known.
    con::line();
    matwt(units, out, a, nx, ny, status);
    fclose(units, out, status, why);
    if (status != 0)
        fits_fail(status, "cannot write the output image " + output + (why.empty() ? "" : ": " + why));
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    const tambor::Args args = tambor::args_of(argc, argv);
    return tambor::con::run_main("smooth", [&] { return run(args); });
}
