/*
 * Builds the Gaussian star profile and its caption: star_profile fills four parallel vectors point
 * by point from one magnitude drop d, and star_label formats the width for the legend.
 */
#include "plot/star.hpp"

#include <cmath>

#include "edit.hpp"
#include "field.hpp"

namespace tambor::plot {

namespace {
constexpr float gauss_mag = 0.542868f;  // 2.5 log10(e) / 2
constexpr float mag_step = 0.04f;
constexpr float first_offset = 0.001f;
constexpr std::size_t label_width = 25;
}  // namespace

bool star_sigma_ok(float sigma) { return sigma > 0.0001f && sigma <= 10.0f; }

StarProfile star_profile(float sigma, float mu0, int npoints)
{
    StarProfile s;
    // A zero or negative npoints gives four empty vectors.
    const auto n = static_cast<std::size_t>(npoints > 0 ? npoints : 0);
    s.r.resize(n);
    s.logr.resize(n);
    s.r4.resize(n);
    s.mu.resize(n);
    const float k = gauss_mag / (sigma * sigma);
    for (std::size_t j = 0; j < n; ++j) {
        const float d = j == 0 ? first_offset : mag_step * static_cast<float>(j);
        // With sigma 1, K is 0.542868, so point 1 (d = 0.04) lies at R = sqrt(0.04 / 0.542868),
        // about 0.271.
        const float r = std::sqrt(d / k);
        s.r[j] = r;
        s.logr[j] = std::log10(r);
        // Two square roots give R^(1/4).
        s.r4[j] = std::sqrt(std::sqrt(r));
        s.mu[j] = mu0 + d;
    }
    return s;
}

std::string star_label(float sigma)
{
    return text::fit("\\gs\\dstar \\u= " + fmt::F(sigma, 5, 2) + "\"", label_width);
}

}  // namespace tambor::plot
