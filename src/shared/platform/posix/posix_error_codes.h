// The one place where an operating-system error number becomes one of the
// I/O codes that lastIoError holds.
#pragma once

#include "shared/platform/io_codes.h"

namespace lark {

// The code for a failed call's errno; never the raw errno itself. ENOENT
// gives 2 here: callers that know a directory of the path is missing give 3.
IoCode ioCodeForErrno(int error);

}  // namespace lark
