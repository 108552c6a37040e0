// What the POSIX file services keep between calls: the open files, the
// directory listings of the lookups that ignore case, and the commit's
// plan and the input that a commit of two files deletes.
#pragma once

#include "shared/platform/posix/directory_cache.h"
#include "shared/platform/posix/open_file_table.h"
#include "shared/platform/posix/posix_commit_files.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

struct SystemFileState {
  OpenFileTable files;
  DirectoryCache listings;
  PosixCommitFiles commitFiles{listings};
  PosixPath consumed;  // found by judgeConsumed for the commitPair that follows
};

}  // namespace lark
