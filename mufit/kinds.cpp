/*
 * Turns a plot kind into plot data and decoration. It picks the store arrays of the x and y
 * quantities, copies points into the plot grids, derives default axis limits from the plotted
 * points, builds the axis titles and lists the fit label texts. plimit treats any nonzero mode as
 * the difference mode.
 */
#include "kinds.hpp"

#include <algorithm>
#include <cmath>

#include "field.hpp"

namespace tambor::mufit {

namespace {

// Truncation toward zero, as a 32-bit real; a value beyond every integer
// type (a -9.99e37 read as data) is already whole and stays as it is.
float trunc_int(float v) { return std::trunc(v); }

// Titles of x quantities 1 .. 8, indexed by kx - 1; quantity 8 has a title but no array.
constexpr std::array<std::string_view, 8> xttl = {
    "   Major Axis   R (arcsec)      ",
    "   Major Axis  log R (arcsec)   ",
    "  Major Axis  R (arcsec)\\u1/4   ",
    "  Mean Profile  R (arcsec)      ",
    "  Mean Profile  log R (arcsec)  ",
    " Mean Profile  R (arcsec)\\u1/4  ",
    "    \\gm  (mag arcsec\\u-2\\d)     ",
    "        R(E-W)  (arcsec)        ",
};

}  // namespace

XArrays x_arrays(const Store& s)
{
    return {&s.r, &s.logr, &s.r4, &s.rmean, &s.logrmean, &s.r4mean, &s.mu};
}

YArrays y_arrays(const Store& s) { return {&s.mu, &s.ell, &s.pa}; }

void loadxy(Grid& x, Grid& y, const XArrays& xq, const YArrays& yq, int kx, int ky, int i, int k,
            int j, int m)
{
    // x takes profile m and y takes curve k at the same point j. kx 8, or any other value outside
    // 1 .. 7, writes no x.
    if (kx >= 1 && kx <= 7) x(i, k) = (*xq[static_cast<std::size_t>(kx - 1)])(j, m);
    if (ky >= 0 && ky <= 2) y(i, k) = (*yq[static_cast<std::size_t>(ky)])(j, k);
}

Limits plimit(const Grid& x, const Grid& y, std::span<const int> npts, int nplot, int kx, int ky,
              int mode)
{
    // Seeded from point 1 of curve 1, which counts even when every npts is zero.
    float xmin = x(1, 1), xmax = x(1, 1), ymin = y(1, 1), ymax = y(1, 1);
    for (int k = 1; k <= nplot; ++k) {
        const int n = std::min(npts[static_cast<std::size_t>(k - 1)], max_points);
        for (int j = 1; j <= n; ++j) {
            xmin = std::min(xmin, x(j, k));
            xmax = std::max(xmax, x(j, k));
            ymin = std::min(ymin, y(j, k));
            ymax = std::max(ymax, y(j, k));
        }
    }
    Limits l;
    l.xlo = 0.0f;
    if (kx == 2 || kx == 5) l.xlo = -1.0f;
    // Half-unit steps: xmin 17.3 and xmax 24.2 give 16.5 and 24.5.
    if (kx == 7) l.xlo = (trunc_int(2.0f * xmin) - 1.0f) / 2.0f;
    l.xhi = (trunc_int(2.0f * xmax) + 1.0f) / 2.0f;
    if (mode == 0) {
        // The brightness axis puts faint values at the bottom: ymin 17.8 and ymax 25.3 give ytop
        // 17 and ybot 26. A top of 0 becomes -0.2 before the clamps to -1 and 30.
        if (ky == 0) {
            l.ytop = trunc_int(ymin);
            if (l.ytop == 0.0f) l.ytop = -0.2f;
            l.ybot = trunc_int(ymax) + 1.0f;
            if (l.ytop < -1.0f) l.ytop = -1.0f;
            if (l.ybot > 30.0f) l.ybot = 30.0f;
        } else if (ky == 1) {
            l.ytop = -0.1f;
            l.ybot = 1.1f;
        } else {
            l.ytop = 180.0f;
            l.ybot = 0.0f;
        }
    } else {
        if (ky == 0) {
            // Nearest 0.05 plus a 0.05 margin: ymax 0.31 gives 6.7, truncated to 6, so ybot is
            // 0.35.
            l.ytop = trunc_int(ymin / 0.05f + 0.5f) * 0.05f - 0.05f;
            l.ybot = trunc_int(ymax / 0.05f + 0.5f) * 0.05f + 0.05f;
        } else if (ky == 1) {
            // Symmetric about zero from the larger extent, at least 0.1, cut down to tenths and to
            // at most 1.
            float t = std::max({ymax, -ymin, 0.1f});
            t = trunc_int(t / 0.1f) * 0.1f;
            l.ytop = std::min(t, 1.0f);
            l.ybot = std::max(-t, -1.0f);
        } else {
            // Each side is at least 10 degrees from zero, rounded to the nearest ten and capped at
            // 90; ymin -37 gives -40.
            const float u = std::max(ymax, 10.0f);
            l.ytop = std::min(trunc_int(u / 10.0f + 0.5f) * 10.0f, 90.0f);
            const float v = std::min(ymin, -10.0f);
            l.ybot = std::max(trunc_int(v / 10.0f - 0.5f) * 10.0f, -90.0f);
        }
    }
    return l;
}

Titles titlax(int mode, int kx, int ky, std::string_view band1, std::string_view band2)
{
    const std::string b1 = text::fit(band1, 1), b2 = text::fit(band2, 1);
    const std::array<std::string, 6> yttl = {
        "  \\gm(" + b1 + ")" + text::blank(8),
        "   Ellipticity  ",
        " Position Angle ",
        " \\gD\\gm (" + b1 + "-" + b2 + ")" + text::blank(3),
        "   delta Ellip. ",
        "   delta  P.A.  ",
    };
    Titles t;
    // at() makes kx outside 1 .. 8, or an index 3 * mode + ky outside 0 .. 5, throw
    // std::out_of_range; mode 1 takes the difference titles 3 .. 5.
    t.x = text::fit(std::string(xttl.at(static_cast<std::size_t>(kx - 1))) + text::blank(8), 40);
    t.y = text::fit(yttl.at(static_cast<std::size_t>(3 * mode + ky)) + text::blank(24), 40);
    return t;
}

std::vector<PlacedText> pltpar_texts(int star, int model, const std::array<std::string, 4>& fit,
                                     std::string_view star_label,
                                     const std::array<std::string, 4>& errors,
                                     std::string_view error_switch)
{
    std::vector<PlacedText> out;
    // A star label replaces every fit text.
    if (star > 0) {
        out.push_back({15.0f, 1.5f, 1.0f, std::string(star_label)});
        return out;
    }
    const bool with_errors = error_switch == "yes";
    if (model > 0) {
        out.push_back({14.0f, 1.5f, 1.0f, fit[0]});
        out.push_back({14.0f, 2.5f, 1.0f, fit[1]});
        // Error labels appear only when the switch is exactly "yes". They are drawn at half
        // height, half a row below their fit label and further right.
        if (with_errors) {
            out.push_back({17.0f, 2.0f, 0.5f, errors[0]});
            out.push_back({17.0f, 3.0f, 0.5f, errors[1]});
        }
    }
    // Model 2 or more adds the disk's two labels below the first pair.
    if (model >= 2) {
        out.push_back({14.0f, 3.5f, 1.0f, fit[2]});
        out.push_back({14.0f, 4.5f, 1.0f, fit[3]});
        if (with_errors) {
            out.push_back({17.0f, 4.0f, 0.5f, errors[2]});
            out.push_back({17.0f, 5.0f, 0.5f, errors[3]});
        }
    }
    return out;
}

}  // namespace tambor::mufit
