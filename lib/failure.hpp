// The one way a run ends on bad input: a number that cannot be read, end of
// input at a question, a file that cannot be used.  Routines throw Failure;
// the program's main routine (run_main in console.hpp) catches it, prints the
// message on standard error and exits with a non-zero status, so that every
// open file is closed on the way out.
#pragma once

#include <stdexcept>
#include <string>

namespace tambor {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& message) { throw Failure(message); }

}  // namespace tambor
