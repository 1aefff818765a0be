// Gaussian beam whose width follows the local standard deviation.
#include <cmath>
#include <limits>
#include <string_view>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "subsmth.hpp"

namespace tambor::smooth {

namespace {

// Extremes, mean and deviation of the first n map values, or with `all` false
// of those within lim of m, the latter divided by their count.
struct MapStats {
    // The extremes start at plus and minus 1e30, so the first counted value replaces both; with no
    // value counted they stay there.
    float vmax = -1.0e30f, vmin = 1.0e30f;
    double mean = 0, sd = 0;
    int count = 0;
};

// With `all` true the divisor is n, first rounded through float. With `all` false it is the count
// of values kept, and a NaN fails the test and is left out. The variance comes from the sum of
// squares and is clamped at zero, because rounding can make it slightly negative.
MapStats map_stats(std::span<const float> map, std::size_t n, float m, float lim, bool all)
{
    MapStats st;
    double s = 0, q = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float v = map[k];
        if (!all && !(std::fabs(v - m) <= lim)) continue;
        if (v > st.vmax) st.vmax = v;
        if (v < st.vmin) st.vmin = v;
        s += v;
        q += static_cast<double>(v) * static_cast<double>(v);
        ++st.count;
    }
    const double div = all ? static_cast<double>(static_cast<float>(n)) : static_cast<double>(st.count);
    st.mean = s / div;
    double var = q / div - st.mean * st.mean;
    if (var < 0) var = 0;
    st.sd = std::sqrt(var);
    return st;
}

// Builds the MAX, MIN, MEAN, S.D. and N fields shared by the initial line and each step line.
std::string stats_fields(const MapStats& st, int count)
{
    return "MAX=" + fmt::F(st.vmax, 7, 3) + fmt::X(2) + "MIN=" + fmt::F(st.vmin, 7, 3) + fmt::X(2) +
           "MEAN=" + fmt::F(st.mean, 7, 3) + fmt::X(2) + "S.D.=" + fmt::F(st.sd, 7, 3) + fmt::X(2) + "N=" +
           fmt::I(count, 6);
}

// Reads n reals of one answer; every one must be given.
void read_reals(std::string_view what, std::span<float> v)
{
    // NaN marks an answer not given, so any value still NaN after reading ends the run. A span of
    // one value reads one real; any other span reads four.
    for (float& x : v) x = std::numeric_limits<float>::quiet_NaN();
    if (v.size() == 1) con::read(what, v[0]);
    else con::read(what, v[0], v[1], v[2], v[3]);
    for (float x : v)
        if (std::isnan(x)) fail("no value given for " + std::string(what));
}

}  // namespace

// Writes into `map` the standard deviation of the (2r + 1) x (2r + 1) window of the padded image
// about each pixel. An r outside 0 to 4 leaves `map` untouched, since the padding is only four
// pixels deep.
void varga1(std::span<float> map, std::span<const float> p, int nx, int ny, int r)
{
    if (r < 0 || r > 4) return;
    const int n = 2 * r + 1;
    const auto area = static_cast<double>(n * n);
    std::array<double, 9> s1{}, s2{};
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            // Sums one window column, and its squares, at offset dx into slot m. For r = 3 the
            // window has n = 7 columns.
            auto column = [&](int m, int dx) {
                double c1 = 0, c2 = 0;
                for (int dy = -r; dy <= r; ++dy) {
                    const double v = padded_at(p, nx, i + 4 + dx, j + 4 + dy);
                    c1 += v;
                    c2 += v * v;
                }
                s1[static_cast<std::size_t>(m - 1)] = c1;
                s2[static_cast<std::size_t>(m - 1)] = c2;
            };
            // At the start of a row all n columns are summed; after that only the newly entered
            // right column goes into slot n. The shift below has already moved the other columns
            // one slot to the left.
            if (i == 1)
                for (int m = 1; m <= n; ++m) column(m, m - r - 1);
            else
                column(n, r);
            double s = 0, ss = 0;
            for (int m = 0; m < n; ++m) {
                s += s1[static_cast<std::size_t>(m)];
                ss += s2[static_cast<std::size_t>(m)];
            }
            // Drops the leftmost column by moving slots 2 to n down one, which leaves slot n free
            // for the next pixel.
            for (int m = 1; m < n; ++m) {
                s1[static_cast<std::size_t>(m - 1)] = s1[static_cast<std::size_t>(m)];
                s2[static_cast<std::size_t>(m - 1)] = s2[static_cast<std::size_t>(m)];
            }
            const double mean = s / area;
            double var = ss / area - mean * mean;
            if (var < 0) var = 0;
            map[pixel_index(i, j, nx)] =
                static_cast<float>(std::sqrt(var));
        }
    }
}

