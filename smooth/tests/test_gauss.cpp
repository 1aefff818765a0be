// Gaussian beam filter and the intensity-chosen beam.
#include <limits>

#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "helpers.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

// Counts the pattern entries with a positive weight, which the table below compares with each
// beam's footprint in pixels.
int nonzero(const Pattern& w)
{
    return static_cast<int>(std::count_if(w.begin(), w.end(), [](int v) { return v > 0; }));
}

// Expected results of crtgau for one sigma: the weight sum, the half-width and how many of the 81
// entries carry a weight.
struct PatternCase {
    float sigma;
    int wsum, hw, pixels;
};

class CrtgauTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(CrtgauTable, WeightSumHalfWidthAndFootprint)
{
    const PatternCase c = GetParam();
    Pattern w{};
    // Starting the outputs at -1 shows that a successful call writes each of them.
    int hw = -1, wsum = -1, status = -1;
    crtgau(c.sigma, w, hw, wsum, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wsum, c.wsum);
    EXPECT_EQ(hw, c.hw);
    EXPECT_EQ(nonzero(w), c.pixels);
    // Every accepted sigma puts weight 5 on the centre, the value that the single-pixel beam in
    // gaussv_reference also uses.
    EXPECT_EQ(wat(w, 0, 0), 5);
    // The mirror in dx and the swap of dx with dy together give all eight symmetries of the
    // square, and every weight outside the half-width must be zero.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            EXPECT_EQ(wat(w, dx, dy), wat(w, -dx, dy));
            EXPECT_EQ(wat(w, dx, dy), wat(w, dy, dx));
            if (std::abs(dx) > hw || std::abs(dy) > hw) {
                EXPECT_EQ(wat(w, dx, dy), 0);
            }
        }
}

// Worked numbers: sigma 0.5 is a cross, a centre of 5 and four 1s, so the sum is 9 and the
// half-width 1. Sigma 1.0 is the diamond drawn below, 1+7+13+7+1 = 29 over 13 pixels. Sigmas under
// 0.5 leave the centre alone, with sum 5 and half-width 0.
INSTANTIATE_TEST_SUITE_P(Sigmas, CrtgauTable,
                         ::testing::Values(PatternCase{0.5f, 9, 1, 5}, PatternCase{1.0f, 29, 2, 13},
                                           PatternCase{1.5f, 73, 3, 37}, PatternCase{2.0f, 121, 4, 61},
                                           PatternCase{0.4f, 5, 0, 1}, PatternCase{0.45f, 5, 0, 1},
                                           PatternCase{1e-30f, 5, 0, 1}));

TEST(Crtgau, RefusedSigmasChangeNothing)
{
    // Zero, a negative value, anything just above 2.0 and NaN are refused. The sentinel values 7,
    // 11 and 12 show that a refused call writes nothing but the status.
    for (float sigma : {0.0f, -1.0f, 2.0001f, std::numeric_limits<float>::quiet_NaN()}) {
        Pattern w{};
        w.fill(7);
        int hw = 11, wsum = 12, status = 0;
        crtgau(sigma, w, hw, wsum, status);
        EXPECT_EQ(status, 1) << sigma;
        EXPECT_EQ(hw, 11);
        EXPECT_EQ(wsum, 12);
        EXPECT_EQ(w[40], 7);
    }
}

TEST(Crtgau, HalfWidthFiveCrossAtSigmaHalf)
{
    Pattern w{};
    int hw, wsum, status;
    crtgau(0.5f, w, hw, wsum, status);
    // At sigma 0.5 the edge neighbours weigh 1 and the diagonal ones 0, which makes the footprint
    // a cross.
    EXPECT_EQ(wat(w, 1, 0), 1);
    EXPECT_EQ(wat(w, 0, -1), 1);
    EXPECT_EQ(wat(w, 1, 1), 0);
}

