// Files the run is still writing under a temporary name: removed when
// SIGINT, SIGTERM or SIGHUP ends the run, so that an interrupted run leaves
// nothing behind.  The signal handler only unlinks names prepared beforehand,
// which is safe inside a handler; it then ends the run by the signal itself.
#pragma once

#include <string_view>

namespace tambor::pending {

// Notes a file to remove if a signal ends the run, installing the handlers on
// first use.  False when the name cannot be noted (too long, table full): the
// caller must not create the file then.
bool add(std::string_view path);
// Forgets a file noted by add (it was published or removed).
void forget(std::string_view path);

}  // namespace tambor::pending
