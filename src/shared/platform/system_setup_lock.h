// The setup lock of the system the build is for, written once: which parts
// are locked and in which order, what a run keeps while it waits and when it
// starts afresh. Each system gives the calls in `sys` below on its own lock
// objects (posix/posix_setup_lock.cpp, win32/win32_setup_lock.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/platform/file_services.h"
#include "shared/platform/system_file_state.h"
#if defined(_WIN32)
#include "shared/platform/win32/win32_setup_lock.h"
#else
#include "shared/platform/posix/posix_setup_lock.h"
#endif

namespace lark {

// Where a lock object stands, as its system tells it. Parts are taken in
// the order of their identities, so two runs never wait for each other;
// two parts of one identity are one.
struct LockIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

// What opening one part found: an object ready to be taken, none to take
// (nothing to keep another run from), one that is no regular file, a lock
// file that none of the setup's users made (it is not used; NotOursHeld:
// and a run of its owner holds it now), a lock file with more than one name
// (whoever may read its other name may hold it), one that is not empty or
// open to more users than a run opens it to (NotAsMade: another file of
// the owner renamed into place), or a failure with its code.
enum class LockOpened : std::uint8_t { Ready, Missing, NotAFile, NotOurs, NotOursHeld, ManyNames, NotAsMade, Failed };

// What one attempt at an opened part found. Moved: taken, but its name
// no longer leads to it (a run that ended removed it, or a commit replaced
// it), so every part is opened afresh.
enum class LockTaken : std::uint8_t { Taken, HeldElsewhere, Moved, NotAFile, Failed };

namespace sys {

// Opens the object of that part without taking it, for a run (Take) or a
// look, and tells its identity; *code on Failed.
LockOpened openLockPart(SystemNames& names, SetupLockPart part, const char* databasePath, SetupLockUse use,
                        SystemLockObject& object, LockIdentity* identity, IoCode* code);
// One attempt at the object's lock, without waiting; *code on Failed.
LockTaken takeLockPart(SystemLockObject& object, SetupLockUse use, IoCode* code);
// As a run ends its use of the lock: removes a lock file it made, where the
// system does not remove it itself at the close. held: the run holds it.
void removeMadeLockFile(SystemNames& names, SystemLockObject& object, bool held);
// Closes the object, letting its lock go, and clears it.
void closeLockPart(SystemLockObject& object);
// The owner of a lock file that openLockPart found NotOurs, by name, into
// out (capacity bytes, ended by a NUL).
void nameRefusedOwner(const SystemLockObject& object, char* out, std::size_t capacity);
// Whether the object is one that users outside the setup may open, and so
// hold: the database itself, locked where no lock file can be made beside
// it, when it is readable by users who may not change it.
bool openToReaders(const SystemLockObject& object);

}  // namespace sys

}  // namespace lark
