/*
 * Fits the bulge plus exponential disk, and ellipses, by least squares. simlfit repeats curfit,
 * one damped Gauss-Newton (Marquardt) step per call with central-difference derivatives, until no
 * parameter moves by more than 1e-4 or max_steps is reached. curfit builds on wgtcal for weights,
 * fchisq for the reduced chi-square and matinv for the scaled curvature matrix, and it carries
 * lambda from call to call. Linear fits go through least, which solves the normal equations with
 * lnsys, or through least2, its 32-bit twin. fitell and fite fit a conic to points with least and
 * turn it into semi-axes and an angle with conic_axes.
 */
#include "mufit1.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "console.hpp"
#include "edit.hpp"

namespace tambor::mufit {

namespace {

// Turns a mean absolute residual into a standard deviation for normally
// distributed residuals (about sqrt(pi / 2)).
constexpr double mad_to_sigma = 1.2533142064143372;
// The same factor in 32 bits, used by least2.
constexpr float mad_to_sigma4 = 1.2533137f;
// lnsys treats any pivot below this in magnitude as singular.
constexpr double lnsys_tiny = 1e-11;
// The simultaneous fit stops when no parameter changes by more than this.
constexpr float simlfit_change = 1.0e-4f;

// One progress line of simlfit: the step count, the four parameters and the chi-square of that
// step.
void iteration_line(int count, const BulgeDisk& a, float chisqr)
{
    std::string s = " it =" + fmt::I(count, 3) + "   parm =";
    for (float v : a)
        s += fmt::F(v, 10, 4);
    s += fmt::X(6) + "x2 =" + fmt::F(chisqr, 10, 6);
    con::line(s);
}

// Semi-axes and angle of the conic a x^2 + b y^2 + c x y = 1 (ierr 0), or
// ierr -1 / -2 when it is no ellipse.  The angle is 90 degrees minus the
// direction of the major axis, from 0 to 180.
int conic_axes(double a, double b, double c, double deg_per_rad, float& major, float& minor, float& angle)
{
    // The matrix [[a, c/2], [c/2, b]] has eigenvalues (a + b +- sq) / 2, so h is the reciprocal of
    // the larger one. An h that is not positive, NaN included, gives -1.
    const double sq = std::sqrt(c * c + (a - b) * (a - b));
    const double h = 2.0 / (a + b + sq);
    if (!(h > 0.0))
        return -1;
    double s1 = std::sqrt(h);                // 1 / sqrt(larger eigenvalue)
    const double k = a + b - 1.0 / (s1 * s1);  // smaller eigenvalue
    // A smaller eigenvalue that is not above 0 means a hyperbola or a degenerate conic, which
    // gives -2.
    if (!(k > 0.0))
        return -2;
    double s2 = 1.0 / std::sqrt(k);
    const double inv1 = 1.0 / (s1 * s1);
    const double inv2 = 1.0 / (s2 * s2);
    // The larger eigenvalue belongs to the shorter axis, so s2 is normally the longer one and the
    // swap makes s1 the major semi-axis. Example: a = 1, b = 0.25, c = 0 give s1 = 1 and s2 = 2,
    // so major is 2 and minor is 1.
    const bool exchanged = s2 > s1;
    if (exchanged)
        std::swap(s1, s2);

    // The denominator a - b + (difference of the eigenvalues) cancels when
    // a < b and c is small: for an ellipse whose major axis lies near the x
    // axis the fitted c is rounding noise, the difference is noise too, and
    // their quotient an arbitrary angle.  There it is taken in the equivalent
    // form c^2 / (sqrt(S) - (a - b)), which has no cancellation.
    const double denom = (a - b >= 0.0) ? a - b + inv1 - inv2 : c * c / (sq - (a - b));
    double phi;
    if (denom == 0.0) {
        // c = 0 and a <= b: a circle, or the major axis along x.
        phi = 90.0;
    } else {
        // Continuing the example: denom = 0.75 + 1 - 0.25 = 1.5 and atan(0) = 0. The exchange
        // turns this into -90 and the final +90 into 0, with the major axis along y.
        phi = std::atan(-c / denom) * deg_per_rad;
        if (exchanged)
            phi = phi >= 0.0 ? phi - 90.0 : phi + 90.0;
        phi += 90.0;
    }
    major = static_cast<float>(s1);
    minor = static_cast<float>(s2);
    angle = static_cast<float>(phi);
    return 0;
}

// The pieces of galaxy(), for evaluations that share some of them: the
// factors that depend on the parameters alone (Re and the central intensity
// of the disk), (R/Re)^(1/4) - 1, the bulge's light, the disk's fading.
struct ModelScales {
    float re = 0, disk0 = 0;
};
// Re is 10^a[0] and the disk's central intensity is 10^(-mu0/2.5). bulge_offset is NaN for r / Re
// below 0 through the square root.
ModelScales scales_of(std::span<const float> a) { return {std::pow(10.0f, a[0]), std::pow(10.0f, -(a[3] / 2.5f))}; }
float bulge_offset(float r, float re) { return std::sqrt(std::sqrt(r / re)) - 1.0f; }
float bulge_light(float mue, float t) { return std::pow(10.0f, mue / -2.5f - devc * t); }
float disk_fade(float r, float h) { return std::exp(-(r / h)); }

// galaxy() at every point x for the parameters a.
void model_at(std::span<const float> x, std::span<const float> a, std::span<float> yfit)
{
    const ModelScales sc = scales_of(a);
    for (std::size_t i = 0; i < x.size(); ++i)
        yfit[i] = magnitude(bulge_light(a[1], bulge_offset(x[i], sc.re)) + disk_fade(x[i], a[2]) * sc.disk0);
}

// The parameters of the central differences: each of the first four
// parameters one step up and one step down, with the factors they change.
struct Differences {
    int nterms = 0;
    std::array<float, 10> step{};
    std::array<float, 2> re{}, mue{}, h{}, disk0{};  // [0] a + step, [1] a - step
};

// Steps are copied for all nterms (at most 10), but only the first four parameters get changed
// factors.
Differences differences_of(std::span<const float> a, std::span<const float> deltaa, int nterms)
{
    Differences d;
    d.nterms = nterms;
    for (int j = 0; j < nterms; ++j)
        d.step[j] = deltaa[j];
    for (int j = 0; j < std::min(nterms, 4); ++j)
        for (int side = 0; side < 2; ++side) {
            const float v = side == 0 ? a[j] + deltaa[j] : a[j] - deltaa[j];
            if (j == 0) d.re[side] = std::pow(10.0f, v);
            if (j == 1) d.mue[side] = v;
            if (j == 2) d.h[side] = v;
            if (j == 3) d.disk0[side] = std::pow(10.0f, -(v / 2.5f));
        }
    return d;
}

// galaxy() at radius r and its central-difference derivatives as fderiv
// gives them: each changed parameter changes one or two factors of the
// model, the others are those of a itself.  Returns the model at a.
float model_and_derivatives(float r, std::span<const float> a, const ModelScales& sc, const Differences& d,
                            std::span<float> deriv)
{
    const float t = bulge_offset(r, sc.re);
    const float bulge = bulge_light(a[1], t);
    const float fade = disk_fade(r, a[2]);
    const float disk = fade * sc.disk0;
    const float model = magnitude(bulge + disk);
    for (int j = 0; j < d.nterms; ++j) {
        // Each parameter changes only the factor it enters: log Re the bulge offset, mu_e the
        // bulge level, h the disk fade and mu0 the disk's central intensity. Every other factor is
        // reused from a.
        std::array<float, 2> f{model, model};  // parameters beyond the fourth change nothing
        for (int side = 0; side < 2; ++side) {
            if (j == 0) f[side] = magnitude(bulge_light(a[1], bulge_offset(r, d.re[side])) + disk);
            if (j == 1) f[side] = magnitude(bulge_light(d.mue[side], t) + disk);
            if (j == 2) f[side] = magnitude(bulge + disk_fade(r, d.h[side]) * sc.disk0);
            if (j == 3) f[side] = magnitude(bulge + fade * d.disk0[side]);
        }
        // This is the same central difference fderiv takes, without a full galaxy() evaluation for
        // each side.
        deriv[j] = (f[0] - f[1]) / (2.0f * d.step[j]);
    }
    return model;
}

}  // namespace

// ---------------------------------------------------------------------------
// Simultaneous fit

float galaxy(float r, std::span<const float> a)
{
    const ModelScales sc = scales_of(a);
    // The same arithmetic as model_at for a single radius, so fitted and plotted models agree.
    return magnitude(bulge_light(a[1], bulge_offset(r, sc.re)) + disk_fade(r, a[2]) * sc.disk0);
}

float simlfit(std::span<const float> x, std::span<const float> y, BulgeDisk& a,
              std::span<const float> sigma, std::span<float> yfit, int max_steps)
{
    require(y.size() == x.size() && sigma.size() == x.size() && yfit.size() == x.size(),
            "simlfit: point arrays differ in length");
    const int npts = static_cast<int>(x.size());
    const int nterms = 4;
    // mode 1 weights each point by 1 / sigma^2. lambda starts at 0.001 and passes from step to
    // step through curfit, which multiplies or divides it by 10.
    const int mode = 1;
    float lambda = 0.001f;
    BulgeDisk previous = a;
    std::array<float, 4> sigmaa{};

    // The model at the start parameters: what the fitting error is measured
    // against when there are too few points for a step.
    model_at(x, a, yfit);

    int count = 0;
    float change = 0.0f;
    float chisqr = 0.0f;
    do {
        // The step of h is a tenth of its current value, so it is renewed on each pass. The other
        // steps stay fixed: 0.1 in log Re and 1 magnitude in mu_e and mu0.
        const std::array<float, 4> deltaa{0.1f, 1.0f, a[2] / 10.0f, 1.0f};
        chisqr = curfit(x, y, sigma, nterms, mode, a, deltaa, sigmaa, lambda, yfit);
        ++count;
        if (count == 1 || count % 10 == 0)
            iteration_line(count, a, chisqr);
        change = 0.0f;
        for (int j = 0; j < nterms; ++j) {
            // change is the largest absolute parameter change. A NaN change is kept, and since NaN
            // > simlfit_change is false, it ends the loop.
            const float d = std::fabs(a[j] - previous[j]);
            if (std::isnan(d) || d > change)
                change = d;
        }
        previous = a;
    } while (change > simlfit_change && count < max_steps);
    // The last step is printed here unless the loop already printed it as a tenth step.
    if (count % 10 != 0)
        iteration_line(count, a, chisqr);
    if (change > simlfit_change)
        con::line("   no convergence in" + fmt::I(count, 5) + " steps; last change =" + fmt::E(change, 11, 4));
    // With no more points than the four parameters, curfit returns 0 and changes nothing. The loop
    // then stops after one pass, and the error below is that of the start parameters.
    if (npts <= nterms)
        con::line("   too few points for a simultaneous fit: parameters unchanged");

    float sum = 0.0f;
    for (int i = 0; i < npts; ++i) {
        const float d = y[i] - yfit[i];
        sum += d * d;
    }
    // The error divides by the degrees of freedom npts - 4, kept at least 1: 4 points give the
    // square root of the plain sum.
    float divisor = static_cast<float>(npts - 4);
    if (divisor < 1.0f)
        divisor = 1.0f;
    const float fiterr = std::sqrt(sum / divisor);
    con::line("   fitting error =" + fmt::F(fiterr, 10, 4));
    return fiterr;
}

float curfit(std::span<const float> x, std::span<const float> y, std::span<const float> sigmay,
             int nterms, int mode, std::span<float> a, std::span<const float> deltaa,
             std::span<float> sigmaa, float& lambda, std::span<float> yfit)
{
    require(nterms >= 1 && nterms <= 10, "curfit: nterms must be 1 to 10");
    require(a.size() >= 4 && a.size() >= static_cast<std::size_t>(nterms) &&
                deltaa.size() >= static_cast<std::size_t>(nterms) &&
                sigmaa.size() >= static_cast<std::size_t>(nterms),
            "curfit: parameter arrays too short");
    require(y.size() == x.size() && sigmay.size() == x.size() && yfit.size() == x.size(),
            "curfit: point arrays differ in length");
    const int npts = static_cast<int>(x.size());
    // With no free point, 0 comes back and a, sigmaa, lambda and yfit stay as they were.
    const int nfree = npts - nterms;
    if (nfree <= 0)
        return 0.0f;

    std::vector<double> weight(npts);
    wgtcal(weight, y, sigmay, mode);

    // Gradient (rounded to 32 bits at every addition) and curvature matrix;
    // yfit receives the model at a.
    std::array<float, 10> beta{};
    Square10 alpha{};
    std::array<float, 10> deriv{};
    const ModelScales scales = scales_of(a);
    const Differences differences = differences_of(a, deltaa, nterms);
    for (int i = 0; i < npts; ++i) {
        yfit[i] = model_and_derivatives(x[i], a, scales, differences, deriv);
        const float residual = y[i] - yfit[i];
        for (int j = 0; j < nterms; ++j) {
            // beta is the weighted gradient of chi-square and alpha its curvature. alpha is built
            // on the lower triangle and mirrored afterwards.
            beta[j] = static_cast<float>(beta[j] + weight[i] * residual * deriv[j]);
            for (int k = 0; k <= j; ++k) {
                alpha[j][k] += weight[i] * deriv[j] * deriv[k];
                if (weight[i] == 0.0)
                    con::say({std::string_view("0-WEIGHT")});
            }
        }
    }
    for (int j = 0; j < nterms; ++j)
        for (int k = 0; k < j; ++k)
            alpha[k][j] = alpha[j][k];

    // The model at a is kept to restore if every trial is worse, and its chi-square is what each
    // trial is compared with.
    const std::vector<float> at_a(yfit.begin(), yfit.end());
    const float chisq1 = fchisq(y, sigmay, nfree, mode, yfit);

    // A parameter that moves no point's model (zero curvature) cannot be
    // scaled; it is held for this step instead of turning into 0/0.
    std::array<bool, 10> held{};
    for (int j = 0; j < nterms; ++j)
        held[j] = alpha[j][j] == 0.0;

    std::vector<float> b(a.begin(), a.end());
    Square10 array{};
    float chisqr = 0.0f;
    for (int rejected = 0;; ++rejected) {
        array = Square10{};
        // The curvature is scaled to a unit diagonal, and 1 + lambda on the diagonal moves the
        // step from Gauss-Newton (small lambda) towards a short gradient step (large lambda). A
        // held parameter keeps only its diagonal, so its trial value stays a[j].
        for (int j = 0; j < nterms; ++j)
            for (int k = 0; k < nterms; ++k)
                if (!held[j] && !held[k])
                    array[j][k] = alpha[j][k] / std::sqrt(alpha[j][j] * alpha[k][k]);
        for (int j = 0; j < nterms; ++j)
            array[j][j] = 1.0f + lambda;
        matinv(array, nterms);

        for (int j = 0; j < nterms; ++j) {
            // The trial parameters are a plus the inverse times beta, with the scaling undone.
            b[j] = a[j];
            for (int k = 0; k < nterms; ++k)
                if (!held[j] && !held[k])
                    b[j] = static_cast<float>(b[j] + beta[k] * array[j][k] / std::sqrt(alpha[j][j] * alpha[k][k]));
        }
        model_at(x, b, yfit);
        chisqr = fchisq(y, sigmay, nfree, mode, yfit);
        // A trial no worse than chisq1 is taken; each worse trial raises lambda tenfold and tries
        // again.
        if (!(chisqr > chisq1))
            break;
        // After curfit_max_rejections worse trials, a and sigmaa stay as they were, yfit gets the
        // model at a back, and lambda keeps its raised value.
        if (rejected == curfit_max_rejections) {
            // No trial is better however short: a is a minimum to the
            // precision of the model, and the step changes nothing.
            std::copy(at_a.begin(), at_a.end(), yfit.begin());
            return chisq1;
        }
        lambda *= 10.0f;
    }

    for (int j = 0; j < nterms; ++j) {
        a[j] = b[j];
        // sigmaa is read from the inverse of the matrix that has lambda on its diagonal.
        sigmaa[j] = static_cast<float>(std::sqrt(array[j][j] / alpha[j][j]));
    }
    // A taken step lowers lambda tenfold for the next call.
    lambda /= 10.0f;
    return chisqr;
}

// Gauss-Jordan inversion in place with full pivoting. It returns the product of the pivots, or 0
// as soon as the remaining block is all zeros, which leaves the array partly changed.
float matinv(Square10& array, int norder)
{
    require(norder >= 1 && norder <= 10, "matinv: the order must be 1 to 10");
    std::array<int, 10> ik{};
    std::array<int, 10> jk{};
    float det = 1.0f;
    for (int k = 0; k < norder; ++k) {
        // Largest element of the remaining block; the last of equal ones.
        double amax = 0.0;
        for (int i = k; i < norder; ++i)
            for (int j = k; j < norder; ++j)
                if (std::fabs(amax) <= std::fabs(array[i][j])) {
                    amax = array[i][j];
                    ik[k] = i;
                    jk[k] = j;
                }
        if (amax == 0.0)
            return 0.0f;

        const int i = ik[k];
        // Row i moves to k and the old row k goes to i with its sign changed; the closing loop
        // reverses these exchanges with the opposite negation.
        if (i > k)
            for (int j = 0; j < norder; ++j) {
                const double save = array[k][j];
                array[k][j] = array[i][j];
                array[i][j] = -save;
            }
        const int j = jk[k];
        if (j > k)
            for (int r = 0; r < norder; ++r) {
                const double save = array[r][k];
                array[r][k] = array[r][j];
                array[r][j] = -save;
            }

        // The elimination around pivot amax: column k is divided by -amax, the rest is updated,
        // row k is divided by amax, and the pivot is replaced by its reciprocal.
        for (int r = 0; r < norder; ++r)
            if (r != k)
                array[r][k] = -array[r][k] / amax;
        for (int r = 0; r < norder; ++r)
            for (int c = 0; c < norder; ++c)
                if (r != k && c != k)
                    array[r][c] += array[r][k] * array[k][c];
        for (int c = 0; c < norder; ++c)
            if (c != k)
                array[k][c] = array[k][c] / amax;
        array[k][k] = 1.0 / amax;
        det = static_cast<float>(det * amax);
    }

    // Undo the exchanges.
    for (int k = norder - 1; k >= 0; --k) {
        const int j = ik[k];
        if (j > k)
            for (int r = 0; r < norder; ++r) {
                const double save = array[r][k];
                array[r][k] = -array[r][j];
                array[r][j] = save;
            }
        const int i = jk[k];
        if (i > k)
            for (int c = 0; c < norder; ++c) {
                const double save = array[k][c];
                array[k][c] = -array[i][c];
                array[i][c] = save;
            }
    }
    return det;
}

void wgtcal(std::span<double> weight, std::span<const float> y, std::span<const float> sigmay, int mode)
{
    require(y.size() == weight.size() && (mode <= 0 || sigmay.size() == weight.size()),
            "wgtcal: arrays differ in length");
    for (std::size_t i = 0; i < weight.size(); ++i) {
        // mode < 0 gives statistical weights 1/|y|, with 1 for y = 0; mode 0 gives 1 for all
        // points; mode > 0 gives 1 / sigma^2, the only case that reads sigmay.
        if (mode < 0) {
            const double v = y[i];
            weight[i] = v > 0.0 ? 1.0 / v : v < 0.0 ? -1.0 / v : 1.0;
        } else if (mode == 0) {
            weight[i] = 1.0;
        } else {
            const double s = sigmay[i];
            weight[i] = 1.0 / (s * s);
        }
    }
}

void fderiv(float r, std::span<float> a, std::span<const float> deltaa, int nterms, std::span<float> deriv)
{
    // a is changed in place for each evaluation and restored, so it holds its own values again on
    // return. Parameters beyond the fourth do not enter galaxy() and get derivative 0.
    for (int j = 0; j < nterms; ++j) {
        const float v = a[j];
        const float d = deltaa[j];
        a[j] = v + d;
        const float f1 = galaxy(r, a);
        a[j] = v - d;
        deriv[j] = (f1 - galaxy(r, a)) / (2.0f * d);
        a[j] = v;
    }
}

float fchisq(std::span<const float> y, std::span<const float> sigmay, int nfree, int mode,
             std::span<const float> yfit)
{
    // Fewer than one free point gives 0 before the lengths are checked.
    if (nfree < 1)
        return 0.0f;
    require(yfit.size() == y.size(), "fchisq: arrays differ in length");
    std::vector<double> weight(y.size());
    wgtcal(weight, y, sigmay, mode);
    return fchisq(y, weight, nfree, yfit);
}

float fchisq(std::span<const float> y, std::span<const double> weight, int nfree, std::span<const float> yfit)
{
    if (nfree < 1)
        return 0.0f;
    require(yfit.size() == y.size() && weight.size() == y.size(), "fchisq: arrays differ in length");
    double chisq = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double d = static_cast<double>(y[i]) - yfit[i];
        chisq += weight[i] * (d * d);
    }
    // The weighted sum of squared residuals in double, divided by nfree: the reduced chi-square.
    return static_cast<float>(chisq / nfree);
}

