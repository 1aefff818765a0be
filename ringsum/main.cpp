// ringsum: aperture photometry of the objects of a FITS image in circular
// apertures growing in steps of one arcsecond, with a background plane fitted
// over a ring around each aperture.
//
//   ringsum [image] [fit yes/no] [margin factor] [centring yes/no] [mode] [region file]
//
// Mode "yes" (the default) shows the image and takes the objects from the
// cursor; any other mode measures the circles of the region file.  The
// aperture table is written beside the image, named after it with ".ap".
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "plot/device.hpp"
#include "ringsum.hpp"
#include "subio.hpp"

using namespace tambor;
using namespace tambor::ringsum;

namespace {

// Pixel sizes from the header are taken between these (arcseconds); a value
// below one tenth of a degree's 1/36 is taken as degrees per pixel.
constexpr float min_pixel_size = 0.001f;
constexpr float max_pixel_size = 10.0f;
constexpr float degree_pixel_limit = 0.0027777778f;

// Margin factors typed at the prompt are held between these.
constexpr float min_margin = 1.2f;
constexpr float max_margin = 5.0f;

// Field widths of the settings.
constexpr std::size_t name_width = 80, object_width = 40, switch_width = 3, mode_width = 5,
                      region_width = 30;

// Asks for a positive number until one is typed: a pixel size or an
// exposure time of 0 or below would make every radius or count rate
// meaningless.
float ask_positive(std::string_view prompt, std::string_view what)
{
    for (;;) {
        con::put(prompt);
        float v = 0.0f;
        con::read(prompt, v);
        if (v > 0.0f)
            return v;
        con::say({std::string(what) + " must be above 0."});
    }
}

float margin_factor(const Args& args, bool fit)
{
    float margin = 0.0f;
    int status = 0;
    clargr(args, 3, margin, status);
    if (status != arg_read && fit) {
        const std::string_view prompt = "Enter Margin area factor for fitting : ";
        con::put(prompt);
        con::read(prompt, margin);
        margin = std::min(std::max(margin, min_margin), max_margin);
    }
    return fit ? margin : 0.0f;
}

float pixel_size(FitsUnits& units, int unit)
{
    float pix = 0.0f;
    int status = 0;
    getkeye(units, unit, "CDELT1  ", pix, status);
    if (status != 0)
        getkeye(units, unit, "SECPPIX ", pix, status);
    if (status == 0) {
        pix = std::fabs(pix);
        if (pix < degree_pixel_limit)
            pix *= 3600.0f;
    }
    if (status != 0 || !(pix >= min_pixel_size && pix <= max_pixel_size))
        pix = ask_positive("Enter pixel size in unit of arcsec/pixel      ===> ", "Pixel size");
    con::line("     Pixel size    =" + fmt::F(pix, 6, 3) + "(arcsec)");
    return pix;
}

float exposure_time(FitsUnits& units, int unit)
{
    float t = 0.0f;
    int status = 1;
    for (const char* key : {"EXPTIME ", "EXPT    ", "ITIME   ", "OTIME   "}) {
        getkeye(units, unit, key, t, status);
        if (status == 0)
            break;
    }
    if (status == 0 && !(t > 0.0f))
        con::line(" Exposure time in the header is" + fmt::F(t, 8, 1) + " sec: it cannot be used.");
    if (status != 0 || !(t > 0.0f))
        t = ask_positive("Exposure time (sec) ===> ", "Exposure time");
    con::line("     Exposure time =" + fmt::F(t, 6, 1) + "(sec)");
    return t;
}

std::vector<float> image_array(int nx, int ny)
{
    try {
        return std::vector<float>(std::size_t(nx) * std::size_t(ny));
    } catch (const std::bad_alloc&) {
        fail("cannot obtain memory for an image of " + std::to_string(nx) + " x "
             + std::to_string(ny) + " pixels");
    }
}

int run(const Args& args)
{
    FitsUnits units;

    // A region file name that does not fit its field ends the run before
    // anything is opened or created.
    const std::string region_file = clargn_or(args, 6, "region file name", region_width, "ds9.reg");

    // The image, and the aperture table named after it.
    int unit = 0, nx = 0, ny = 0, status = 0;
    std::string name = text::blank(name_width), object = text::blank(object_width);
    opninp(units, args, 1, unit, 0, name, object, nx, ny, status);
    if (status != 0)
        fits_fail(status, "cannot open the image " + std::string(text::trim(name)));
    std::string table_name = text::blank(name_width);
    // The table is written under a temporary name and takes its own only at
    // the end of a run that succeeds: a run that fails leaves no table, and
    // an existing one as it was.
    NewTextFile table;
    int code = 0;
    opniaf(text::trim(name), "ap", table_name, table, code);
    // A table kept at the user's word ends the run in order; one that cannot
    // be made is a failure.
    if (code == EEXIST)
        return EXIT_SUCCESS;
    if (code != 0)
        fail("cannot create the aperture table " + std::string(text::trim(table_name)));

    // Switches and the margin factor from the command line.
    RunSettings settings;
    settings.fit = clargc_or(args, 2, switch_width, "yes");
    const bool fit = !text::same(settings.fit, "no");
    settings.margin = margin_factor(args, fit);
    settings.centring = clargc_or(args, 4, switch_width, "no");
    settings.mode = clargc_or(args, 5, mode_width, "yes");
    settings.region_file = region_file;
    settings.object = object;

    // Pixel size, pixels and exposure time.
    settings.pixel_size = pixel_size(units, unit);
    std::vector<float> a = image_array(nx, ny);
    matrd(units, unit, a, nx, ny, status);
    if (status != 0)
        fits_fail(status, "cannot read the pixels of " + std::string(text::trim(name)));
    settings.exposure = exposure_time(units, unit);

    // Measure, in the window or over the region file.
    std::vector<float> bx(sample_capacity), by(sample_capacity), bz(sample_capacity);
    {
        int device = device_not_open;
        const plot::DeviceGuard closes(device);
        apintg(a, nx, ny, settings, bx, by, bz, sample_capacity, table.file.get(), device);
    }
    // The table is complete only once it has all reached the disk.
    const int kept = keep(table);
    if (kept == EEXIST)
        fail("the aperture table " + std::string(text::trim(table_name))
             + " appeared while this run measured; it is left as it is and this run's table is"
               " dropped");
    if (kept != 0)
        fail("cannot write the aperture table " + std::string(text::trim(table_name)) + ": "
             + std::strerror(kept));
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    const Args args = args_of(argc, argv);
    return con::run_main("ringsum", [&] { return run(args); });
}
