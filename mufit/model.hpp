// The light-profile model of the profile-fitting program: its constants, the
// parameters of the bulge plus exponential disk, the conversions between
// magnitude and intensity, and the model magnitude itself.  Both numerical
// parts build on this: the least squares (mufit1) and the models with their
// error contour (mufit2).  The contour builds on the least squares, one way:
// it takes their chi-square, weights and ellipse fit (fchisq, wgtcal,
// fitell), and the least squares take nothing from it.
//
// Radii R are in the profile's unit (arcseconds), surface brightness mu in
// magnitudes per square arcsecond; the intensity of a magnitude m is
// 10^(-m/2.5).  Model arithmetic is in 32-bit reals.
#pragma once

#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

namespace tambor::mufit {

// Change of log10 intensity of the de Vaucouleurs law per unit of (R/Re)^(1/4) - 1.
inline constexpr float devc = 3.3307128f;
// The same in magnitudes: the law mu = mu_e + dev ((R/Re)^(1/4) - 1).
inline constexpr float dev = 2.5f * devc;
// Magnitudes per scale length of the exponential disk (2.5 / ln 10, rounded).
inline constexpr float expc = 1.0857f;

// Parameters of the bulge plus exponential disk, in this order:
// log10 Re, mu_e, h, mu0.
using BulgeDisk = std::array<float, 4>;

// The intensity of a magnitude, and the magnitude of an intensity.
inline float intensity(float mag) { return std::pow(10.0f, -(mag / 2.5f)); }
inline float magnitude(float light) { return -2.5f * std::log10(light); }

// The bulge plus exponential disk magnitude at radius r for the parameters a
// (the first four entries).  NaN for r / Re below 0; h = 0 gives no disk light.
float galaxy(float r, std::span<const float> a);

// Refuses arguments a numerical routine cannot take (std::invalid_argument).
inline void require(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

}  // namespace tambor::mufit
