// Plot kinds of mufit: the plot kind's units digit is the x quantity and its
// tens digit the y quantity.
//
//   x quantity  1 R, 2 log R, 3 R^(1/4) of the major-axis profile,
//               4 R, 5 log R, 6 R^(1/4) of the mean profile,
//               7 surface brightness, 8 the E-W value
//   y quantity  0 surface brightness, 1 ellipticity, 2 position angle
//               (their differences in the difference mode)
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "state.hpp"

namespace tambor::mufit {

// The arrays of the x quantities 1 .. 7 and of the y quantities 0 .. 2.
using XArrays = std::array<const Grid*, 7>;
using YArrays = std::array<const Grid*, 3>;

// The store's arrays in the order of the quantities.
XArrays x_arrays(const Store& s);
YArrays y_arrays(const Store& s);

// X(i,k) := point j of profile m of x quantity kx; Y(i,k) := point j of
// curve k of y quantity ky.  A quantity out of range leaves its array alone.
void loadxy(Grid& x, Grid& y, const XArrays& xq, const YArrays& yq, int kx, int ky, int i, int k,
            int j, int m);

// The default plot limits of the first npts(k) points of curves 1 .. nplot.
Limits plimit(const Grid& x, const Grid& y, std::span<const int> npts, int nplot, int kx, int ky,
              int mode);

// The axis titles (40 characters each) of a MODE, x quantity 1 .. 8 and y
// quantity 0 .. 2; bands are the band letters of profiles 1 and 2.
struct Titles {
    std::string x, y;
};
Titles titlax(int mode, int kx, int ky, std::string_view band1, std::string_view band2);

// What pltpar writes, with the position of each text in frame units (a/20 of
// the width from the left, b/15 of the height from the top) and its height.
struct PlacedText {
    float a = 0, b = 0;
    float height = 1.0f;
    std::string text;
};
std::vector<PlacedText> pltpar_texts(int star, int model, const std::array<std::string, 4>& fit,
                                     std::string_view star_label,
                                     const std::array<std::string, 4>& errors,
                                     std::string_view error_switch);

}  // namespace tambor::mufit
