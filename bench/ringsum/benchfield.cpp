// ringsum_benchfield DIR [N] [OBJECTS]: writes DIR/field.fits, an N x N
// (default 2048) field of Gaussian stars and exponential galaxies on a tilted
// sky plane with Gaussian noise, and DIR/field.reg, a region file with one
// circle per object whose radius gives 20 to 40 apertures in ringsum's batch
// mode (1 arcsecond per pixel).
//
// Pixel (i, j) is centred at (i, j), counted from 1.  Everything is drawn
// from one fixed seed, so the field is the same at every run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <fitsio.h>

namespace {

constexpr unsigned seed = 20240815;
constexpr double sky0 = 1000.0, sky_dx = 0.05, sky_dy = -0.03;  // counts per pixel
constexpr double noise_sigma = 8.0;
constexpr double exposure = 300.0;  // seconds

struct Object {
    double x, y;
    bool star;
    double peak;     // counts per pixel at the centre
    double size;     // star sigma or galaxy scale length, pixels
    double q, pa;    // galaxy axis ratio and position angle (radians)
    double region;   // circle radius R of the region file
};

void check(int status)
{
    if (status) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        std::fprintf(stderr, "ringsum_benchfield: %s\n", text);
        std::exit(1);
    }
}

// Adds the object to the image within `reach` pixels of its centre.
void paint(std::vector<float>& a, int n, const Object& o)
{
    const double reach = o.star ? 6.0 * o.size : 12.0 * o.size;
    const int i1 = std::max(1, int(o.x - reach)), i2 = std::min(n, int(o.x + reach) + 1);
    const int j1 = std::max(1, int(o.y - reach)), j2 = std::min(n, int(o.y + reach) + 1);
    const double c = std::cos(o.pa), s = std::sin(o.pa);
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const double dx = i - o.x, dy = j - o.y;
            double v;
            if (o.star) {
                v = o.peak * std::exp(-(dx * dx + dy * dy) / (2 * o.size * o.size));
            } else {
                const double a_ = dx * c + dy * s, b_ = (-dx * s + dy * c) / o.q;
                v = o.peak * std::exp(-std::sqrt(a_ * a_ + b_ * b_) / o.size);
            }
            a[std::size_t(i - 1) + std::size_t(j - 1) * n] += float(v);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ringsum_benchfield DIR [N] [OBJECTS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 2048;
    const int count = argc > 3 ? std::atoi(argv[3]) : 200;
    if (n < 256 || count < 1) {
        std::fprintf(stderr, "ringsum_benchfield: N at least 256, at least one object\n");
        return 2;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);

    // Objects on a jittered grid, far enough apart that each aperture and
    // annulus holds mostly its own object.
    const int side = int(std::ceil(std::sqrt(double(count))));
    const double step = double(n - 200) / side;
    std::vector<Object> objects;
    for (int k = 0; k < count; ++k) {
        Object o{};
        o.x = 100 + step * (k % side + 0.5) + (u(rng) - 0.5) * 0.3 * step;
        o.y = 100 + step * (k / side + 0.5) + (u(rng) - 0.5) * 0.3 * step;
        o.star = k % 5 < 3;
        if (o.star) {
            o.size = 1.2 + 1.3 * u(rng);
            o.peak = 300.0 * std::pow(60.0, u(rng));
        } else {
            o.size = 2.0 + 6.0 * u(rng);
            o.peak = 100.0 * std::pow(20.0, u(rng));
            o.q = 0.4 + 0.6 * u(rng);
            o.pa = std::numbers::pi * u(rng);
        }
        // D = 2R from 58 to 116 arcseconds: 20 to 40 apertures.
        o.region = 29.0 + 29.0 * u(rng);
        objects.push_back(o);
    }

    std::vector<float> a(std::size_t(n) * n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            a[std::size_t(i - 1) + std::size_t(j - 1) * n] =
                float(sky0 + sky_dx * (i - n / 2) + sky_dy * (j - n / 2) + noise_sigma * gauss(rng));
    for (const Object& o : objects)
        paint(a, n, o);

    int status = 0;
    fitsfile* f = nullptr;
    ffinit(&f, ("!" + dir + "/field.fits").c_str(), &status);
    long axes[2] = {n, n};
    ffcrim(f, FLOAT_IMG, 2, axes, &status);
    ffpkys(f, "OBJECT", "BENCH FIELD", "", &status);
    ffpkyd(f, "CDELT1", -1.0 / 3600.0, 10, "degrees per pixel", &status);
    ffpkyd(f, "CDELT2", 1.0 / 3600.0, 10, "degrees per pixel", &status);
    ffpkyd(f, "EXPTIME", exposure, 6, "seconds", &status);
    ffppre(f, 0, 1, long(a.size()), a.data(), &status);
    ffclos(f, &status);
    check(status);

    std::FILE* reg = std::fopen((dir + "/field.reg").c_str(), "w");
    if (!reg) {
        std::perror("ringsum_benchfield: field.reg");
        return 1;
    }
    std::fprintf(reg, "# Region file: circles in image coordinates\n");
    std::fprintf(reg, "global color=green width=1\nimage\n");
    for (std::size_t k = 0; k < objects.size(); ++k)
        std::fprintf(reg, "circle(%.2f,%.2f,%.2f) # text={%s %zu}\n", objects[k].x, objects[k].y,
                     objects[k].region, objects[k].star ? "star" : "galaxy", k + 1);
    std::fclose(reg);
    return 0;
}
