// ringsum: aperture photometry of the objects of a FITS image in circular
// apertures growing in steps of one arcsecond, with a background plane fitted
// over a ring around each aperture.
//
//   ringsum [image] [fit yes/no] [margin factor] [centring yes/no] [mode] [region file]
//
// Mode "yes" (the default) shows the image and takes the objects from the
// cursor; any other mode measures the circles of the region file.  The
// aperture table is written beside the image, named after it with ".ap".
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "arrays.hpp"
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

// Field width of the image and table names.
constexpr std::size_t name_width = 80;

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
    // the end of a run that succeeds, or with the records measured when a
    // session is cut short (measure_into): a run that fails otherwise leaves
    // no table, and an existing one as it was.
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
    const FloatArray image = image_array(nx, ny);
    const std::span<float> a = image.span();
    matrd(units, unit, a, nx, ny, status);
    if (status != 0)
        fits_fail(status, "cannot read the pixels of " + std::string(text::trim(name)));
    settings.exposure = exposure_time(units, unit);

    // Measure, in the window or over the region file, and keep the table,
    // which is complete only once it has all reached the disk.  A session at
    // the cursor cut short, and a batch stopped by a circle off the image,
    // keep the records measured until then.
    std::vector<float> bx(sample_capacity), by(sample_capacity), bz(sample_capacity);
    ApertureTable out = aperture_table(table, interactive_mode(settings));
    const int kept = measure_into(table, out, [&] {
        // The window closes as the measuring ends, before the table is kept.
        int device = device_not_open;
        const plot::DeviceGuard closes(device);
        apintg(a, nx, ny, settings, bx, by, bz, sample_capacity, out, device);
    });
    if (kept == EEXIST)
        fail("the aperture table " + std::string(text::trim(table_name))
             + " appeared while this run measured; it is left as it is and this run's table is"
               " dropped");
    // The table's whole name, as the failure of a write while measuring names
    // it: the field of its name may hold it cut.
    if (kept != 0)
        fail("cannot write the aperture table " + table.name + ": " + std::strerror(kept));
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    const Args args = args_of(argc, argv);
    return con::run_main("ringsum", [&] { return run(args); });
}
