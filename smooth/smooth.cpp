/*
 * Carries the dialogue of a smooth run (the output name, the margin value, the mode menu and each
 * mode's questions) and hands the image array a and the padded image p to the filters. run_mode is
 * called after margin_value and takes its result as marv; it returns the history line of modes 1
 * and 4. Reduction smoothing asks for its three parameters, clamps them to their ranges and runs
 * rdsmth_steps. Those steps share the two arrays: the reduced image sits at the front of p, a
 * serves as its padded image, and the expansion then rewrites a.
 */
#include "smooth.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "subguty.hpp"
#include "submtxop.hpp"

namespace tambor::smooth {

void ask_output_name(const Args& args, std::string& name, int& status)
{
    clargn(args, 2, "output image name", name, status);
    // A name read from the arguments is checked only once, and one that names no plain file ends
    // the run instead of being asked again.
    if (status == arg_read) {
        const std::string fault = output_name_fault(extend(text::trim(name), "fits"));
        if (!fault.empty()) fail(fault);
        return;
    }
    // Asked until the answer names a plain file; each question takes a line,
    // so the end of the input ends the questions.
    for (;;) {
        con::put("Enter       output   image name: ");
        text::assign(name, "");
        con::read_name("output image name", name);
        const std::string fault = output_name_fault(extend(text::trim(name), "fits"));
        if (fault.empty()) break;
        con::say({fault});
    }
    // The name came from the prompt, so the status left by clargn is cleared.
    status = 0;
}

float margin_value(std::span<const float> a, int nx, int ny, std::span<float> work)
{
    float marv = 0.0f;
    int code = 0;
    marval(a, nx, ny, marv, work.first(padded_size(nx, ny)), code);
    // Any code other than mv_done is reported, but only codes from mv_too_small upward replace the
    // margin value with the plain mean.
    if (code != mv_done) con::say({"MARVAL(RC)=", code});
    if (code >= mv_too_small) marv = marmean(a, nx, ny);
    return marv;
}

int ask_mode()
{
    con::line();
    for (std::string_view l : {"*---------- SELECT MODE OF SMOOTHING -----------*",
                               "|  1: VARIABLE-WIDTH GAUSSIAN BEAM (INTENSITY)  |",
                               "|  2: GAUSSIAN BEAM FILTER                      |",
                               "|  3: REDUCTION SMOOTHING                       |",
                               "|  4: MEDIAN FILTER                             |",
                               "*-----------------------------------------------*"})
        con::say({l});
    con::put("  Enter menu number (<1>/2/3/4) ===> ");
    const char answer = con::read_first("menu number");
    con::line();
    // Only the first character of the answer counts, and anything but 2, 3 or 4, an empty answer
    // included, picks mode 1.
    switch (answer) {
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    default: return 1;
    }
}

std::string mode_line(int mode)
{
    switch (mode) {
    case 2: return "MODE: Gauusian beam filter";
    case 3: return "MODE: Reduction smoothing";
    case 4: return "MODE: Asymp. median filter";
    default: return "MODE: Variable Guss. beam (intensity)";
    }
}

std::string run_mode(int mode, std::span<float> a, std::span<float> p, int nx, int ny, float marv,
                     Pattern& w)
{
    switch (mode) {
    case 2: {
        int hw = 0, wsum = 0;
        std::string desc = text::blank(40);
        // crtflt sets the pattern w, its half width hw and its weight sum wsum, which fltr2d
        // needs; the description is not recorded, so mode 2 returns an empty line.
        crtflt(w, hw, wsum, desc);
        con::say({"Data are being smoothed ..."});
        fltr2d(a, p, nx, ny, marv, w, hw, wsum);
        return {};
    }
    case 3:
        rdsmth(a, nx, ny, p, w);
        return {};
    case 4: {
        // Half widths start outside 1..4, so an answer that gives none is asked again.
        int iw = 0, jw = 0;
        do {
            con::put("Enter half width of filter (iw,jw; max. 4) ===> ");
            con::read("half width of filter", iw, jw);
        } while (iw < 1 || iw > 4 || jw < 1 || jw > 4);
        con::say({"DATA ARE BEING SMOOTHED ..."});
        mdflij(a, p, nx, ny, marv, iw, jw);
        // With iw = 3 and jw = 2 the line reads "Half width = 3 x 2", each width in a field of two
        // characters.
        return "Half width =" + fmt::I(iw, 2) + " x" + fmt::I(jw, 2);
    }
    default: {
        con::put("Enter threshold value of intensity ===> ");
        // The threshold starts as NaN, so an answer that sets no value is caught by the isnan test
        // below and ends the run.
        float thresh = std::numeric_limits<float>::quiet_NaN();
        con::read("threshold value of intensity", thresh);
        if (std::isnan(thresh)) fail("no value given for the threshold value of intensity");
        con::say({"DATA ARE BEING SMOOTHED ..."});
        gaussv(a, p, nx, ny, marv, thresh);
        return "Threshold =" + fmt::F(thresh, 6, 1);
    }
    }
}

namespace {

// One parameter of reduction smoothing: the answer line cut to 10
// characters; blanks, or an answer that gives no number, take the default.
template <class T>
T ask_parameter(std::string_view prompt, std::string_view what, T dflt)
{
    con::put(prompt);
    const std::string answer = con::read_line(what, 10);
    T value = dflt;
    if (text::len_trim(answer) == 0) return value;
    const con::Target target(&value);
    con::read_text(answer, what, std::span<const con::Target>(&target, 1));
    return value;
}

// The margin value of an image within reduction smoothing: where the frame
// gives none, the code is reported as "KCODE:" and the plain mean stands in.
float step_margin(std::span<const float> img, int nx, int ny, std::span<float> work)
{
    float marv = 0.0f;
    int code = 0;
    marval(img, nx, ny, marv, work, code);
    // Unlike margin_value, this reports no codes below mv_too_small.
    if (code >= mv_too_small) {
        con::say({"KCODE: ", code});
        marv = marmean(img, nx, ny);
    }
    return marv;
}

// A factor larger than the image's width or height leaves no block to
// reduce, and the expansion would give an image of zeros: the run ends.
void check_blocks(int nx, int ny, int k)
{
    // nx / k is 0 exactly when nx < k, so on an image of 6 x 10 pixels a factor of 8 fails on the
    // width.
    if (nx / k > 0 && ny / k > 0) return;
    fail("the reduction factor " + std::to_string(k) + " leaves no block of " + std::to_string(k) + " x " +
         std::to_string(k) + " pixels in the image of " + std::to_string(nx) + " x " + std::to_string(ny) +
         " pixels");
}

}  // namespace

void rdsmth(std::span<float> a, int nx, int ny, std::span<float> p, Pattern& w)
{
    con::line();
    for (std::string_view l : {"*--------- REDUCTION SMOOTHING -----------*",
                               "|                   KRDF  KWIDTH  SIGMA   |",
                               "|    Heavy            8      1     0.5    |",
                               "|    Medium           4      1     0.5    |",
                               "|    Light            2      1     0.5    |",
                               "|   Range of value  (2:8)  (0:4) (.5:2.0) |",
                               "*-----------------------------------------*"})
        con::say({l});
    con::line();

    int k = ask_parameter("Enter reduction factor (2:8) <4> ===> ", "reduction factor", 4);
    // Factors out of range are clamped rather than asked again: an answer of 1 or less gives 2,
    // and one above 8 gives 8.
    if (k <= 1) k = 2;
    if (k > 8) k = 8;
    con::line("      Reduction factor = " + fmt::I(k, 1));
    // The blocks are checked at once, so a factor that is too large ends the run before the other
    // two questions are asked.
    check_blocks(nx, ny, k);
    int box = ask_parameter("Enter median filter box size (0:4) <1> ===> ", "median filter box size", 1);
    if (box < 0) box = 0;
    if (box > 4) box = 4;
    con::line("      Median filter box size = " + fmt::I(box, 1));
    float sigma = ask_parameter("Enter sigma (0.5:2.0) <0.5> ===> ", "sigma", 0.5f);
    // A NaN fails both comparisons, so the isnan test sends it back to the default of 0.5.
    if (sigma < 0.5f || std::isnan(sigma)) sigma = 0.5f;
    if (sigma > 2.0f) sigma = 2.0f;
    con::line("      Sigma = " + fmt::F(sigma, 5, 2));

    rdsmth_steps(a, nx, ny, p, w, k, box, sigma);
}

void rdsmth_steps(std::span<float> a, int nx, int ny, std::span<float> p, Pattern& w, int k, int box,
                  float sigma)
{
    // The check is repeated because this function takes k directly.
    check_blocks(nx, ny, k);
    const int nxr = nx / k, nyr = ny / k;
    // The reduced image occupies the front of p. With nx = 10, ny = 7 and k = 4 it is 2 x 1, and
    // the last 2 columns and 3 rows of a take no part in it.
    const std::span<float> reduced = p.first(static_cast<std::size_t>(nxr) * static_cast<std::size_t>(nyr));
    int code = 0;
    con::line();
    con::say({"Input image is being reduced ..."});
    reduce(a, nx, ny, reduced, nxr, nyr, k, code);

    if (box > 0) {
        con::say({"Reduced image is being smoothed (median) ..."});
        // By now reduce has read a, and expand will rewrite it. So a serves as scratch here, first
        // as marval's work and then as the median's padded image.
        const float marv = step_margin(reduced, nxr, nyr, a);
        // The image array is the reduced image's padded image; an image too
        // small to hold it gets a padded image of its own.
        std::vector<float> own;
        std::span<float> rpad = a;
        // A 3 x 3 image with k = 2 reduces to 1 x 1, whose padded image of (1+8)(1+8) = 81 values
        // does not fit in the 9 values of a.
        if (padded_size(nxr, nyr) > a.size()) {
            own.resize(padded_size(nxr, nyr));
            rpad = own;
        }
        median(reduced, rpad, nxr, nyr, marv, box);
    }

    con::say({"Reduced image is being expanded ..."});
    // expand rewrites all nx*ny pixels of a, so neither the reduced image in p nor the scratch use
    // of a is needed after it.
    expand(reduced, nxr, nyr, a, nx, ny, k, code);

    con::say({"Expanded image is being smoothed (Gauss) ..."});
    int hw = 0, wsum = 0, status = 0;
    crtgau(sigma, w, hw, wsum, status);
    // The arguments are evaluated before the call, so the margin value is found with p as work
    // before fltr2d receives p.
    fltr2d(a, p, nx, ny, step_margin(a, nx, ny, p), w, hw, wsum);
}

}  // namespace tambor::smooth