// The dialogue's examples are the patterns crtgau builds, and the adopted
// pattern is drawn with its digits one blank apart about column 29.
TEST(Crtflt, ExamplesAgreeWithThePatternsAndSigmaIsClamped)
{
    struct Case {
        std::string answer;
        float sigma;
    };
    // The answer 0.3 must give the pattern of 0.4 and 2.5 the pattern of 2.0, so the sigma read is
    // clamped into [0.4, 2.0]. In the third case two empty answers come before the number.
    for (const Case& c : {Case{"1.0\n", 1.0f}, Case{"0.3\n", 0.4f}, Case{"\n\n2.5\n", 2.0f}}) {
        Pattern w{};
        int hw = 0, wsum = 0;
        // The description starts as 40 blanks and must come back as the fitted text, with sigma
        // printed in F7.3.
        std::string desc(40, ' ');
        const std::string out = smtest::with_answers(c.answer, [&] { crtflt(w, hw, wsum, desc); });
        Pattern want{};
        int whw, wws, st;
        crtgau(c.sigma, want, whw, wws, st);
        EXPECT_EQ(w, want);
        EXPECT_EQ(wsum, wws);
        EXPECT_EQ(desc, tambor::text::fit("Gaussian beam; sigma=" + tambor::fmt::F(c.sigma, 7, 3), 40));
        EXPECT_NE(out.find("sigma ===> "), std::string::npos);
        // The sum line holds the weight sum in I3, followed by a blank line.
        EXPECT_NE(out.find("          SUM OF FILTER FUNCTION = " + tambor::fmt::I(wsum, 3) + "\n\n"), std::string::npos);
        if (c.sigma == 1.0f) {
            // The adopted sigma 1.0 pattern follows the prompt directly, with its centre digit in
            // column 29 and trailing blanks kept.
            EXPECT_NE(out.find("sigma ===>  ADOPTED FILTER FUNCTION\n"
                               "                            1        \n"
                               "                          2 3 2      \n"
                               "                        1 3 5 3 1    \n"
                               "                          2 3 2      \n"
                               "                            1        \n"),
                      std::string::npos)
                << out;
        }
        if (c.sigma == 0.4f) {
            // For sigma 0.4 the picture is the lone 5, and the sum line comes right after it.
            EXPECT_NE(out.find("ADOPTED FILTER FUNCTION\n                            5        \n          SUM"), std::string::npos);
        }
    }
    // The example grids, read back column by column, are the built patterns.
    Pattern w{};
    int hw, wsum;
    std::string desc(40, ' ');
    // Answering 1 gives the full dialogue, whose example grids are printed before the prompt.
    const std::string out = smtest::with_answers("1\n", [&] { crtflt(w, hw, wsum, desc); });
    std::vector<std::string> lines;
    // Splits the output at each newline; text after the last newline is dropped.
    for (std::size_t a = 0, b; (b = out.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(out.substr(a, b - a));
    ASSERT_GE(lines.size(), 16u);
    // Text columns of the four example centres, for sigmas 0.5, 1.0, 1.5 and 2.0. Neighbouring
    // digits sit two columns apart.
    const int centre[4] = {9, 19, 33, 52};
    for (int e = 0; e < 4; ++e) {
        Pattern want{};
        int whw, wws, st;
        crtgau(0.5f * static_cast<float>(e + 1), want, whw, wws, st);
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                // Line 6 + dy + 4 holds row dy; a free-format line has one blank before its text.
                const std::string& l = lines[static_cast<std::size_t>(5 + dy + 4)];
                const std::size_t col = static_cast<std::size_t>(centre[e] + 2 * dx);  // from 1 in the text
                // Columns outside 1..61 are treated as blank.
                const char ch = col >= 1 && col <= 61 ? l[col] : ' ';
                const int weight = wat(want, dx, dy);
                // Only columns within the example's own half-width are compared, so digits of the
                // neighbouring grids are never read. For sigma 0.5 (centre 9, half-width 1) these
                // are columns 7, 9 and 11.
                if (std::abs(dx) <= whw) {
                    EXPECT_EQ(ch, weight > 0 ? static_cast<char>('0' + weight) : ' ') << "sigma " << 0.5 * (e + 1);
                }
            }
        EXPECT_NE(lines[15].find(std::to_string(wws)), std::string::npos);
    }
}

TEST(Crtflt, AnAnswerWithoutANumberEndsTheRun)
{
    // A slash, text that is not a number and an exhausted input all end the run with a Failure.
    for (const char* answer : {"/\n", "abc\n", ""}) {
        Pattern w{};
        int hw, wsum;
        std::string desc(40, ' ');
        EXPECT_THROW(smtest::with_answers(answer, [&] { crtflt(w, hw, wsum, desc); }), tambor::Failure) << answer;
    }
}

// fltr2d against the pixel-by-pixel loop, bit for bit, for every example
// width, sizes that do and do not fill the vector chunks, and data with and
// without an infinity (which only the pixels whose beam holds it take).
TEST(Fltr2d, AgreesWithThePixelByPixelSum)
{
    for (float sigma : {0.4f, 0.5f, 1.0f, 1.5f, 2.0f}) {
        Pattern w{};
        int hw, wsum, st;
        crtgau(sigma, w, hw, wsum, st);
        for (auto [nx, ny] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{70, 9}, std::pair{130, 12}}) {
            // Case 0 has no special pixel, case 1 puts +inf at the middle pixel, and case 2 lets
            // smtest::undefine mark pixels.
            for (int inf = 0; inf < 3; ++inf) {
                std::vector<float> a = smtest::image(nx, ny, 17u + static_cast<unsigned>(nx), -50.0f, 1000.0f);
                if (inf == 1) px(a, nx, (nx + 1) / 2, (ny + 1) / 2) = std::numeric_limits<float>::infinity();
                if (inf == 2) smtest::undefine(a, nx, ny);
                const std::vector<float> want = smtest::weighted_means(a, nx, ny, 12.25f, w, hw, wsum);
                // p is the scratch buffer that fltr2d pads into. The filtered values come back in
                // a, so a is what is compared with the reference.
                std::vector<float> p(padded_size(nx, ny));
                fltr2d(a, p, nx, ny, 12.25f, w, hw, wsum);
                // same_bits demands identical bit patterns, so the order in which fltr2d
                // accumulates must match the reference exactly.
                EXPECT_TRUE(smtest::same_bits(want, a)) << "sigma " << sigma << ", " << nx << " x " << ny << ", inf " << inf;
            }
        }
    }
}

