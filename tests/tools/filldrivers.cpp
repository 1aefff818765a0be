// A library to preload into a program (LD_PRELOAD) that takes every free slot
// of the FITS library's fixed table of drivers before the program starts, as
// a preloaded library that registers drivers of its own may do.
#include <string>

#include <fitsio.h>

// The library's driver interface; its header lacks the C++ guards.
extern "C" {
#include <fitsio2.h>
}

namespace {

__attribute__((constructor)) void fill_driver_table()
{
    // The library's own drivers first, as on its first open.
    fits_init_cfitsio();
    // Bounded: the table holds a few dozen.
    for (int k = 0; k < 1000; ++k) {
        std::string prefix = "filler" + std::to_string(k) + "://";
        if (fits_register_driver(prefix.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr) != 0)
            break;
    }
}

}  // namespace
