// The run's dialogue: mode menu, mode parameters, reduction smoothing.
#include "failure.hpp"
#include "helpers.hpp"
#include "smooth.hpp"
#include "submtxop.hpp"

namespace {

using namespace tambor::smooth;
using smtest::px;

TEST(AskMode, FirstCharacterChoosesAndEverythingElseIsModeOne)
{
    struct Case {
        const char* answer;
        int mode;
    };
    // Only the first character counts. A leading blank, an empty line, or a digit other than 2, 3
    // or 4 all choose mode 1.
    for (const Case& c : {Case{"\n", 1}, Case{"1\n", 1}, Case{"5\n", 1}, Case{"x\n", 1}, Case{" 2\n", 1},
                          Case{"2abc\n", 2}, Case{"3\n", 3}, Case{"4 4\n", 4}}) {
        const std::string out = smtest::with_answers(c.answer, [&] { EXPECT_EQ(ask_mode(), c.mode) << c.answer; });
        EXPECT_EQ(out.substr(0, 52), "\n *---------- SELECT MODE OF SMOOTHING -----------*\n");
        EXPECT_EQ(out.substr(out.size() - 38), "  Enter menu number (<1>/2/3/4) ===> \n");
    }
    // With no input line at all the run ends with a Failure.
    EXPECT_THROW(smtest::with_answers("", [] { ask_mode(); }), tambor::Failure);
}

TEST(RunMode, MedianHalfWidthsAreAskedUntilBothLieInOneToFour)
{
    std::vector<float> a(12 * 12, 1.0f), p(padded_size(12, 12));
    Pattern w{};
    std::string param;
    // "0 3", "5,1", "2 9" and "/" are each refused, and "2 3" is accepted, which makes five
    // prompts.
    const std::string out =
        smtest::with_answers("0 3\n5,1\n2 9\n/\n2 3\n", [&] { param = run_mode(4, a, p, 12, 12, 1.0f, w); });
    EXPECT_EQ(param, "Half width = 2 x 3");
    std::size_t prompts = 0;
    for (std::size_t at = 0; (at = out.find("Enter half width of filter (iw,jw; max. 4) ===> ", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_EQ(prompts, 5u);
    EXPECT_NE(out.find(" DATA ARE BEING SMOOTHED ...\n"), std::string::npos);
}

TEST(RunMode, ThresholdLineInF6Point1)
{
    struct Case {
        const char* answer;
        const char* line;
    };
    // The threshold echo is in F6.1. 123456 does not fit in six columns and prints as asterisks,
    // and -3.25 prints as -3.2.
    for (const Case& c : {Case{"42\n", "Threshold =  42.0"}, Case{"123456\n", "Threshold =******"},
                          Case{"-3.25\n", "Threshold =  -3.2"}}) {
        std::vector<float> a(4, 1.0f), p(padded_size(2, 2));
        Pattern w{};
        smtest::with_answers(c.answer, [&] { EXPECT_EQ(run_mode(1, a, p, 2, 2, 1.0f, w), c.line); });
    }
}

TEST(RunMode, ThresholdAnswerWithoutANumberEndsTheRun)
{
    for (const char* answer : {"/\n", "x\n", ""}) {
        std::vector<float> a(4, 1.0f), p(padded_size(2, 2));
        Pattern w{};
        EXPECT_THROW(smtest::with_answers(answer, [&] { run_mode(1, a, p, 2, 2, 1.0f, w); }), tambor::Failure)
            << answer;
    }
}

TEST(ModeLine, TheFourHistoryTexts)
{
    EXPECT_EQ(mode_line(1), "MODE: Variable Guss. beam (intensity)");
    EXPECT_EQ(mode_line(2), "MODE: Gauusian beam filter");
    EXPECT_EQ(mode_line(3), "MODE: Reduction smoothing");
    EXPECT_EQ(mode_line(4), "MODE: Asymp. median filter");
}

// Runs reduction smoothing with the answers; returns the console output.
std::string run_rdsmth(std::vector<float>& a, int nx, int ny, const std::string& answers)
{
    std::vector<float> p(padded_size(nx, ny));
    Pattern w{};
    return smtest::with_answers(answers, [&] { rdsmth(a, nx, ny, p, w); });
}

// `answers` scripts the reduction factor, the box size and sigma on three lines. `echo` is a
// passage the output must contain.
struct ParamCase {
    std::string answers;
    std::string echo;
};

class RdsmthParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(RdsmthParameters, DefaultsAndClampsAreEchoed)
{
    std::vector<float> a = smtest::image(40, 40, 1);
    const std::string out = run_rdsmth(a, 40, 40, GetParam().answers);
    EXPECT_NE(out.find(GetParam().echo), std::string::npos) << out;
}

// Empty answers, "/" and "," take the defaults 4, 1 and 0.5. Out-of-range answers are clamped: 1
// and 0 become 2, 9 becomes 8, 7 becomes 4, -1 becomes 0, 0.3 becomes 0.50 and 3 becomes 2.00.
// Only the first number on a line counts.
INSTANTIATE_TEST_SUITE_P(
    Answers, RdsmthParameters,
    ::testing::Values(
        ParamCase{"\n\n\n",
                  "Enter reduction factor (2:8) <4> ===>       Reduction factor = 4\n"
                  "Enter median filter box size (0:4) <1> ===>       Median filter box size = 1\n"
                  "Enter sigma (0.5:2.0) <0.5> ===>       Sigma =  0.50\n"},
        ParamCase{"1\n7\n0.3\n", "Reduction factor = 2\nEnter median filter box size (0:4) <1> ===>       Median filter box size = 4\nEnter sigma (0.5:2.0) <0.5> ===>       Sigma =  0.50\n"},
        ParamCase{"0\n-1\n3\n", "Reduction factor = 2\n"}, ParamCase{"-3\n-1\n3\n", "Median filter box size = 0\n"},
        ParamCase{"9\n\n\n", "Reduction factor = 8\n"}, ParamCase{"\n\n3\n", "Sigma =  2.00\n"},
        ParamCase{"/\n,\n/\n", "Reduction factor = 4\nEnter median filter box size (0:4) <1> ===>       Median filter box size = 1\n"},
        ParamCase{"2         5\n\n\n", "Reduction factor = 2\n"}));

TEST(Rdsmth, AnswerThatIsNotANumberEndsTheRun)
{
    std::vector<float> a(400, 1.0f), p(padded_size(20, 20));
    Pattern w{};
    EXPECT_THROW(smtest::with_answers("four\n", [&] { rdsmth(a, 20, 20, p, w); }), tambor::Failure);
}

TEST(Rdsmth, GuideTableAndStepMessages)
{
    std::vector<float> a = smtest::image(40, 40, 1);
    const std::string out = run_rdsmth(a, 40, 40, "2\n1\n0.5\n");
    EXPECT_EQ(out.substr(0, 47), "\n *--------- REDUCTION SMOOTHING -----------*\n ");
    EXPECT_NE(out.find(" *-----------------------------------------*\n\nEnter reduction factor"), std::string::npos);
    // The four step messages appear in this order right after the sigma echo.
    EXPECT_NE(out.find("Sigma =  0.50\n\n Input image is being reduced ...\n"
                       " Reduced image is being smoothed (median) ...\n"
                       " Reduced image is being expanded ...\n"
                       " Expanded image is being smoothed (Gauss) ...\n"),
              std::string::npos)
        << out;
}

TEST(Rdsmth, BoxSizeZeroSkipsTheMedianStep)
{
    std::vector<float> a = smtest::image(40, 40, 1);
    const std::string out = run_rdsmth(a, 40, 40, "2\n0\n0.5\n");
    EXPECT_EQ(out.find("(median)"), std::string::npos);
}

// The steps against the routines applied one after the other by hand.
TEST(Rdsmth, StepsAreReduceMedianExpandGauss)
{
    // The run below repeats rdsmth_steps by hand: reduce by 2, take a margin from the reduced
    // image, apply a median of half width 2, expand, then apply a Gaussian of sigma 1. Its result
    // must equal the steps' result bit for bit.
    const int nx = 64, ny = 48, k = 2;
    std::vector<float> a = smtest::image(nx, ny, 31, 90.0f, 130.0f);
    std::vector<float> b = a;
    std::vector<float> p(padded_size(nx, ny));
    Pattern w{};
    smtest::captured([&] { rdsmth_steps(a, nx, ny, p, w, k, 2, 1.0f); });

    const int nxr = nx / k, nyr = ny / k;
    std::vector<float> r(static_cast<std::size_t>(nxr * nyr)), rp(padded_size(nxr, nyr)), work(static_cast<std::size_t>(nx * ny));
    int code = 0;
    reduce(b, nx, ny, r, nxr, nyr, k, code);
    float marv = 0;
    marval(r, nxr, nyr, marv, work, code);
    ASSERT_EQ(code, 0);
    median(r, rp, nxr, nyr, marv, 2);
    expand(r, nxr, nyr, b, nx, ny, k, code);
    Pattern g{};
    int hw, wsum, st;
    crtgau(1.0f, g, hw, wsum, st);
    std::vector<float> pp(padded_size(nx, ny));
    // pp first serves as marval's work array and is then filled as the padded image by fltr2d.
    marval(b, nx, ny, marv, pp, code);
    fltr2d(b, pp, nx, ny, marv, g, hw, wsum);
    EXPECT_TRUE(smtest::same_bits(b, a));
}

TEST(Rdsmth, SmallReducedImageReportsItsMarginCode)
{
    // 100 x 50 with k = 8: a 12 x 6 reduced image, too small for a frame.
    std::vector<float> a(100 * 50, 100.0f);
    // 100 / 8 = 12 and 50 / 8 = 6 reduced pixels. The output must show the code after "KCODE: "
    // and contain 1000.
    const std::string out = run_rdsmth(a, 100, 50, "8\n1\n0.5\n");
    EXPECT_NE(out.find(" Reduced image is being smoothed (median) ...\n KCODE: "), std::string::npos) << out;
    EXPECT_NE(out.find("1000\n"), std::string::npos);
    // The reduced image's own mean stood in for the margin: the covered area
    // stays 100; the uncovered columns and rows were 0 before the Gaussian.
    EXPECT_EQ(px(a, 100, 40, 25), 100.0f);
    // Column 100 lies beyond the 12 * 8 = 96 columns the blocks cover.
    EXPECT_LT(px(a, 100, 100, 25), 100.0f);
}

TEST(Rdsmth, ImagesTooSmallForTheReducedPaddingGetTheirOwn)
{
    // 14 x 14 with k = 2 needs 225 values for the reduced padded image and
    // has 196; 2 x 2 has a single block.
    for (int n : {14, 2}) {
        // 14 / 2 = 7 gives a reduced padded image of 15 * 15 = 225 values. Both sizes must still
        // end with every pixel finite and a KCODE line printed.
        std::vector<float> a = smtest::image(n, n, 8, 10.0f, 20.0f);
        const std::string out = run_rdsmth(a, n, n, "2\n4\n2.0\n");
        for (float v : a) EXPECT_TRUE(std::isfinite(v)) << n;
        EXPECT_NE(out.find("KCODE: "), std::string::npos);
    }
}

// A factor that leaves no block in x or in y ends the run with a message
// naming the factor and the image size, the image left as it was, whether
// the factor comes from the dialogue or is given to the steps.
TEST(Rdsmth, FactorThatLeavesNoBlockEndsTheRun)
{
    struct Case {
        int nx, ny, k;
        std::string answers, message;
    };
    // The last case answers 9, which is clamped to 8, and 8 does not fit in 7 columns.
    for (const Case& c : {Case{3, 40, 4, "4\n0\n1.0\n", "the reduction factor 4 leaves no block of 4 x 4 pixels in the image of 3 x 40 pixels"},
                          Case{40, 3, 4, "4\n0\n1.0\n", "the reduction factor 4 leaves no block of 4 x 4 pixels in the image of 40 x 3 pixels"},
                          Case{1, 1, 2, "2\n4\n2.0\n", "the reduction factor 2 leaves no block of 2 x 2 pixels in the image of 1 x 1 pixels"},
                          Case{7, 100, 8, "9\n\n\n", "the reduction factor 8 leaves no block of 8 x 8 pixels in the image of 7 x 100 pixels"}}) {
        const std::vector<float> before = smtest::image(c.nx, c.ny, 5, 1.0f, 9.0f);
        for (bool dialogue : {true, false}) {
            std::vector<float> a = before, p(padded_size(c.nx, c.ny));
            Pattern w{};
            std::string message;
            try {
                if (dialogue) smtest::with_answers(c.answers, [&] { rdsmth(a, c.nx, c.ny, p, w); });
                else smtest::captured([&] { rdsmth_steps(a, c.nx, c.ny, p, w, c.k, 0, 1.0f); });
            } catch (const tambor::Failure& e) {
                message = e.what();
            }
            EXPECT_EQ(message, c.message) << dialogue;
            // Whichever path is taken, the Failure carries the same message and the image is
            // untouched.
            EXPECT_TRUE(smtest::same_bits(before, a)) << c.message;
        }
    }
}

}  // namespace
