// The one place where a Win32 error number (GetLastError) becomes one of the
// I/O codes that lastIoError holds.
#pragma once

#include "shared/platform/io_codes.h"

namespace lark {

// The code for a failed call's GetLastError(); never the raw number itself.
IoCode ioCodeForWin32Error(unsigned long error);

// The code for the calling thread's GetLastError().
IoCode lastWin32Code();

}  // namespace lark
