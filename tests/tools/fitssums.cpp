// fitssums: the FITS library's verdict on the CHECKSUM and DATASUM of every
// header and data unit of a file, one line each:
//
//   fitssums FILE
//     HDU 1: DATASUM correct, CHECKSUM correct
//
// each sum being "correct", "missing" or "wrong".  Exit 1 when the file
// cannot be read.
#include <cstdio>

#include <fitsio.h>

namespace {

const char* verdict(int sum)
{
    return sum > 0 ? "correct" : sum == 0 ? "missing" : "wrong";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fitssums FILE\n");
        return 2;
    }
    int status = 0, hdus = 0;
    fitsfile* f = nullptr;
    ffopen(&f, argv[1], READONLY, &status);
    ffthdu(f, &hdus, &status);
    for (int k = 1; k <= hdus && status == 0; ++k) {
        int type = 0, data = 0, header = 0;
        ffmahd(f, k, &type, &status);
        ffvcks(f, &data, &header, &status);
        if (status == 0) std::printf("HDU %d: DATASUM %s, CHECKSUM %s\n", k, verdict(data), verdict(header));
    }
    if (status != 0) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        std::fprintf(stderr, "fitssums: %s: %s\n", argv[1], text);
        int ignored = 0;
        if (f != nullptr) ffclos(f, &ignored);
        return 1;
    }
    ffclos(f, &status);
    return 0;
}
