// Rewrites on Windows that keep the old file whole until the new one is
// complete: the new content goes into a temporary beside the target, which
// is flushed and moved over it at the close. A device is written directly.
// A file that must keep its identity (another hard link to it, or no room
// for a temporary beside it) gets its new content in a staging file that is
// copied into it at the close, through the commit journal.
#pragma once

#include "shared/platform/io_codes.h"
#include "shared/platform/win32/win32_commit_files.h"
#include "shared/platform/win32/win32_open_files.h"

namespace lark {

// create() of the file named by slot.target, existing or not. On success
// the slot is in use, Direct, Replacement or Staged.
IoCode startWriting(Win32OpenFile& slot);

// The close of a Replacement: flushes the temporary and moves it over the
// target, write-through; of a Staged file: flushes the staging file and
// copies it into the target through the journal. After a failed write, or
// when anything fails before the target is touched, the temporary is
// removed and the target left as it was. Frees the slot.
IoCode commitReplacement(Win32OpenFile& slot, Win32CommitFiles& files);

// The close of two Replacements or Staged files as one commit, through the
// journal: both new contents flushed, the journal written, the first target
// replaced, the second, then consumed (when not null) deleted, the journal
// removed. A failure before the journal is in place leaves all three as
// they were; after it, the journal stays and the next run finishes the
// commit. Frees both slots.
IoCode commitReplacementPair(Win32OpenFile& first, Win32OpenFile& second, const WidePath* consumed,
                             Win32CommitFiles& files);

// Removes the temporary and frees the slot.
void discardReplacement(Win32OpenFile& slot);

}  // namespace lark
