// Following symbolic links by hand, in fixed storage, to the name of the
// file itself: a replacement is renamed over that file, not over the link.
#pragma once

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

// Replaces `path` by what its last component links to, for as long as that
// is a symbolic link. A name that does not exist (or a dangling link's
// target) ends the walk. Gives 0, 3 for a loop or a path too long, or 5 for
// a link that is not trusted (see mayTrustOwner).
IoCode followSymbolicLinks(PosixPath* path);

// Whether a symbolic link, a pipe or a device at `path` with this owner is
// one a run may follow or use: the user running made it, or root, or the
// owner of the directory that holds it, who may replace anything there
// anyway. Anyone else who may write to a shared folder (a group, a sticky
// folder open to all) could point the run's files anywhere with a link, or
// hold it with a pipe; Linux refuses such links only in sticky folders
// (fs.protected_symlinks), and not to a walk by hand.
bool mayTrustOwner(const PosixPath& path, unsigned owner);

// Whether the name may be opened: 5 when a link on the way, or the file it
// ends at being neither a regular file nor a directory, is not trusted;
// else 0 (also for a name that does not exist, which the open reports).
IoCode judgeTrust(const PosixPath& path);

}  // namespace lark
