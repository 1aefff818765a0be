// mutrace [table] [device] [hardcopy] [kind] [stamp] [legend] [legend x] [legend y]
//
// Plots the surface-brightness profiles of a profile table and runs the
// command loop on them until "q".
#include "console.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "mutrace.hpp"
#include "plot/device.hpp"
#include "readfiles.hpp"
#include "subguty.hpp"
#include "subio.hpp"

namespace {

int run(const tambor::Args& args)
{
    using namespace tambor;
    using namespace tambor::mutrace;

    // Command line; the table name is asked for when it is not given.
    const Settings s = read_settings(args);
    std::string name = s.table;
    if (name.empty()) {
        name = text::blank(80);
        con::put("Enter output profile-table name: ");
        con::read_name("profile-table name", name);
    }

    // The table: its title (which the user may replace), its counts, its rows.
    TableFile in = open_table(extend(text::trim(name), "prf"));
    inputs::ReadFiles read;
    inputs::note(read, in.file.get());
    ProfileTable t;
    t.title = read_title(in);
    ask_title(t.title);
    read_counts(in, t);
    report_counts(t);
    read_rows(in, t);

    // The screen device stays open for the whole run, but for hardcopies.
    plot::Session plots;
    plots.screen = plot::open_device(s.screen, table_guard(read));

    // First plot, then the commands.
    PlotState p = initial_state(s.kind);
    y_range(t, p.ybright, p.yfaint);
    draw(t, s, p, false);
    command_loop(t, s, p, plots, read);

    // A plot file answered at the device question takes its name at the end;
    // when it or any plot file of the run could not be written whole the run
    // fails.
    plot::end_session(plots);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return tambor::con::run_main("mutrace", [&] { return run(tambor::args_of(argc, argv)); });
}
