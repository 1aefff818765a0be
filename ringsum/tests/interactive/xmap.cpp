// ringsum_xmap NX NY: opens the image window as ringsum's interactive mode
// does for an image of NX by NY pixels, reads cursor positions with curs_in
// (at most 3), and prints them in image coordinates, one a line, after
// "positions" and their count.  The interactive test presses the cursor at
// known window pixels and so learns where image pixels are drawn in the
// window.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plot/device.hpp"
#include "ringsum.hpp"
#include "subpgplot.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ringsum_xmap NX NY\n");
        return 2;
    }
    const int nx = std::atoi(argv[1]), ny = std::atoi(argv[2]);
    if (nx < 1 || ny < 1) {
        std::fprintf(stderr, "ringsum_xmap: bad image size\n");
        return 2;
    }
    int device = tambor::ringsum::device_not_open;
    tambor::ringsum::open_window(nx, ny, device);
    const std::vector<float> a(std::size_t(nx) * std::size_t(ny), 0.0f);
    tambor::ringsum::show_image(a, nx, ny, "calibration", 0.0f, 1.0f);
    float x[3] = {}, y[3] = {};
    int count = 0;
    tambor::ringsum::curs_in(x, y, 3, count);
    std::printf("positions %d\n", count);
    for (int k = 0; k < count; ++k)
        std::printf("%.5f %.5f\n", x[k], y[k]);
    std::fflush(stdout);
    tambor::plot::close_device(device);
    return 0;
}