// ---------------------------------------------------------------------------
// Linear least squares

int least(std::span<const double> a, int ncol, std::span<double> coef, double& err)
{
    // Each row of a holds ncol - 1 regressors followed by the observed value, and m coefficients
    // are fitted through the normal equations.
    require(ncol >= 2 && ncol <= 11, "least: ncol must be 2 to 11");
    require(a.size() % ncol == 0, "least: the design matrix is not whole rows");
    const int m = ncol - 1;
    require(coef.size() >= static_cast<std::size_t>(m), "least: coef too short");
    const std::size_t n = a.size() / ncol;
    auto at = [&](std::size_t k, int i) { return a[k * ncol + i]; };

    System10 normal{};
    std::array<double, 10> x{};
    // The normal matrix has m rows and m + 1 columns: sums of products of regressors, then, in the
    // last column, of each regressor with the observed value.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < ncol; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k)
                s += at(k, i) * at(k, j);
            normal[i][j] = s;  // column m: the right-hand side
        }
    // On a singular system lnsys sets x to 0, so coef is all 0 and err measures the data against a
    // zero fit. The status is passed on.
    const int ierr = lnsys(normal, x, m);
    for (int i = 0; i < m; ++i)
        coef[i] = x[i];

    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double fit = 0.0;
        for (int i = 0; i < m; ++i)
            fit += coef[i] * at(k, i);
        sum += std::fabs(at(k, m) - fit);
    }
    // err is the mean absolute residual scaled to a standard deviation.
    err = sum / static_cast<double>(n) * mad_to_sigma;
    return ierr;
}