// Prints the statistics of the deviation map, then runs five passes. Each pass keeps the values
// within twice the previous deviation of the previous mean. The last pass gives `mean` and `sd`.
void varga2(std::span<const float> map, int nx, int ny, double& mean, double& sd)
{
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    MapStats st = map_stats(map, n, 0.0f, 0.0f, true);
    con::line();
    con::say({"------------ STATISTICS OF S.D. MATRIX ----------"});
    con::say({"         (FIVE CYCLES OF 2-SIGMA REJECTION)     "});
    con::line();
    con::line("INITIAL: " + stats_fields(st, static_cast<int>(n)));
    con::line();
    for (int pass = 1; pass <= 5; ++pass) {
        const auto lim = static_cast<float>(2.0 * st.sd);
        const auto m = static_cast<float>(st.mean);
        st = map_stats(map, n, m, lim, false);
        con::line("STEP=" + fmt::I(pass, 1) + fmt::X(3) + stats_fields(st, st.count));
    }
    mean = st.mean;
    sd = st.sd;
}

// Draws each of the four patterns as nine rows of 17 characters. A positive weight shows as its
// last digit at column 2 * dx + 8, and every other cell stays blank.
void varga3(const std::array<Pattern, 4>& w, std::array<PatternGrid, 4>& grids)
{
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::string& row : grids[k]) row = fmt::X(17);
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int weight = wat(w[k], dx, dy);
                if (weight > 0)
                    grids[k][static_cast<std::size_t>(dy + 4)][static_cast<std::size_t>(2 * dx + 8)] =
                        static_cast<char>('0' + weight % 10);
            }
    }
}

// Shows two menus and acts on the first character of each answer. Any character other than those
// handled keeps the VargauChoice defaults for the beam widths or the range.
VargauChoice vargau_ask()
{
    VargauChoice c;
    // Beam pattern.
    con::line();
    con::line();
    for (std::string_view l : {"*------------- BEAM PATTERN ------------*", "| BEAM WIDTH --> SG1   SG2   SG3   SG4  |",
                               "|                   (PIXEL UNIT)        |", "|   1 : WIDE     2.0   1.5   1.0   0.5  |",
                               "|  <2>: NARROW   1.5   1.2   0.8   0.5  |", "|   3 : MANUAL   ---   ---   ---   ---  |",
                               "*---------------------------------------*"})
        con::say({l});
    con::put("  Enter beam pattern ( 1/<2>/3 ) ===> ");
    switch (con::read_first("beam pattern")) {
    case '1':
        c.sg = {2.0f, 1.5f, 1.0f, 0.5f};
        c.beam_name = "WIDE  ";
        break;
    case '3':
        con::put("   Enter sg1, sg2, sg3, sg4(max=2.0) ===> ");
        read_reals("sg1, sg2, sg3, sg4", c.sg);
        c.beam_name = "MANUAL";
        break;
    default:
        break;
    }

    // Deviation range.
    con::line();
    for (std::string_view l :
         {"*-------------- SMOOTHING MODE ---------------*", "|                Range of S.D. to be smoothed |",
          "|   1 : Deep      0  ---------> 300*sigma     |", "|  <2>: Medium    0  ------> 50*sigma         |",
          "|   3 : Shallow   0  ----> 25*sigma           |", "|   4 : Manual    0  -------> SDlim*sigma     |",
          "*---------------------------------------------*"})
        con::say({l});
    con::put("  Enter smoothing mode ( 1/<2>/3/4 ) ===> ");
    switch (con::read_first("smoothing mode")) {
    case '1':
        // log_sd is the decimal logarithm of the largest multiple of sigma to be smoothed.
        c.log_sd = static_cast<float>(std::log10(300.0));
        c.range_name = "DEEP   ";
        break;
    case '3':
        c.log_sd = static_cast<float>(std::log10(25.0));
        c.range_name = "SHALLOW";
        break;
    case '4': {
        con::put(" Enter SDlim  ===> ");
        std::array<float, 1> lim{};
        read_reals("SDlim", lim);
        // SDlim 0 (and below) is the limit of ever smaller ranges: all four
        // thresholds at the mean.
        c.log_sd = lim[0] > 0.0f ? std::log10(lim[0]) : -std::numeric_limits<float>::infinity();
        c.range_name = "MANUAL ";
        break;
    }
    default:
        break;
    }
    return c;
}

