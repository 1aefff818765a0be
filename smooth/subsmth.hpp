// Kept as part of the collection, called by no program (only tests): vargau (with varga1, varga2, varga3, vargau_ask, vargau_beams, vargau_list, vargau_filter), boxcar, gaus1, mdflth, mdfil2, mdfl00.
// The smoothing routines of `smooth`: the padded image and its margin value,
// the Gaussian beam filters (fixed, chosen by intensity, chosen by the local
// deviation), the running-window median filters, the box-car filter and the
// one-dimensional Gaussian.
//
// Conventions (see lib/subio.hpp): an image array holds nx*ny 32-bit reals,
// pixel (i, j) at a[(i-1) + (j-1)*nx].  The padded image of an nx x ny image is
// (nx+8) x (ny+8) reals: pixel (i, j) sits at padded (i+4, j+4) and the border
// of four pixels all round holds the margin value, so that any window of up to
// 9 x 9 pixels centred on an image pixel stays inside it.  Every window filter
// fills the padded image itself (`margin`) and writes its result back into the
// image array; all its sums read the padded image only, so no smoothed value
// feeds another pixel.
//
// Sums run in 32-bit reals in the order stated with each routine, rounded
// after every addition; the filters are vectorised across pixels, never by
// reordering one pixel's own sum, so their results do not depend on the
// machine's vector width.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

