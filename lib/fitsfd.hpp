// FITS files that the FITS library writes straight onto a descriptor the
// caller holds.  The library's own disk files go through a stdio buffer, and
// the error of a write made from that buffer when the library moves in the
// file or flushes it at closing is lost: a full disk there leaves a file cut
// short or with a hole, and a close that says nothing.  On a descriptor file
// every read and write reaches the system at once, and a failed one fails the
// library call that made it (its FITS status) and leaves the system's reason
// among the library's error messages.
#pragma once

#include <string>

namespace tambor::fitsfd {

// The name under which the FITS library creates (ffinit) a new file on `fd`,
// an empty file open for reading and writing.  Closing the file (ffclos)
// leaves the descriptor open: the caller closes it.  Empty when the library
// does not take the driver of such files.
std::string url(int fd);

// The system's reason for the first read or write on a descriptor file that
// failed since the library's error messages were last cleared, e.g. "No space
// left on device"; empty when none did.  The messages are cleared.
std::string failure();

}  // namespace tambor::fitsfd