// Threshold k is mean + sd * 10^((k + 1) * log_sd / 4), so the fourth threshold sits at the full
// multiple. With log_sd = log10(300) the factors come out near 4.16, 17.3, 72.1 and 300. A log_sd
// of minus infinity makes every factor 0.
VargauBeams vargau_beams(const std::array<float, 4>& sg, float log_sd, double mean, double sd)
{
    VargauBeams b;
    for (std::size_t k = 0; k < 4; ++k) {
        const float factor = std::pow(10.0f, static_cast<float>(k + 1) * log_sd / 4.0f);
        b.t[k] = static_cast<float>(static_cast<double>(factor) * sd + mean);
        gauss_pattern(sg[k], b.w[k], b.hw[k], b.wsum[k]);
    }
    return b;
}

namespace {

// Writes a line to the log file (if any).
void to_log(std::FILE* log, const std::string& s)
{
    if (log == nullptr) return;
    std::fputs(s.c_str(), log);
    std::fputc('\n', log);
}

// Blanks that set the log's listing to the right of the console's.
const std::string log_shift = fmt::X(11);

}  // namespace

// Lists the four patterns, their weight sums and their thresholds on the console. The same lines
// go to the log when one is given, shifted right there, with empty lines left empty.
void vargau_list(const std::array<float, 4>& sg, const VargauBeams& b, std::FILE* log)
{
    std::array<PatternGrid, 4> grids;
    varga3(b.w, grids);
    auto both = [&](const std::string& s) {
        con::line(s);
        to_log(log, s.empty() ? s : log_shift + s);
    };
    to_log(log, "");
    to_log(log, "");
    to_log(log, "");
    to_log(log, log_shift + "--- SMOOTHING BY VARIABLE-WIDTH GAUSSIAN BEAM:");
    to_log(log, "");
    con::say({" ------------- VARIABLE-WIDTH GAUSSIAN-BEAM SMOOTHING (S.D.) ------------"});
    con::line();
    // Widths and beam titles are spaced to sit over the 17-column pattern grids.
    std::string beams = fmt::X(5), widths = "WIDTH:" + fmt::X(4) + fmt::F(sg[0], 5, 1);
    for (int k = 1; k <= 4; ++k) beams += fmt::X(6) + "BEAM" + fmt::I(k, 1) + fmt::X(6);
    for (std::size_t k = 1; k < 4; ++k) widths += fmt::X(12) + fmt::F(sg[k], 5, 1);
    both(beams);
    both(widths);
    both("");
    for (std::size_t r = 0; r < 9; ++r) both(fmt::X(5) + grids[0][r] + grids[1][r] + grids[2][r] + grids[3][r]);
    both("");
    std::string sums = "SUM:" + fmt::X(7) + fmt::I(b.wsum[0], 3);
    for (std::size_t k = 1; k < 4; ++k) sums += fmt::X(14) + fmt::I(b.wsum[k], 3);
    std::string thres = "THRES. S.D.:" + std::string(" -----") + fmt::F(b.t[0], 6, 3);
    for (std::size_t k = 1; k < 4; ++k) thres += " ----------" + fmt::F(b.t[k], 6, 3);
    both(sums);
    both(thres);
}

