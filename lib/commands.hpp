// The command loop of the plotting programs: "command: ", one letter per
// answer line (its first character, case-sensitive; an empty line is a
// blank), looked up in a table that the program builds.
//
// Each command names its action and what follows it: the re-plot, the
// conditional re-plot (a re-plot when exactly one curve is plotted, else the
// re-plot hint), the prompt again, or the end of the loop.  "?" prints the
// table's help listing unless the table holds a "?" command of its own, and
// a letter the table does not hold prints the valid-responses line; both
// return to the prompt.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tambor::con {

// What follows a command.
enum class Then { replot, replot_if_one, prompt, end };

struct Command {
    char letter = ' ';
    Then then = Then::prompt;
    // The command's work; false when it refused (an answer out of range, a
    // mode it does not apply to): the prompt follows instead of `then`.  An
    // empty action does nothing.
    std::function<bool()> action;
};

struct CommandTable {
    std::vector<Command> commands;
    // The help listing of "?" (when the table holds no "?" command): lines of
    // 60 columns, each written after one blank.
    std::span<const std::string_view> help;
    // What the valid-responses line lists after "valid responses are ".
    std::string_view valid;
};

// What the loop calls around the commands.
struct LoopSteps {
    std::function<void()> replot;
    // For the conditional re-plot: true when exactly one curve is plotted.
    // Unset: the conditional re-plot is always a re-plot.
    std::function<bool()> one_curve;
    // Called before every prompt (may be unset).
    std::function<void()> before_prompt;
};

// The command of a letter, nullptr when the table has none.
const Command* find(const CommandTable& table, char letter);

// The help listing: every line as one blank and the line cut or padded to 60.
void help(std::span<const std::string_view> lines);
// The valid-responses line: one blank, "valid responses are " and the list.
void valid_responses(std::string_view valid);
// The free-format line printed in place of a redraw: Type "p" for re-plot.
void replot_hint();

// Runs the loop on `table` until a command whose `then` is Then::end.  End
// of input at the prompt throws Failure (the question "command").
void command_loop(const CommandTable& table, const LoopSteps& steps);
// The same with the table a program changes on the way (a mode with its own
// commands): `table` is asked anew at every prompt.
void command_loop(const std::function<const CommandTable&()>& table, const LoopSteps& steps);

}  // namespace tambor::con