// A 1 x 1 image pads to 9 x 9 = 81 values. With sigma 1.0 only the centre weight 5 falls on the
// pixel and the other 24 on the margin: (50 + 48) / 29.
TEST(Fltr2d, OnePixelImageMixesThePixelWithTheMargin)
{
    Pattern w{};
    int hw, wsum, st;
    crtgau(1.0f, w, hw, wsum, st);
    std::vector<float> a{10.0f}, p(81);
    fltr2d(a, p, 1, 1, 2.0f, w, hw, wsum);
    EXPECT_FLOAT_EQ(a[0], (5 * 10.0f + (wsum - 5) * 2.0f) / wsum);
}

TEST(Fltr2d, ConstantImageEqualToTheMarginStays)
{
    for (float sigma : {0.5f, 2.0f}) {
        Pattern w{};
        int hw, wsum, st;
        crtgau(sigma, w, hw, wsum, st);
        std::vector<float> a(20 * 15, 100.0f), p(padded_size(20, 15));
        // When every value equals the margin, each weighted mean is that value times wsum divided
        // by wsum, which is exact for these numbers.
        fltr2d(a, p, 20, 15, 100.0f, w, hw, wsum);
        for (float v : a) EXPECT_EQ(v, 100.0f);
    }
}

TEST(Fltr2d, HalfWidthOutsideTheBorderLeavesTheImage)
{
    Pattern w{};
    w.fill(1);
    std::vector<float> a{1, 2, 3, 4}, p(padded_size(2, 2));
    // A half-width of 5 is beyond the pattern's reach of 4, so the image must come back unchanged
    // even with all 81 weights set to 1.
    fltr2d(a, p, 2, 2, 0.0f, w, 5, 81);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4}));
}

// gaussv, pixel by pixel: the footprint sums of beams 4..1 over the 81
// offsets, the first below the threshold wins, then the weighted mean; zero
// weights and mask entries take no part.
std::vector<float> gaussv_reference(const std::vector<float>& a, int nx, int ny, float marv, float thresh)
{
    // Beam 0 is the pixel alone, weight 5 over a sum of 5. Beams 1 to 4 are the sigma 0.5 to 2.0
    // patterns.
    std::array<Pattern, 5> beam{};
    std::array<int, 5> wsum{};
    for (int k = 1; k <= 4; ++k) {
        int hw;
        gauss_pattern(0.5f * static_cast<float>(k), beam[static_cast<std::size_t>(k)], hw, wsum[static_cast<std::size_t>(k)]);
    }
    wat(beam[0], 0, 0) = 5;
    wsum[0] = 5;
    const std::vector<float> p = smtest::padded(a, nx, ny, marv);
    std::vector<float> out(a.size());
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            std::size_t chosen = 0;
            // The widest beam is tried first. Its footprint sum is the plain, unweighted sum of
            // the padded values under every nonzero weight.
            for (std::size_t k = 4; k >= 1; --k) {
                float f = 0.0f;
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx)
                        if (wat(beam[k], dx, dy) >= 1) f += smtest::pad(p, nx, i + 4 + dx, j + 4 + dy);
                // Written as thresh > f, the test fails when f is NaN. So a footprint holding NaN,
                // or +inf beside -inf, is never chosen, while -inf makes the sum lower than any
                // threshold.
                if (thresh > f) {
                    chosen = k;
                    break;
                }
            }
            float s = 0.0f;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (wat(beam[chosen], dx, dy) != 0)
                        s = std::fma(static_cast<float>(wat(beam[chosen], dx, dy)), smtest::pad(p, nx, i + 4 + dx, j + 4 + dy), s);
            px(out, nx, i, j) = s / static_cast<float>(wsum[chosen]);
        }
    return out;
}

