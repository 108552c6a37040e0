// Following symbolic links by hand, in fixed storage, to the name of the
// file itself: a replacement is renamed over that file, not over the link.
#pragma once

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

// Replaces `path` by what its last component links to, for as long as that
// is a symbolic link. A name that does not exist (or a dangling link's
// target) ends the walk. Gives 0, or 3 for a loop or a path too long.
IoCode followSymbolicLinks(PosixPath* path);

}  // namespace lark
