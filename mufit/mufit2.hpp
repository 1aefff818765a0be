// Light-profile models of the profile-fitting program and the error contour of
// their fits.
//
// Radii R are in the profile's unit (arcseconds), u = R^(1/4), surface
// brightness mu in magnitudes per square arcsecond.  The intensity of a
// magnitude m is 10^(-m/2.5).  Model arithmetic is in 32-bit reals; sums of
// the straight-line fits are in 64-bit reals.
//
// De Vaucouleurs law:  mu(R) = mu_e + 2.5 devc ((R/Re)^(1/4) - 1), the straight
//   line mu = A u + B with A = 2.5 devc / Re^(1/4) and B = mu_e - 2.5 devc.
// Exponential disk:    mu(R) = mu0 + expc R / h, the line mu = s R + mu0, s = expc / h.
// Bulge plus disk:     both added in intensity.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"
#include "readfiles.hpp"
#include "subio.hpp"

namespace tambor::mufit {

// An unweighted straight line y = slope x + intercept with its scatter.
struct LineFit {
    float slope = 0;
    float intercept = 0;
    float sigma = 0;            // square root of residuals^2 / max(n - 2, 1)
    float sigma_slope = 0;
    float sigma_intercept = 0;
};

// Least-squares straight line through the points (x, y), summed in 64-bit reals.
// When every x is the same, the free-format line " N=" n is printed and the
// results are not finite; no points at all give NaN everywhere, silently.
LineFit les1(std::span<const float> x, std::span<const float> y);

// Which component subtra removes.
enum class Component {
    bulge = 1,  // the points are (R, mu) and the line is mu = slope u + intercept in u = R^(1/4)
    disk = 2,   // the points are (u, mu) and the line is mu = slope R + intercept in R = u^4
};

// Removes the line's light from the points in intensity and keeps, in their
// order, only the points left with positive intensity, their mu replaced by
// the magnitude of what is left; x is kept in the scale it came in.  A bulge
// line 0, 0 means "no bulge yet" and changes nothing.
void subtra(std::vector<float>& x, std::vector<float>& mu, float slope, float intercept, Component which);

// ---------------------------------------------------------------------------
// Error contour

// Direction table of the contour: 92 angles in degrees, none along the
// log10 Re axis.
std::array<float, 92> angmesh();

// Most degrees of freedom for which crtchi extrapolates its nodes; beyond,
// the cubic through the last nodes runs away from the chi-square quantile.
inline constexpr int crtchi_last_extrapolated = 250;

// The limit chi-squared value for dof degrees of freedom at a confidence level
// of 68, 90, 95 or 99 %, printed as " limit chi-squared value = ..." and an
// empty line.  Tabled up to 50 degrees of freedom, interpolated between nodes
// up to 200, extrapolated from the last nodes up to crtchi_last_extrapolated,
// and beyond that the chi-square quantile divided by the degrees of freedom
// (Wilson-Hilferty).  Fewer than 1 degree of freedom is taken as 1, with a
// line saying so; any other level ends the run (Failure).
float crtchi(int dof, int level);

// The contour records file ChiEll.dat.  The caller keeps one for the whole
// run: the first record written empties the file, later records of every
// analysis follow it, and the file stays open until the object goes.  While
// it is open the run holds an advisory lock on it, so that two runs in one
// folder never mix their records.
struct ContourRecords {
    std::string path = "ChiEll.dat";
    TextFile file;
    // The files the run read (none when null): ChiEll.dat is never one of them.
    const inputs::ReadFiles* read = nullptr;
    // This run writes no records: another run holds the file, it is a file
    // the run read, it is not a plain file, or it cannot be opened.
    bool off = false;
};

// Appends one record (a line without its line end); opens the file first when
// it is not open yet.  An open file that cannot be emptied or written ends
// the run (Failure).  When another run holds the file, the name leads to a
// file this run read, or to anything but a plain file (a FIFO, a device, a
// folder), or the file cannot be created or opened for writing (the system's
// reason in parentheses), nothing is written, now or later in the run, and
// one line says so:
//   " Another run is writing ChiEll.dat: this run writes no contour records"
//   " ChiEll.dat is a file this run read: this run writes no contour records"
//   " ChiEll.dat is not a plain file: this run writes no contour records"
//   " ChiEll.dat cannot be created (No such file or directory): this run writes no contour records"
//   " ChiEll.dat cannot be written (Permission denied): this run writes no contour records"
void put_record(ContourRecords& records, std::string_view line);

// The error ellipse in the plane of offsets (offset of log10 Re, offset of
// mu_e) from the best fit: centre, semi-axes, and the direction of the major
// axis in degrees from the log10 Re axis towards the mu_e axis (-90 to 90).
struct ErrorEllipse {
    float xc = 0;
    float yc = 0;
    float minor = 0;
    float major = 0;
    float angle = 0;
};

// What an error-contour analysis ended with.  Only `ellipse` writes the
// ellipse; every other outcome leaves it as it was.
enum class ContourResult {
    ellipse,     // contour traced, ellipse fitted
    no_contour,  // best fit already above the limit, or no scatter to measure
    open,        // the limit was not reached along some direction
    no_ellipse,  // the contour points do not lie on an ellipse
};

// Most step doublings along one direction before the direction counts as open.
inline constexpr int contour_max_doublings = 20;
// Most chi-square evaluations of the bisection along one direction.
inline constexpr int contour_max_bisections = 150;

// Reduced chi-square (weights 1/sigma^2, nfree degrees of freedom) of the de
// Vaucouleurs law offset by step (cs, sn) in (log10 Re, mu_e) from (logre, mue).
float chival(std::span<const float> mu, std::span<const float> u, std::span<const float> sigma,
             float step, float sn, float cs, float mue, float logre, int nfree);

// The error contour of a de Vaucouleurs fit (u = R^(1/4), mu) with effective
// radius re (not its logarithm) and effective brightness mue.  On entry
// ell.xc, ell.yc are the start centre of the ellipse fit.  chi0 receives the
// best fit's mean squared residual.  The degrees of freedom of the limit are
// npts - 2 - nsub.  Writes 92 contour records.
ContourResult dvchi(std::span<const float> u, std::span<const float> mu, float re, float mue,
                    ErrorEllipse& ell, float& chi0, int level, int nsub, ContourRecords& records);

// Reduced chi-square (weights 1/sigma^2, npts - 4 degrees of freedom) of the
// bulge plus disk whose bulge is offset by step (cs, sn) from (logre, mue).
// With refit the disk is fitted again to the light the bulge leaves (ndisk
// caps the disk points); otherwise the disk is h, mu0.
float chival2(std::span<const float> mu, std::span<const float> r, std::span<const float> sigma,
              float step, float sn, float cs, float mue, float logre, float h, float mu0,
              int ndisk, bool refit);

// The error contour of the bulge parameters of a bulge plus disk fit: points
// (r, mu), the best fit's magnitude at every point (model), the fitted re (not
// its logarithm), mue, h, mu0, and ndisk disk points of the decomposition.
// With refit the disk is fitted again at every offset; after too many
// collapsed bisections the contour is traced again with the disk fixed and
// refit is set to false.  Degrees of freedom of the limit: npts - 4 - nsub.
ContourResult dvchi2(std::span<const float> r, std::span<const float> mu, std::span<const float> model,
                     float re, float mue, float h, float mu0, int ndisk, ErrorEllipse& ell,
                     float& chi0, int level, int nsub, bool& refit, ContourRecords& records);

}  // namespace tambor::mufit