TEST(Gaussv, AgreesWithThePixelByPixelChoice)
{
    for (auto [nx, ny] : {std::pair{1, 1}, std::pair{9, 7}, std::pair{100, 11}}) {
        // At -1 almost no footprint qualifies, since values run from -20 to 120. At 1e9 every
        // finite sum does, and the middle thresholds split the pixels among the beams.
        for (float thresh : {-1.0f, 300.0f, 2000.0f, 5000.0f, 1e9f}) {
            for (int inf = 0; inf < 4; ++inf) {
                std::vector<float> a = smtest::image(nx, ny, 99u + static_cast<unsigned>(nx), -20.0f, 120.0f);
                // A 900 near the corner raises the sums of nearby footprints, so the middle
                // thresholds choose different beams across the image.
                if (nx > 1) px(a, nx, 2, 1) = 900.0f;
                if (inf == 1) px(a, nx, nx, ny) = -std::numeric_limits<float>::infinity();
                if (inf == 2) smtest::undefine(a, nx, ny);
                if (inf == 3) px(a, nx, (nx + 1) / 2, (ny + 1) / 2) = std::numeric_limits<float>::infinity();
                const std::vector<float> want = gaussv_reference(a, nx, ny, 30.0f, thresh);
                std::vector<float> p(padded_size(nx, ny));
                gaussv(a, p, nx, ny, 30.0f, thresh);
                EXPECT_TRUE(smtest::same_bits(want, a)) << nx << " x " << ny << " threshold " << thresh << " inf " << inf;
            }
        }
    }
}

// Values of 10 to 50 and a margin of 20 keep every beam-4 sum under 61 * 50 = 3050, far below 1e6.
// Every pixel therefore takes the sigma 2.0 beam, which fltr2d applies to the copy.
TEST(Gaussv, ThresholdAboveEverySumIsTheSigmaTwoBeam)
{
    const int nx = 40, ny = 30;
    std::vector<float> a = smtest::image(nx, ny, 4, 10.0f, 50.0f), b = a;
    std::vector<float> p(padded_size(nx, ny));
    gaussv(a, p, nx, ny, 20.0f, 1e6f);
    Pattern w{};
    int hw, wsum, st;
    crtgau(2.0f, w, hw, wsum, st);
    fltr2d(b, p, nx, ny, 20.0f, w, hw, wsum);
    EXPECT_TRUE(smtest::same_bits(b, a));
}

// Every value is at least 10, so even the five-pixel sum of beam 1 is at least 50 and never below
// 10. Each pixel falls back to beam 0, written as 5v/5 to match the computation.
TEST(Gaussv, ThresholdNotAboveAnySumKeepsEveryPixel)
{
    const int nx = 20, ny = 20;
    std::vector<float> a = smtest::image(nx, ny, 8, 10.0f, 50.0f), b = a;
    std::vector<float> p(padded_size(nx, ny));
    gaussv(a, p, nx, ny, 20.0f, 10.0f);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], (5.0f * b[k]) / 5.0f);
}

