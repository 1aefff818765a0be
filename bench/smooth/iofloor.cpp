// The I/O floor of a `smooth` run: reads every pixel of a FITS image as
// 32-bit reals and writes them as a new 32-bit floating-point image whose
// header is a copy of the input's, the pixels written once.  No smoothing,
// no questions: what any program that reads and writes the image must spend.
//
// Built twice: `iofloor` obtains the pixels' memory as smooth obtains its
// image array; `iofloor_plain` (PLAIN_MEMORY) in a plain std::vector, as a
// straightforward program would.
//
//   iofloor INPUT OUTPUT
#include <cstdio>
#include <vector>

#include <fitsio.h>

#include "arrays.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: iofloor INPUT OUTPUT\n");
        return 2;
    }
    int status = 0, naxis = 0;
    long naxes[2] = {0, 0};
    fitsfile* in = nullptr;
    fitsfile* out = nullptr;
    ffopen(&in, argv[1], READONLY, &status);
    ffgidm(in, &naxis, &status);
    ffgisz(in, 2, naxes, &status);
    const long n = naxes[0] * naxes[1];
    // The pixels' memory is obtained as smooth obtains its image array (not
    // cleared, huge pages advised): on machines where page faults are dear
    // they would otherwise be most of the floor.
    const std::size_t count = static_cast<std::size_t>(status == 0 && n > 0 ? n : 0);
#ifdef PLAIN_MEMORY
    std::vector<float> a(count);
    float* const pixels = a.data();
#else
    const tambor::FloatArray a = tambor::image_array(count);
    float* const pixels = a.data.get();
#endif
    int anynul = 0;
    ffgpve(in, 0, 1, n, 0.0f, pixels, &anynul, &status);
    ffinit(&out, argv[2], &status);
    ffcphd(in, out, &status);
    ffukyj(out, "BITPIX", -32, "", &status);
    ffrdef(out, &status);
    ffppre(out, 0, 1, n, pixels, &status);
    ffclos(out, &status);
    ffclos(in, &status);
    if (status != 0) {
        fits_report_error(stderr, status);
        return 1;
    }
    return 0;
}
