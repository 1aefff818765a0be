// Clipped statistics of a window of an image and of a list, and the plain
// statistics of a list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "failure.hpp"
#include "substat.hpp"

namespace tambor {
namespace {

// What statrj leaves in nrej when it performs no clipping pass.
constexpr int caller_nrej = 77;
// Pixels around the window: far off, so that a value read from outside the
// window shows in every result.
constexpr float outside = 1.0e6f;
constexpr float start_max = -1.0e20f;
constexpr float start_min = 1.0e20f;
const float nan = std::nanf("");

struct Results {
    float vmax = -5.0f, vmin = -5.0f, mean = -5.0f, sigma = -5.0f;
    int nrej = caller_nrej;
    int ierr = -1;
};

void expect_value(float got, float want, const char* what)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << " " << got;
    else
        EXPECT_EQ(got, want) << what;
}

// An image of (ncols+2) x (nrows+2) pixels whose inner window, columns 2 to
// ncols+1 and rows 2 to nrows+1, holds `values` row by row.
struct Framed {
    std::vector<float> a;
    int nx, ny;
};
Framed framed(const std::vector<float>& values, int ncols)
{
    const int nrows = static_cast<int>(values.size()) / ncols;
    Framed f{std::vector<float>(static_cast<std::size_t>((ncols + 2) * (nrows + 2)), outside),
             ncols + 2, nrows + 2};
    for (std::size_t k = 0; k < values.size(); ++k) {
        const int i = 2 + static_cast<int>(k) % ncols;
        const int j = 2 + static_cast<int>(k) / ncols;
        f.a[static_cast<std::size_t>((i - 1) + (j - 1) * f.nx)] = values[k];
    }
    return f;
}

Results window_stats(const std::vector<float>& values, int ncols, float fk, int ncycle)
{
    const Framed f = framed(values, ncols);
    Results r;
    statrj(f.a, f.nx, f.ny, 2, f.nx - 1, 2, f.ny - 1, fk, ncycle, r.vmax, r.vmin, r.mean, r.sigma,
           r.nrej, r.ierr);
    return r;
}

Results list_stats(std::vector<float> values, float fk, int ncycle)
{
    const int n = static_cast<int>(values.size());
    values.push_back(outside);  // beyond the n values: never read
    Results r;
    strj1(values, n, fk, ncycle, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr);
    return r;
}

std::vector<float> copies(float v, int n) { return std::vector<float>(static_cast<std::size_t>(n), v); }

struct Clip {
    std::string name;
    std::vector<float> values;
    int ncols;  // window width when the values are laid out as an image window
    float fk;
    int ncycle;
    int ierr;
    float vmax, vmin, mean, sigma;
    int nrej_window;  // statrj: rejections of the last pass performed
    int nrej_list;    // strj1: rejections of all completed passes
};

const Clip clip_cases[] = {
    // Every value lies within 2 sigma of the mean 22: nothing rejected.
    {"wide", {1, 2, 3, 4, 100}, 5, 2.0f, 5, st_done,
     100, 1, 22, static_cast<float>(std::sqrt(1902.5)), 0, 0},
    // With 1 sigma the value 100 goes.
    {"narrow", {1, 2, 3, 4, 100}, 5, 1.0f, 1, st_done,
     4, 1, 2.5f, static_cast<float>(std::sqrt(5.0 / 3.0)), 1, 1},
    // The same values over two rows of a window.
    {"two rows", {1, 2, 3, 4, 100, 3}, 3, 1.0f, 1, st_done,
     4, 1, 2.6f, static_cast<float>(std::sqrt((39.0 - 13.0 * 13.0 / 5.0) / 4.0)), 1, 1},
    // One outlier goes in the first pass; the later passes keep the rest.
    {"three passes", {5, 6, 7, 8, 9, 500}, 3, 2.0f, 3, st_done,
     9, 5, 7, static_cast<float>(std::sqrt(2.5)), 1, 3},
    // sigma 0: every value equals the mean and is kept.
    {"all equal", copies(7, 6), 2, 3.0f, 2, st_done, 7, 7, 7, 0, 0, 0},
    // No clipping pass: the extremes stay 0, mean and sigma are those of pass 0.
    {"no pass", {1, 2, 3, 4, 100}, 5, 2.0f, 0, st_done,
     0, 0, 22, static_cast<float>(std::sqrt(1902.5)), caller_nrej, 0},
    // Pass 1 keeps 10 and 11; pass 2 keeps neither: mean and sigma of pass 1,
    // extremes of the failing pass at their start values.
    {"none kept", {10, 11, 0, 100}, 2, 0.6f, 3, st_too_few_kept,
     start_max, start_min, 10.5f, static_cast<float>(std::sqrt(0.5)), 4, 2},
    // Pass 1 keeps 10, 11, 12; pass 2 would keep only 11.
    {"one kept", {10, 11, 12, -50, 72}, 5, 0.5f, 2, st_too_few_kept,
     11, 11, 11, 1, 4, 2},
    // 23 copies of 0.1 (no exact base-2 form) give a variance just below 0:
    // sigma is undefined and the next pass rejects everything.
    {"negative variance", copies(0.1f, 23), 23, 2.0f, 1, st_too_few_kept,
     start_max, start_min, 0.1f, nan, 23, 0},
};

class Clipping : public testing::TestWithParam<Clip> {};

TEST_P(Clipping, Window)
{
    const Clip& c = GetParam();
    const Results r = window_stats(c.values, c.ncols, c.fk, c.ncycle);
    EXPECT_EQ(r.ierr, c.ierr);
    expect_value(r.vmax, c.vmax, "vmax");
    expect_value(r.vmin, c.vmin, "vmin");
    expect_value(r.mean, c.mean, "mean");
    expect_value(r.sigma, c.sigma, "sigma");
    EXPECT_EQ(r.nrej, c.nrej_window);
}

TEST_P(Clipping, List)
{
    const Clip& c = GetParam();
    const Results r = list_stats(c.values, c.fk, c.ncycle);
    EXPECT_EQ(r.ierr, c.ierr);
    expect_value(r.vmax, c.vmax, "vmax");
    expect_value(r.vmin, c.vmin, "vmin");
    expect_value(r.mean, c.mean, "mean");
    expect_value(r.sigma, c.sigma, "sigma");
    EXPECT_EQ(r.nrej, c.nrej_list);
}

INSTANTIATE_TEST_SUITE_P(Cases, Clipping, testing::ValuesIn(clip_cases),
                         [](const testing::TestParamInfo<Clip>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(Statrj, RejectsWindowsOutsideTheImageOrReversed)
{
    constexpr int nx = 6, ny = 5;
    const std::vector<float> a(nx * ny, 1.0f);
    struct Case {
        int i1, i2, j1, j2, ierr;
    };
    const Case cases[] = {
        {0, 3, 1, 2, st_left},       {1, 7, 1, 2, st_right},       {1, 3, 0, 2, st_bottom},
        {1, 3, 1, 6, st_top},        {5, 3, 1, 2, st_reversed_x},  {1, 3, 4, 2, st_reversed_y},
        {2, 2, 3, 3, st_too_few},    {0, 7, 0, 6, st_left},        {7, 7, 1, 2, st_right},
        {-2, -4, 1, 2, st_left},     {5, 3, 4, 2, st_reversed_x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.i1) + ":" + std::to_string(c.i2) + ", " +
                     std::to_string(c.j1) + ":" + std::to_string(c.j2));
        Results r;
        statrj(a, nx, ny, c.i1, c.i2, c.j1, c.j2, 3.0f, 2, r.vmax, r.vmin, r.mean, r.sigma, r.nrej,
               r.ierr);
        EXPECT_EQ(r.ierr, c.ierr);
        EXPECT_EQ(r.vmax, 0.0f);
        EXPECT_EQ(r.vmin, 0.0f);
        EXPECT_EQ(r.mean, 0.0f);
        EXPECT_EQ(r.sigma, 0.0f);
        EXPECT_EQ(r.nrej, caller_nrej);
    }
}

TEST(Statrj, WholeImageWindow)
{
    constexpr int nx = 4, ny = 3;
    std::vector<float> a(nx * ny);
    for (int k = 0; k < nx * ny; ++k) a[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
    Results r;
    statrj(a, nx, ny, 1, nx, 1, ny, 3.0f, 2, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr);
    EXPECT_EQ(r.ierr, st_done);
    EXPECT_EQ(r.vmax, 12.0f);
    EXPECT_EQ(r.vmin, 1.0f);
    EXPECT_EQ(r.mean, 6.5f);
    EXPECT_EQ(r.sigma, static_cast<float>(std::sqrt(13.0)));
    EXPECT_EQ(r.nrej, 0);
}

// A clipping pass whose variance comes out below zero: the window routine
// takes the root as computed (undefined, so the next pass rejects all), the
// list routine the root of its absolute value.
TEST(Clipping, NegativeVarianceOfAClippingPass)
{
    std::vector<float> values = copies(0.1f, 23);
    values.push_back(1000.0f);

    const Results w = window_stats(values, 24, 2.0f, 2);
    EXPECT_EQ(w.ierr, st_too_few_kept);
    EXPECT_EQ(w.mean, 0.1f);
    EXPECT_TRUE(std::isnan(w.sigma));
    EXPECT_EQ(w.vmax, start_max);
    EXPECT_EQ(w.vmin, start_min);
    EXPECT_EQ(w.nrej, 24);

    const Results l = list_stats(values, 2.0f, 2);
    EXPECT_EQ(l.ierr, st_done);
    EXPECT_EQ(l.mean, 0.1f);
    EXPECT_GE(l.sigma, 0.0f);
    EXPECT_LT(l.sigma, 1.0e-6f);
    EXPECT_EQ(l.vmax, 0.1f);
    EXPECT_EQ(l.vmin, 0.1f);
    EXPECT_EQ(l.nrej, 2);
}

// Undefined pixels and infinities in a window are no numbers: the results
// are those of the numbers alone, and a window that holds fewer than two
// numbers gives what a window of one pixel gives.
TEST(Statrj, LeavesUndefinedAndInfinitePixelsOut)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        std::vector<float> values;
        int ncols;
        float fk;
        int ncycle;
        int ierr;
        float vmax, vmin, mean, sigma;
        int nrej;
    };
    const Case cases[] = {
        // The numbers 1, 2, 3, 100: pass 0 gives mean 26.5 and sigma 49, the
        // value 100 goes at 1 sigma.
        {"masked and infinite", {1, nan, 2, 3, inf, 100}, 3, 1.0f, 1, st_done,
         3, 1, 2, 1, 1},
        // The values of the case "three passes" with NaN and -inf among them.
        {"three passes", {5, 6, nan, 7, 8, -inf, 9, 500, nan}, 3, 2.0f, 3, st_done,
         9, 5, 7, static_cast<float>(std::sqrt(2.5)), 1},
        // One number only.
        {"one number", {nan, 4, nan, inf}, 2, 3.0f, 2, st_too_few, 0, 0, 0, 0, caller_nrej},
        // No number at all.
        {"no number", copies(nan, 6), 3, 3.0f, 2, st_too_few, 0, 0, 0, 0, caller_nrej},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Results r = window_stats(c.values, c.ncols, c.fk, c.ncycle);
        EXPECT_EQ(r.ierr, c.ierr);
        EXPECT_EQ(r.vmax, c.vmax);
        EXPECT_EQ(r.vmin, c.vmin);
        EXPECT_EQ(r.mean, c.mean);
        EXPECT_EQ(r.sigma, c.sigma);
        EXPECT_EQ(r.nrej, c.nrej);
    }
}

TEST(Strj1, FewerThanTwoValues)
{
    for (const int n : {0, 1}) {
        const std::vector<float> a{5.0f, 6.0f};
        Results r;
        strj1(a, n, 2.0f, 3, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr);
        EXPECT_EQ(r.ierr, st_too_few) << n;
        EXPECT_EQ(r.vmax, 0.0f);
        EXPECT_EQ(r.vmin, 0.0f);
        EXPECT_EQ(r.mean, 0.0f);
        EXPECT_EQ(r.sigma, 0.0f);
        EXPECT_EQ(r.nrej, 0);
    }
}

TEST(Stcs1, PlainStatistics)
{
    struct Case {
        std::string name;
        std::vector<float> values;
        float vmax, vmin, mean, sigma;
    };
    const Case cases[] = {
        {"five", {1, 2, 3, 4, 100}, 100, 1, 22, static_cast<float>(std::sqrt(1902.5))},
        {"negative", {-3, -1}, -1, -3, -2, static_cast<float>(std::sqrt(2.0))},
        {"negative variance", copies(0.1f, 23), 0.1f, 0.1f, 0.1f, nan},
        {"one value", {4}, 0, 0, 0, 0},
        {"no value", {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> a = c.values;
        a.push_back(outside);  // beyond the n values: never read
        Results r;
        stcs1(a, static_cast<int>(c.values.size()), r.vmax, r.vmin, r.mean, r.sigma);
        expect_value(r.vmax, c.vmax, "vmax");
        expect_value(r.vmin, c.vmin, "vmin");
        expect_value(r.mean, c.mean, "mean");
        expect_value(r.sigma, c.sigma, "sigma");
    }
}

// An array shorter than the values asked of it is the calling program's
// fault: reported, never read past.
TEST(Statistics, ShortArraysAreRefused)
{
    const std::vector<float> a(11, 1.0f);
    Results r;
    EXPECT_THROW(statrj(a, 4, 3, 1, 2, 1, 2, 3.0f, 2, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr),
                 Failure);
    EXPECT_THROW(strj1(a, 12, 2.0f, 5, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr), Failure);
    EXPECT_THROW(stcs1(a, 12, r.vmax, r.vmin, r.mean, r.sigma), Failure);
    // The window codes still come first.
    statrj(a, 4, 3, 0, 2, 1, 2, 3.0f, 2, r.vmax, r.vmin, r.mean, r.sigma, r.nrej, r.ierr);
    EXPECT_EQ(r.ierr, st_left);
}

}  // namespace
}  // namespace tambor