TEST(Gaussv, LonePixelOnZeroStaysUnlessTheThresholdExceedsIt)
{
    const int n = 21;
    // Every footprint that holds the 64 sums to 64 and the others to 0. At thresholds 1 and 64 the
    // centre falls back to itself, while every other pixel finds a beam that misses the 64 or is
    // itself. At 65 all sums qualify: beam 4 gives the centre 5 * 64 / 121, and pixel (15, 11),
    // four columns away, gets weight 1.
    for (float thresh : {1.0f, 64.0f, 65.0f}) {
        std::vector<float> a(n * n, 0.0f), p(padded_size(n, n));
        px(a, n, 11, 11) = 64.0f;
        gaussv(a, p, n, n, 0.0f, thresh);
        if (thresh <= 64.0f) {
            EXPECT_EQ(px(a, n, 11, 11), 64.0f);
            EXPECT_EQ(std::count(a.begin(), a.end(), 0.0f), n * n - 1);
        } else {
            EXPECT_FLOAT_EQ(px(a, n, 11, 11), 5.0f * 64.0f / 121.0f);
            EXPECT_FLOAT_EQ(px(a, n, 15, 11), 1.0f * 64.0f / 121.0f);
        }
    }
}

TEST(Gaussv, ThresholdBetweenThirtySevenAndSixtyOneTimesTakesSigmaOnePointFive)
{
    // Value 2 everywhere, margin 2, one pixel of 3: every beam-4 footprint
    // sums to 122 or 123, every beam-3 footprint to 74 or 75.
    const int n = 30;
    // The margin equals the body value, so footprints at the border have the same sums as those
    // inside.
    std::vector<float> b(n * n, 2.0f), p(padded_size(n, n));
    px(b, n, 16, 16) = 3.0f;
    std::vector<float> want = b;
    Pattern w{};
    int hw, wsum, st;
    crtgau(1.5f, w, hw, wsum, st);
    fltr2d(want, p, n, n, 2.0f, w, hw, wsum);
    gaussv(b, p, n, n, 2.0f, 100.0f);
    EXPECT_TRUE(smtest::same_bits(want, b));
}

// Where an undefined or infinite pixel goes, on an image of 100s with margin
// value 100: exactly to the pixels whose chosen beam gives it a weight, every
// other pixel keeping 100 (a mean of 100s).
struct Spot {
    int i, j;     // pixel; j alone (i = 0): the whole row j
    float v;      // NaN, +inf or -inf
    float reach;  // sigma of the beam that carries it; 0: the pixel alone
};

struct BeamCase {
    const char* name;
    int nx, ny;
    std::vector<Spot> spots;
    int mode;     // 1 (beam chosen by intensity) or 2 (fixed beam)
    float par;    // threshold (mode 1) or sigma (mode 2)
    int count;    // pixels that are not numbers
};

// Google Test calls this to name each parameter case in its messages.
void PrintTo(const BeamCase& c, std::ostream* os)
{
    *os << c.name;
}

class BeamSpots : public ::testing::TestWithParam<BeamCase> {};

