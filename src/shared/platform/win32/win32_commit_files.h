// What the commit steps work on with Win32 calls: HANDLEs and wide paths.
// The journal holds paths as UTF-8; the calls take them back to UTF-16. The
// steps themselves are SystemCommitFiles'; their calls are in
// win32_commit_files.cpp.
#pragma once

#include "shared/platform/win32/win32_path.h"

namespace lark {

using SystemFile = void*;  // a HANDLE
using SystemPath = WidePath;

// Windows finds names without regard to case itself: no listing in memory
// has to hear of a name that a step adds or removes.
struct SystemNames {};

}  // namespace lark
