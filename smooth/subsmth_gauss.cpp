// Gaussian beam filters: the weight pattern, the mode-2 dialogue, the fixed
// beam filter and the beam chosen by intensity.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "edit.hpp"
#include "field.hpp"
#include "kernels.hpp"
#include "subsmth.hpp"

namespace tambor::smooth {

void gauss_pattern(float sigma, Pattern& w, int& hw, int& wsum)
{
    wsum = 0;
    const float s2 = sigma * sigma;
    const float c = 1.0f / (s2 + s2);
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const auto r2 = static_cast<float>(dx * dx + dy * dy);
            // The centre weight is exp(0) = 1 for every width, also where
            // sigma^2 vanishes and c is infinite.
            const float arg = r2 == 0.0f ? 0.0f : -(c * r2);
            const float v = 5.0f * std::exp(arg) + 0.5f;
            const int weight = v >= 1.0f ? static_cast<int>(v) : 0;
            wat(w, dx, dy) = weight;
            wsum += weight;
        }
    }
    hw = 4;
    for (int d = 1; d <= 4; ++d) {
        if (wat(w, d, 0) == 0) {
            hw = d - 1;
            break;
        }
    }
}

void crtgau(float sigma, Pattern& w, int& hw, int& wsum, int& status)
{
    if (!(sigma > 0.0f && sigma <= 2.0f)) {
        status = 1;
        return;
    }
    gauss_pattern(sigma, w, hw, wsum);
    status = 0;
}

void crtflt(Pattern& w, int& hw, int& wsum, std::string& desc)
{
    // The patterns of sigma 0.5, 1.0, 1.5 and 2.0 side by side.
    static constexpr std::string_view examples[9] = {
        "                                                 1 1 1       ",
        "                              1 1 1          1 1 1 2 1 1 1   ",
        "                  1         1 2 2 2 1        1 2 3 3 3 2 1   ",
        "        1       2 3 2     1 2 3 4 3 2 1    1 1 3 4 4 4 3 1 1 ",
        "      1 5 1   1 3 5 3 1   1 2 4 5 4 2 1    1 2 3 4 5 4 3 2 1 ",
        "        1       2 3 2     1 2 3 4 3 2 1    1 1 3 4 4 4 3 1 1 ",
        "                  1         1 2 2 2 1        1 2 3 3 3 2 1   ",
        "                              1 1 1          1 1 1 2 1 1 1   ",
        "                                                 1 1 1       ",
    };
    con::say({" "});
    con::say({"GAUSSIAN BEAM FILTER"});
    con::say({"---- GAUSSIAN BEAM SMOOTHING; EXAMPLES OF WEIGHT PATTERN ----"});
    con::say({"SIGMA  0.5       1.0           1.5                2.0        "});
    con::say({" "});
    for (std::string_view row : examples) con::say({row});
    con::say({fmt::X(61)});
    con::say({"        9         29           73                 121        "});
    con::say({" "});
    con::say({"Enter sigma of the Gaussian beam (pixel unit; 0.5 - 2.0)"});
    con::put("sigma ===> ");
    float sigma = std::nanf("");
    con::read("sigma", sigma);
    if (std::isnan(sigma)) fail("no value given for sigma");
    if (sigma < 0.4f) sigma = 0.4f;
    if (sigma > 2.0f) sigma = 2.0f;
    int status = 0;
    crtgau(sigma, w, hw, wsum, status);
    crtfl1(w, hw, wsum);
    desc = text::fit("Gaussian beam; sigma=" + fmt::F(sigma, 7, 3), 40);
}

void crtfl1(const Pattern& w, int hw, int wsum)
{
    con::say({"ADOPTED FILTER FUNCTION"});
    for (int dy = -hw; dy <= hw; ++dy) {
        std::string row = fmt::X(17);
        for (int dx = -4; dx <= 4; ++dx) {
            const int weight = wat(w, dx, dy);
            if (weight > 0) row[static_cast<std::size_t>(2 * dx + 8)] = static_cast<char>('0' + weight % 10);
        }
        con::line(fmt::X(20) + row);
    }
    con::line(fmt::X(10) + "SUM OF FILTER FUNCTION = " + fmt::I(wsum, 3));
    con::line();
}

