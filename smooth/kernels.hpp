// Inner loops of the window filters, vectorised across the pixels of an image
// row.  Each pixel's own sum keeps the order of its terms, so the results are
// those of the pixel-by-pixel loops whatever the machine's vector width.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "arrays.hpp"

namespace tambor::smooth::kern {

// One term of a window sum: the padded-image element at `off` from the
// pixel's own padded element, times the weight w.
struct Term {
    std::ptrdiff_t off;
    float w;
};

// sums[x] = the 32-bit running sum, over the terms in order, of w * q[x + off]
// for x = 0..n-1, where q points at the padded element of the row's first
// pixel.  Each product is exact and the sum is rounded after every addition
// (a fused multiply-add per term).
void row_sums(float* sums, const float* q, int n, std::span<const Term> terms);

// true when every value is finite (no infinity, no NaN).  Zero weights may
// then be left out of a window sum without changing it: the running sums start
// at +0 and adding a signed zero to them changes nothing.
bool all_finite(std::span<const float> v);

// true when no value is a NaN or a negative zero: the values are then totally
// ordered, and any correct selection of the window median gives the value the
// running sorted window gives.
bool totally_ordered(std::span<const float> v);

// Comparator network that selects the medians of a tile of two neighbouring
// pixels (or of 2 x 2 pixels), each of a (2iw+1) x (2jw+1) window, from the
// tile's 2iw+2 columns, each sorted beforehand by the column network.
struct MedianNet {
    int rows = 0, cols = 0;  // rows read for the tile, columns of the tile
    int tile_rows = 1;       // image rows of the tile (1 or 2)
    // Comparators of the column sort (min to the first): of rows 0..rows-1 for
    // one-row tiles; of rows 1..rows-2 (the rows the two pixels' windows
    // share) for two-row tiles, whose first and last rows stay unsorted.
    std::vector<std::pair<int, int>> colsort;
    // Row of the column that holds wire k (of rows) after the column sort.
    std::vector<int> rank_row;
    // Selection network on the wires ci*rows + k (tile column ci, rank k) and
    // on as many more that hold copies of merged groups.
    struct Op {
        int a, b;
        int kind;  // 0 both, 1 only the minimum (to a), 2 only the maximum (to b), 3 copy a to b
    };
    std::vector<Op> ops;
    std::vector<int> inputs;  // wires the network reads before writing them
    int wires = 0;            // wires in all
    // Wires holding the medians of the left and right pixel (then those of
    // the tile's second row).
    std::array<int, 4> target{};
};

MedianNet median_net(int iw, int jw);

// The network of 2 x 2 tiles: rows j and j+1 share all but one element of
// each column and all but one row of each window, so the sort of the shared
// column parts and the merge of the shared block serve four pixels.
MedianNet median_net2(int iw, int jw);

// Minimum and maximum operations per pixel of a median filter with the
// network: the selection's share of its tile and the sort of one column.
double minmax_per_pixel(const MedianNet& net);

// Median filter of image row j (from 1), and of row j+1 too with a network of
// two-row tiles, reading the padded image p (row width pw = nx+8) and writing
// nx values to out (and the next nx to out + nx).
// `work` is obtained on the first call (columns and network wires, 64-byte
// aligned) and serves the later calls for rows of the same width.
void median_row(const MedianNet& net, const float* p, int nx, int j, int iw, int jw, float* out,
                FloatArray& work);

}  // namespace tambor::smooth::kern
