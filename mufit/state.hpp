// mufit: the state of one run.  The profile store of up to ten galaxy
// profiles, the reading's shared values, the plot state and the MODE state,
// all kept by the main routine and handed to the routines that use them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "field.hpp"
#include "mufit2.hpp"
#include "plot/device.hpp"
#include "readfiles.hpp"
#include "plot/style.hpp"

namespace tambor::mufit {

inline constexpr int max_points = 500;  // points per profile
inline constexpr int max_slots = 10;    // profiles in the store
inline constexpr int star_points = 500;

inline constexpr std::size_t file_width = 50;
inline constexpr std::size_t title_width = 40;
inline constexpr std::size_t header_width = 35;
inline constexpr std::size_t defaults_width = 80;
inline constexpr std::size_t hardcopy_width = 40;
inline constexpr std::size_t shift_width = 7;
inline constexpr std::size_t fit_label_width = 20;
inline constexpr std::size_t fit_error_width = 15;

// The profile library directory and the library read when no source is named.
inline constexpr std::string_view library_dir = "/iraf/extern/tambor/Catalog/";
inline constexpr std::string_view default_library = "ccd.pub";

// 500 points by 10 curves (or rows by columns) of 32-bit reals, both indices
// from 1; the points of one curve lie together.
struct Grid {
    std::vector<float> v = std::vector<float>(static_cast<std::size_t>(max_points * max_slots), 0.0f);
    float& operator()(int j, int k) { return v[index(j, k)]; }
    float operator()(int j, int k) const { return v[index(j, k)]; }
    // The first n points of curve k.
    const float* curve(int k) const { return v.data() + index(1, k); }
    static std::size_t index(int j, int k)
    {
        return static_cast<std::size_t>((j - 1) + (k - 1) * max_points);
    }
};

// What the store keeps per profile.
struct Slot {
    std::string file = text::blank(file_width);
    std::string title = text::blank(title_width);
    std::string band = text::blank(1);
    int n = 0;
    // The store point shown as point 1 of the curve: a cut of inner points
    // moves it out, so that a reload shows the points the cut kept.
    int first = 1;
    float rmin = 0.0f, rmax = 0.0f;
    float shift = 0.0f;
    std::string shift_text = text::blank(shift_width);
    float applied = 0.0f;  // magnitude shift in the plot arrays since they were loaded
    plot::Style style;
};

// The profile store: one array per quantity, columns 1-10 of a profile record.
struct Store {
    Grid r, logr, mu, r4, rmean, logrmean, r4mean, ell, pa, ew;
    std::array<Slot, max_slots> slot;
    Slot& at(int k) { return slot.at(static_cast<std::size_t>(k - 1)); }
    const Slot& at(int k) const { return slot.at(static_cast<std::size_t>(k - 1)); }
};

// The point counts of the store's slots, slot k at k - 1.
inline std::array<int, max_slots> point_counts(const Store& s)
{
    std::array<int, max_slots> n{};
    for (int k = 1; k <= max_slots; ++k) n[static_cast<std::size_t>(k - 1)] = s.at(k).n;
    return n;
}

// Values the reading of profiles shares between calls; all but the work
// table outlive one reading.
struct Reading {
    Grid work;                                         // rows 1..500, columns 1..10
    std::string header = text::blank(header_width);    // header text of the last library entry
    std::string defaults = text::blank(defaults_width);  // offered source (1-40) and object (41-52)
    // The last source named, all 50 characters of it: a longer name than the
    // 40 columns the defaults text shows is offered and compared in full.
    std::string source = text::blank(file_width);
    int library = 0;                                   // 1: the last source was a library
    int reuse = 0;                                     // 1: another object of the same library
    std::array<int, max_slots> taken{};                // entry numbers taken from the library
    std::string ptype = text::blank(5);                // "MEAN ", "MAJOR" or blank
    inputs::ReadFiles read;                            // every profile source opened in the run
};

// The plot limits: x at the left and right edge, y at the top and bottom edge.
struct Limits {
    float xlo = 0.0f, xhi = 0.0f, ytop = 0.0f, ybot = 0.0f;
};

// The model curves (also the star profile, in magnitude column 1).
struct ModelCurves {
    std::vector<float> r = std::vector<float>(max_points, 0.0f);
    std::vector<float> logr = std::vector<float>(max_points, 0.0f);
    std::vector<float> r4 = std::vector<float>(max_points, 0.0f);
    std::array<std::vector<float>, 3> mag = {std::vector<float>(max_points, 0.0f),
                                             std::vector<float>(max_points, 0.0f),
                                             std::vector<float>(max_points, 0.0f)};
};

struct PlotState {
    Grid x, y;
    int kind = 5;
    int kx = 5, ky = 0;  // x quantity (units digit) and y quantity (tens digit)
    Limits lim, deflim;
    int star = 0;
    float sigma = 0.0f;
    std::string star_label = text::blank(25);
    int model = 0;
    ModelCurves curves;
    std::array<std::array<float, 2>, 3> lo{}, hi{};
    std::array<std::string, 4> fit_labels = {text::blank(fit_label_width), text::blank(fit_label_width),
                                             text::blank(fit_label_width), text::blank(fit_label_width)};
    std::array<std::string, 4> fit_errors = {text::blank(fit_error_width), text::blank(fit_error_width),
                                             text::blank(fit_error_width), text::blank(fit_error_width)};
    std::array<float, 10> result{};
};

// The difference mode: the first profile read is the reference, every
// further one a victim; the tables hold reference minus victim at the
// reference's points, column m - 1 for victim m.
struct Difference {
    char shift = ' ';     // 'Y' or 'y': the victims are shifted by delta and DLOGR
    int nref = 0;         // point count of the reference as read
    bool ref_mean = false;  // the reference holds only a mean profile
    Grid dmu, dell, dpa;  // differences of surface brightness, ellipticity, position angle
};

// What the command line sets for the whole run.
struct Settings {
    std::string screen;                                // device handed to the graphics library
    std::string hardcopy = text::blank(hardcopy_width);  // PostScript file of command "h"
    bool stamp = true;
    bool legend = true;
    std::string errors = "no ";                        // error estimation switch (3 characters)
};

// The whole run.  It comes wired: its contour records know the files its
// reading opens, so that ChiEll.dat is never one of them, wherever the run is
// built.  A run is neither copied nor moved, so that this link always leads
// into the run itself.
struct Run {
    Run() { records.read = &reading.read; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Settings set;
    Store store;
    Reading reading;
    PlotState plot;
    int nread = 0;   // profiles read
    int nprof = 0;   // plotted curves
    int mode = 0;    // 0, or 1 for the difference mode
    char modechar = ' ';  // '0': MODE 0 reads several profiles
    int preset = 0;  // fitting preset: 1 after MODE 2, 2 after MODE 3
    plot::Session plots;  // the open screen device (none between plots), the plot files lost
    ContourRecords records;  // ChiEll.dat, open from the first contour record to the end of the run
    Difference diff;  // MODE 1
};

}  // namespace tambor::mufit