int lnsys(System10& m, std::span<double> x, int n)
{
    require(n >= 1 && n <= 10 && x.size() >= static_cast<std::size_t>(n), "lnsys: n must be 1 to 10");
    // Gaussian elimination with partial pivoting on the augmented matrix, whose column n is the
    // right-hand side; for n = 1 no elimination is done.
    for (int k = 0; k < n - 1; ++k) {
        int p = k;
        double big = std::fabs(m[k][k]);
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(m[i][k]) > big) {
                big = std::fabs(m[i][k]);
                p = i;
            }
        if (p != k)
            for (int j = k; j <= n; ++j)
                std::swap(m[k][j], m[p][j]);
        // A pivot below lnsys_tiny zeroes x and returns -1.
        if (std::fabs(m[k][k]) < lnsys_tiny) {
            std::fill(x.begin(), x.begin() + n, 0.0);
            return -1;
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = m[i][k] / m[k][k];
            m[i][k] = 0.0;
            for (int j = k + 1; j <= n; ++j)
                m[i][j] -= m[k][j] * f;
        }
    }
    // Back substitution, from the last unknown up.
    x[n - 1] = m[n - 1][n] / m[n - 1][n - 1];
    for (int i = n - 2; i >= 0; --i) {
        double s = 0.0;
        for (int j = i + 1; j < n; ++j)
            s += m[i][j] * x[j];
        x[i] = (m[i][n] - s) / m[i][i];
    }
    return 0;
}

