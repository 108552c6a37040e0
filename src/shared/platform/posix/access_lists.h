// The POSIX access lists of a file, as far as the setup lock needs them:
// who its owning group really is, whether a lock file found in place has
// one, and a new lock file kept to its mode.
// Where a file carries an access list, the group bits of its mode are the
// list's mask (the most any named user or group is given), not the owning
// group's entry. Implemented in linux/access_lists.cpp, with libc calls
// on the list's extended attribute alone.
#pragma once

#include <sys/stat.h>

namespace lark {

// Whether the owning group of the file at path (following links) may write
// it: the group write bit of info (its status) where it has no access
// list, the owning group's entry where it has one, and false when the list
// cannot be read whole (no more is given than the file surely gives).
bool owningGroupMayWrite(const char* path, const struct stat& info);

// Whether the open file carries an extended access list: one with an entry
// for a named user or group, or a mask, beyond what its mode says. True
// also when the list cannot be read whole (it may give anything).
bool carriesExtendedAccessList(int fd);

// Removes the access list of an open file, so that its mode alone says who
// may open it (a directory's default list gives every new file one). False
// when one is there and stays.
bool dropAccessList(int fd);

}  // namespace lark