// On entry `a` holds the deviation of each pixel, and each pixel is replaced by its smoothed
// value. Only `p` is read for the data, so overwriting `a` in place does not disturb later
// windows. count[0..3] counts the pixels given each beam, and count[4] the pixels left unsmoothed.
std::array<int, 5> vargau_filter(std::span<float> a, std::span<const float> p, int nx, int ny,
                                 const VargauBeams& b)
{
    std::array<int, 5> count{};
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            float& pixel = a[pixel_index(i, j, nx)];
            const float s = pixel;
            // A deviation above the highest threshold keeps the pixel's own value from the padded
            // image.
            if (s > b.t[3]) {
                pixel = padded_at(p, nx, i + 4, j + 4);
                ++count[4];
                continue;
            }
            // The beam index is the number of thresholds the deviation exceeds. A deviation
            // between t[1] and t[2] gives k = 2, and one at or below t[0] gives beam 0.
            const std::size_t k = s > b.t[2] ? 3 : s > b.t[1] ? 2 : s > b.t[0] ? 1 : 0;
            ++count[k];
            const int h = b.hw[k];
            float sum = 0.0f;
            // A float running sum with fused multiply-add over the square of half width hw, then
            // division by the weight sum.
            for (int dy = -h; dy <= h; ++dy)
                for (int dx = -h; dx <= h; ++dx)
                    sum = std::fma(static_cast<float>(wat(b.w[k], dx, dy)), padded_at(p, nx, i + 4 + dx, j + 4 + dy), sum);
            pixel = sum / static_cast<float>(b.wsum[k]);
        }
    }
    return count;
}

// margin must come first, because varga1 then overwrites `a` with the 7 x 7 deviation map (r = 3)
// and the image survives only in `p`.
void vargau(std::span<float> a, std::span<float> p, int nx, int ny, float marv, std::FILE* log,
            std::string& desc)
{
    margin(a, p, nx, ny, marv);
    con::say({"HISTOGRAM OF S.D. IS BEING COMPUTED ..."});
    varga1(a, p, nx, ny, 3);
    double mean = 0, sd = 0;
    varga2(a, nx, ny, mean, sd);
    const VargauChoice c = vargau_ask();
    const VargauBeams beams = vargau_beams(c.sg, c.log_sd, mean, sd);
    con::line();
    vargau_list(c.sg, beams, log);
    con::line();
    con::say({"DATA ARE BEING SMOOTHED ..."});
    // The deviation map is in the image array, the pixels in the padded image.
    const std::array<int, 5> count = vargau_filter(a, p, nx, ny, beams);
    con::line();
    const std::string counts = "PIXELS: " + fmt::I(count[0], 6) + fmt::X(10) + fmt::I(count[1], 6) + fmt::X(11) +
                               fmt::I(count[2], 6) + fmt::X(11) + fmt::I(count[3], 6);
    con::line(counts + fmt::X(5) + fmt::I(count[4], 6));
    to_log(log, log_shift + counts + fmt::X(11) + fmt::I(count[4], 6));
    // desc records the beam and range names, cut to 40 characters.
    desc = text::fit("VarGau(S.D.);Beam=" + text::fit(c.beam_name, 6) + "  MODE=" + text::fit(c.range_name, 7), 40);
}

}  // namespace tambor::smooth