// The same fit as least, but with 32-bit sums and results. lnsys's status is not passed on, and a
// singular system leaves coef at 0.
void least2(std::span<const float> a, int ncol, std::span<float> coef, float& err)
{
    require(ncol >= 2 && ncol <= 11, "least2: ncol must be 2 to 11");
    require(a.size() % ncol == 0, "least2: the design matrix is not whole rows");
    const int m = ncol - 1;
    require(coef.size() >= static_cast<std::size_t>(m), "least2: coef too short");
    const std::size_t n = a.size() / ncol;
    auto at = [&](std::size_t k, int i) { return a[k * ncol + i]; };

    System10 normal{};
    std::array<double, 10> x{};
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < ncol; ++j) {
            // The sums are built in float before they enter the double normal matrix.
            float s = 0.0f;
            for (std::size_t k = 0; k < n; ++k)
                s += at(k, i) * at(k, j);
            normal[i][j] = s;
        }
    lnsys(normal, x, m);
    for (int i = 0; i < m; ++i)
        coef[i] = static_cast<float>(x[i]);

    err = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        float fit = 0.0f;
        for (int i = 0; i < m; ++i)
            fit += coef[i] * at(k, i);
        err += std::fabs(at(k, m) - fit);
    }
    err = err / static_cast<float>(n) * mad_to_sigma4;
}

