// The measuring loops: interactive objects on the displayed image, batch
// objects from the circles of a region file, and the centre of gravity that
// refines their positions; and what the start-up settles before them (pixel
// size, exposure time, margin factor, image array).
#include "ringsum.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "subio.hpp"
#include "subpgplot.hpp"
#include "subphoto.hpp"
#include "substat.hpp"

namespace tambor::ringsum {

namespace {

// Half the side of the centring box, in pixels.
constexpr float centring_half = 5.0f;

// Region files: what of a line counts, and how many lines are read.
constexpr std::size_t region_line_width = 70;
constexpr int region_max_lines = 999;

constexpr std::string_view table_header =
    "Obj   Xc     Yc     peak   D(\")   Npix   F     Count";

// Display levels: the sky box is clipped at 3 sigma in two passes; the
// levels run from one sigma below the sky to five above it.
constexpr float level_clip = 3.0f;
constexpr int level_passes = 2;
constexpr float level_floor = 0.002f;       // a lower level not above 0 becomes this
constexpr float answer_level_floor = 0.001f;  // the same for a typed lower level

// Everything the loops share while measuring one run.
struct Measure {
    std::span<const float> a;
    int nx, ny;
    const RunSettings& run;
    std::span<float> bx, by, bz;
    int nmax;
    ApertureTable& table;
    bool fit;                  // the background fit is on
    std::string margin_field;  // the margin factor as its records show it
};

// NINT of a position, with halves away from zero; positions far outside any
// image stay outside.
int nearest(float v)
{
    if (!(std::fabs(v) < 1.0e9f))
        return std::numeric_limits<int>::min();
    return int(std::lround(v));
}

bool inside(const Measure& m, int i, int j) { return i >= 1 && i <= m.nx && j >= 1 && j <= m.ny; }

float pixel(const Measure& m, int i, int j)
{
    return m.a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(m.nx)];
}

// INT() of a box bound near a position; positions far outside any image give
// bounds that the clipping leaves outside.
int truncated(float v)
{
    if (!(std::fabs(v) < 1.0e9f))
        return v > 0 ? 1000000000 : -1000000000;
    return int(v);
}

// Replaces (x, y) by the centre of gravity of the centring box about it.
void centre(const Measure& m, float& x, float& y)
{
    cenofgr(m.a, m.nx, m.ny, truncated(x - centring_half), truncated(x + centring_half),
            truncated(y - centring_half), truncated(y + centring_half), x, y);
}

void object_line(int obj, float x, float y, float peak, float margin)
{
    con::line("Obj=" + fmt::I(obj, 3) + ", C=(" + fmt::F(x, 8, 2) + "," + fmt::F(y, 8, 2)
              + ")  peak=" + fmt::F(peak, 10, 2) + "  margin=" + fmt::F(margin, 4, 1));
}

// One object being measured: its number, measured position and integration
// centre.
struct Target {
    int obj;
    float x, y;  // measured position
    int ic, jc;  // integration centre
    float peak;
    std::string fields;  // the first fields of its aperture records
};

// The integration centre and peak of the measured position; the peak of a
// centre off the image is shown as 0.
void settle(const Measure& m, Target& t)
{
    t.ic = nearest(t.x);
    t.jc = nearest(t.y);
    t.peak = inside(m, t.ic, t.jc) ? pixel(m, t.ic, t.jc) : 0.0f;
    t.fields = fmt::I(t.obj, 4) + fmt::F(t.x, 7, 2) + fmt::F(t.y, 7, 2) + fmt::F(t.peak, 9, 2);
}

// The fields of an aperture record up to the count rate (59 characters).
std::string record_fields(const Measure& m, const Target& t, float d, float npix,
                          const std::string& rate)
{
    return t.fields + fmt::F(d, 5, 1) + fmt::F(npix, 8, 1) + m.margin_field + rate;
}

// The record of an aperture that gave no count: count rate 0; flagged (the
// whole record, with the effective pixel count 0 and the flag "Err") in
// batch mode and for a count rate that is no number, else (an integration
// error of the interactive mode) without a flag.
void error_record(const Measure& m, const Target& t, float d, float npix, bool flagged)
{
    const std::string zero = fmt::G(0.0f, 15, 7);
    if (flagged)
        write_line(m.table, record_fields(m, t, d, 0.0f, zero) + "  Err", true);
    else
        write_line(m.table, record_fields(m, t, d, npix, zero), true);
}

// Integrates one aperture of diameter d (radius r pixels) and reports it on
// the console and in the table.  False when the integration ended in an
// error (the object is then abandoned).
bool aperture(const Measure& m, const Target& t, float d, float r, bool batch)
{
    float sum = 0.0f, npix = 0.0f;
    int status = 0;
    cinteg(m.a, m.nx, m.ny, float(t.ic), float(t.jc), r, sample_edges, m.fit ? 1 : 0,
           m.fit ? m.run.margin : 1.0f, m.fit ? 1 : 0, sum, npix, m.bx, m.by, m.bz, m.nmax, status);

    if (status != ci_done && status != ci_constant_sky) {
        con::say({"return code =", status});
        con::line();
        error_record(m, t, d, npix, batch);
        return false;
    }
    const float count_rate = sum / m.run.exposure;
    if (!std::isfinite(count_rate)) {
        // A blank (NaN) or infinite pixel in the aperture or its annulus: no
        // count, and every larger aperture would hold it too.  In both
        // modes the record carries the flag, so that no reader of the
        // table takes it for a measured count of 0.
        con::say({"Count rate is not a finite number: the aperture or its background holds a "
                  "blank or infinite pixel."});
        con::line();
        error_record(m, t, d, npix, true);
        return false;
    }
    if (status == ci_constant_sky)
        con::say({"background fitting error!"});
    const std::string rate = fmt::G(count_rate, 15, 7);
    con::line("     D(\")=" + fmt::F(d, 6, 1) + ", NP=" + fmt::F(npix, 9, 2) + ", I(/sec)=" + rate);
    const std::string_view flag = status == ci_constant_sky ? "*  " : "Ok ";
    write_line(m.table, record_fields(m, t, d, npix, rate) + "  " + std::string(flag), true);
    return true;
}

void write_header(const Measure& m) { write_line(m.table, fmt::list({table_header}), false); }

// Whether the aperture of radius r (pixels) about the integration centre
// holds every pixel of the image whole, by the integration's own test (r at
// least the centre distance plus one, formed in 32-bit reals): a larger
// aperture measures the same pixels again.  The farthest pixel is a corner.
bool covers_image(const Measure& m, const Target& t, float r)
{
    for (const int i : {1, m.nx}) {
        for (const int j : {1, m.ny}) {
            const float dx = float(i) - float(t.ic), dy = float(j) - float(t.jc);
            const float rho2 = (std::sqrt(dx * dx + dy * dy) - 1.0f) + 2.0f;
            if (!(r >= rho2))
                return false;
        }
    }
    return true;
}

// After a measured aperture of diameter d and radius r that is not the
// object's last: false, with a line that says why, when a larger aperture
// would measure nothing new, because this one holds the whole image or
// because d + 1 is d in 32-bit reals.
bool grows(const Measure& m, const Target& t, float d, float r)
{
    if (covers_image(m, t, r)) {
        con::say({"Aperture covers the whole image: no larger one is measured."});
        return false;
    }
    if (d + 1.0f == d) {
        con::say({"Aperture diameter no longer grows: no larger one is measured."});
        return false;
    }
    return true;
}

// ------------------------------------------------------------ interactive

// The display levels from the clipped statistics of the sky box, then the
// level dialogue, showing the image at every round.
void display_levels(const Measure& m, float& z1, float& z2)
{
    float vmax = 0.0f, vmin = 0.0f, mean = 0.0f, sd = 0.0f;
    int nrej = 0, ierr = 0;
    statrj(m.a, m.nx, m.ny, m.nx / 8, m.nx / 3, m.ny / 8, m.ny / 3, level_clip, level_passes, vmax,
           vmin, mean, sd, nrej, ierr);
    con::line("max.=" + fmt::F(vmax, 12, 3) + fmt::X(2) + "min.=" + fmt::F(vmin, 12, 3) + fmt::X(2)
              + "mean=" + fmt::F(mean, 12, 3) + fmt::X(2) + "S.D.=" + fmt::F(sd, 12, 3));
    z1 = mean - sd;
    z2 = mean + 5.0f * sd;
    if (!(z1 > 0.0f))
        z1 = level_floor;
    for (;;) {
        con::say({"displaying orignal image in linear scale ..."});
        con::say({"z1=", z1, " z2=", z2});
        show_image(m.a, m.nx, m.ny, m.run.object, z1, z2);
        const std::string_view ask = "Is display level OK? ";
        con::put(ask);
        if (con::read_first(ask) != 'n')
            break;
        const std::string_view levels = "z1,z2 = ";
        con::put(levels);
        con::read(levels, z1, z2);
        if (!(z1 > 0.0f))
            z1 = answer_level_floor;
        // A fresh page, so that the wedge shows the new levels only.
        erase_window();
    }
    con::line();
}

void interactive(const Measure& m, int& device)
{
    con::line();
    con::say({"***** APERTURE INTEGRATION *****"});
    open_window(m.nx, m.ny, device);

    float z1 = 0.0f, z2 = 0.0f;
    display_levels(m, z1, z2);

    const float pix = m.run.pixel_size;
    int obj = 0;
    float dmax = 0.0f;
    // The cursor starts in the middle of the image, later where it was.
    float cx = float(m.nx / 2), cy = float(m.ny / 2);
    for (;;) {
        con::line();
        const std::string_view ask = "New  position; Enter max AP (D(max)\"; 0 for quit) ===> ";
        con::put(ask);
        con::read(ask, dmax);
        if (dmax == 0.0f)
            return;
        show_image(m.a, m.nx, m.ny, m.run.object, z1, z2);
        write_header(m);
        ++obj;
        con::line();

        float d = std::trunc(dmax / 1.5f);
        const float limit = dmax / pix / 2.0f;
        Target t{obj, cx, cy, m.nx / 2, m.ny / 2, 0.0f, {}};
        bool located = false, measured = false, complete = true;
        float r = 0.0f;
        while (d / pix / 2.0f < limit) {
            if (!located) {
                con::say({"Locate cursor and press left button.  (right for quit)"});
                std::fflush(stdout);  // seen before the cursor waits
                const char ch = cursor_key(cx, cy);
                // The right button gives up this object.
                if (ch == 'X') {
                    complete = false;
                    break;
                }
                t.x = cx;
                t.y = cy;
                if (text::same(m.run.centring, "yes"))
                    centre(m, t.x, t.y);
                settle(m, t);
                object_line(obj, t.x, t.y, t.peak, m.run.margin);
                located = true;
            }
            d += 1.0f;
            r = d / pix / 2.0f;
            if (!inside(m, t.ic, t.jc) || !aperture(m, t, d, r, false)) {
                complete = false;
                break;
            }
            measured = true;
            if (d / pix / 2.0f < limit && !grows(m, t, d, r))
                break;
        }
        if (complete && measured) {
            draw_aperture(float(t.ic), float(t.jc), r, m.run.margin);
        }
        if (located) {
            cx = float(t.ic);
            cy = float(t.jc);
        }
    }
}

// ------------------------------------------------------------------ batch

// The lines of a region file that the batch measures.
struct RegionLines {
    std::vector<std::string> lines;  // at most region_max_lines, each cut to region_line_width
    std::string error;               // why the reading stopped after `lines`, when it did
    bool more = false;               // the file holds lines after them
};

// Reads the lines of the region file `in` (named `name` in messages) that the
// batch measures.  A line longer than the console's line limit or a read
// error (a folder in the file's place, a failing disk) stops the reading; its
// message is kept, to end the run when the batch comes to that line, so that
// the lines before it are measured as they come.
RegionLines region_lines(std::FILE* in, const std::string& name)
{
    RegionLines got;
    std::string line;
    for (int lineno = 1; lineno <= region_max_lines; ++lineno) {
        errno = 0;
        bool read = false;
        try {
            read = con::get_line(in, line);
        } catch (const con::LineTooLong&) {
            got.error = con::too_long("the region file " + name, lineno);
            return got;
        }
        if (std::ferror(in)) {
            got.error = "cannot read the region file " + name + ": "
                        + std::strerror(errno != 0 ? errno : EIO);
            return got;
        }
        if (!read)
            return got;
        if (line.size() > region_line_width)
            line.resize(region_line_width);
        got.lines.push_back(line);
    }
    // One character more tells that the file goes on; the lines after the
    // limit are not read.
    got.more = std::fgetc(in) != EOF;
    return got;
}

void batch(const Measure& m)
{
    write_header(m);
    const std::string name(text::trim(m.run.region_file));
    RegionLines region;
    {
        const TextFile in(std::fopen(name.c_str(), "r"));
        if (!in)
            fail("cannot open the region file " + name + ": " + std::strerror(errno));
        region = region_lines(in.get(), name);
    }
    if (region.more)
        con::say({"The region file " + name + " holds more than " + std::to_string(region_max_lines)
                  + " lines: lines from " + std::to_string(region_max_lines + 1)
                  + " on are not measured."});

    const float pix = m.run.pixel_size;
    int obj = 0;
    int lineno = 0;
    for (const std::string& line : region.lines) {
        ++lineno;
        if (const std::string_view system = refused_system(line); !system.empty()) {
            con::line();
            con::say({"##### ERROR: change file coordinate system from \"physical\" to \"image\""});
            con::line();
            fail("region file " + name + " is in " + std::string(system)
                 + " coordinates; save it in image coordinates");
        }
        if (!line.starts_with("cir"))
            continue;
        ++obj;
        Target t{obj, 0.0f, 0.0f, 0, 0, 0.0f, {}};
        float radius = 0.0f;
        circle_of(line, lineno, name, t.x, t.y, radius);
        const float dmax = radius + radius;
        const float limit = dmax / pix / 2.0f;
        centre(m, t.x, t.y);
        settle(m, t);
        object_line(obj, t.x, t.y, t.peak, m.run.margin);
        for (float d = std::trunc(dmax / 1.5f); d / pix / 2.0f <= limit; d += 1.0f) {
            if (!inside(m, t.ic, t.jc)) {
                con::say({"Circle is out of image !! "});
                throw BatchStopped("the circle of region file " + name + " line "
                                   + std::to_string(lineno)
                                   + " is centred outside the image; the batch stopped there and"
                                     " the lines after it were not measured");
            }
            const float r = d / pix / 2.0f;
            if (!aperture(m, t, d, r, true))
                break;
            if ((d + 1.0f) / pix / 2.0f <= limit && !grows(m, t, d, r))
                break;
        }
    }
    if (!region.error.empty())
        fail(region.error);
}

// ------------------------------------------------------------- start-up

// Pixel sizes from the header are taken between these (arcseconds); a value
// below one tenth of a degree's 1/36 is taken as degrees per pixel.
constexpr float min_pixel_size = 0.001f;
constexpr float max_pixel_size = 10.0f;
constexpr float degree_pixel_limit = 0.0027777778f;

// Margin factors typed at the prompt are held between these.
constexpr float min_margin = 1.2f;
constexpr float max_margin = 5.0f;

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

}  // namespace