TEST_P(BeamSpots, ReachOnlyThePixelsTheirBeamWeighs)
{
    const BeamCase c = GetParam();
    std::vector<float> a(static_cast<std::size_t>(c.nx) * static_cast<std::size_t>(c.ny), 100.0f);
    for (const Spot& s : c.spots)
        for (int i = 1; i <= c.nx; ++i)
            if (s.i == 0 || s.i == i) px(a, c.nx, i, s.j) = s.v;
    // The later crtgau calls for the spots' reach overwrite these, but fltr2d has already used
    // them by then.
    int hw = 0, wsum = 0, st = 0;
    std::vector<float> p(padded_size(c.nx, c.ny));
    if (c.mode == 1) {
        gaussv(a, p, c.nx, c.ny, 100.0f, c.par);
    } else {
        Pattern w{};
        crtgau(c.par, w, hw, wsum, st);
        fltr2d(a, p, c.nx, c.ny, 100.0f, w, hw, wsum);
    }
    int count = 0;
    for (int j = 1; j <= c.ny; ++j)
        for (int i = 1; i <= c.nx; ++i) {
            // The value the spots within reach make of the sum: one of them, or
            // NaN for NaN or +inf with -inf.
            float want = 100.0f;
            bool reached = false;
            for (const Spot& s : c.spots) {
                // A spot reaches a pixel under its own beam's pattern, or only its own pixel when
                // reach is 0.
                Pattern reach{};
                if (s.reach > 0.0f) crtgau(s.reach, reach, hw, wsum, st);
                else wat(reach, 0, 0) = 5;
                for (int si = 1; si <= c.nx; ++si) {
                    if (s.i != 0 && s.i != si) continue;
                    const int dx = si - i, dy = s.j - j;
                    if (std::abs(dx) > 4 || std::abs(dy) > 4 || wat(reach, dx, dy) == 0) continue;
                    // Spots add up. NaN with anything, or +inf with -inf, gives NaN, while a
                    // single spot gives its own value.
                    want = reached ? want + s.v : s.v;
                    reached = true;
                }
            }
            const float got = px(a, c.nx, i, j);
            // Counts every result that is not a finite number, for comparison with the case's
            // expected total.
            if (!std::isfinite(got)) ++count;
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << c.name << " (" << i << ", " << j << "): " << got;
            } else {
                EXPECT_EQ(got, want) << c.name << " (" << i << ", " << j << ")";
            }
        }
    EXPECT_EQ(count, c.count) << c.name;
}

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// In mode 1, NaN and +inf make every footprint sum that holds them fail the threshold test, so
// they stay in their own pixel. A -inf footprint passes any threshold, so -inf spreads over the 61
// pixels of the sigma 2.0 beam. In the last case the two sigma 1.0 diamonds, two pixels apart,
// share 5 pixels, so 13 + 13 - 5 pixels are not finite.
INSTANTIATE_TEST_SUITE_P(
    UndefinedAndInfinite, BeamSpots,
    ::testing::Values(
        // Mode 1 at threshold 1: every pixel takes the pixel itself.
        BeamCase{"mode 1, threshold 1, NaN pixel", 20, 20, {{10, 10, nan, 0}}, 1, 1.0f, 1},
        BeamCase{"mode 1, threshold 1, NaN row", 64, 48, {{0, 20, nan, 0}}, 1, 1.0f, 64},
        // At a threshold above every sum the neighbours take the widest beam
        // that does not reach the NaN or +inf: it stays alone.
        BeamCase{"mode 1, threshold 1e9, NaN pixel", 20, 20, {{10, 10, nan, 0}}, 1, 1e9f, 1},
        BeamCase{"mode 1, threshold 1e9, NaN row", 64, 48, {{0, 20, nan, 0}}, 1, 1e9f, 64},
        BeamCase{"mode 1, threshold 1e9, +inf pixel", 20, 20, {{10, 10, inf, 0}}, 1, 1e9f, 1},
        BeamCase{"mode 1, threshold 3000, NaN pixels", 30, 30,
                 {{5, 5, nan, 0}, {20, 22, nan, 0}, {21, 22, nan, 0}}, 1, 3000.0f, 3},
        // -inf lowers every sum that holds it: the chosen beam carries it.
        BeamCase{"mode 1, threshold 1e9, -inf pixel", 20, 20, {{10, 10, -inf, 2.0f}}, 1, 1e9f, 61},
        BeamCase{"mode 1, threshold 3000, -inf pixel", 20, 20, {{10, 10, -inf, 2.0f}}, 1, 3000.0f, 61},
        BeamCase{"mode 1, threshold 1e9, -inf on the corner", 20, 20, {{1, 20, -inf, 2.0f}}, 1, 1e9f, 20},
        BeamCase{"mode 1, threshold 1e9, -inf and +inf", 30, 30, {{6, 6, -inf, 2.0f}, {24, 24, inf, 0}}, 1, 1e9f,
                 62},
        // Mode 2: the beam's own pixels.
        BeamCase{"mode 2, sigma 1.0, NaN pixel", 20, 20, {{10, 10, nan, 1.0f}}, 2, 1.0f, 13},
        BeamCase{"mode 2, sigma 0.4, NaN pixel", 20, 20, {{10, 10, nan, 0.4f}}, 2, 0.4f, 1},
        BeamCase{"mode 2, sigma 0.5, NaN pixel", 20, 20, {{10, 10, nan, 0.5f}}, 2, 0.5f, 5},
        BeamCase{"mode 2, sigma 1.5, +inf pixel", 20, 20, {{10, 10, inf, 1.5f}}, 2, 1.5f, 37},
        BeamCase{"mode 2, sigma 2.0, -inf pixel", 20, 20, {{10, 10, -inf, 2.0f}}, 2, 2.0f, 61},
        BeamCase{"mode 2, sigma 2.0, NaN on the corner", 20, 20, {{1, 1, nan, 2.0f}}, 2, 2.0f, 20},
        BeamCase{"mode 2, sigma 1.0, NaN row", 64, 48, {{0, 20, nan, 1.0f}}, 2, 1.0f, 5 * 64},
        BeamCase{"mode 2, sigma 1.0, +inf and -inf", 20, 20, {{10, 10, inf, 1.0f}, {12, 10, -inf, 1.0f}}, 2, 1.0f,
                 13 + 13 - 5}));

}  // namespace
