// Whether a file that this run may not open is locked right now: a lock
// file of a user who may not change the database, held by that user's run,
// is a run at work (one that fails itself), not a file planted and left.
// Implemented in linux/held_locks.cpp from the kernel's table of locks.
#pragma once

#include <sys/types.h>

namespace lark {

// Whether a flock is held on the file of that device and inode; false when
// it cannot be told.
bool flockHeldOn(dev_t device, ino_t inode);

}  // namespace lark
