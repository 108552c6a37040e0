// The file services on Windows: paths go to the Win32 calls as they stand
// (backslashes, drive letters and case-blind names are native there),
// GetLastError is turned into I/O codes, and rewrites replace a file only
// once its new content is complete and flushed.
#pragma once

#include "shared/platform/system_file_services.h"

namespace lark {

using Win32FileServices = SystemFileServices;

}  // namespace lark
