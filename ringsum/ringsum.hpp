// The measuring loops of ringsum: objects pointed at with the cursor on the
// displayed image (interactive mode) or read from the circles of a region
// file (batch mode), each measured in apertures whose diameters grow in steps
// of one arcsecond, with one console line and one aperture record per
// aperture.
//
// Aperture table: a header line, then per aperture the record
//   I4 object, F7.2 x, F7.2 y, F9.2 peak, F5.1 diameter ("), F8.1 effective
//   pixel count, F4.1 margin factor, G15.7 count rate (per second), 2X,
//   A3 quality flag ("Ok ", "*  " constant background, "Err" batch error).
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays.hpp"
#include "aptable.hpp"
#include "field.hpp"
#include "subio.hpp"
#include "subpgplot.hpp"

namespace tambor::ringsum {

// Capacity of the background sample buffers of one run.
constexpr int sample_capacity = 100000;

// Field widths of the run's texts.
constexpr std::size_t object_width = 40, switch_width = 3, mode_width = 5, region_width = 30;

// Everything one run measures with, settled by the main routine.
struct RunSettings {
    float pixel_size = 0.0f;                            // arcseconds per pixel
    std::string object = text::blank(object_width);     // OBJECT text
    std::string mode = text::blank(mode_width);         // mode switch: "yes" is interactive
    std::string region_file = text::blank(region_width);  // region file name
    float exposure = 0.0f;                              // seconds
    std::string fit = text::blank(switch_width);        // background-fit switch: "no" turns it off
    float margin = 0.0f;                                // margin factor (0 when the fit is off)
    // Centring switch: "yes" centres the objects of the interactive mode (the
    // batch mode always centres).
    std::string centring = text::blank(switch_width);
};

// Start-up: what the main routine settles before measuring.

// The margin factor of the background fit: the third argument, else asked
// (and held between 1.2 and 5.0) when the fit is on; 0 when it is off.
float margin_factor(const Args& args, bool fit);

// The pixel size in arcseconds from CDELT1 or SECPPIX of the image `unit`
// (a value below 1/360 taken as degrees), asked for when neither gives one
// from 0.001 to 10; reported on the console.
float pixel_size(FitsUnits& units, int unit);

// The exposure time in seconds from EXPTIME, EXPT, ITIME or OTIME, asked for
// when none is there or it is not above 0; reported on the console.
float exposure_time(FitsUnits& units, int unit);

// An image array of nx by ny pixels, not initialised (matrd fills it), in
// the programs' large-page-backed image memory; Failure naming the size when
// there is no memory for it.
FloatArray image_array(int nx, int ny);

// Whether the run measures in the interactive mode (the mode switch "yes").
bool interactive_mode(const RunSettings& run);

// Runs the interactive or the batch mode to its end.  a is the image (nx by
// ny), bx, by, bz the sample buffers (nmax each), `table` the aperture table.
// `device` holds device_not_open until the interactive mode opens the
// graphics device; the caller closes it.  A refused or unreadable region
// file throws Failure after its console lines, a circle off the image
// BatchStopped.
// An object ends before its largest aperture when a larger one would measure
// nothing new (its aperture holds the whole image, or its diameter no longer
// grows in 32-bit reals), and at an aperture whose count rate is no finite
// number (an error record).
void apintg(std::span<const float> a, int nx, int ny, const RunSettings& run, std::span<float> bx,
            std::span<float> by, std::span<float> bz, int nmax, ApertureTable& table,
            int& device);

// Centre of gravity of the box i1..i2, j1..j2 (clipped to the image): the
// pixels at least as bright as the brightest pixel of the box edge, weighted
// by their values.  Returns false, leaving x and y as they were, when the box
// holds no pixel of the image or the centre is not defined (a weight sum of
// 0, or a centre outside the box through weights of both signs).
bool cenofgr(std::span<const float> a, int nx, int ny, int i1, int i2, int j1, int j2, float& x,
             float& y);

// The coordinate system named by a region-file line whose positions would
// not be image pixels: "physical" for a line beginning "phy"; the line's first
// word (its letters and digits from column 1) when it is fk4, fk5, icrs,
// galactic, ecliptic, wcs, wcsa to wcsz, linear, amplifier or detector.
// Empty for every other line.  Case-sensitive, as the other line tests.
std::string_view refused_system(std::string_view line);

// The three numbers x, y, R between the first "(" and the first ")" of a
// region-file circle line; Failure naming the line when they are not there.
void circle_of(std::string_view line, int lineno, std::string_view file, float& x, float& y,
               float& r);

}  // namespace tambor::ringsum
