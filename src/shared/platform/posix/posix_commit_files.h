// What the commit steps work on with POSIX calls: descriptors, and the door
// to case-blind names, which hears of every name a step adds or removes.
// The steps themselves are SystemCommitFiles'; their calls are in
// posix_commit_files.cpp.
#pragma once

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

using SystemFile = int;  // a descriptor
using SystemNames = CaseBlindNames;
using SystemPath = PosixPath;

}  // namespace lark
