// The system call behind the latest failure a POSIX step gave back, with
// its errno, or what a run refused to follow or read and whose it was: the
// words a stop's message adds to the code, so that a failing commit step
// says which call the file system refused and why, and a refusal names the
// owner. sys::takeFailedCallWords (system_commit_files.h) gives them.
#pragma once

#include <cstddef>

#include "shared/platform/io_codes.h"

namespace lark {

// Notes call with the errno it left; gives the code of that errno.
IoCode failedCall(const char* call);

// Notes that a file of another user, who alone may read it, was refused
// (EACCES); gives 5.
IoCode refusedFileOf(unsigned owner);

// Notes that a link, pipe, device or socket (of that file type) of another
// user was not followed or used (see symbolic_links.h).
void refusedObjectOf(unsigned type, unsigned owner);

// Appends the user's name to out from `at` (within capacity), or "user N"
// where the system knows no name; gives the new length.
std::size_t appendUserName(unsigned user, char* out, std::size_t capacity, std::size_t at);

}  // namespace lark
