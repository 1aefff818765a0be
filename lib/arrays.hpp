// Work arrays of 32-bit reals at a chosen alignment: the image arrays of the
// programs (smooth's image and padded image, ringsum's image) and the median
// filter's row work.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace tambor {

struct FreeMemory {
    void operator()(float* p) const noexcept { std::free(p); }
};

// An array of n reals owned by one place; its memory goes with it.
struct FloatArray {
    std::unique_ptr<float[], FreeMemory> data;
    std::size_t size = 0;

    std::span<float> span() const { return {data.get(), size}; }
};

// n reals, not initialised, at an address that is a multiple of `align` (a
// power of two, at least the size of a pointer and at most a few MiB); their
// memory is obtained in whole multiples of `align`.  Throws std::bad_alloc
// when there is none.
FloatArray float_array(std::size_t n, std::size_t align);

// An image-sized array of n reals, not initialised: aligned to 2 MiB and
// advised for transparent huge pages, so that filling it costs one page fault
// per 2 MiB instead of one per 4 KiB.  Every value must be written before it
// is read.
FloatArray image_array(std::size_t n);

}  // namespace tambor
