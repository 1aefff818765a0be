/*
 * Runs the plotting programs' prompt loop: each pass calls before_prompt, asks for the table anew,
 * reads one letter and looks it up, then either prints help or the valid-responses line, or runs
 * the command's action and follows its Then. The fixed-table overload wraps its table in a getter
 * that returns it unchanged.
 */
#include "commands.hpp"

#include <string>

#include "console.hpp"
#include "field.hpp"

namespace tambor::con {

namespace {

constexpr std::size_t help_width = 60;

}  // namespace

const Command* find(const CommandTable& table, char letter)
{
    // With duplicate letters the first entry in the table wins.
    for (const Command& c : table.commands)
        if (c.letter == letter) return &c;
    return nullptr;
}

void help(std::span<const std::string_view> lines)
{
    for (std::string_view l : lines) line(" " + text::fit(l, help_width));
}

void valid_responses(std::string_view valid) { say({"valid responses are ", valid}); }

void replot_hint() { say({"Type \"p\" for re-plot"}); }

void command_loop(const std::function<const CommandTable&()>& table, const LoopSteps& steps)
{
    for (;;) {
        if (steps.before_prompt) steps.before_prompt();
        // Fetched after before_prompt, so a mode switched there already shows its own commands.
        const CommandTable& t = table();
        put("command: ");
        const char letter = read_first("command");
        const Command* c = find(t, letter);
        // Only reached when find failed, so a table's own "?" command takes precedence over the
        // help listing.
        if (c == nullptr && letter == '?') {
            help(t.help);
            continue;
        }
        if (c == nullptr) {
            valid_responses(t.valid);
            continue;
        }
        // A refused action skips its Then and goes back to the prompt.
        if (c->action && !c->action()) continue;
        switch (c->then) {
        case Then::replot: steps.replot(); break;
        case Then::replot_if_one:
            // With one_curve unset this always re-plots.
            if (!steps.one_curve || steps.one_curve())
                steps.replot();
            else
                replot_hint();
            break;
        case Then::prompt: break;
        case Then::end: return;
        }
    }
}

void command_loop(const CommandTable& table, const LoopSteps& steps)
{
    command_loop([&]() -> const CommandTable& { return table; }, steps);
}

}  // namespace tambor::con
