// The POSIX temporaries of rewrites that keep the old file whole until the
// new one is complete (the choice is rewrite_choice's, the commit
// commit_runner's, over the calls this system gives there), and the
// sync of a directory after a rename, which the commit's steps use too.
#pragma once

#include <string_view>

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/posix_failed_call.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

// Creates "<base>.LARK-TMP.<pid>" (with ".1", ".2" ... after it when that
// name is taken) exclusively, its name in *name. Gives the descriptor, or
// -1 with errno set.
int createTemporaryBeside(std::string_view base, PosixPath* name, unsigned mode);

// Syncs the directory that holds path; a directory that cannot be opened
// is passed over (the entry stands, unsynced). A failing sync sets *code
// and is noted in `note`.
void syncDirectoryHolding(FailedCallNote& note, const PosixPath& path, IoCode* code);

}  // namespace lark
