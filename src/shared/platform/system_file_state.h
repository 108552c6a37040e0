// SystemFileState: what the system's file services keep between calls, the
// same on every system: the open files, the names the commit steps tell of
// a change (on POSIX the door to case-blind names with its listings), and
// the commit's steps with their plan. All in fixed storage: a new object
// starts afresh.
#pragma once

#include "shared/platform/system_commit_files.h"
#if defined(_WIN32)
#include "shared/platform/win32/win32_open_files.h"
#else
#include "shared/platform/posix/posix_open_files.h"
#endif

namespace lark {

struct SystemFileState {
  SystemOpenFileTable files;
  SystemNames names;
  SystemCommitFiles commitFiles{names};
};

}  // namespace lark