namespace tambor::smooth {

// Size of the padded image of an nx x ny image.
inline std::size_t padded_size(int nx, int ny)
{
    return static_cast<std::size_t>(nx + 8) * static_cast<std::size_t>(ny + 8);
}

// Place of pixel (i, j), from 1, in the image array of an nx-wide image.
inline std::size_t pixel_index(int i, int j, int nx)
{
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
}

// Padded element (i, j), from 1, of the padded image of an nx-wide image.
inline float padded_at(std::span<const float> p, int nx, int i, int j)
{
    return p[static_cast<std::size_t>(j - 1) * (static_cast<std::size_t>(nx) + 8) + static_cast<std::size_t>(i - 1)];
}

// ------------------------------------------------------------ padded image

// Fills the whole padded image p from the image array a and the margin value.
void margin(std::span<const float> a, std::span<float> p, int nx, int ny, float marv);

// Margin-value codes.
constexpr int mv_done = 0;
constexpr int mv_cut = 1;             // frame sample cut at the work array's capacity
constexpr int mv_too_small = 1000;    // image 10 pixels or fewer wide or high
constexpr int mv_no_stats = 1100;     // clipped statistics failed

// The margin value: mean of the frame sample (the outer ten pixels on every
// side) after five passes of 2-sigma clipping.  The sample is gathered into
// `work`, whose size is its capacity; NaN pixels are left out of it.  Codes
// 1000 and 1100 leave marv as it was.
void marval(std::span<const float> a, int nx, int ny, float& marv, std::span<float> work,
            int& code);

// The margin value used when `marval` gives none (codes 1000 and 1100): the
// plain mean of all the image's pixels other than NaN, 0 when there are none.
float marmean(std::span<const float> a, int nx, int ny);

// --------------------------------------------------------- Gaussian beams

// Weight pattern W(dx, dy), dx, dy = -4..4, dx along x (the first axis).
using Pattern = std::array<int, 81>;
inline int& wat(Pattern& w, int dx, int dy) { return w[static_cast<std::size_t>((dy + 4) * 9 + dx + 4)]; }
inline int wat(const Pattern& w, int dx, int dy) { return w[static_cast<std::size_t>((dy + 4) * 9 + dx + 4)]; }

// The pattern of a Gaussian of width sigma (pixels): W = INT(5 exp(-r2/(2 sigma^2)) + 0.5)
// in 32-bit arithmetic, with its half width and weight sum; no range check.
// A sigma whose square vanishes gives the identity pattern.
void gauss_pattern(float sigma, Pattern& w, int& hw, int& wsum);

// Builds the weight pattern for 0 < sigma <= 2.0 (status 0); any other sigma
// is refused with status 1 and nothing changed.
void crtgau(float sigma, Pattern& w, int& hw, int& wsum, int& status);

// Dialogue of smoothing mode 2: shows the example patterns, asks for sigma
// (clamped to 0.4..2.0), builds the pattern and shows it.  `desc` (40
// characters) receives "Gaussian beam; sigma=" and sigma in F7.3.
void crtflt(Pattern& w, int& hw, int& wsum, std::string& desc);

// Shows an adopted weight pattern as a grid of digits with its sum.
void crtfl1(const Pattern& w, int hw, int wsum);

// Replaces every pixel by the weighted mean of the pattern over the square of
// its half width (0..4; any other half width leaves the image unchanged).
void fltr2d(std::span<float> a, std::span<float> p, int nx, int ny, float marv, const Pattern& w,
            int hw, int wsum);

// Smoothing mode 1: per pixel the widest of the beams of sigma 2.0, 1.5, 1.0,
// 0.5 whose footprint sum stays below the threshold, else the pixel itself.
void gaussv(std::span<float> a, std::span<float> p, int nx, int ny, float marv, float thresh);

// ------------------------------------------------------ running medians

// Median of the (2iw+1) x (2jw+1) window about every pixel; iw, jw in 1..4
// (others leave the image unchanged).  A window holding NaN gets the median
// of its other values (the mean of the two middle ones for an even count),
// NaN when it holds nothing else.
void mdflij(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int iw, int jw);
// The square variant, half width h in 1..4.
void median(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int h);

// Heap sort of the first n values, each tag moving with its value.
void media1(std::span<float> v, std::span<int> tags, int n);
// One sift-down of position q (from 1) within positions 1..last; q receives
// the place where the sifted value came to rest.
void media2(std::span<float> v, std::span<int> tags, int& q, int last);

// The window median only where the pixel deviates from it by at least
// thresh times the window's standard deviation.
void mdflth(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int iw, int jw,
            float thresh);

// The (2h+1)^2 window median for the pixels that deviate from the image's
// clipped mean by at least thresh times its clipped deviation.  code 10000
// for h outside 0..4, else the statistics error code (0 done).
void mdfil2(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int ncycle,
            float fk, float thresh, int h, int& code);

// Median of the (2h+1)^2 padded values about padded position (i, j), found by
// counting.
void mdfl00(std::span<const float> p, int nx, int ny, int i, int j, int h, float& med);

// ------------------------------------- variable width by local deviation

// Smooths with a beam chosen per pixel by the local standard deviation; asks
// for the beam pattern and the deviation range, lists on standard output and
// on `log`.  `desc` (40 characters) names the beam pattern and range.
void vargau(std::span<float> a, std::span<float> p, int nx, int ny, float marv, std::FILE* log,
            std::string& desc);

// Deviation map: the population standard deviation of the (2r+1)^2 padded
// values about each pixel, r in 0..4 (others leave the map unchanged).
void varga1(std::span<float> map, std::span<const float> p, int nx, int ny, int r);

// Statistics of the deviation map after five passes of 2-sigma clipping,
// printed on standard output.
void varga2(std::span<const float> map, int nx, int ny, double& mean, double& sd);

// The four weight patterns drawn as grids of 9 rows of 17 characters.
using PatternGrid = std::array<std::string, 9>;
void varga3(const std::array<Pattern, 4>& w, std::array<PatternGrid, 4>& grids);

// The answers of vargau's two questions: the four beam widths and the name of
// their pattern, the common logarithm of the deviation range (in units of the
// map's clipped deviation) and the name of the range.
struct VargauChoice {
    std::array<float, 4> sg{1.5f, 1.2f, 0.8f, 0.5f};
    std::string beam_name = "NARROW";
    float log_sd = static_cast<float>(std::log10(50.0));
    std::string range_name = "MEDIUM ";
};
// Asks for the beam pattern and the deviation range on the console.
VargauChoice vargau_ask();

// The four deviation thresholds (ascending) and the weight patterns of the
// beams, with their half widths and weight sums.
struct VargauBeams {
    std::array<float, 4> t{};
    std::array<Pattern, 4> w{};
    std::array<int, 4> hw{}, wsum{};
};
// Thresholds mean + 10^(k*log_sd/4) * sd, k = 1..4, and the beams of widths sg.
VargauBeams vargau_beams(const std::array<float, 4>& sg, float log_sd, double mean, double sd);

// Lists the beams and thresholds on standard output and on `log` (if any), 11
// columns to the right there.
void vargau_list(const std::array<float, 4>& sg, const VargauBeams& b, std::FILE* log);

// The silent filter: a holds the deviation map on entry and the smoothed image
// on return, p the padded image.  A pixel whose deviation exceeds the last
// threshold keeps its value, the others take beam k+1, k the number of
// thresholds their deviation exceeds.  Returns the pixels of beams 1..4, then those kept.
std::array<int, 5> vargau_filter(std::span<float> a, std::span<const float> p, int nx, int ny,
                                 const VargauBeams& b);

// ----------------------------------------------------- box-car, 1-D Gaussian

// Mean of the (2h+1)^2 padded values about every pixel, h in 0..4 (others
// leave the image unchanged).
void boxcar(std::span<float> a, std::span<float> p, int nx, int ny, float marv, int h);

// Gaussian smoothing of v(1..m) with 101 real weights w(-50..50) and the
// vector extended by its end values; work holds m+101 values (-50..m+50).
// m below 1 does nothing.  A sigma of 0 gives the identity weights.
void gaus1(std::span<float> v, std::span<float> work, int m, float sigma, std::span<float> w,
           float& wsum);

}  // namespace tambor::smooth
