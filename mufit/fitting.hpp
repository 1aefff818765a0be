// mufit's fitting dialogue (command "v"): the de Vaucouleurs law fitted as a
// straight line of mu against R^(1/4), or a bulge plus exponential disk by
// iterative decomposition and, when the user agrees, the simultaneous fit;
// with the error estimation switch "yes" also the error contour, its error
// ellipse and the error summary.  Also the fitting-range marks of the plot.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mufit2.hpp"
#include "state.hpp"

namespace tambor::mufit {

// Fitting ranges: range[i][k] is the limit of range k (0 the de Vaucouleurs
// or bulge range, 1 the disk range) in scale i (0 R, 1 log10 R, 2 R^(1/4)).
using Ranges = std::array<std::array<float, 2>, 3>;

// Least number of decomposition iterations, and the change of (log Re, mu_e,
// h, mu0) summed at which it stops.
inline constexpr int decomposition_min_iterations = 50;
inline constexpr float decomposition_limit = 0.0003f;
// Most decomposition iterations; the values of the last one are kept and a
// line says that the change did not settle.
inline constexpr int decomposition_max_iterations = 1000;

// The result of the iterative decomposition of a bulge plus exponential disk.
struct Decomposition {
    float a = 0, b = 0;           // bulge line mu = a R^(1/4) + b
    float s = 0, mu0 = 0, h = 0;  // disk line mu = s R + mu0, h = expc / s
    float logre = 0, mue = 0, re = 0;
    float bulge_sigma = 0, disk_sigma = 0;
    float sigma_b = 0;            // standard error of b
    int nb = 0, nd = 0;           // points of the last bulge and disk fits
    int iterations = 0;
};

// Alternating fits of the disk to the light the bulge leaves (points of range
// 2 in R) and of the bulge to the light the disk leaves (points of range 1),
// from the bulge line a, b (0, 0: no bulge yet), until the summed change of
// (log Re, mu_e, h, mu0) is at most decomposition_limit after at least
// decomposition_min_iterations; at max_iterations it stops with a line saying
// so and keeps the last values.
Decomposition decompose(std::span<const float> r, std::span<const float> mu, const Ranges& lo, const Ranges& hi,
                        float a, float b, int max_iterations = decomposition_max_iterations);

// The model of a bulge plus disk fit on its points and the fit's error.
struct Refinement {
    std::vector<float> model;  // mu of the model at each point
    float fiterr = 0;
};

// The last step of a bulge plus disk fit on the points (r, mu) sorted by r,
// from the decomposition d: simultaneous, the Levenberg-Marquardt fit of the
// four parameters from d, every point weighted alike by the two line fits'
// errors combined, written back into d with the lines derived from them (the
// fit's lines printed); otherwise d's own model and its error with n - 4
// degrees of freedom (at least 1), d unchanged.
Refinement refine(Decomposition& d, std::span<const float> r, std::span<const float> mu, bool simultaneous);

// The three model curves of a bulge plus disk (bulge line a, b in R^(1/4),
// disk line s, mu0 in R) at u = 0.02 i (0.1 i when h is above 500),
// i = 1 .. 500; true when the disk is brighter than the bulge somewhere.
bool bulge_disk_curves(ModelCurves& c, float a, float b, float s, float mu0, float h);

// Fit labels 3 and 4: the scale length (no decimals from 1000 on) and the
// central brightness of the disk.
std::array<std::string, 2> disk_labels(float h, float mu0);

// The fitting dialogue on the plotted points (p.x, p.y; npts[k-1] points of
// curve k = 1 .. nprof) for the plot kind p.kind.  Writes the model flag, the
// fitting ranges, the model curves, the fit labels, the fit error labels and
// (with the error estimation switch "yes") the fit result vector of p; a model
// that does not suit the plot kind changes nothing.  Contour records go to
// `records`.
void fit(PlotState& p, std::span<const int> npts, int nprof, std::string_view errors, ContourRecords& records);

// Completes range k (1 or 2) in its three scales: mode 1 from its R values,
// mode 3 from its R^(1/4) values; any other mode changes nothing.
void fcalc(Ranges& lo, Ranges& hi, int mode, int k);

// One fitting-range mark: an arrow (marker 30 up, 31 down) at (x, y).
struct RangeMark {
    float x = 0, y = 0;
    int marker = 0;
};

// The marks of the first nrange ranges (at most 2) in the scale of the x
// quantity kx (2, 5 log10 R; 3, 6 R^(1/4); else R): for each range, upward
// arrows at both limits 0.1 below the top edge ytop, then downward arrows 0.1
// above the bottom edge ybot.
std::vector<RangeMark> range_marks(const Ranges& lo, const Ranges& hi, float ytop, float ybot, int kx,
                                   int nrange);

// Orders the points (x, y) by increasing x; among equal x the one that stood
// last comes first.  Any x value is ordered, NaN last.
void sort(std::vector<float>& x, std::vector<float>& y);

// The half-widths of the error ellipse along the log10 Re axis on the two
// sides of the best fit (0, 0): the largest offset of log Re on the ellipse
// (the upper error) and minus the smallest (the lower error).
struct LogReErrors {
    float upper = 0, lower = 0;
};
LogReErrors logre_errors(const ErrorEllipse& e);

}  // namespace tambor::mufit