void apintg(std::span<const float> a, int nx, int ny, const RunSettings& run, std::span<float> bx,
            std::span<float> by, std::span<float> bz, int nmax, ApertureTable& table, int& device)
{
    const Measure m{a,     nx,    ny,  run, bx, by, bz, nmax, table, !text::same(run.fit, "no"),
                    fmt::F(run.margin, 4, 1)};
    if (interactive_mode(run))
        interactive(m, device);
    else
        batch(m);
}

bool interactive_mode(const RunSettings& run) { return text::same(run.mode, "yes"); }

bool cenofgr(std::span<const float> a, int nx, int ny, int i1, int i2, int j1, int j2, float& x,
             float& y)
{
    // Only pixels of the image are read: the box is clipped to it.
    i1 = std::max(i1, 1);
    i2 = std::min(i2, nx);
    j1 = std::max(j1, 1);
    j2 = std::min(j2, ny);
    if (i1 > i2 || j1 > j2)
        return false;
    auto at = [&](int i, int j) { return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(nx)]; };

    float t = -99999.0f;
    for (int i = i1; i <= i2; ++i) {
        if (at(i, j1) >= t)
            t = at(i, j1);
        if (at(i, j2) >= t)
            t = at(i, j2);
    }
    for (int j = j1; j <= j2; ++j) {
        if (at(i1, j) >= t)
            t = at(i1, j);
        if (at(i2, j) >= t)
            t = at(i2, j);
    }
    float s = 0.0f, sx = 0.0f, sy = 0.0f;
    bool positive = false, negative = false;
    for (int j = j1; j <= j2; ++j) {
        for (int i = i1; i <= i2; ++i) {
            const float v = at(i, j);
            if (v >= t) {
                s += v;
                sx += float(i) * v;
                sy += float(j) * v;
                positive = positive || v > 0.0f;
                negative = negative || v < 0.0f;
            }
        }
    }
    if (s == 0.0f)
        return false;
    float cx = sx / s, cy = sy / s;
    if (!(positive && negative) && std::isfinite(cx) && std::isfinite(cy)) {
        // Weights of one sign put the centre inside the box; the rounding
        // of the 32-bit sums can leave it a hair beyond a border (886.99994
        // for a single bright pixel in column 887), which is the border.
        // Sums that overflowed give no centre at all.
        cx = std::min(std::max(cx, float(i1)), float(i2));
        cy = std::min(std::max(cy, float(j1)), float(j2));
    }
    if (!(cx >= float(i1) && cx <= float(i2) && cy >= float(j1) && cy <= float(j2)))
        return false;
    x = cx;
    y = cy;
    return true;
}

