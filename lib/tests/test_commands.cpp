// The command loop driven by a table: dispatch, what follows each command,
// the help listing and the valid-responses line, with scripted answers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "commands.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "image_fixtures.hpp"

namespace tambor::con {
namespace {

using fixtures::captured;
using fixtures::StdinFrom;
using fixtures::TempDir;

// The listing a "?" prints when the table has no "?" command of its own; in the cases below, each
// line comes out after one blank and is followed by 42 blanks.
constexpr std::string_view help_lines[] = {"OPTIONS:  ? = help", "          q = Quit"};

// A table whose commands log what they do; "r" is refused, "s" ends the loop.
struct Fixture {
    std::string log;
    int curves = 1;
    // Each entry pairs a character with what follows it and an action. An empty action, as for "p"
    // and "q", still leads to what follows, while an action returning false, as "r" does, stops
    // its re-plot. The last string is the valid-responses line printed for any answer not in the
    // table.
    CommandTable table{
        {
            {'p', Then::replot, {}},
            {'a', Then::prompt, [this] { log += "a;"; return true; }},
            {'.', Then::replot_if_one, [this] { log += ".;"; return true; }},
            {'r', Then::replot, [this] { log += "r;"; return false; }},
            {'q', Then::end, {}},
        },
        help_lines,
        "a,p,q,.,?,<cr>",
    };
    // A re-plot logs "plot;", and one_curve lets Then::replot_if_one choose between re-plotting
    // and printing the "p" hint, by the fixture's curve count.
    LoopSteps steps()
    {
        LoopSteps s;
        s.replot = [this] { log += "plot;"; };
        s.one_curve = [this] { return curves == 1; };
        return s;
    }
};

TEST(CommandLoop, EachCommandThenWhatFollowsIt)
{
    TempDir dir;
    struct Case {
        int curves;
        std::string answers;
        std::string log;
        std::string out;
    };
    const std::string prompt = "command: ";
    const std::string hint = " Type \"p\" for re-plot\n";
    const std::string valid = " valid responses are a,p,q,.,?,<cr>\n";
    // Every case ends with "q". "P" is not "p" and an empty line is no command, so each of them
    // gives the valid-responses line.
    const Case cases[] = {
        {1, "p\nq\n", "plot;", prompt + prompt},
        {1, "a\nq\n", "a;", prompt + prompt},
        {1, ".\nq\n", ".;plot;", prompt + prompt},          // one curve: re-plot
        {2, ".\nq\n", ".;", prompt + hint + prompt},         // more: the hint
        {1, "r\nq\n", "r;", prompt + prompt},                // refused: no re-plot
        {1, "P\n\nq\n", "", prompt + valid + prompt + valid + prompt},  // case counts; empty line
        {1, "?\nq\n", "",
         prompt + " " + std::string(help_lines[0]) + std::string(42, ' ') + "\n" + " " +
             std::string(help_lines[1]) + std::string(42, ' ') + "\n" + prompt},
        {1, "quit\n", "", prompt},                           // only the first character counts
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so the log starts empty and the table's lambdas point at
        // this fixture.
        Fixture f;
        f.curves = c.curves;
        StdinFrom in(dir, c.answers);
        const std::string out = captured([&] { command_loop(f.table, f.steps()); });
        EXPECT_EQ(f.log, c.log) << c.answers;
        EXPECT_EQ(out, c.out) << c.answers;
    }
}

// A "?" entry in the table runs its own action, and the built-in listing is not printed.
TEST(CommandLoop, AQuestionMarkCommandOfTheTableTakesThePlaceOfTheListing)
{
    TempDir dir;
    std::string log;
    const CommandTable table{
        {{'?', Then::prompt, [&] { log += "?;"; return true; }}, {'q', Then::end, {}}}, help_lines, "q,?"};
    LoopSteps steps;
    steps.replot = [] {};
    StdinFrom in(dir, "?\nq\n");
    const std::string out = captured([&] { command_loop(table, steps); });
    EXPECT_EQ(log, "?;");
    EXPECT_EQ(out, "command: command: ");
}

// The action of "a" has already run when the next prompt finds no answer; the Failure names the
// question "command".
TEST(CommandLoop, EndOfInputAtThePromptEndsTheRun)
{
    TempDir dir;
    Fixture f;
    StdinFrom in(dir, "a\n");
    try {
        captured([&] { command_loop(f.table, f.steps()); });
        FAIL() << "no Failure";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "end of input while waiting for an answer to \"command\"");
    }
    EXPECT_EQ(f.log, "a;");
}

TEST(CommandLoop, TableAskedAnewAtEveryPrompt)
{
    // "m" switches to a second table in which "e" is a command and "a" ends.
    TempDir dir;
    std::string log;
    int mode = 0;
    const CommandTable mode0{
        {{'m', Then::prompt, [&] { mode = 1; return true; }}, {'q', Then::end, {}}}, {}, "m,q"};
    const CommandTable mode1{
        {{'e', Then::prompt, [&] { log += "e;"; return true; }}, {'a', Then::end, {}}}, {}, "a,e"};
    LoopSteps steps;
    steps.replot = [] {};
    int prompts = 0;
    steps.before_prompt = [&] { ++prompts; };
    StdinFrom in(dir, "e\nm\ne\na\n");
    // The loop calls this before each prompt. The first "e" is checked against mode0 and gives its
    // valid line, "m" sets mode 1, the second "e" is logged and "a" ends: four prompts in all.
    const std::string out =
        captured([&] { command_loop([&]() -> const CommandTable& { return mode == 0 ? mode0 : mode1; }, steps); });
    EXPECT_EQ(log, "e;");
    EXPECT_EQ(out, "command:  valid responses are m,q\ncommand: command: command: ");
    EXPECT_EQ(prompts, 4);
}

// By default each line is printed after one blank with its own line end. With the third argument
// true, the lines go out as given and the last has no line end.
TEST(Console, MenuLinesAndTheQuestionLine)
{
    constexpr std::string_view lines[] = {"  Please select MODE", "    < > : Plot profile"};
    EXPECT_EQ(captured([&] { menu(lines); }), "   Please select MODE\n     < > : Plot profile\n");
    EXPECT_EQ(captured([&] { menu(lines, "", true); }), "  Please select MODE\n    < > : Plot profile");
    EXPECT_EQ(captured([&] { menu({}); }), "");
}

// One scripted input answers the questions in order: two list values, a first character, a line
// cut to 9 characters, an empty line padded to 4 blanks, and a non-number that ends the run.
TEST(Console, QuestionThenItsAnswer)
{
    TempDir dir;
    StdinFrom in(dir, "3 4.5\nyes\nA caption that is long\n\nx\n");
    int n = 0;
    float v = 0;
    std::string out = captured([&] { ask("  values = ", "values", n, v); });
    EXPECT_EQ(out, "  values = ");
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(v, 4.5f);
    char c = ' ';
    out = captured([&] { c = ask_first("ok ? ", "ok"); });
    EXPECT_EQ(out, "ok ? ");
    EXPECT_EQ(c, 'y');
    std::string l;
    out = captured([&] { l = ask_line("Title: ", "title", 9); });
    EXPECT_EQ(l, "A caption");
    EXPECT_EQ(captured([&] { l = ask_line("Title: ", "title", 4); }), "Title: ");
    EXPECT_EQ(l, "    ");
    try {
        captured([&] { ask("n = ", "number", n); });
        FAIL() << "no Failure";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "cannot read \"x\" as an integer (answer to \"number\")");
    }
}

}  // namespace
}  // namespace tambor::con
