// Variable-width Gaussian by local deviation.
#include "edit.hpp"
#include "failure.hpp"
#include <sstream>

#include "helpers.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

// Checks the variable-width Gaussian smoothing. varga1 turns the padded image into a map of local
// population deviations, varga2 takes clipped statistics of that map and prints each pass, and
// varga3 lays the four beam patterns out as text grids. vargau runs the whole dialogue: it reads
// answers for pattern, range and widths, then writes the pixels, a console listing, a log file and
// a 40-character description. vargau_beams and vargau_filter do the same smoothing silently, and
// the tests check that they give bit-identical pixels and counts. Each pixel takes one of four
// beams, or is kept, by how many deviation thresholds it exceeds.
TEST(Varga1, PopulationDeviationOfEveryBox)
{
    const int nx = 12, ny = 9;
    // Box half-widths 0 to 4 reach at most the four-pixel border, so the largest box reads margin
    // pixels of 15 at the edges; with r = 0 every deviation is 0.
    for (int r = 0; r <= 4; ++r) {
        std::vector<float> a = smtest::image(nx, ny, static_cast<unsigned>(r + 40), 0.0f, 30.0f);
        const std::vector<float> p = smtest::padded(a, nx, ny, 15.0f);
        std::vector<float> map(a.size());
        varga1(map, p, nx, ny, r);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                double s = 0, q = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Pixel (i, j) of the image sits at (i + 4, j + 4) in the padded buffer.
                        const double v = smtest::pad(p, nx, i + 4 + dx, j + 4 + dy);
                        s += v;
                        q += v * v;
                    }
                const double area = (2 * r + 1) * (2 * r + 1);
                const double mean = s / area;
                // The reference is computed in double, with a negative variance clipped to 0, so
                // the float map is only compared within 1e-4.
                EXPECT_NEAR(px(map, nx, i, j), std::sqrt(std::max(0.0, q / area - mean * mean)), 1e-4) << r;
            }
    }
}