std::string_view refused_system(std::string_view line)
{
    if (line.starts_with("phy"))
        return "physical";
    const auto word_end = std::find_if(line.begin(), line.end(), [](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    });
    const std::string_view word = line.substr(0, std::size_t(word_end - line.begin()));
    // Sky systems, the world coordinate systems of the image header (wcs and
    // its alternates wcsa to wcsz) and the detector's own systems.
    static constexpr std::string_view others[] = {"fk4",    "fk5",       "icrs",    "galactic",
                                                  "ecliptic", "wcs",     "linear",  "amplifier",
                                                  "detector"};
    if (std::find(std::begin(others), std::end(others), word) != std::end(others))
        return word;
    if (word.size() == 4 && word.starts_with("wcs") && word[3] >= 'a' && word[3] <= 'z')
        return word;
    return {};
}

void circle_of(std::string_view line, int lineno, std::string_view file, float& x, float& y,
               float& r)
{
    auto refuse = [&] {
        fail("region file " + std::string(file) + " line " + std::to_string(lineno) + " \""
             + std::string(text::trim(line)) + "\" does not hold the three numbers x, y, R");
    };
    const auto open = line.find('(');
    const auto close = line.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        refuse();
    const std::string_view inner = line.substr(open + 1, close - open - 1);
    const float unset = std::numeric_limits<float>::quiet_NaN();
    float vx = unset, vy = unset, vr = unset;
    try {
        const con::Target targets[] = {&vx, &vy, &vr};
        if (con::read_text(inner, "region circle", targets) != con::ListEnd::complete)
            refuse();
    } catch (const Failure&) {
        refuse();
    }
    if (std::isnan(vx) || std::isnan(vy) || std::isnan(vr))
        refuse();
    x = vx;
    y = vy;
    r = vr;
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

FloatArray image_array(int nx, int ny)
{
    try {
        return tambor::image_array(std::size_t(nx) * std::size_t(ny));
    } catch (const std::bad_alloc&) {
        fail("cannot obtain memory for an image of " + std::to_string(nx) + " x "
             + std::to_string(ny) + " pixels");
    }
}

}  // namespace tambor::ringsum
