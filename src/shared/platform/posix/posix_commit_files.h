// What the commit steps work on with POSIX calls: descriptors, and the door
// through which one services object's calls go. The steps themselves are
// SystemCommitFiles'; their calls are in posix_commit_files.cpp.
#pragma once

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_failed_call.h"
#include "shared/platform/posix/posix_file_modes.h"
#include "shared/platform/posix/posix_path.h"
#include "shared/platform/posix/symbolic_links.h"

namespace lark {

// The door through which the POSIX calls of one services object go: the
// case-blind names, which hear of every name a step adds or removes, with
// the note of the call that failed last, the privacy of the files made
// anew and the linked folders found fit to enter. Each services object has
// its own: two share none of it.
struct PosixDoor : CaseBlindNames {
  FailedCallNote failure;
  NewFilePrivacy privacy;
  EnteredFolders folders;
};

using SystemFile = int;  // a descriptor
using SystemNames = PosixDoor;
using SystemPath = PosixPath;

}  // namespace lark
