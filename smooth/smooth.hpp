// The steps of a `smooth` run: the output name, the margin value, the mode
// menu, the dialogue of each smoothing mode, and reduction smoothing.
#pragma once

#include <span>
#include <string>

#include "subio.hpp"
#include "subsmth.hpp"

namespace tambor::smooth {

// Argument 2 into the image name field, or the answer to the output prompt.
// An answer that names no plain file (output_name_fault) is reported and asked
// again; such an argument ends the run.
void ask_output_name(const Args& args, std::string& name, int& status);

// The margin value of the image; a code other than 0 is reported as
// "MARVAL(RC)=", and where no frame sample gives a value the plain mean of
// the image stands in for it.  `work` holds at least (nx+8)(ny+8) values.
float margin_value(std::span<const float> a, int nx, int ny, std::span<float> work);

// Shows the menu of the four smoothing modes and returns the chosen one.
int ask_mode();

// The history text naming a smoothing mode.
std::string mode_line(int mode);

// Runs smoothing mode 1..4 with its dialogue on the image array a; returns
// the parameter line to record (empty for modes 2 and 3).
std::string run_mode(int mode, std::span<float> a, std::span<float> p, int nx, int ny, float marv,
                     Pattern& w);

// Reduction smoothing: block means by a factor k, a median of the reduced
// image, expansion back to full size and a Gaussian beam.  The reduced image
// lives in the padded image's memory and the image array serves as the
// reduced image's padded image.  A factor that leaves no block in x or in y
// (nx / k or ny / k is 0) ends the run with a Failure naming the factor and
// the image size.
void rdsmth(std::span<float> a, int nx, int ny, std::span<float> p, Pattern& w);

// The reduction-smoothing steps for given parameters (factor 2..8, median
// box size 0..4, sigma 0.5..2.0), with their progress messages; a factor
// that leaves no block ends the run as in rdsmth.
void rdsmth_steps(std::span<float> a, int nx, int ny, std::span<float> p, Pattern& w, int k, int box,
                  float sigma);

}  // namespace tambor::smooth
