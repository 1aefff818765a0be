// The sample galaxy: a de Vaucouleurs bulge and an inclined exponential disk
// on a tilted sky, with Gaussian stars and Gaussian noise.  The parameters
// are those of the 256 x 256 sample image (demo/data/README.md); a larger
// image of n x n pixels scales every position and length by n/256, so that it
// shows the same field at a finer pixel scale.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tambor::mkgalaxy {

struct Star {
    double x, y, peak;  // pixel coordinates in the 256 x 256 image, counts
};

// The fifteen stars of the sample image.
inline constexpr Star stars[15] = {
    {30.2, 40.7, 1200.0},  {60.5, 200.3, 5000.0}, {200.8, 220.1, 800.0},  {220.4, 50.6, 3000.0},
    {100.1, 80.9, 450.0},  {170.6, 150.2, 2000.0}, {45.3, 120.4, 300.0},  {240.7, 140.8, 1500.0},
    {128.9, 30.2, 700.0},  {15.5, 235.5, 250.0},  {90.4, 170.6, 3800.0}, {190.2, 95.3, 600.0},
    {150.6, 250.4, 900.0}, {75.8, 15.4, 1000.0},  {235.1, 245.7, 2500.0},
};

inline constexpr double xc = 128.3, yc = 127.6;      // galaxy centre
inline constexpr double bulge_re = 6.0, bulge_ie = 400.0;
inline constexpr double devauc_b = 7.669;            // de Vaucouleurs constant
inline constexpr double disk_h = 20.0, disk_i0 = 300.0;
inline constexpr double disk_q = 0.7, disk_pa_deg = 30.0;
inline constexpr double sky = 100.0, sky_dx = 0.02, sky_dy = -0.01;  // tilt about pixel (128, 128)
inline constexpr double star_sigma = 1.5;
inline constexpr double noise_sigma = 5.0;
inline constexpr std::uint32_t seed = 20240601u;

// Noise-free model at pixel coordinates (x, y) of an image n pixels wide,
// counts per pixel.
inline double model(double x, double y, int n)
{
    const double s = n / 256.0;
    // Back to the coordinates of the 256 x 256 image.
    const double u = (x - 0.5) / s + 0.5, v = (y - 0.5) / s + 0.5;
    double f = sky + sky_dx * (u - 128.0) + sky_dy * (v - 128.0);
    const double dx = u - xc, dy = v - yc;
    const double r = std::sqrt(dx * dx + dy * dy);
    f += bulge_ie * std::exp(-devauc_b * (std::pow(r / bulge_re, 0.25) - 1.0));
    // Position angle from +y (north) towards -x (east).
    const double pa = disk_pa_deg * M_PI / 180.0;
    const double major = -dx * std::sin(pa) + dy * std::cos(pa);
    const double minor = dx * std::cos(pa) + dy * std::sin(pa);
    const double rd = std::sqrt(major * major + (minor / disk_q) * (minor / disk_q));
    f += disk_i0 * std::exp(-rd / disk_h);
    for (const Star& st : stars) {
        const double ex = u - st.x, ey = v - st.y;
        f += st.peak * std::exp(-(ex * ex + ey * ey) / (2.0 * star_sigma * star_sigma));
    }
    return f;
}

// Standard normal deviates from a 32-bit Mersenne twister by the Box-Muller
// transform, the same on every platform.
struct Normal {
    std::mt19937 gen{seed};
    double spare = 0;
    bool has_spare = false;
    double operator()()
    {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        const double u1 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        const double rad = std::sqrt(-2.0 * std::log(u1));
        spare = rad * std::sin(2.0 * M_PI * u2);
        has_spare = true;
        return rad * std::cos(2.0 * M_PI * u2);
    }
};

// The n x n image, row by row (x fastest), each pixel the mean of nsub x nsub
// samples of the model plus one noise deviate.
inline std::vector<float> render(int n, int nsub)
{
    std::vector<float> img(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    Normal normal;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            double sum = 0;
            for (int b = 0; b < nsub; ++b)
                for (int a = 0; a < nsub; ++a)
                    sum += model(i - 0.5 + (a + 0.5) / nsub, j - 0.5 + (b + 0.5) / nsub, n);
            const double v = sum / (nsub * nsub) + noise_sigma * normal();
            img[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n)] =
                static_cast<float>(v);
        }
    }
    return img;
}

}  // namespace tambor::mkgalaxy
