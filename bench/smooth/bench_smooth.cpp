// Times the four smoothing modes of `smooth` on a synthetic 2048 x 2048
// galaxy field, at their largest windows, and writes the input and the
// mode-2 and mode-4 results as raw 32-bit reals for comparison with other
// implementations.  Modes 4, 2 and 1 are timed again on the field with
// undefined (NaN) pixels: one pixel, whole rows and masked discs, each against
// the field without them, and mode 4 per pixel on images of every width
// between two multiples of 8.
//
//   bench_smooth OUTDIR [N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "galaxy_model.hpp"
#include "smooth.hpp"
#include "subsmth.hpp"

namespace {

using namespace tambor::smooth;

void write_raw(const std::string& name, const std::vector<float>& v)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(v.data(), sizeof(float), v.size(), f) != v.size()) {
        std::fprintf(stderr, "bench_smooth: cannot write %s\n", name.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// Best of three runs of `filter` on fresh copies of the image; the last
// result stays in `out`.
double best_time(const std::vector<float>& img, std::vector<float>& out,
                 const std::function<void(std::vector<float>&)>& filter)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        out = img;
        const auto t0 = std::chrono::steady_clock::now();
        filter(out);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// The image with NaNs: one pixel, rows every 100 rows, or discs of radius
// 3 to 12 pixels at random places (seeded) until 1 % of the pixels are NaN.
std::vector<float> with_nans(std::vector<float> img, int n, const std::string& kind)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto at = [&](int x, int y) -> float& {
        return img[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)];
    };
    if (kind == "pixel") at(n / 2 + 7, n / 3) = nan;
    if (kind == "rows")
        for (int y = 50; y < n; y += 100)
            for (int x = 0; x < n; ++x) at(x, y) = nan;
    if (kind == "discs") {
        std::mt19937 gen(20240620);
        std::size_t masked = 0;
        while (masked < img.size() / 100) {
            const int cx = static_cast<int>(gen() % static_cast<unsigned>(n));
            const int cy = static_cast<int>(gen() % static_cast<unsigned>(n));
            const int r = 3 + static_cast<int>(gen() % 10);
            for (int y = std::max(0, cy - r); y <= std::min(n - 1, cy + r); ++y)
                for (int x = std::max(0, cx - r); x <= std::min(n - 1, cx + r); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && !std::isnan(at(x, y))) {
                        at(x, y) = nan;
                        ++masked;
                    }
        }
    }
    return img;
}

