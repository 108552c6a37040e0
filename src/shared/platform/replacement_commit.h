// The close of a rewrite whose new content waits in a temporary file: alone
// or with others, through a rename or through the commit journal. Written once
// for every system, beside commit_runner; each system gives the steps on
// its own slots declared at the end.
#pragma once

#include <cstddef>
#include <span>

#include "shared/platform/io_codes.h"
#include "shared/platform/system_file_state.h"

namespace lark {

// The close of a Replacement: its temporary made durable and renamed over
// the target, durably; of a Staged file: made durable and copied into the
// target through the journal. After a failed write, or when anything fails
// before the target is touched, the temporary is removed and the target
// left as it was. Frees the slot.
IoCode commitReplacement(SystemOpenFile& slot, SystemCommitFiles& files);

// The close of two or three Replacements or Staged files as one commit,
// through the journal: every new content durable, the journal written,
// the targets replaced in the order given, then consumed (when not null)
// deleted, the directories synced. A failure before the journal is in
// place leaves every file as it was; after it, the journal stays and the
// next run finishes the commit. Frees every slot.
// REQUIRES: 2 <= slots.size() <= kMaxFilesTogether.
IoCode commitReplacementGroup(std::span<SystemOpenFile* const> slots, const SystemPath* consumed,
                              SystemCommitFiles& files);

// Each system's steps (posix_replacement.cpp, win32_replacement.cpp).
// finishTemporary makes the temporary's content durable and closes it;
// putInPlace renames it over the target, durably, and frees the slot. On
// failure both remove the temporary and leave the target as it was.
// discardReplacement removes the temporary and frees the slot.
IoCode finishTemporary(SystemOpenFile& slot);
IoCode putInPlace(SystemOpenFile& slot, SystemCommitFiles& files);
void discardReplacement(SystemOpenFile& slot);

}  // namespace lark