// ---------------------------------------------------------------------------
// Ellipse fit

void fitell(std::span<const float> x, std::span<const float> y, float& xc, float& yc, int ifix,
            float& major, float& minor, float& angle, float& err, int& ierr)
{
    require(y.size() == x.size(), "fitell: x and y differ in length");
    const std::size_t n = x.size();
    double cx0 = xc;
    double cy0 = yc;
    ierr = 0;
    double a = 0, b = 0, c = 0;
    double e8 = 0.0;
    // With ifix 0, a full conic a dx^2 + b dy^2 + c dx dy + d dx + e dy = 1 is fitted about the
    // start centre; the last column of ones is the value fitted.
    if (ifix == 0) {
        std::vector<double> rows;
        rows.reserve(n * 6);
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = x[i] - cx0;
            const double dy = y[i] - cy0;
            rows.insert(rows.end(), {dx * dx, dy * dy, dx * dy, dx, dy, 1.0});
        }
        std::array<double, 5> coef{};
        const int status = least(rows, 6, coef, e8);
        a = coef[0];
        b = coef[1];
        c = coef[2];
        const double d = coef[3];
        const double e = coef[4];
        double sx = 0.0, sy = 0.0;
        // Without a solution the offset stays 0, so the centre stays the one passed in.
        if (status != 0) {
            con::say({std::string_view(" Center could not be calculated !")});
        } else {
            // The centre offset is where the conic's gradient vanishes, 2a sx + c sy + d = 0 and c
            // sx + 2b sy + e = 0, solved by Cramer's rule.
            const double det = 4.0 * a * b - c * c;
            sx = (c * e - 2.0 * b * d) / det;
            sy = (c * d - 2.0 * a * e) / det;
        }
        cx0 += sx;
        cy0 += sy;
        // With the origin moved to the centre, the conic becomes a X^2 + b Y^2 + c X Y = 1 + g,
        // where g is the quadratic form at the offset, so f = 1 / (1 + g) brings the right side
        // back to 1.
        const double g = a * sx * sx + b * sy * sy + c * sx * sy;
        const double f = 1.0 - g / (g + 1.0);
        a *= f;
        b *= f;
        c *= f;
    } else {
        // With the centre fixed, only the quadratic terms are fitted about (xc, yc), and xc and yc
        // come back unchanged.
        std::vector<double> rows;
        rows.reserve(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = x[i] - cx0;
            const double dy = y[i] - cy0;
            rows.insert(rows.end(), {dx * dx, dy * dy, dx * dy, 1.0});
        }
        std::array<double, 3> coef{};
        least(rows, 4, coef, e8);
        a = coef[0];
        b = coef[1];
        c = coef[2];
    }
    xc = static_cast<float>(cx0);
    yc = static_cast<float>(cy0);
    err = static_cast<float>(e8);
    // err is always written, but conic_axes writes major, minor and angle only when it returns 0;
    // otherwise they keep the values passed in.
    ierr = conic_axes(a, b, c, 180.0 / 3.141592653589, major, minor, angle);
}

// Fits a conic about the origin without linear terms. Unlike fitell, it writes err too only when
// an ellipse is found.
void fite(std::span<const float> x, std::span<const float> y, float& major, float& minor,
          float& angle, float& err, int& ierr)
{
    require(y.size() == x.size(), "fite: x and y differ in length");
    std::vector<double> rows;
    rows.reserve(x.size() * 4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        const double yi = y[i];
        rows.insert(rows.end(), {xi * xi, yi * yi, xi * yi, 1.0});
    }
    std::array<double, 3> coef{};
    double e8 = 0.0;
    least(rows, 4, coef, e8);
    float mj = 0, mn = 0, an = 0;
    // 57.29577 is degrees per radian in 32 bits.
    ierr = conic_axes(coef[0], coef[1], coef[2], 57.29577f, mj, mn, an);
    if (ierr == 0) {
        major = mj;
        minor = mn;
        angle = an;
        err = static_cast<float>(e8);
    }
}

}  // namespace tambor::mufit
