// What the POSIX file services keep between calls: the open files, the
// door to names found ignoring case with its listings, and the commit's
// plan and the input that a commit of two files deletes.
#pragma once

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_commit_files.h"
#include "shared/platform/posix/posix_open_files.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

using SystemOpenFile = PosixOpenFile;
using SystemPath = PosixPath;
using SystemCommitFiles = PosixCommitFiles;

struct SystemFileState {
  PosixOpenFileTable files;
  CaseBlindNames names;
  PosixCommitFiles commitFiles{names};
  PosixPath consumed;  // found by judgeConsumed for the commitPair that follows
};

}  // namespace lark