namespace {

// Terms of a weighted window sum over the square of half width hw, dy outer
// and dx inner, zero weights left out: a pixel outside the beam takes no part
// in the sum, so an undefined (NaN) or infinite one there does not make it
// NaN (0 x NaN and 0 x inf are NaN).  Where every value is finite the sums are
// those over the whole square: they start at +0, and adding the signed zero of
// a zero weight's product changes nothing.
std::vector<kern::Term> terms_of(const Pattern& w, int hw, std::size_t pw)
{
    std::vector<kern::Term> t;
    for (int dy = -hw; dy <= hw; ++dy) {
        for (int dx = -hw; dx <= hw; ++dx) {
            const int weight = wat(w, dx, dy);
            if (weight == 0) continue;
            t.push_back({static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(pw) + dx,
                         static_cast<float>(weight)});
        }
    }
    return t;
}

// Padded element of the first pixel of image row j (from 1).
const float* row_start(std::span<const float> p, int nx, int j)
{
    return p.data() + static_cast<std::size_t>(j + 3) * (static_cast<std::size_t>(nx) + 8) + 4;
}

float* image_row(std::span<float> a, int nx, int j)
{
    return a.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
}

}  // namespace

void fltr2d(std::span<float> a, std::span<float> p, int nx, int ny, float marv, const Pattern& w,
            int hw, int wsum)
{
    if (hw < 0 || hw > 4) return;
    margin(a, p, nx, ny, marv);
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    const std::vector<kern::Term> terms = terms_of(w, hw, pw);
    const auto div = static_cast<float>(wsum);
    for (int j = 1; j <= ny; ++j) {
        float* out = image_row(a, nx, j);
        kern::row_sums(out, row_start(p, nx, j), nx, terms);
        for (int x = 0; x < nx; ++x) out[x] /= div;
    }
}

void gaussv(std::span<float> a, std::span<float> p, int nx, int ny, float marv, float thresh)
{
    // Beams 1..4 of sigma 0.5 k, beam 0 the pixel itself.
    std::array<Pattern, 5> beam{};
    std::array<int, 5> wsum{};
    for (int k = 1; k <= 4; ++k) {
        int hw = 0;
        gauss_pattern(static_cast<float>(k) * 0.5f, beam[static_cast<std::size_t>(k)], hw, wsum[static_cast<std::size_t>(k)]);
    }
    wat(beam[0], 0, 0) = 5;
    wsum[0] = 5;

    margin(a, p, nx, ny, marv);
    const std::size_t pw = static_cast<std::size_t>(nx) + 8;
    std::array<std::vector<kern::Term>, 5> foot, weigh;
    for (std::size_t k = 0; k < 5; ++k) {
        Pattern mask{};
        for (std::size_t e = 0; e < mask.size(); ++e) mask[e] = beam[k][e] >= 1 ? 1 : 0;
        foot[k] = terms_of(mask, 4, pw);
        weigh[k] = terms_of(beam[k], 4, pw);
    }

    const auto unx = static_cast<std::size_t>(nx);
    std::vector<float> f(4 * unx), sums(unx);
    std::vector<std::int8_t> chosen(unx);
    for (int j = 1; j <= ny; ++j) {
        const float* q = row_start(p, nx, j);
        for (std::size_t k = 1; k <= 4; ++k) kern::row_sums(f.data() + (k - 1) * unx, q, nx, foot[k]);
        // The widest beam whose footprint sum stays below the threshold.  A
        // footprint holding an undefined pixel (or +inf, or +inf and -inf)
        // sums to NaN, which is below no threshold: the next narrower beam is
        // tried, down to the pixel itself.
        for (std::size_t x = 0; x < unx; ++x) {
            std::int8_t b = 0;
            for (int k = 4; k >= 1; --k) {
                if (thresh > f[static_cast<std::size_t>(k - 1) * unx + x]) {
                    b = static_cast<std::int8_t>(k);
                    break;
                }
            }
            chosen[x] = b;
        }
        float* out = image_row(a, nx, j);
        for (int k = 0; k <= 4; ++k) {
            bool used = false;
            for (std::size_t x = 0; x < unx && !used; ++x) used = chosen[x] == k;
            if (!used) continue;
            kern::row_sums(sums.data(), q, nx, weigh[static_cast<std::size_t>(k)]);
            const auto div = static_cast<float>(wsum[static_cast<std::size_t>(k)]);
            for (std::size_t x = 0; x < unx; ++x)
                if (chosen[x] == k) out[x] = sums[x] / div;
        }
    }
}

}  // namespace tambor::smooth
