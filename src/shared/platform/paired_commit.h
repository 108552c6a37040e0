// The paired commit: two or three files written anew put in place as one
// step, with the input they replace deleted, written once for every kind of
// services over their calls and the journal's steps (commit_runner.h).
#pragma once

#include <span>

#include "shared/platform/file_services.h"

namespace lark {

// The most files closed together as one step.
inline constexpr int kMaxFilesTogether = 3;

// Ends the use of two or three handles opened with create() as one step,
// as far as the files allow: every new content is made durable before the
// first replaces its old file, and the other replacements follow the first
// directly, in the order given. A failure before the first replacement
// leaves every file as it was; after it, the next run finishes the step.
// When consumed names a file, it is the input these replace: it is deleted
// right after the last replacement, with nothing between, and a file that
// could not be deleted (a read-only one) is refused before anything is
// replaced. Files written as they are (devices, pipes, files in memory) are
// synced, closed in turn, and then the input is deleted.
// REQUIRES: 2 to kMaxFilesTogether different handles.
IoCode closeTogether(FileServices& services, std::span<const FileHandle> handles, const char* consumed);

}  // namespace lark
