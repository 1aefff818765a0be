// Kept as part of the collection, called by no program (only tests): fite, least2.
// Least squares of the profile-fitting program: the simultaneous
// (Levenberg-Marquardt) fit of the bulge plus exponential disk, the matrix
// inversion and linear solvers under it, and the error-ellipse fit.
//
// Points, parameters and results are 32-bit reals; weights, normal equations
// and curvature matrices are 64-bit reals.
#pragma once

#include <array>
#include <span>

#include "model.hpp"

namespace tambor::mufit {

// A square matrix of up to 10 x 10, m[i][j] is row i, column j; routines use
// its leading block.
using Square10 = std::array<std::array<double, 10>, 10>;
// An augmented linear system of up to 10 equations: row i holds the
// coefficients in columns 0 .. n-1 and the right-hand side in column n.
using System10 = std::array<std::array<double, 11>, 10>;

// Most Levenberg-Marquardt steps of one simultaneous fit.
inline constexpr int simlfit_max_steps = 999;
// Most rejected trials (each raising lambda tenfold) inside one step.
inline constexpr int curfit_max_rejections = 30;

// Simultaneous fit of the bulge plus exponential disk to the points (x = R,
// y = mu) with uncertainties sigma: Levenberg-Marquardt steps until no
// parameter changes by more than 0.0001, at most max_steps of them.  a holds
// the start parameters in and the fitted ones out; yfit receives the model at
// every point.  Prints the iteration lines and "   fitting error =", and
// returns the fitting error.
float simlfit(std::span<const float> x, std::span<const float> y, BulgeDisk& a,
              std::span<const float> sigma, std::span<float> yfit, int max_steps = simlfit_max_steps);

// One Levenberg-Marquardt step of the bulge plus disk model (galaxy) for the
// first nterms (1 .. 10) parameters of a (a holds at least 4 entries and at
// least nterms), with numerical derivative steps deltaa.  lambda is the
// damping, kept by the caller from step to step.  sigmaa receives the
// parameter uncertainties and yfit the model at every point; the result is the
// reduced chi-square of the returned parameters.  With no more points than
// parameters nothing changes and the result is 0.
float curfit(std::span<const float> x, std::span<const float> y, std::span<const float> sigmay,
             int nterms, int mode, std::span<float> a, std::span<const float> deltaa,
             std::span<float> sigmaa, float& lambda, std::span<float> yfit);

// Inverts the leading norder x norder block in place (Gauss-Jordan, full
// pivoting) and returns the product of the pivots; 0 when a zero pivot stopped
// the inversion, the matrix then left half transformed.
float matinv(Square10& array, int norder);

// Point weights of a weight mode: below 0 1/|y| (1 for y = 0), 0 all 1,
// above 0 1/sigmay^2.
void wgtcal(std::span<double> weight, std::span<const float> y, std::span<const float> sigmay, int mode);

// Central-difference derivatives of galaxy at radius r with respect to the
// first nterms parameters of a, with the steps deltaa.  a is changed during
// the call and restored.
void fderiv(float r, std::span<float> a, std::span<const float> deltaa, int nterms, std::span<float> deriv);

// Weighted sum of squared residuals divided by nfree; 0 when nfree is below 1.
float fchisq(std::span<const float> y, std::span<const float> sigmay, int nfree, int mode,
             std::span<const float> yfit);

// The same with the weights given (as wgtcal makes them), for many sums over
// the same points.
float fchisq(std::span<const float> y, std::span<const double> weight, int nfree, std::span<const float> yfit);

// Linear least squares through the normal equations.  a holds n rows of ncol
// (2 .. 11) values: the ncol-1 basis values and the right-hand side.  coef
// receives the ncol-1 solution values (all 0 after a failure) and err the mean
// absolute residual scaled to a standard deviation.  Returns 0, or -1 when the
// normal system is singular.
int least(std::span<const double> a, int ncol, std::span<double> coef, double& err);

// Solves the n (1 .. 10) equations of m by Gauss elimination with partial
// pivoting; m is overwritten.  Returns 0, or -1 (x all 0) when a pivot is
// below 1e-11 in magnitude.
int lnsys(System10& m, std::span<double> x, int n);

// least in 32-bit reals: a holds n rows of ncol values; the solver's status is
// not passed on.
void least2(std::span<const float> a, int ncol, std::span<float> coef, float& err);

// Fits an ellipse to the points (x, y).  ifix = 0 fits the centre as well,
// starting from (xc, yc), and writes it back; any other value holds the centre
// at (xc, yc).  major, minor are the semi-axes and angle is 90 degrees minus
// the direction of the major axis from the x axis towards the y axis (0 to
// 180).  err is the error measure of least.  ierr is 0 for an ellipse, -1 or
// -2 when the conic is none; major, minor and angle are then not written.
void fitell(std::span<const float> x, std::span<const float> y, float& xc, float& yc, int ifix,
            float& major, float& minor, float& angle, float& err, int& ierr);

// fitell with the centre held at the origin; on failure only ierr is written.
void fite(std::span<const float> x, std::span<const float> y, float& major, float& minor,
          float& angle, float& err, int& ierr);

}  // namespace tambor::mufit
