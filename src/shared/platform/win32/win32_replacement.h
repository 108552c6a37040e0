// Rewrites on Windows that keep the old file whole until the new one is
// complete: the new content goes into a temporary beside the target, which
// is flushed and moved over it at the close. A device is written directly.
// A file that must keep its identity (another hard link to it, or no room
// for a temporary beside it) gets its new content in a staging file that is
// copied into it at the close, through the commit journal. The close of
// both is replacement_commit's, over the steps this system gives there.
#pragma once

#include "shared/platform/io_codes.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_open_files.h"

namespace lark {

// create() of the file named by slot.target, existing or not. On success
// the slot is in use, Direct, Replacement or Staged.
IoCode startWriting(Win32OpenFile& slot);

}  // namespace lark