// Mode 4 (half widths 4 x 4) per pixel on images of every width from a
// multiple of 8 to the next, at two heights, each against the nearest
// multiple of 8 (the lower one at equal distance): the cost per pixel should
// not depend on the width.  The widths take turns over several rounds (more
// for the smaller images, whose runs are short) and each keeps its best time,
// so that a machine whose load drifts slows them alike.
// The image is noise about a sky level: the median's cost does not depend on
// the values.
void median_by_width()
{
    struct Group {
        int base, ny, rounds;
    };
    std::printf("--- mode 4 (median 4 x 4) per pixel by image width, best of several rounds\n");
    for (const auto& [base, ny, rounds] : {Group{2048, 768, 25}, Group{8192, 3072, 7}}) {
        std::vector<double> best(9, 1e30);
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k <= 8; ++k) {
                const int nx = base + k;
                std::vector<float> a(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
                std::uint32_t h = static_cast<std::uint32_t>(nx);
                for (float& v : a) {
                    h = h * 1664525u + 1013904223u;
                    v = 100.0f + static_cast<float>(h >> 16) / 6553.6f;
                }
                std::vector<float> pad(padded_size(nx, ny));
                const auto t0 = std::chrono::steady_clock::now();
                mdflij(a, pad, nx, ny, 105.0f, 4, 4);
                const auto t1 = std::chrono::steady_clock::now();
                const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(a.size());
                best[static_cast<std::size_t>(k)] = std::min(best[static_cast<std::size_t>(k)], ns);
            }
        for (int k = 0; k <= 8; ++k) {
            const int nearest = k <= 4 ? 0 : 8;
            std::printf("%5d x %4d: %6.2f ns per pixel = %.2f x %d x %d\n", base + k, ny, best[static_cast<std::size_t>(k)],
                        best[static_cast<std::size_t>(k)] / best[static_cast<std::size_t>(nearest)], base + nearest, ny);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_smooth OUTDIR [N]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 2048;
    const std::vector<float> img = tambor::mkgalaxy::render(n, 1);
    std::vector<float> pad(padded_size(n, n)), out;
    float marv = 0.0f;
    int code = 0;
    marval(img, n, n, marv, pad, code);
    std::printf("image %d x %d, margin value %.9g (code %d)\n", n, n, static_cast<double>(marv), code);
    write_raw(dir + "/input.f32", img);
    std::FILE* m = std::fopen((dir + "/margin.txt").c_str(), "w");
    std::fprintf(m, "%.9g\n", static_cast<double>(marv));
    std::fclose(m);

    // Mode 2: sigma 2.0, the 9 x 9 pattern.
    Pattern w{};
    int hw = 0, wsum = 0, status = 0;
    crtgau(2.0f, w, hw, wsum, status);
    const double t2 = best_time(img, out, [&](std::vector<float>& a) { fltr2d(a, pad, n, n, marv, w, hw, wsum); });
    write_raw(dir + "/mode2.f32", out);
    std::FILE* wf = std::fopen((dir + "/weights.txt").c_str(), "w");
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) std::fprintf(wf, "%d%c", wat(w, dx, dy), dx == 4 ? '\n' : ' ');
    std::fclose(wf);

    // Mode 4: half widths 4 x 4, the 9 x 9 median.
    const double t4 = best_time(img, out, [&](std::vector<float>& a) { mdflij(a, pad, n, n, marv, 4, 4); });
    write_raw(dir + "/mode4.f32", out);

    // Mode 1: beams chosen by intensity; a threshold between the sky's and the
    // galaxy's footprint sums, so that all five beams occur.
    const float thresh = 8000.0f;
    const double t1 = best_time(img, out, [&](std::vector<float>& a) { gaussv(a, pad, n, n, marv, thresh); });

    // Mode 3: factor 2, median box 4, sigma 2.0 (progress lines go to stdout).
    const double t3 = best_time(img, out, [&](std::vector<float>& a) { rdsmth_steps(a, n, n, pad, w, 2, 4, 2.0f); });

    std::printf("mode 1 (intensity-chosen beam, threshold %.0f): %8.3f s\n", static_cast<double>(thresh), t1);
    std::printf("mode 2 (Gaussian beam, sigma 2.0, 9 x 9):      %8.3f s\n", t2);
    std::printf("mode 3 (reduction 2, median 4, sigma 2.0):     %8.3f s\n", t3);
    std::printf("mode 4 (median, half widths 4 x 4):            %8.3f s\n", t4);

    // Modes 4, 2 and 1 on the field with NaNs, against the same field without
    // them.
    const std::function<void(std::vector<float>&)> filters[] = {
        [&](std::vector<float>& a) { mdflij(a, pad, n, n, marv, 4, 4); },
        [&](std::vector<float>& a) { fltr2d(a, pad, n, n, marv, w, hw, wsum); },
        [&](std::vector<float>& a) { gaussv(a, pad, n, n, marv, thresh); }};
    const int modes[] = {4, 2, 1};
    const double clean[] = {t4, t2, t1};
    for (std::size_t f = 0; f < 3; ++f) {
        for (const auto& [kind, what] : {std::pair<std::string, const char*>{"pixel", "one NaN pixel"},
                                         {"rows", "NaN rows, every 100th"},
                                         {"discs", "NaN discs, radius 3 to 12"}}) {
            const std::vector<float> holed = with_nans(img, n, kind);
            const auto nans = std::count_if(holed.begin(), holed.end(), [](float v) { return std::isnan(v); });
            const double t = best_time(holed, out, filters[f]);
            std::printf("mode %d with %-26s (%5.2f %% NaN): %8.3f s = %.2f x without\n", modes[f], what,
                        100.0 * static_cast<double>(nans) / static_cast<double>(holed.size()), t, t / clean[f]);
        }
    }
    median_by_width();

    std::FILE* tf = std::fopen((dir + "/times.txt").c_str(), "w");
    std::fprintf(tf, "mode1 %.6f\nmode2 %.6f\nmode3 %.6f\nmode4 %.6f\n", t1, t2, t3, t4);
    std::fclose(tf);
    return 0;
}
