// Kept as part of the collection, called by no program (only tests): reduceb, affine, affin1, replac.
// Image operations of `smooth`: reduction into block means and expansion back
// by bilinear interpolation, affine resampling, and copies in the eight
// orientations.  Images are image arrays (pixel (i, j) at a[(i-1) + (j-1)*nx]).
#pragma once

#include <array>
#include <span>

namespace tambor::smooth {

// Block means of k x k pixels: reduced pixel (I, J) is the 32-bit sum, row by
// row, of the block's pixels each divided by k*k.  code 1000 (nothing
// written) when nxr*k > nx or nyr*k > ny, else 0.
void reduce(std::span<const float> a, int nx, int ny, std::span<float> r, int nxr, int nyr, int k,
            int& code);

// As `reduce`, but a block holding a pixel equal to `blank` becomes blank.
void reduceb(std::span<const float> a, int nx, int ny, std::span<float> r, int nxr, int nyr, int k,
             float blank, int& code);

// Expands a reduced image back to nx x ny: a block copy, then bilinear
// interpolation between the reduced pixel centres wherever four of them
// surround the output pixel.  Columns and rows beyond the blocks are 0.
void expand(std::span<const float> r, int nxr, int nyr, std::span<float> a, int nx, int ny, int k,
            int& code);

// Bilinear interpolation at the fractional parts of x and y, in 32-bit reals.
float expan1(float x, float y, float z00, float z10, float z01, float z11);

// Resamples the image under the affine map (x, y) -> (c1 x + c2 y + c5,
// c3 x + c4 y + c6) with bilinear interpolation; `work` receives the image
// as it was.  code 1000 (nothing changed) when |c1 c4 - c2 c3| <= 1e-8.
void affine(std::span<float> a, std::span<float> work, int nx, int ny, const std::array<double, 6>& c,
            int& code);

// Bilinear interpolation in 64-bit reals, the result rounded to 32 bits.
float affin1(double x, double y, float z00, float z10, float z01, float z11);

// Copies src (nx x ny) into dst (mx x my) in orientation 1..8 (1 copy, 2 and
// 4 rotations by 90 degrees clockwise and anticlockwise, 3 by 180 degrees,
// 5 and 7 mirrored left-right and top-bottom, 6 and 8 about the diagonals).
// code 1000 (nothing written) when the sizes do not fit the orientation or
// the orientation is not 1..8.
void replac(std::span<const float> src, int nx, int ny, std::span<float> dst, int mx, int my,
            int orient, int& code);

}  // namespace tambor::smooth
