// Clipped statistics: k-sigma clipped extremes, mean and deviation of a window
// of an image array or of a list of values.  Sums are accumulated in 64-bit
// reals, the mean and sigma of each pass are kept as 32-bit reals.
#pragma once

#include <span>

namespace tambor {

// Statistics error codes.
constexpr int st_done = 0;
constexpr int st_left = 101, st_right = 102, st_bottom = 111, st_top = 112;
constexpr int st_reversed_x = 121, st_reversed_y = 122;
constexpr int st_too_few = 1000;          // fewer than two values (numbers, for a window)
constexpr int st_too_few_kept = 10000;    // fewer than two values left after clipping

// Window i1..i2, j1..j2 (from 1, ends included) of the image array a(nx,ny).
// Undefined pixels (NaN) and infinities are left out: the statistics are
// those of the numbers the window holds, and fewer than two numbers give
// st_too_few with all four statistics 0, as a window of one pixel does.
void statrj(std::span<const float> a, int nx, int ny, int i1, int i2, int j1, int j2, float fk,
            int ncycle, float& vmax, float& vmin, float& mean, float& sigma, int& nrej, int& ierr);
// The first n values of a.
void strj1(std::span<const float> a, int n, float fk, int ncycle, float& vmax, float& vmin,
           float& mean, float& sigma, int& nrej, int& ierr);
// Plain statistics of the first n values, no clipping.
void stcs1(std::span<const float> a, int n, float& vmax, float& vmin, float& mean, float& sigma);

}  // namespace tambor
