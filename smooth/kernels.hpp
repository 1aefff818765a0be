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

// The NaNs among the values; negative_zero is set when a -0 is among them
// (and otherwise left as it is).  Without NaN and -0 the values are totally
// ordered, and any correct selection of a window median gives the value the
// running sorted window gives.
int nans_in(std::span<const float> v, bool& negative_zero);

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
    // Of the network of a window's lower half: the wires holding its ranks
    // 0, 1, ... (n-1)/2 (from the smallest value).
    std::vector<int> ranks;
};

MedianNet median_net(int iw, int jw);

// The network of 2 x 2 tiles: rows j and j+1 share all but one element of
// each column and all but one row of each window, so the sort of the shared
// column parts and the merge of the shared block serve four pixels.
MedianNet median_net2(int iw, int jw);

// The network that sorts the lower half of one (2iw+1) x (2jw+1) window: its
// columns (cols = 2iw+1 of rows = 2jw+1 wires), each sorted beforehand by the
// column network, go in; `ranks` lists the wires that hold the window's
// values of ranks 0 to (n-1)/2.  A window whose k NaNs read as +inf then has
// its n - k numbers, in order, on the first wires of the list as far as the
// middle ones, whatever k is.
MedianNet lower_half_net(int iw, int jw);

// Minimum and maximum operations per pixel of a median filter with the
// network: the selection's share of its tile and the sort of one column.
double minmax_per_pixel(const MedianNet& net);

// Median filter of image row j (from 1), and of row j+1 too with a network of
// two-row tiles, reading the padded image p (row width pw = nx+8) and writing
// nx values to out (and the next nx to out + nx).  A NaN reads as +inf, so
// that every window without NaN gets its median whatever the others hold.
// `work` is obtained on the first call (columns and network wires, 64-byte
// aligned) and serves the later calls for rows of the same width.
void median_row(const MedianNet& net, const float* p, int nx, int j, int iw, int jw, float* out,
                FloatArray& work);

// Work of `number_medians`: the network's wires, one lane per pixel, and
// the pixels waiting in them.
struct NumberLanes {
    FloatArray wires;
    std::vector<float> band;     // the window rows under a run, columns sorted
    std::vector<float*> dest;    // where each lane's median goes
    std::vector<int> numbers;    // the numbers (values other than NaN) of its window
    int used = 0;                // lanes filled
};

// The median of the numbers of the windows of pixels i0 .. i0+len-1 of image
// row j, in the padded image p, for the network `net` of the window's lower
// half (lower_half_net(iw, jw)): numbers[k] is the count of values other than
// NaN in the window of pixel i0+k, and out[k] receives the middle one of them
// for an odd count, the mean of the two middle ones for an even count and NaN
// for none.  The pixels wait in the lanes of `work` until they are full or
// number_medians_flush is called; out must stay valid until then.
void number_medians(const MedianNet& net, const float* p, int nx, int j, int iw, int jw, int i0, int len,
                    const int* numbers, float* out, NumberLanes& work);
void number_medians_flush(const MedianNet& net, NumberLanes& work);

}  // namespace tambor::smooth::kern
