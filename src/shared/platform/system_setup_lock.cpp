// The setup lock's two parts, the working directory's and the database's,
// opened and taken in the order of their identities, the one held while the
// other is waited for; every system follows this order over its own lock
// objects.
#include "shared/platform/system_setup_lock.h"

#include "shared/platform/system_file_services.h"

namespace lark {

namespace {

constexpr int kLockParts = 2;
constexpr int kFreshStarts = 8;  // names replaced under a run this often in a row: try again later

struct HeldPart {
  SystemLockObject object;
  LockIdentity identity;
  SetupLockPart part = SetupLockPart::WorkingDirectory;
  bool held = false;
};

// The parts being taken or held, in the order they are taken; kept to the
// end of the process.
struct HeldLock {
  HeldPart parts[kLockParts];
  int count = 0;
  bool complete = false;
};

HeldLock gLock;

bool sameIdentity(const LockIdentity& a, const LockIdentity& b) { return a.volume == b.volume && a.index == b.index; }

bool before(const LockIdentity& a, const LockIdentity& b) {
  return a.volume < b.volume || (a.volume == b.volume && a.index < b.index);
}

// Lets every part go and forgets them all. A look's, or one whose name
// moved, removes nothing; a run's removes what it made, every name while
// every lock still holds.
void letGo(HeldLock& lock, SystemNames& names, bool asRun) {
  if (asRun) {
    for (HeldPart& held : lock.parts) sys::removeMadeLockFile(names, held.object, held.held);
  }
  for (HeldPart& held : lock.parts) {
    sys::closeLockPart(held.object);
    held = HeldPart{};
  }
  lock.count = 0;
  lock.complete = false;
}

// Whether an opened part ends the attempt: a failure, or a lock file that
// is not used (no regular file, one with other names, one with bytes or a
// wider mode than a run gives, or none of the setup's users made it).
bool refused(LockOpened opened, const HeldPart& held, SetupLockAttempt* attempt) {
  if (opened == LockOpened::Ready || opened == LockOpened::Missing) return false;
  attempt->part = held.part;
  attempt->notAFile =
      opened == LockOpened::NotAFile || opened == LockOpened::ManyNames || opened == LockOpened::NotAsMade;
  attempt->manyNames = opened == LockOpened::ManyNames;
  attempt->notAsMade = opened == LockOpened::NotAsMade;
  attempt->notOurs = opened == LockOpened::NotOurs || opened == LockOpened::NotOursHeld;
  attempt->ownerRunning = opened == LockOpened::NotOursHeld;
  if (attempt->notOurs) sys::nameRefusedOwner(held.object, attempt->ownerName, sizeof attempt->ownerName);
  return true;
}

// Opens the working directory's part, then the database's; the second is
// dropped when it is the first, and put first when it comes first.
IoCode openParts(SystemNames& names, const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt) {
  HeldLock& lock = gLock;
  HeldPart& own = lock.parts[0];
  own.part = SetupLockPart::WorkingDirectory;
  IoCode code = kIoOk;
  LockOpened opened = sys::openLockPart(names, own.part, databasePath, use, own.object, &own.identity, &code);
  if (refused(opened, own, attempt)) return opened == LockOpened::Failed ? code : kIoOk;
  lock.count = opened == LockOpened::Ready ? 1 : 0;
  HeldPart& database = lock.parts[lock.count];
  database.part = SetupLockPart::Database;
  opened = sys::openLockPart(names, database.part, databasePath, use, database.object, &database.identity, &code);
  if (refused(opened, database, attempt)) return opened == LockOpened::Failed ? code : kIoOk;
  if (opened != LockOpened::Ready) {
    database = HeldPart{};
    return kIoOk;
  }
  if (lock.count == 1 && sameIdentity(database.identity, own.identity)) {
    sys::closeLockPart(database.object);
    database = HeldPart{};
    return kIoOk;
  }
  ++lock.count;
  if (lock.count == 2 && before(database.identity, own.identity)) {
    HeldPart first = database;
    database = own;
    own = first;
  }
  return kIoOk;
}

bool anyPartOpenToReaders(const HeldLock& lock) {
  for (int i = 0; i < lock.count; ++i) {
    if (sys::openToReaders(lock.parts[i].object)) return true;
  }
  return false;
}

// Takes the parts not held yet, in order; stops at the first another run
// holds, keeping those taken, or at the first that fails. Gives false when
// a name moved under a taken lock: every part is let go then, to be opened
// afresh.
bool takeInOrder(SetupLockUse use, SetupLockAttempt* attempt, IoCode* code) {
  HeldLock& lock = gLock;
  for (int i = 0; i < lock.count; ++i) {
    HeldPart& held = lock.parts[i];
    if (held.held) continue;
    switch (sys::takeLockPart(held.object, use, code)) {
      case LockTaken::Taken:
        held.held = true;
        break;
      case LockTaken::Moved:
        return false;
      case LockTaken::HeldElsewhere:
        attempt->heldElsewhere = true;
        attempt->part = held.part;
        return true;
      case LockTaken::NotAFile:
        attempt->notAFile = true;
        attempt->part = held.part;
        return true;
      case LockTaken::Failed:
        attempt->part = held.part;
        return true;
    }
  }
  lock.complete = true;
  return true;
}

}  // namespace

// The run's new files take their privacy from the database once the run
// holds the lock; its own rewrites keep the database's mode. At the release
// the names go while the locks still hold: a run that opened one meanwhile
// finds it gone once it has the lock, and starts afresh.
IoCode SystemFileServices::setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt) {
  if (use == SetupLockUse::Release) {
    // What the run renamed is durable before the next run may start.
    (void)state_.commitFiles.payOwedSync();
    letGo(gLock, state_.names, true);
    return kIoOk;
  }
  const IoCode code = attemptSetupLock(databasePath, use, attempt);
  if (use == SetupLockUse::Take && code == kIoOk && !attempt->heldElsewhere && !attempt->notAFile &&
      !attempt->notOurs) {
    followPrivacyOf(databasePath);
  }
  return code;
}

IoCode SystemFileServices::attemptSetupLock(const char* databasePath, SetupLockUse use, SetupLockAttempt* attempt) {
  *attempt = SetupLockAttempt{};
  HeldLock& lock = gLock;
  if (lock.complete) return kIoOk;
  const bool asRun = use == SetupLockUse::Take;
  IoCode code = kIoOk;
  for (int start = 0; start < kFreshStarts; ++start) {
    if (lock.count == 0) {
      (void)sys::takeFailedCallWords(state_.names, nullptr, 0);  // words an earlier call left are not this one's
      code = withCallWords(openParts(state_.names, databasePath, use, attempt));
      if (code != kIoOk || attempt->notAFile || attempt->notOurs) {
        letGo(lock, state_.names, asRun);
        return code;
      }
    }
    *attempt = SetupLockAttempt{};
    if (takeInOrder(use, attempt, &code)) {
      attempt->openToReaders = anyPartOpenToReaders(lock);
      // A run that waits keeps what it has taken; a look holds nothing.
      if (!asRun || code != kIoOk || attempt->notAFile) letGo(lock, state_.names, asRun);
      return code;
    }
    letGo(lock, state_.names, false);  // a name moved: its file is not ours to remove
  }
  attempt->heldElsewhere = true;  // runs keep ending under us: the next attempt, after the pause
  return kIoOk;
}

}  // namespace lark
