// The system call behind the latest failure a POSIX step gave back, with
// its errno: the words a stop's message adds to the code, so that a failing
// commit step says which call the file system refused, and why.
#pragma once

#include "shared/platform/io_codes.h"

namespace lark {

// Notes call with the errno it left; gives the code of that errno.
IoCode failedCall(const char* call);

}  // namespace lark
