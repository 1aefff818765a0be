// fitsdump FILE: the primary header's cards, one a line without trailing
// blanks, then the pixels row by row, so that images compare as text in the
// end-to-end tests.  32-bit real images print "%.9g" (enough to give every
// float back exactly), other types "%.17g".  The planes after the first
// follow in the order of the file (along the third axis, then the fourth, and
// so on), each row as "plane K row J:", K counting them all.
#include <cstdio>
#include <string>
#include <vector>

#include <fitsio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fitsdump FILE\n");
        return 2;
    }
    int status = 0;
    fitsfile* f = nullptr;
    if (ffopen(&f, argv[1], READONLY, &status)) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        std::fprintf(stderr, "fitsdump: %s: %s\n", argv[1], text);
        return 1;
    }
    int ncards = 0, more = 0;
    ffghsp(f, &ncards, &more, &status);
    for (int k = 1; k <= ncards && status == 0; ++k) {
        char card[FLEN_CARD];
        ffgrec(f, k, card, &status);
        std::string c(card);
        while (!c.empty() && c.back() == ' ') c.pop_back();
        std::printf("%s\n", c.c_str());
    }
    std::printf("END\n");
    int bitpix = 0, naxis = 0;
    long naxes[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    ffgipr(f, 9, &bitpix, &naxis, naxes, &status);
    if (status == 0 && naxis >= 1) {
        const long nx = naxes[0];
        const long ny = naxis >= 2 ? naxes[1] : 1;
        long planes = 1;
        for (int k = 2; k < naxis && k < 9; ++k) planes *= naxes[k];
        std::vector<double> row(static_cast<std::size_t>(nx));
        for (long k = 1; k <= planes && status == 0; ++k) {
            for (long j = 1; j <= ny && status == 0; ++j) {
                int anynul = 0;
                ffgpvd(f, 0, ((k - 1) * ny + j - 1) * nx + 1, nx, 0.0, row.data(), &anynul, &status);
                if (k == 1) std::printf("row %ld:", j);
                else std::printf("plane %ld row %ld:", k, j);
                for (double v : row) std::printf(bitpix == FLOAT_IMG ? " %.9g" : " %.17g", v);
                std::printf("\n");
            }
        }
    }
    ffclos(f, &status);
    if (status) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        std::fprintf(stderr, "fitsdump: %s: %s\n", argv[1], text);
        return 1;
    }
    return 0;
}
