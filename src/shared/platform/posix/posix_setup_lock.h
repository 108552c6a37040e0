// A POSIX lock object of the setup lock: a descriptor of a lock file (or
// of the database itself, where none can be made beside it), flock'ed, and
// what tells whether its name still leads to it.
#pragma once

#include <sys/types.h>

#include "shared/platform/posix/posix_path.h"

namespace lark {

struct PosixLockObject {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool isLockFile = false;  // made by a run, removed at its end
  PosixPath path;
  uid_t refusedOwner = 0;  // of a lock file found in place that no user of the setup made
  // The database itself, which users who may not change it may read: any
  // of them may hold its lock.
  bool openToReaders = false;
};

using SystemLockObject = PosixLockObject;

}  // namespace lark
