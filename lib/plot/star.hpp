// The profile of a Gaussian star, drawn over galaxy profiles to show how far
// the seeing reaches.
//
// A Gaussian of width sigma (arcseconds) falls by d magnitudes at radius
// R = sqrt(d / K), K = 0.542868 / sigma^2 (0.542868 = 2.5 log10(e) / 2).  The
// profile steps d from 0 by 0.04 magnitudes (the first point at d = 0.001, as
// R = 0 has no logarithm) and is anchored at a given surface brightness.
#pragma once

#include <string>
#include <vector>

namespace tambor::plot {

struct StarProfile {
    std::vector<float> r;     // R (arcsec)
    std::vector<float> logr;  // log10 R
    std::vector<float> r4;    // R^(1/4)
    std::vector<float> mu;    // surface brightness, mu0 + d
};

// Widths above 0.0001 and up to 10 arcseconds draw a star; others switch it off.
bool star_sigma_ok(float sigma);

// `npoints` points of the star of width sigma whose centre has surface
// brightness mu0 (32-bit arithmetic throughout).
StarProfile star_profile(float sigma, float mu0, int npoints);

// The star's caption, 25 characters: "\gs\dstar \u= ", sigma as F5.2, and a
// double-quote sign (arcseconds), padded with blanks.
std::string star_label(float sigma);

}  // namespace tambor::plot
