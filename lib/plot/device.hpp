// Opening and closing graphics devices through the graphics library, shared by
// the programs that plot (mutrace, mufit, ringsum).
#pragma once

#include <string>
#include <string_view>

namespace tambor::plot {

// Opens the device named by `spec` ("/XWINDOW", "/XSERVE", "name.ps/PS",
// "/NULL", ...).  A blank spec or "?" asks the user for the device (the device
// prompt), reading the answer from standard input in step with the program's
// other answers; end of input there throws Failure instead of asking again.
// Page prompting is turned off.  A device that cannot be opened throws Failure
// naming it.  Returns the graphics library's device identifier.
int open_device(std::string_view spec);

// Closes the device with that identifier (and selects nothing else).
void close_device(int id);

}  // namespace tambor::plot
