// mufit [device] [hardcopy] [stamp] [legend] [errors]
//
// Reads galaxy profiles from profile files and profile libraries, plots them
// in the plot kind chosen, and runs the command loop on them.
#include <string>

#include "console.hpp"
#include "difference.hpp"
#include "field.hpp"
#include "mufit.hpp"
#include "plot.hpp"
#include "state.hpp"
#include "subio.hpp"

namespace {

int run(const tambor::Args& args)
{
    using namespace tambor;
    using namespace tambor::mufit;

    Run r;
    static constexpr plot::DevicePrefix prefixes[] = {
        {"tek", "/xterm"}, {"xser", "/xserve"}, {"xwin", "/xwindow"}};
    r.set.screen = plot::screen_device(clargc_or(args, 1, 10, ""), prefixes);
    r.set.hardcopy = clargn_or(args, 2, "hardcopy file name", hardcopy_width, "mufit.ps");
    r.set.stamp = clargc_or(args, 3, 3, "yes") == "yes";
    r.set.legend = clargc_or(args, 4, 3, "yes") == "yes";
    r.set.errors = clargc_or(args, 5, 3, "no");

    // The default source: the standard library in the profile library directory.
    const std::string lib = std::string(library_dir) + std::string(default_library);
    r.reading.defaults = text::fit(text::fit(lib, 40), defaults_width);
    r.reading.source = text::fit(lib, file_width);

    // A run that fails closes the screen device without publishing its plot
    // file (Run's device); one that ends in order gives it its name.
    try {
        for (;;) {
            mode_menu(r);
            if (r.mode == 1)
                difference_dialogue(r);
            else
                read_mode0(r);
            after_reading(r);
            if (command_loop(r) == Next::quit) break;
        }
    } catch (const RunDeclined&) {
    }
    end_screen(r);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return tambor::con::run_main("mufit", [&] { return run(tambor::args_of(argc, argv)); });
}
