// Rewrites that keep the old file whole until the new one is complete: the
// new content goes into a temporary file beside the target, which replaces
// it at the close; or, where a replacement would change more than the
// content (other hard links, an owner we cannot give, a directory that takes
// no new file), into a staging file that is copied into the target where it
// stands, through the commit journal. The close of both is
// replacement_commit's, over the steps this system gives there.
#pragma once

#include <string_view>

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/posix_commit_files.h"
#include "shared/platform/posix/posix_open_files.h"

namespace lark {

// create() over an existing file, opened for writing (not emptied) as
// targetFd and named by slot.target. Takes over targetFd; on success the
// slot is in use, Direct, Replacement or Staged.
IoCode startRewrite(PosixOpenFile& slot, int targetFd);

// create() of a file that does not exist yet, named by slot.target.
IoCode startNewFile(PosixOpenFile& slot);

// Creates "<base>.LARK-TMP.<pid>" (with ".1", ".2" ... after it when that
// name is taken) exclusively, its name in *name. Gives the descriptor, or
// -1 with errno set.
int createTemporaryBeside(std::string_view base, PosixPath* name, unsigned mode);

// Syncs the directory that holds path; a directory that cannot be opened
// is passed over (the entry stands, unsynced). A failing sync sets *code.
void syncDirectoryHolding(const PosixPath& path, IoCode* code);

}  // namespace lark
