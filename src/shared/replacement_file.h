// Rewrites that keep the old file whole until the new one is complete: the
// new content goes into a temporary file beside the target, which replaces
// it at the close; or, where a replacement would change more than the
// content, the file is written in place.
#pragma once

#include "shared/io_codes.h"
#include "shared/open_file_table.h"

namespace lark {

// The temporary's name is the target's with this and our process id after it.
inline constexpr char kTemporaryMarker[] = ".LARK-TMP.";

// create() over an existing file, opened for writing (not emptied) as
// targetFd and named by slot.target. Takes over targetFd; on success the
// slot is in use, Direct or Replacement.
IoCode startRewrite(OpenFile& slot, int targetFd);

// create() of a file that does not exist yet, named by slot.target.
IoCode startNewFile(OpenFile& slot);

// The close of a Replacement: syncs the temporary, renames it over the
// target and syncs the directory. After a failed write, or when any of it
// fails, the temporary is removed and the target left as it was. Frees the
// slot.
IoCode commitReplacement(OpenFile& slot);

// The close of two Replacements as one step, as far as two files allow:
// both temporaries are synced and closed before the first rename, and the
// second rename follows the first directly; the directories are synced
// after both. Until the first rename every failure leaves both targets as
// they were; a failed second rename leaves the first replaced and the
// second as it was. When consumed is not null, that file is deleted right
// after the second rename, before the directories are synced; a failed
// second rename keeps it. Frees both slots.
IoCode commitReplacementPair(OpenFile& first, OpenFile& second, const PosixPath* consumed);

// Removes the temporary and frees the slot. Only async-signal-safe calls.
void discardReplacement(OpenFile& slot);

}  // namespace lark