TEST(Varga2, ClippingDropsTheOutlierAndPrintsEveryPass)
{
    std::vector<float> map(100, 1.0f);
    for (int k = 0; k < 100; k += 2) map[static_cast<std::size_t>(k)] = 3.0f;
    // Fifty 3s and fifty 1s, with map[7] (a 1) replaced by 1000. The initial mean is (150 + 49 +
    // 1000) / 100 = 11.99, and once 1000 is clipped the mean is 199 / 99 = 2.0101 over 99 values.
    map[7] = 1000.0f;
    double mean = 0, sd = 0;
    const std::string out = smtest::captured([&] { varga2(map, 10, 10, mean, sd); });
    EXPECT_NEAR(mean, (50 * 3.0 + 49 * 1.0) / 99, 1e-12);
    EXPECT_NE(out.find("\n ------------ STATISTICS OF S.D. MATRIX ----------\n"), std::string::npos);
    // 1000 does not fit the seven-wide MAX field, so it prints as asterisks.
    EXPECT_NE(out.find("INITIAL: MAX=*******  MIN=  1.000  MEAN= 11.990  S.D.= 99.304  N=   100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("STEP=1   MAX=  3.000  MIN=  1.000  MEAN=  2.010  S.D.=  1.000  N=    99\n"), std::string::npos) << out;
    EXPECT_NE(out.find("STEP=5   MAX="), std::string::npos);
}

TEST(Varga3, GridsHoldTheDigitsTwoColumnsApart)
{
    std::array<Pattern, 4> w{};
    for (std::size_t k = 0; k < 4; ++k) {
        int hw, wsum;
        // The four patterns have widths 0.5, 1.0, 1.5 and 2.0.
        gauss_pattern(0.5f * static_cast<float>(k + 1), w[k], hw, wsum);
    }
    std::array<PatternGrid, 4> g;
    varga3(w, g);
    // Each grid row is 17 characters, nine cells two columns apart, and is blank where the pattern
    // has no weight.
    EXPECT_EQ(g[0][4], "      1 5 1      ");
    EXPECT_EQ(g[3][4], "1 2 3 4 5 4 3 2 1");
    EXPECT_EQ(g[3][0], "      1 1 1      ");
    EXPECT_EQ(g[0][0], std::string(17, ' '));
}

// A run of the whole dialogue; returns the console listing.
std::string run_vargau(std::vector<float>& a, int nx, int ny, float marv, const std::string& answers,
                       std::string& desc, std::string& log)
{
    // The answers act as console input while the log goes to a temporary file, which is rewound
    // and read back so the caller gets both texts.
    std::vector<float> p(padded_size(nx, ny));
    std::FILE* f = std::tmpfile();
    const std::string out = smtest::with_answers(answers, [&] { vargau(a, p, nx, ny, marv, f, desc); });
    std::rewind(f);
    log.clear();
    for (int c; (c = std::fgetc(f)) != EOF;) log += static_cast<char>(c);
    std::fclose(f);
    return out;
}

// Adds up to five integers after the first "PIXELS: " label, and returns -1 when there is no
// label, so an absent listing never matches a pixel count.
int count_sum(const std::string& out)
{
    const std::size_t at = out.find("PIXELS: ");
    if (at == std::string::npos) return -1;
    std::istringstream in(out.substr(at + 8));
    int total = 0;
    for (int k = 0, v; k < 5 && in >> v; ++k) total += v;
    return total;
}

TEST(Vargau, DefaultsAreNarrowBeamsAndTheMediumRange)
{
    const int nx = 40, ny = 30;
    std::vector<float> a = smtest::image(nx, ny, 12, 90.0f, 110.0f);
    // Six spikes of 2000 in row 15 of a 90..110 image raise the local deviation there.
    for (int k = 0; k < 6; ++k) px(a, nx, 5 + 6 * k, 15) = 2000.0f;
    std::string desc(40, ' '), log;
    // Two empty answers take the defaults, and the description records them as narrow beams and
    // medium mode.
    const std::string out = run_vargau(a, nx, ny, 100.0f, "\n\n", desc, log);
    EXPECT_EQ(desc, "VarGau(S.D.);Beam=NARROW  MODE=MEDIUM   ");
    EXPECT_EQ(desc.size(), 40u);
    EXPECT_NE(out.find("WIDTH:      1.5              1.2              0.8              0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SUM:        73               41               17                9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Enter beam pattern ( 1/<2>/3 ) ===> \n"), std::string::npos);
    EXPECT_EQ(count_sum(out), nx * ny);
    EXPECT_NE(log.find("\n\n\n           --- SMOOTHING BY VARIABLE-WIDTH GAUSSIAN BEAM:\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("           WIDTH:      1.5"), std::string::npos);
    EXPECT_EQ(log.find("Enter"), std::string::npos);
    // In the log the kept count stands 11 blanks after the beam-4 count.
    const std::size_t pl = log.find("PIXELS: ");
    ASSERT_NE(pl, std::string::npos);
    // Five counts six wide, gaps of 10 then 11, 11 and 11, and a newline run to the end of the
    // log; the console instead puts 5 blanks before the last count, as the filter test builds.
    EXPECT_EQ(log.size() - pl, std::string("PIXELS: ").size() + 6 + 10 + 6 + 11 + 6 + 11 + 6 + 11 + 6 + 1);
}

TEST(Vargau, ConstantImageEqualToTheMarginStays)
{
    const int n = 16;
    std::vector<float> a(n * n, 42.0f);
    std::string desc(40, ' '), log;
    // Answers 1 and 1 choose the wide pattern and a mode beginning DE; with the image equal to the
    // margin, every pixel must stay exactly 42.
    run_vargau(a, n, n, 42.0f, "1\n1\n", desc, log);
    for (float v : a) EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(desc.substr(0, 33), "VarGau(S.D.);Beam=WIDE    MODE=DE");
}

TEST(Vargau, SdlimOfOneSmoothsEverythingBelowMeanPlusSigmaWithBeamOne)
{
    const int nx = 30, ny = 20;
    std::vector<float> a = smtest::image(nx, ny, 5, 0.0f, 100.0f);
    std::string desc(40, ' '), log;
    // Pattern 2, then range answer 4 with a limit of 1: beams 2 to 4 must get no pixels, so every
    // pixel takes beam 1 or is kept.
    const std::string out = run_vargau(a, nx, ny, 50.0f, "2\n4\n1\n", desc, log);
    const std::size_t at = out.find("PIXELS: ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(out.substr(at + 8));
    int c[5];
    for (int& v : c) in >> v;
    EXPECT_EQ(c[1] + c[2] + c[3], 0) << out.substr(at);
    EXPECT_EQ(c[0] + c[4], nx * ny);
    EXPECT_EQ(desc.substr(18), "NARROW  MODE=MANUAL   ");
}

TEST(Vargau, ManualWidthsAreTakenAsTypedAndAZeroWidthIsThePixelItself)
{
    const int n = 12;
    std::vector<float> a = smtest::image(n, n, 3, 0.0f, 10.0f);
    std::string desc(40, ' '), log;
    // Pattern 3 takes the four widths as typed, beams 1 to 4 in order, then range answer 3.
    const std::string out = run_vargau(a, n, n, 5.0f, "3\n2.5 0 1.0 0.5\n3\n", desc, log);
    EXPECT_NE(out.find("WIDTH:      2.5              0.0              1.0              0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SUM:       165                5               29                9\n"), std::string::npos) << out;
}

TEST(Vargau, AnswerWithoutTheWidthsEndsTheRun)
{
    std::vector<float> a(144, 1.0f);
    std::string desc(40, ' '), log;
    // The slash ends the input before the fourth width, and the run throws Failure.
    EXPECT_THROW(run_vargau(a, 12, 12, 1.0f, "3\n1 2 /\n", desc, log), tambor::Failure);
}

// The silent filter, given the deviation statistics and the choices, leaves
// the pixels and the counts the whole dialogue leaves, for each pattern and range.
TEST(VargauFilter, AgreesWithTheDialogue)
{
    const int nx = 23, ny = 17;
    const std::vector<float> image = smtest::image(nx, ny, 77, 0.0f, 60.0f);
    struct Case {
        const char* answers;
        std::array<float, 4> sg;
        float log_sd;
    };
    // log_sd is the log10 of the deviation limit each answer set leads to: 50 for the defaults, 25
    // for range 3 and 0.5 as typed after range 4.
    for (const Case& c : {Case{"\n\n", {1.5f, 1.2f, 0.8f, 0.5f}, static_cast<float>(std::log10(50.0))},
                          Case{"1\n3\n", {2.0f, 1.5f, 1.0f, 0.5f}, static_cast<float>(std::log10(25.0))},
                          Case{"3\n2 0.3 1.1 0.7\n4\n0.5\n", {2.0f, 0.3f, 1.1f, 0.7f}, std::log10(0.5f)}}) {
        std::vector<float> a = image;
        std::string desc(40, ' '), log;
        const std::string out = run_vargau(a, nx, ny, 30.0f, c.answers, desc, log);

        std::vector<float> b = image, p(padded_size(nx, ny));
        margin(b, p, nx, ny, 30.0f);
        // Repeats the dialogue's steps by hand: margin, deviations over a box of half-width 3,
        // then statistics with their printout captured and dropped.
        varga1(b, p, nx, ny, 3);
        double mean = 0, sd = 0;
        smtest::captured([&] { varga2(b, nx, ny, mean, sd); });
        const VargauBeams beams = vargau_beams(c.sg, c.log_sd, mean, sd);
        const std::array<int, 5> count = vargau_filter(b, p, nx, ny, beams);
        EXPECT_TRUE(smtest::same_bits(a, b)) << c.answers;
        EXPECT_EQ(count[0] + count[1] + count[2] + count[3] + count[4], nx * ny);
        EXPECT_EQ(count_sum(out), nx * ny);
        std::string want = "PIXELS: ";
        // On the console the counts are six wide, with gaps of 10, 11 and 11 and then 5 before the
        // kept count.
        for (int k = 0; k < 5; ++k) want += (k == 0 ? "" : k == 1 ? std::string(10, ' ') : k == 4 ? std::string(5, ' ') : std::string(11, ' ')) + tambor::fmt::I(count[static_cast<std::size_t>(k)], 6);
        EXPECT_NE(out.find(want + "\n"), std::string::npos) << out << want;
    }
}

// Deviations above the last threshold keep the pixel; the others take beam
// k+1, k the number of thresholds they exceed; a beam of width 0 is the pixel.
TEST(VargauFilter, ThresholdsChooseTheBeam)
{
    const int nx = 5, ny = 1;
    const std::vector<float> image{10, 20, 30, 40, 50};
    std::vector<float> p(padded_size(nx, ny)), map{0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
    margin(image, p, nx, ny, 0.0f);
    // With all widths 0 every beam is the pixel itself. Thresholds 1..4, set by hand, put
    // deviations 0.5..4.5 into beams 1 to 4 and the kept slot, one pixel each, and the image comes
    // back unchanged.
    VargauBeams b = vargau_beams({0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0, 0.0);
    b.t = {1.0f, 2.0f, 3.0f, 4.0f};
    const std::array<int, 5> count = vargau_filter(map, p, nx, ny, b);
    EXPECT_EQ(count, (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(map, image);
    // Only beam 4 is widened, to 2.0; the deviation 3.5 at map[3] picks it, so only that pixel
    // changes.
    b = vargau_beams({0.0f, 0.0f, 0.0f, 2.0f}, 0.0f, 0.0, 0.0);
    b.t = {1.0f, 2.0f, 3.0f, 4.0f};
    map = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
    vargau_filter(map, p, nx, ny, b);
    EXPECT_EQ((std::vector<float>{map[0], map[1], map[2], map[4]}), (std::vector<float>{10, 20, 30, 50}));
    EXPECT_NE(map[3], 40.0f);  // beam 4 is a wide one: it mixes in the neighbours and the margin
}

}  // namespace
